/*
 * Keeps a private per-run folder for short-lived files. makeTransient must run first: it clears
 * any leftover folder of the same name, creates the folder and writes a ReadMe into it.
 * transientPath then hands out unique names built from the start time and a counter guarded by the
 * record's mutex. findOpenerFor uses one such name for a test file so the desktop can report its
 * opener. freeTransient comes last and removes the folder, the lock and the record.
 */
#include "foundation/Transient.h"

#include "foundation/Diag.h"
#include "foundation/Memory.h"
#include "foundation/Mutex.h"
#include "foundation/String.h"
#include "platform/Opener.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// CRLF line ends; writeReadMe drops the trailing NUL through sizeof - 1.
static const char README_TEXT[] =
    "This folder contains transient files for Skylumen and will be deleted \r\n"
    "(with its contents) when Skylumen is closed. \r\n\r\n"
    "Please do not place your own data in this folder.";

// Deletes the files of the folder (not its sub-folders) and removes it. The
// folder is opened without following a link, so a link put in its place is
// itself removed and never the files it points at. Returns 0 when the
// folder is gone.
static int removeFolder(const char *folder) {
  // With O_NOFOLLOW a link fails here, so it is handled in the lstat branch below.
  int fd = open(folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    struct stat st;
    // A folder that does not exist counts as removed and gives 0.
    if (lstat(folder, &st) != 0) return errno == ENOENT ? 0 : -1;
    // A link standing in the folder's place is unlinked; any other non-directory gives -1.
    return S_ISLNK(st.st_mode) && unlink(folder) == 0 ? 0 : -1;
  }
  // On success closedir closes fd as well, so fd is closed by hand only when fdopendir fails.
  DIR *dir = fdopendir(fd);
  if (!dir) {
    close(fd);
    return -1;
  }
  while (struct dirent *entry = readdir(dir)) {
    struct stat st;
    // Directories, including "." and "..", are skipped, so a remaining sub-folder makes rmdir fail
    // and the result -1.
    if (fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode)) continue;
    unlinkat(fd, entry->d_name, 0);
  }
  closedir(dir);
  return rmdir(folder) == 0 ? 0 : -1;
}

static void writeReadMe(const char *folder) {
  char path[PATH_BUFFER];
  std::snprintf(path, sizeof path, "%s/ReadMe.txt", folder);
  if (writeBytesToFile(path, README_TEXT, sizeof README_TEXT - 1) != 0)
    std::printf("Could not write transient ReadMe file '%s'\n", path);
}

Transient *makeTransient(SysOrg *owner, const char *dataFolder, const char *name) {
  Transient *t = static_cast<Transient *>(memAlloc(sizeof(Transient)));
  if (!t) {
    std::printf("Could not malloc for Transient structure\n");
    return nullptr;
  }
  // Zeroing starts counter at 0 before any name is handed out.
  std::memset(t, 0, sizeof *t);
  t->owner = owner;
  t->counterLock = makeMutex(t, "TransientCounter");
  if (!t->counterLock) {
    std::printf("Error trying to make mutexcounter for Transient\n");
    memFree(t);
    return nullptr;
  }
  t->startTime = static_cast<int64_t>(std::time(nullptr));
  // A null dataFolder or name becomes empty; for example "/data" and "tmp" in a 64-bit build give
  // "/data/tmp64".
  std::snprintf(t->folder, sizeof t->folder, "%s/%s%d", dataFolder ? dataFolder : "",
                name ? name : "", SKYLUMEN_BITS);
  if (Diag) std::printf("Transient dirname is '%s'\n", t->folder);
  // Failures of the removal and of mkdir are not checked; the record is returned either way.
  removeFolder(t->folder);
  mkdir(t->folder, 0700);
  writeReadMe(t->folder);
  return t;
}

String *transientPath(Transient *t, const char *name) {
  // Rejecting separators keeps every path directly inside the folder.
  if (!t || !name || std::strpbrk(name, ":\\/")) return nullptr;
  const char *dot = std::strrchr(name, '.');
  // For example, "report.tar.gz" gives base "report.tar" and ext "gz"; without a dot ext is empty
  // and the path ends in '.'.
  int baseLength = static_cast<int>(dot ? dot - name : std::strlen(name));
  const char *ext = dot ? dot + 1 : "";
  lockMutex(t->counterLock);
  // Incrementing under the lock gives concurrent callers distinct numbers.
  int n = ++t->counter;
  unlockMutex(t->counterLock);
  // For example, startTime 5123456, n 3 and "a.txt" give "<folder>/_a_123456_3.txt".
  return makeStringf("%s/_%.*s_%d_%d.%s", t->folder, baseLength, name,
                     static_cast<int>(t->startTime % 1000000), n, ext);
}

// Writes the lookup's test file; false after printing why it could not.
static bool writeTestFile(const char *path, const char *extension) {
  FILE *out = std::fopen(path, "wb");
  if (!out) {
    std::printf("Transient could not open file '%s'\n", path);
    return false;
  }
  bool written = std::fprintf(out, "Test file with extension '%s'", extension) >= 0;
  // fclose runs even when fprintf failed, and both results decide success.
  written = std::fclose(out) == 0 && written;
  if (!written) {
    std::printf("Transient could not write file '%s'\n", path);
    std::remove(path);
  }
  return written;
}

String *findOpenerFor(Transient *t, const char *extension) {
  if (!t || !extension) return nullptr;
  String *name = makeStringf("testfile.%s", extension);
  // An extension holding a separator makes transientPath return null, and so the lookup returns
  // null.
  String *path = name ? transientPath(t, name->chars) : nullptr;
  freeString(name);
  String *opener = path ? findOpenerForFile(path->chars, extension) : nullptr;
  freeString(path);
  return opener;
}

String *findOpenerForFile(const char *path, const char *extension) {
  if (!path || !extension || !writeTestFile(path, extension)) return nullptr;
  String *opener = nullptr;
  char program[PATH_BUFFER];
  if (findDesktopOpener(path, program, sizeof program) == 0) opener = makeStringc(program);
  // The test file is deleted whether or not an opener was found.
  std::remove(path);
  return opener;
}

int emptyTransient(Transient *t) {
  if (!t) return -1;
  return removeFolder(t->folder);
}

void freeTransient(Transient *t) {
  if (!t) return;
  emptyTransient(t);
  freeMutex(t->counterLock);
  memFree(t);
}
