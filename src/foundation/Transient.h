// Transient: the private folder for files the program makes for a moment
// (documents handed to another program, downloads, test files). It is made
// afresh at start, emptied and removed at exit, and every name it hands out
// is unique within the run.
#pragma once

#include "foundation/Utility.h"

#include <cstdint>

struct Mutex;
struct String;
struct SysOrg;

struct Transient {
  SysOrg *owner;            // the system organisation that made it
  char folder[PATH_BUFFER]; // the folder's full path
  int64_t startTime;        // seconds since 1970 when the record was made
  Mutex *counterLock;       // "TransientCounter", guards counter
  int counter;              // names handed out so far
};

// Makes the record and the folder "<dataFolder>/<name>64" (32 in a 32-bit
// build): a folder of that name left by an earlier run is emptied and
// removed first, then the folder is created with a ReadMe.txt. Null after
// printing "Could not malloc for Transient structure" or "Error trying to
// make mutexcounter for Transient".
Transient *makeTransient(SysOrg *owner, const char *dataFolder, const char *name);

// A new String with the next unique path "<folder>/_<base>_<start>_<n>.<ext>"
// for the name (base and extension split at its last '.'; start is the start
// time modulo 1000000, n counts from 1). The file is not created. Null when
// the name holds ':', '\\' or '/', or for a null Transient or name.
String *transientPath(Transient *t, const char *name);

// The full path of the program the desktop uses to open files with the
// extension, as a new String, or null when there is none. A test file is
// written into the folder for the lookup and deleted again; when it cannot be
// written "Transient could not open file '%s'" or "Transient could not write
// file '%s'" is printed and the result is null.
String *findOpenerFor(Transient *t, const char *extension);

// The same lookup with the test file at path, a name transientPath gave:
// safe on any thread, also once the Transient record is gone (the lookup
// then fails).
String *findOpenerForFile(const char *path, const char *extension);

// Deletes every file in the folder (sub-folders stay), then removes the
// folder. Returns 0 when the folder is gone, -1 otherwise.
int emptyTransient(Transient *t);

// Empties and removes the folder, frees the lock and the record; null is
// ignored.
void freeTransient(Transient *t);
