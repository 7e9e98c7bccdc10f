// What every subcommand of the command-line tool shares: the split between
// results (standard output) and everything else (standard error), the
// progress line, loading and writing pictures with a clear message on
// failure, and files put in place atomically.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdio>

struct Still;

// Exit statuses: success, a failed command, a command line not understood.
#define CLI_OK 0
#define CLI_FAILED 1
#define CLI_USAGE 2

// Keeps standard output for results and sends everything else printed on
// it (the engine's console lines) to standard error. Returns 0, or -1 when
// the descriptors cannot be rearranged (output then stays as it was).
int setupCliOutput();

// The stream that results are written to.
FILE *getCliResults();

// Prints "skylumen-cli: " and the formatted message, with a line end, on
// standard error.
void reportCliError(const char *format, ...) __attribute__((format(printf, 1, 2)));

// A short text for a loader or writer result code ("no such file", ...).
const char *describeCliCode(int rc);

// Loads the picture at path into a new still in *out, showing a progress
// line while decoding takes more than a second. Returns 0; -2 for a null
// argument; -3 when memory fails; or the loader's code (printed).
int loadCliStill(const char *path, Still **out);

// Writes the still as a JPEG file at path (put in place atomically).
// Returns 0, or the writer's code after printing why.
int writeCliStill(Still *still, const char *path);

// Writes count bytes to a temporary file in path's folder and renames it
// over path. Returns 0; -2 for a null argument; -13 when the file cannot be
// written or put in place (nothing is left behind). Why it failed is printed.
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
