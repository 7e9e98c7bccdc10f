// CliArgs: the words of one subcommand split into file names and options,
// read against the subcommand's table of options.
//
// An option is "--name value", "--name=value" or, for options of one
// letter, "-o value"; "--" ends the options. The word after an option that
// takes a value is always its value, so negative numbers need no quoting.
#pragma once

// One option a subcommand knows: its name with the dashes ("--yaw", "-o"),
// and whether it takes a value.
struct CliOption {
  const char *name;
  bool takesValue;
};

struct CliArgs {
  void *owner;         // unused by the tool; kept for the record pattern
  int count;           // file names given
  const char **words;  // the file names, pointing into argv
  int optcount;        // options given
  const char **names;  // the options given, as spelled in the table
  const char **values; // their values (null for options without one)
};

// Splits argv[0..argc) against table (ended by a null name) into a new
// record in *out. "--help" and "-h" are always known. Returns 0; -1 for an
// unknown option or a missing value (after printing why on standard error);
// -3 when memory fails.
int parseCliArgs(int argc, char **argv, const CliOption *table, CliArgs **out);

// Frees the record; null is ignored.
void freeCliArgs(CliArgs *args);

// True when the option was given.
bool hasCliOption(const CliArgs *args, const char *name);

// The value of the last use of the option, or null when it was not given.
const char *getCliOption(const CliArgs *args, const char *name);

// Reads the option's value as a finite number. Returns 1 with *value set
// when given; 0 when not given (*value untouched); -1 when the value is not
// a number (printed on standard error).
int getCliNumber(const CliArgs *args, const char *name, double *value);

// The number of the options in names (a null-ended list) that were given.
int countCliOptions(const CliArgs *args, const char *const *names);
