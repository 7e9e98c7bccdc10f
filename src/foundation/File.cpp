/*
 * Wraps POSIX descriptors in File records that own their name string, and reports each failed
 * system call on standard output with a readable cause. Each report also stores the errno in a
 * thread-local slot that takeFileError returns and clears, so callers clear it before an operation
 * and read it afterwards. Reads and writes loop over partial transfers and EINTR. Positioning uses
 * lseek on the shared descriptor, so a write after readFileInto continues where that read stopped.
 */
#include "foundation/File.h"

#include "foundation/Memory.h"
#include "foundation/Utility.h"
#include "platform/RegularFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// True when the folder part of path exists as a folder (a bare name lives in
// the current folder).
static bool isFolderOfPathExisting(const char *path) {
  char folder[PATH_BUFFER];
  copyChars(folder, path, PATH_BUFFER);
  if (!std::strchr(folder, '/')) return true;
  stripPathFileName(folder);
  struct stat st;
  // An empty folder part stands for the root.
  return stat(folder[0] ? folder : "/", &st) == 0 && S_ISDIR(st.st_mode);
}

static thread_local int lastFileError = 0;

void noteFileError(int error) {
  lastFileError = error;
}

int takeFileError() {
  int error = lastFileError;
  lastFileError = 0;
  return error;
}

// Prints "Error [cause] operation file 'path'" for the operating-system error
// err.
static void reportFileError(int err, const char *operation, const char *path) {
  noteFileError(err);
  char code[32];
  const char *cause = code;
  // ENOENT is split by whether the containing folder exists, to tell a missing file from a missing
  // folder.
  if (err == ENOENT)
    cause = isFolderOfPathExisting(path) ? "file not found" : "path not found";
  else if (err == ENOTDIR)
    cause = "path not found";
  else if (err == EACCES || err == EPERM || err == EBADF)
    cause = "access denied"; // EBADF: the file was not opened for this transfer
  else if (err == EROFS)
    cause = "write protect";
  else if (err == ESPIPE)
    cause = "not a regular file";
  else
    std::snprintf(code, sizeof code, "error code %d", err);
  std::printf("Error [%s] %s file '%s'\n", cause, operation, path);
}

// Open flags for an access code; -1 for an unknown code.
static int getOpenFlags(int access) {
  switch (access) {
  case FILE_READ:
    // FILE_READ also creates a missing file; only FILE_READSHARED opens without O_CREAT.
    return O_RDONLY | O_CREAT;
  case FILE_READWRITE:
    return O_RDWR | O_CREAT | O_TRUNC;
  case FILE_APPEND:
    return O_RDWR | O_CREAT;
  case FILE_READSHARED:
    return O_RDONLY;
  default:
    return -1;
  }
}

// Closes the file's descriptor and frees the record; no reports.
static void dropFile(File *file) {
  if (file->handle >= 0) close(file->handle);
  freeString(file->name);
  memFree(file);
}

File *makeFile(void *owner, const char *path, int access) {
  if (!path) return nullptr;
  File *file = static_cast<File *>(memAlloc(sizeof(File)));
  String *name = file ? makeStringc(path) : nullptr;
  if (!name) {
    std::printf("Could not malloc for File\n");
    memFree(file);
    return nullptr;
  }
  *file = File{owner, -1, name, access};
  int flags = getOpenFlags(access);
  if (flags < 0) {
    std::printf("makeFile bad access code %d for '%s'\n", access, path);
    flags = O_RDONLY | O_CREAT;
  }
  file->handle = openRegularFileWith(path, flags);
  if (file->handle < 0) {
    // A failure with FILE_READSHARED is returned without a report.
    if (access != FILE_READSHARED) reportFileError(errno, "creating", path);
    dropFile(file);
    return nullptr;
  }
  // Append mode seeks to the end once, at opening; later positioning by readFileInto moves the
  // offset again.
  if (access == FILE_APPEND && lseek(file->handle, 0, SEEK_END) < 0) {
    reportFileError(errno, "positioning", path);
    dropFile(file);
    return nullptr;
  }
  return file;
}

void freeFile(File *file) {
  if (!file) return;
  const char *path = file->name->chars;
  bool written = file->access == FILE_READWRITE || file->access == FILE_APPEND;
  // Only files opened for writing are synced to disk before closing.
  if (written && fsync(file->handle) != 0) reportFileError(errno, "flushing", path);
  if (close(file->handle) != 0) reportFileError(errno, "closing", path);
  // Marked closed so dropFile does not close the descriptor a second time.
  file->handle = -1;
  dropFile(file);
}

int64_t fileSize(File *file) {
  struct stat st;
  if (!file || fstat(file->handle, &st) != 0) return 0;
  return static_cast<int64_t>(st.st_size);
}

int readFileInto(File *file, void *buffer, int64_t offset, int64_t count, int64_t *countRead) {
  if (countRead) *countRead = 0;
  if (!file || !buffer || offset < 0 || count < 0) return -1;
  // Codes: -1 for a bad argument, -28 for more than FILE_MAX_TRANSFER, -27 when the seek fails,
  // -14 when the read fails or reads nothing.
  if (count > FILE_MAX_TRANSFER) return -28;
  if (lseek(file->handle, static_cast<off_t>(offset), SEEK_SET) < 0) {
    reportFileError(errno, "positioning", file->name->chars);
    return -27;
  }
  int64_t done = 0;
  char *to = static_cast<char *>(buffer);
  while (done < count) {
    ssize_t n = read(file->handle, to + done, static_cast<size_t>(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      reportFileError(errno, "reading", file->name->chars);
      return -14;
    }
    // End of file stops the loop; a short read returns 0 with countRead below count.
    if (n == 0) break;
    done += n;
  }
  // Reading nothing is reported and returns -14; this includes a count of 0 or an offset at or
  // past the end.
  if (done == 0) {
    reportFileError(0, "reading", file->name->chars);
    return -14;
  }
  if (countRead) *countRead = done;
  return 0;
}

int readFileString(File *file, String **out, int64_t offset, int64_t count) {
  if (!out) return -1;
  *out = nullptr;
  if (!file || offset < 0 || count < 0) return -1;
  if (count > FILE_MAX_TRANSFER) return -28;
  String *s = makeString(nullptr, nullptr, static_cast<int>(count));
  if (!s) return -3;
  int64_t got = 0;
  int rc = readFileInto(file, s->chars, offset, count, &got);
  if (rc != 0) {
    freeString(s);
    return rc;
  }
  s->chars[got] = 0;
  *out = s;
  return 0;
}

int writeFile(File *file, const void *buffer, int64_t count) {
  if (!file || !buffer || count < 0) return -1;
  if (count > FILE_MAX_TRANSFER) return -28;
  const char *from = static_cast<const char *>(buffer);
  int64_t done = 0;
  while (done < count) {
    ssize_t n = write(file->handle, from + done, static_cast<size_t>(count - done));
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes counts as a failure and is reported as error code 0.
    if (n <= 0) {
      reportFileError(n < 0 ? errno : 0, "writing", file->name->chars);
      return -15;
    }
    done += n;
  }
  return 0;
}

bool isSameFile(const char *a, const char *b) {
  if (!a || !b) return false;
  struct stat sa, sb;
  if (stat(a, &sa) == 0 && stat(b, &sb) == 0)
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  // When either path cannot be stat'ed, the names are compared as text, so two spellings of a
  // missing file differ.
  return std::strcmp(a, b) == 0;
}
