// What every subcommand of the command-line tool shares: the split between
// results (standard output) and everything else (standard error), the
// progress line, loading and writing pictures with a clear message on
// failure, and files put in place atomically.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>

struct Still;

// Exit statuses: success, a failed command, a command line not understood.
#define CLI_OK 0
#define CLI_FAILED 1
#define CLI_USAGE 2

// Keeps standard output for results. Everything else printed on it (the
// engine's console lines) goes to standard error when verbose, else nowhere.
// Returns 0, or -1 when the descriptors cannot be rearranged (output then
// stays as it was).
int setupCliOutput(bool verbose);

// The stream that results are written to.
FILE *getCliResults();

// Prints "skylumen-cli: " and the formatted message, with a line end, on
// standard error.
void reportCliError(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Loads the picture at path into a new still in *out, showing a progress
// line while decoding takes more than a second, and a warning when the
// picture is truncated. Returns 0; -2 for a null argument; -3 when memory
// fails; or the loader's code (printed with its reason).
int loadCliStill(const char *path, Still **out);

// True when the output file named is the input file itself (the same file
// by any name); prints why. For commands that make a new picture.
bool isCliOutputInput(const char *in, const char *out);

// True when the memory rule allows work needing bytes in all now; prints
// "not enough memory" for what otherwise.
bool checkCliMemory(uint64_t bytes, const char *what);

// Writes the still as a JPEG file at path (put in place atomically).
// Returns 0, or the writer's code after printing why.
int writeCliStill(Still *still, const char *path);

// Writes count bytes as the new content of the file at path, put in place
// atomically (foundation/Replacement.h). Returns 0 or replaceFileBytes's
// code, after printing why it failed.
int writeCliFileAtomic(const char *path, const void *bytes, size_t count);

// A progress line on a terminal for work that runs longer than a second.
struct CliProgress;

// Starts watching value (0 to 1) under the label. Null when nothing can be
// shown or the watcher cannot start; the work goes on without it.
CliProgress *startCliProgress(const char *label, std::atomic<double> *value);

// Stops watching, ends the line if one was shown and frees the record.
// Null is ignored.
void stopCliProgress(CliProgress *progress);

// True when the path ends in ".jpg" or ".jpeg", in any letter case.
bool isCliJpegName(const char *path);

struct CliArgs;
struct CliOption;

// Reads a subcommand's words against its options. Returns 0 with *out set
// to go on; 1 when "--help" was asked (usage printed as the result; *out
// null); -1 when the words are not understood (why, and a hint, printed on
// standard error; *out null).
int readCliCommand(int argc, char **argv, const CliOption *table, const char *usage, CliArgs **out);
