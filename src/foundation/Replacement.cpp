#include "foundation/Replacement.h"

#include "foundation/Memory.h"
#include "foundation/Result.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The temporary file's own name: short, so that a target whose name is as
// long as the file system allows can still be written beside it.
const char TEMP_NAME[] = ".skylumen-XXXXXX";

// The writes in progress, which a signal handler may have to clean up: a
// slot is claimed by its flag and its name is complete before the flag says
// so. Writes beyond the slots go on without that cleanup.
const int SLOTS = 8;
char slotTemp[SLOTS][PATH_BUFFER];
std::atomic<int> slotState[SLOTS]; // 0 free, 1 claimed, 2 holds a temporary file

int claimSlot(const char *temp) {
  for (int i = 0; i < SLOTS; i++) {
    int expected = 0;
    if (!slotState[i].compare_exchange_strong(expected, 1)) continue;
    copyChars(slotTemp[i], temp, PATH_BUFFER);
    slotState[i].store(2);
    return i;
  }
  return -1;
}

void releaseSlot(int slot) {
  if (slot >= 0 && slot < SLOTS) slotState[slot].store(0);
}

// Removes every temporary file in progress; only calls that are safe in a
// signal handler.
void removeTempFiles(int sig) {
  for (int i = 0; i < SLOTS; i++)
    if (slotState[i].load() == 2) unlink(slotTemp[i]);
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

// Finds what path names: the file a link leads to, or path itself when it
// does not exist yet. RESULT_IS_FOLDER, RESULT_NOT_REGULAR or -13 (exists but
// cannot be written) when it is not a file to replace, else 0.
int resolveTarget(const char *path, Replacement *r) {
  struct stat st;
  if (stat(path, &st) != 0) {
    copyChars(r->path, path, PATH_BUFFER);
    return 0;
  }
  if (S_ISDIR(st.st_mode)) return RESULT_IS_FOLDER;
  if (!S_ISREG(st.st_mode)) return RESULT_NOT_REGULAR;
  if (!realpath(path, r->path)) copyChars(r->path, path, PATH_BUFFER);
  if (access(r->path, W_OK) != 0) {
    noteFileError(errno);
    return -13;
  }
  return 0;
}

// The process's file-creation mask, read once without changing it (setting
// and restoring it would race with other threads creating files).
mode_t getCreationMask() {
  static const mode_t mask = []() {
    mode_t m = 022; // the usual mask, when the system does not say
    FILE *status = std::fopen("/proc/self/status", "r");
    char line[128];
    unsigned value;
    while (status && std::fgets(line, sizeof line, status))
      if (std::sscanf(line, "Umask: %o", &value) == 1) m = static_cast<mode_t>(value & 0777);
    if (status) std::fclose(status);
    return m;
  }();
  return mask;
}

// The permission bits the new file gets: the target's own when it exists,
// else those a newly created file would get.
mode_t getTargetMode(const char *path) {
  struct stat st;
  if (stat(path, &st) == 0) return st.st_mode & 07777;
  return 0666 & ~getCreationMask();
}

// Creates the temporary file beside the target; its descriptor or -1.
int makeTempFile(Replacement *r) {
  char folder[PATH_BUFFER];
  copyChars(folder, r->path, PATH_BUFFER);
  stripPathFileName(folder); // "" for a bare name and for a file in "/"
  bool inFolder = std::strchr(r->path, '/') != nullptr;
  int n = inFolder ? std::snprintf(r->temp, PATH_BUFFER, "%s/%s", folder, TEMP_NAME)
                   : std::snprintf(r->temp, PATH_BUFFER, "%s", TEMP_NAME);
  if (n <= 0 || n >= PATH_BUFFER) {
    noteFileError(ENAMETOOLONG);
    return -1;
  }
  int fd = mkostemp(r->temp, O_CLOEXEC);
  if (fd < 0) {
    noteFileError(errno);
    return -1;
  }
  if (fchmod(fd, getTargetMode(r->path)) != 0) {
    noteFileError(errno);
    close(fd);
    unlink(r->temp);
    return -1;
  }
  return fd;
}

} // namespace

int openReplacement(void *owner, const char *path, Replacement *r) {
  if (!r) return -2;
  r->file = nullptr;
  r->slot = -1;
  r->path[0] = r->temp[0] = 0;
  if (!path || !path[0]) return -2;
  int rc = resolveTarget(path, r);
  if (rc != 0) return rc;
  int fd = makeTempFile(r);
  if (fd < 0) return -13;
  r->slot = claimSlot(r->temp);
  File *file = static_cast<File *>(memAlloc(sizeof(File)));
  String *name = file ? makeStringc(r->temp) : nullptr;
  if (!name) {
    memFree(file);
    close(fd);
    unlink(r->temp);
    releaseSlot(r->slot);
    r->slot = -1;
    return -3;
  }
  *file = File{owner, fd, name, FILE_READWRITE};
  r->file = file;
  return 0;
}

void abandonReplacement(Replacement *r) {
  if (!r || !r->file) return;
  freeFile(r->file);
  r->file = nullptr;
  unlink(r->temp);
  releaseSlot(r->slot);
  r->slot = -1;
}

int commitReplacement(Replacement *r) {
  if (!r || !r->file) return -2;
  if (fsync(r->file->handle) != 0) {
    noteFileError(errno);
    abandonReplacement(r);
    return -15;
  }
  freeFile(r->file);
  r->file = nullptr;
  int rc = 0;
  if (rename(r->temp, r->path) != 0) {
    noteFileError(errno);
    unlink(r->temp);
    rc = -13;
  }
  releaseSlot(r->slot);
  r->slot = -1;
  return rc;
}

int replaceFileBytes(const char *path, const void *bytes, size_t count) {
  if (!bytes && count > 0) return -2;
  Replacement r;
  int rc = openReplacement(nullptr, path, &r);
  if (rc != 0) return rc;
  const char *p = static_cast<const char *>(bytes);
  while (count > 0) {
    size_t n = count < FILE_MAX_TRANSFER ? count : FILE_MAX_TRANSFER;
    if ((rc = writeFile(r.file, p, static_cast<int64_t>(n))) != 0) {
      abandonReplacement(&r);
      return -15;
    }
    p += n;
    count -= n;
  }
  return commitReplacement(&r);
}

void removeReplacementsOnSignal() {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = removeTempFiles;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
  }
}
