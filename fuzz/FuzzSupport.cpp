#include "FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

// Every file written, removed with the folder when the process ends. Kept
// on the heap for good, so the exit handler never meets a destroyed set.
static std::set<std::string> &getFuzzFiles() {
  static std::set<std::string> *files = new std::set<std::string>;
  return *files;
}

static void removeFuzzFolder() {
  for (const std::string &file : getFuzzFiles()) unlink(file.c_str());
  rmdir(getFuzzFolder().c_str());
}

const std::string &getFuzzFolder() {
  static const std::string *folder = [] {
    struct stat info;
    bool shm = stat("/dev/shm", &info) == 0 && S_ISDIR(info.st_mode);
    std::string path =
        std::string(shm ? "/dev/shm" : "/tmp") + "/skylumen-fuzz-" + std::to_string(getpid());
    mkdir(path.c_str(), 0700);
    getFuzzFiles();
    std::atexit(removeFuzzFolder);
    return new std::string(path);
  }();
  return *folder;
}

bool writeFuzzFile(const std::string &path, const uint8_t *data, size_t size) {
  getFuzzFiles().insert(path);
  FILE *out = std::fopen(path.c_str(), "wb");
  if (!out) return false;
  bool good = size == 0 || std::fwrite(data, 1, size, out) == size;
  return std::fclose(out) == 0 && good;
}

void failFuzz(const char *message) {
  std::fprintf(stderr, "fuzz invariant broken: %s\n", message);
  std::abort();
}
