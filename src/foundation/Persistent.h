// Persistent: the settings store, one ini file read and written key by key
// at the moment a setting is needed or changed, with nothing cached.
//
// The file holds "[Section]" lines and "key=value" lines below them; section
// and key names match without regard to case; a missing file, section or key
// reads as the empty text. Writing replaces a value in place and keeps every
// other line; a new key joins the end of its section and a new section the
// end of the file. Safe to call from several threads.
#pragma once

#include "foundation/Utility.h"

struct SysOrg;

// The largest settings file the store uses, in bytes. The settings take a
// few kilobytes; a larger file is not the program's and would make every
// read of a key slow, so it reads as empty and is never written.
#define PERSISTENT_MAX_BYTES (1024 * 1024)

struct Persistent {
  SysOrg *owner;          // the system organisation that made the store
  char file[PATH_BUFFER]; // full path of the ini file
};

// A store for the file "<folder>/<name>.ini" (cut to the path buffer). Does
// not touch the file system. Null after printing "Could not malloc for
// Persistent structure".
Persistent *makePersistent(SysOrg *owner, const char *folder, const char *name);

// Copies the key's value into buffer, at most size - 1 characters and always
// terminated. Returns the number of characters copied (0 for a missing file,
// section or key, which read as the empty text), or -2 for a null store.
int readPersistent(Persistent *store, const char *section, const char *key, char *buffer, int size);

// Writes the value for the key, creating the file and section as needed and
// replacing an earlier value. The file is replaced whole, never left half
// written. (Several keys together: a PersistentBatch.) Returns 0 on success, -1 when the write
// failed (a missing folder, a value holding a line break), -2 for a null store.
int savePersistent(Persistent *store, const char *section, const char *key, const char *value);

// A batch of settings writes: values gathered and then written with one
// read and one replacement of the file, so that a group of keys costs one
// write to the disk and lands together.
struct PersistentBatch;

// An empty batch for the store; null after printing "Could not malloc for
// PersistentBatch".
PersistentBatch *makePersistentBatch(Persistent *store);

// Adds a value to write (a later value for the same key wins). Returns 0;
// -1 for a null section, key or value or one holding a line break (it is
// left out, and savePersistentBatch reports -1); -2 for a null batch.
int setPersistentBatch(PersistentBatch *batch, const char *section, const char *key,
                       const char *value);

// Writes every value of the batch as savePersistent would, in one write of
// the file (none when the batch is empty), and frees the batch. Returns 0;
// -1 when the write failed or a value was left out; -2 for a null batch or
// store.
int savePersistentBatch(PersistentBatch *batch);

// Frees a batch without writing it; null is ignored.
void freePersistentBatch(PersistentBatch *batch);

// Whether the store can use its file: 0 when the file is missing or is a
// regular file of at most PERSISTENT_MAX_BYTES that can be read and
// written; -1 when it is there but unusable (a folder, unreadable,
// read-only, too large), and so left alone: reads give the empty text and
// saves fail. -2 for a null store.
int checkPersistentFile(Persistent *store);

// How many times any store has written its file in this process.
long countPersistentWrites();

// Frees the record; null is ignored. The file is not touched.
void freePersistent(Persistent *store);
