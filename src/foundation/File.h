// File: one open operating-system file with the program's four ways of
// opening, whole-buffer reads and writes with a size limit, and one error
// line per failure: "Error [cause] operation file 'path'" on standard output.
// The "sharing" of an access code is a promise about other openers that has no
// counterpart in POSIX opens; files are opened without locks.
#pragma once

#include "foundation/String.h"

#include <cstdint>

// Access codes for makeFile.
enum {
  FILE_READ = 0,       // read; a missing file is created empty
  FILE_READWRITE = 1,  // read and write, truncated; created when missing
  FILE_APPEND = 2,     // read and write, positioned at the end; created
  FILE_READSHARED = 3, // read; a missing file fails silently
};

// The most bytes one read or write moves.
#define FILE_MAX_TRANSFER 999999999

struct File {
  void *owner;  // the object that opened it, may be null
  int handle;   // the operating-system file descriptor
  String *name; // a copy of the path
  int access;   // the access code it was opened with
};

// Opens path with the access code; the open File or null (also for a null
// path or a folder). Failures print the error line with "creating" (never for
// code 3, which fails silently), or "positioning" when code 2 cannot move to
// the end. Another code prints "makeFile bad access code %d for '%s'\n" and
// opens for reading, creating the file when missing.
File *makeFile(void *owner, const char *path, int access);

// Flushes (codes 1 and 2) and closes the file, frees the name and the record.
// Null is ignored.
void freeFile(File *file);

// The file's size in bytes; 0 when it cannot be read.
int64_t fileSize(File *file);

// Reads count bytes from offset (from the start) into buffer and stores the
// number read in *countRead (may be null). Returns 0; -1 for a null file or
// buffer or a negative offset or count; -28 when count is above
// FILE_MAX_TRANSFER; -27 when the move fails; -14 when the read fails or reads
// nothing.
int readFileInto(File *file, void *buffer, int64_t offset, int64_t count, int64_t *countRead);

// As readFileInto, into a new String of capacity count whose text ends after
// the bytes read; *out is that String, or null on failure. Returns 0, -1, -28,
// -3 when the String cannot be made, -27 or -14.
int readFileString(File *file, String **out, int64_t offset, int64_t count);

// Writes count bytes at the current position. Returns 0; -1 for a null file
// or buffer or a negative count; -28 above FILE_MAX_TRANSFER; -15 when the
// write fails or writes fewer bytes.
int writeFile(File *file, const void *buffer, int64_t count);

// True when both paths name the same existing file (the same device and
// file number: a link, or another spelling of its path); when either does
// not exist, true only for exactly the same text. Letter case counts: two
// names that differ only in case are two files here.
bool isSameFile(const char *a, const char *b);

// Notes the system error (errno) of a failed file operation for this
// thread; every failure these functions report is noted.
void noteFileError(int error);

// The system error last noted on this thread, or 0; reading it clears it.
// It tells why a file could not be written ("no space left on device").
int takeFileError();
