/*
 * Opens a path only when it is a regular file. The open is non-blocking so that a pipe or device
 * returns at once. The kind of file is then checked on the open descriptor, and blocking is
 * restored before the descriptor is returned.
 */
#include "platform/RegularFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int openRegularFileWith(const char *path, int flags) {
  if (!path) {
    errno = EINVAL;
    return -1;
  }
  // Non-blocking, so that a pipe without a writer does not hold the open.
  int fd;
  do fd = open(path, flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  struct stat st;
  int error = 0;
  if (fstat(fd, &st) != 0)
    error = errno;
  else if (S_ISDIR(st.st_mode))
    error = EISDIR;
  else if (!S_ISREG(st.st_mode))
    error = ESPIPE;
  // Blocking is restored so that callers read an ordinary descriptor.
  int mode = error ? 0 : fcntl(fd, F_GETFL);
  if (!error && (mode < 0 || fcntl(fd, F_SETFL, mode & ~O_NONBLOCK) != 0)) error = errno;
  if (!error) return fd;
  close(fd);
  // close may change errno, so the reason saved above is put back.
  errno = error;
  return -1;
}

int openRegularFile(const char *path) {
  return openRegularFileWith(path, O_RDONLY);
}

FILE *fopenRegularFile(const char *path) {
  int fd = openRegularFile(path);
  if (fd < 0) return nullptr;
  FILE *file = fdopen(fd, "rb");
  if (!file) {
    int error = errno;
    close(fd);
    errno = error;
  }
  return file;
}

bool isRegularFile(const char *path) {
  struct stat st;
  return path && stat(path, &st) == 0 && S_ISREG(st.st_mode);
}
