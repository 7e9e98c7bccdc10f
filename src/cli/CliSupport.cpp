/*
 * Gives every subcommand the same plumbing. setupCliOutput keeps the original standard output as
 * the results stream and sends anything else printed there to standard error or /dev/null.
 * reportCliError prefixes each message, and the load and write helpers print the reason on
 * standard error when loading or writing fails. Loading runs a watcher thread, started by
 * startCliProgress, that only reads the caller's atomic value and a stop flag. stopCliProgress
 * must run before that value goes out of scope, because it joins the thread. Code that prints
 * results uses getCliResults, which falls back to stdout before setup or after a failed setup.
 */
#include "cli/CliSupport.h"

#include "cli/CliArgs.h"
#include "foundation/File.h"
#include "foundation/Memory.h"
#include "foundation/Replacement.h"
#include "foundation/Result.h"
#include "foundation/Utility.h"
#include "still/Still.h"
#include "still/StillLoad.h"
#include "still/StillWrite.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Null until setupCliOutput runs; then either the duplicated original standard output or stdout
// itself when the descriptors could not be rearranged.
FILE *cliResults = nullptr;

// How long work runs before its progress line shows, and how often the line
// is redrawn, in milliseconds.
const int PROGRESS_DELAY_MS = 1000;
// The watcher checks its stop flag once per step, so stopping waits at most about one step; the
// delay and the redraw period are counted in whole steps.
const int PROGRESS_STEP_MS = 50;
const int PROGRESS_REDRAW_MS = 200;

} // namespace

int setupCliOutput(bool verbose) {
  std::fflush(stdout);
  int kept = dup(STDOUT_FILENO);
  if (kept < 0) {
    cliResults = stdout;
    return -1;
  }
  FILE *results = fdopen(kept, "w");
  int lines = verbose ? STDERR_FILENO : open("/dev/null", O_WRONLY | O_CLOEXEC);
  bool moved = lines >= 0 && dup2(lines, STDOUT_FILENO) >= 0;
  // Only the /dev/null descriptor is closed: after dup2, descriptor 1 holds its own copy, while
  // standard error must stay open.
  if (lines >= 0 && !verbose) close(lines);
  if (!results || !moved) {
    if (results)
      std::fclose(results);
    else
      close(kept);
    cliResults = stdout;
    return -1;
  }
  cliResults = results;
  return 0;
}

FILE *getCliResults() {
  return cliResults ? cliResults : stdout;
}

void reportCliError(const char *format, ...) {
  std::fflush(stdout);
  std::fputs("skylumen-cli: ", stderr);
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
}

int readCliCommand(int argc, char **argv, const CliOption *table, const char *usage,
                   CliArgs **out) {
  *out = nullptr;
  CliArgs *args = nullptr;
  int rc = parseCliArgs(argc, argv, table, &args);
  // Only a memory failure gets its own message here; any negative code then prints the usage on
  // standard error.
  if (rc == -3) reportCliError("not enough memory");
  if (rc < 0) {
    std::fprintf(stderr, "%s", usage);
    return -1;
  }
  if (hasCliOption(args, "--help")) {
    std::fputs(usage, getCliResults());
    freeCliArgs(args);
    return 1;
  }
  *out = args;
  return 0;
}

bool isCliJpegName(const char *path) {
  const char *ext = path ? getPathExt(path) : nullptr;
  return ext && (isEqualNoCase(ext, "jpg") || isEqualNoCase(ext, "jpeg"));
}

int loadCliStill(const char *path, Still **out) {
  if (!out) return -2;
  *out = nullptr;
  if (!path) return -2;
  Still *still = makeStill(nullptr);
  if (!still) {
    reportCliError("cannot load '%s': %s", path, describeResult(RESULT_COMMON, -3));
    return -3;
  }
  // The progress value lives in this stack frame; stopCliProgress joins the watcher before
  // returning, so the watcher never reads it after the frame ends.
  std::atomic<double> progress{0};
  char label[PATH_BUFFER + 16];
  std::snprintf(label, sizeof label, "Decoding %s", getPathFileName(path));
  CliProgress *line = startCliProgress(label, &progress);
  // Clears this thread's noted file error so that one left by earlier work does not remain during
  // this load.
  takeFileError();
  int rc = loadStillFromFile(still, path, false, false, &progress);
  stopCliProgress(line);
  if (rc < 0) {
    reportCliError("cannot load '%s': %s", path, describeFileResult(rc, path));
    freeStill(still);
    return rc;
  }
  if (still->image->truncated)
    reportCliError("warning: '%s' is truncated: its picture data end early, and what they miss "
                   "is grey",
                   path);
  *out = still;
  return 0;
}

