// Replacement: the one way the program writes a file. The new content goes
// to a temporary file in the target's folder, is put on the disk and then
// renamed over the target, so a failed or interrupted write leaves the old
// file whole and no temporary file behind.
//
// A link is followed to the file it names. Only regular files are written:
// a folder, a device, a pipe or a socket is refused and never replaced.
#pragma once

#include "foundation/File.h"
#include "foundation/Utility.h"

#include <cstddef>

struct Replacement {
  char path[PATH_BUFFER]; // the file replaced, links resolved
  char temp[PATH_BUFFER]; // the temporary file beside it
  File *file;             // open on the temporary file; null when done
  int slot;               // its place among the writes in progress, or -1
};

// Starts replacing the file at path: creates the temporary file (a short
// name of its own, whatever the length of the target's name) with the
// target's permissions, or a new file's. Returns 0 with r->file open for
// writeFile; -2 for a null argument; RESULT_IS_FOLDER, RESULT_NOT_REGULAR
// (Result.h) for a target that is not a regular file; -13 when the target
// cannot be written or the temporary file cannot be made; -3 when memory
// fails. The owner becomes the File's owner.
int openReplacement(void *owner, const char *path, Replacement *r);

// Puts the written bytes on the disk and renames the temporary file over the
// target. Returns 0; -15 when the bytes cannot be put on the disk; -13 when
// the rename fails. On failure the temporary file is removed.
int commitReplacement(Replacement *r);

// Closes and removes the temporary file of a write that is given up. A
// replacement already committed or abandoned is left alone.
void abandonReplacement(Replacement *r);

// Writes count bytes as the whole new content of the file at path. Returns
// 0, a code of openReplacement or commitReplacement, or -15 when a write
// fails.
int replaceFileBytes(const char *path, const void *bytes, size_t count);

// Removes the temporary files of the writes in progress when the program is
// ended by SIGINT, SIGTERM or SIGHUP, which then end it as they would have.
// For programs that have no handlers of their own for these signals.
void removeReplacementsOnSignal();
