/*
 * Finds the running program's path and the files it ships, trying the program's own folder first
 * and then the shared-data folder derived from it.
 */
#include "platform/ProgramFiles.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

char *getProgramFile(char *out, int size) {
  if (!out || size <= 0) return out;
  // readlink writes no terminating 0, so one byte is kept for the 0 written below; on failure n is
  // -1 and out becomes empty.
  ssize_t n = readlink("/proc/self/exe", out, static_cast<size_t>(size) - 1);
  out[n > 0 ? n : 0] = 0;
  return out;
}

int getProgramShareFolder(const char *folder, char *out, int size) {
  const char *slash = std::strrchr(folder, '/');
  // Folder "/usr/bin" has its last slash at 4, giving "/usr/share/skylumen"; with no slash the
  // parent part is empty and the result is "/share/skylumen".
  int parent = slash ? static_cast<int>(slash - folder) : 0;
  int n = std::snprintf(out, static_cast<size_t>(size), "%.*s/share/skylumen", parent, folder);
  return n > 0 && n < size ? 0 : -1;
}

static bool isFolder(const char *path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

static bool isFile(const char *path) {
  struct stat st;
  return stat(path, &st) == 0 && !S_ISDIR(st.st_mode);
}

bool isProgramInstalled(const char *folder) {
  char share[PATH_MAX + 1];
  return getProgramShareFolder(folder, share, sizeof share) == 0 && isFolder(share);
}

int getProgramDataFile(const char *folder, const char *name, char *out, int size) {
  char share[PATH_MAX + 1];
  int n = std::snprintf(out, static_cast<size_t>(size), "%s/%s", folder, name);
  if (n <= 0 || n >= size) return -1;
  if (isFile(out)) return 0;
  // Until a shared file is found and fits, out keeps the path in the program's folder.
  if (getProgramShareFolder(folder, share, sizeof share) < 0) return -1;
  char found[PATH_MAX + 1];
  n = std::snprintf(found, sizeof found, "%s/%s", share, name);
  // The shared path must also fit in out, so n is checked against size rather than against found.
  if (n <= 0 || n >= size || !isFile(found)) return -1;
  std::memcpy(out, found, static_cast<size_t>(n) + 1);
  return 0;
}
