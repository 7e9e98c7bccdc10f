/*
 * Keeps the process-wide diagnostic flags and one log file per run. nameLog only records the path
 * and the start time; the file is removed and reopened by the first wlog entry after that, so
 * naming alone never touches the disk. Each entry is formatted completely before the file is
 * opened.
 */
#include "foundation/Diag.h"

#include "foundation/Utility.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

std::atomic<unsigned char> Diag{0};
std::atomic<unsigned char> DiagMsg{0};
std::atomic<unsigned char> LogExtra{0};
std::atomic<unsigned char> LogMsg{0};
std::atomic<unsigned char> DiagTest{0};
std::atomic<unsigned char> Vista{0};

static char logName[PATH_BUFFER];
static FILE *logFile = nullptr;
static double logStart = 0;

void formatLogStamp(double elapsed, char *out) {
  if (!(elapsed >= 0)) elapsed = 0;
  // Capped at 2e9 seconds so the cast to int stays in range; 125.5 seconds gives s 125, ms 500 and
  // the stamp 2:05.500.
  if (elapsed > 2e9) elapsed = 2e9;
  int s = static_cast<int>(elapsed);
  int ms = static_cast<int>((elapsed - static_cast<double>(s)) * 1000.0);
  char stamp[48];
  snprintf(stamp, sizeof stamp, "%d:%02d.%03d", s / 60, s % 60, ms);
  copyChars(out, stamp, 20);
}

static void closeLog() {
  if (logFile) std::fclose(logFile);
  logFile = nullptr;
  logName[0] = 0;
  logStart = 0;
}

// Opens the named log for the first entry of this run, replacing an older one.
static bool openLog() {
  std::remove(logName);
  logFile = std::fopen(logName, "a");
  if (!logFile && Diag) std::printf("wlog logfile NULL\n");
  return logFile != nullptr;
}

// Formats the message into msg (501 bytes); false when the entry is dropped.
static bool formatLogMessage(char *msg, const char *format, va_list args) {
  int n = vsnprintf(msg, 501, format, args);
  if (n < 0) {
    std::printf("wlog message vsnprintf error\n");
    return false;
  }
  if (n > 499) {
    msg[500] = 0;
    std::printf("wlog message truncated\n");
  }
  return true;
}

void nameLog(const char *path) {
  closeLog();
  copyChars(logName, path, sizeof logName);
  logStart = getPreciseSeconds();
}

void wlog(const char *format, ...) {
  if (!format) {
    closeLog();
    return;
  }
  if (!logFile && !logName[0]) return;
  double elapsed = getPreciseSeconds() - logStart;
  char msg[501];
  va_list args;
  va_start(args, format);
  bool ok = formatLogMessage(msg, format, args);
  va_end(args);
  if (!ok) return;
  char stamp[20];
  formatLogStamp(elapsed, stamp);
  char line[520];
  int n = snprintf(line, sizeof line, "%s %s\n", stamp, msg);
  if (!logFile && !openLog()) return;
  std::fputs(line, logFile);
  // A 19-character stamp, a space and a 500-character message fill the 520-byte line before its
  // newline, so a cut line gets its newline written separately.
  if (n >= static_cast<int>(sizeof line)) std::fputc('\n', logFile);
  std::fflush(logFile);
}