int writeCliStill(Still *still, const char *path) {
  if (!isCliJpegName(path)) {
    reportCliError("cannot write '%s': pictures are written as .jpg or .jpeg files",
                   path ? path : "");
    return -25;
  }
  takeFileError();
  int rc = writeStillFile(still, path);
  if (rc != 0) reportCliError("cannot write '%s': %s", path, describeFileResult(rc, path));
  return rc;
}

bool isCliOutputInput(const char *in, const char *out) {
  struct stat a, b;
  if (!in || !out || stat(in, &a) != 0 || stat(out, &b) != 0) return false;
  // Device and inode are compared, so a hard link or another spelling of the same path still
  // counts as the input; an output that does not exist yet fails stat and is not flagged.
  if (a.st_dev != b.st_dev || a.st_ino != b.st_ino) return false;
  reportCliError("-o '%s' is the input file; give another output file", out);
  return true;
}

bool checkCliMemory(uint64_t bytes, const char *what) {
  if (isMemoryAvailable(bytes)) return true;
  // Bytes are shown in units of 2^30: 3221225472 bytes prints as 3.0 GB.
  reportCliError("not enough memory for %s (%.1f GB)", what, bytes / 1073741824.0);
  return false;
}

namespace {} // namespace

int writeCliFileAtomic(const char *path, const void *bytes, size_t count) {
  takeFileError();
  int rc = replaceFileBytes(path, bytes, count);
  if (rc != 0)
    reportCliError("cannot write '%s': %s", path ? path : "", describeFileResult(rc, path));
  return rc;
}

// --- The progress line ---

struct CliProgress {
  void *owner;
  pthread_t thread;
  std::atomic<double> *value;
  std::atomic<unsigned char> stop;
  bool shown;
  char label[PATH_BUFFER + 16];
};

namespace {

void sleepMs(int ms) {
  usleep(static_cast<useconds_t>(ms) * 1000);
}

void *watchCliProgress(void *arg) {
  CliProgress *p = static_cast<CliProgress *>(arg);
  int waited = 0;
  for (; waited < PROGRESS_DELAY_MS && !p->stop; waited += PROGRESS_STEP_MS)
    sleepMs(PROGRESS_STEP_MS);
  // Because sinceDraw starts full, the first draw comes right after the delay, and after that
  // every fourth 50 ms step redraws; work that stops within the first second never draws.
  int sinceDraw = PROGRESS_REDRAW_MS;
  while (!p->stop) {
    if (sinceDraw >= PROGRESS_REDRAW_MS) {
      double v = p->value->load();
      // A value of 0.456 shows 45; 1 or more shows 100; 0, negative values and NaN show 0.
      int percent = v > 0 ? (v < 1 ? static_cast<int>(v * 100) : 100) : 0;
      std::fprintf(stderr, "\r%s %3d%%", p->label, percent);
      std::fflush(stderr);
      p->shown = true;
      sinceDraw = 0;
    }
    sleepMs(PROGRESS_STEP_MS);
    sinceDraw += PROGRESS_STEP_MS;
  }
  return nullptr;
}

} // namespace

CliProgress *startCliProgress(const char *label, std::atomic<double> *value) {
  if (!label || !value || !isatty(STDERR_FILENO)) return nullptr;
  CliProgress *p = static_cast<CliProgress *>(memAlloc(sizeof(CliProgress)));
  if (!p) return nullptr;
  std::memset(static_cast<void *>(p), 0, sizeof(CliProgress));
  // memset does not construct the atomic, so it is built in place before the thread can read it.
  new (&p->stop) std::atomic<unsigned char>(0);
  p->value = value;
  copyChars(p->label, label, static_cast<int>(sizeof p->label));
  if (pthread_create(&p->thread, nullptr, watchCliProgress, p) != 0) {
    memFree(p);
    return nullptr;
  }
  return p;
}

void stopCliProgress(CliProgress *progress) {
  if (!progress) return;
  progress->stop = 1;
  // Joining makes the watcher's write to shown visible here and ensures the thread no longer
  // touches the record before it is freed.
  pthread_join(progress->thread, nullptr);
  if (progress->shown) std::fprintf(stderr, "\r%s done\n", progress->label);
  memFree(progress);
}
