// Process-wide diagnostic flags and the diagnostic log.
#pragma once

#include <atomic>

// The flags, all clear at start. Read them anywhere; they may change at any
// time from the options or the menu, so they are atomic bytes.
extern std::atomic<unsigned char> Diag;     // trace lines on standard output
extern std::atomic<unsigned char> DiagMsg;  // window messages on standard output
extern std::atomic<unsigned char> LogExtra; // progress lines in the log
extern std::atomic<unsigned char> LogMsg;   // window messages in the log
extern std::atomic<unsigned char> DiagTest; // the test flag: self-checks
extern std::atomic<unsigned char> Vista;    // the modern dialogs exist (always, set at start)

// Writes one entry "M:SS.mmm message" to the log, the time counted from the
// naming of the log (nameLog). The first entry deletes any older file of that
// name. While no log is named an entry is dropped: a message never becomes a
// file name. A null format closes and forgets the log. A message is cut to
// 500 characters. Failures never stop the program.
void wlog(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Names the log file and starts its clock; nothing is written. A log already
// named or open is closed first. The program names its log once at start-up.
void nameLog(const char *path);

// Formats an elapsed time as the log's stamp "%d:%02d.%03d" (minutes not
// wrapped into hours) into out, which holds at least 20 bytes.
void formatLogStamp(double elapsed, char *out);
