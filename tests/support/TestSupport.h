// Helpers shared by the test programs.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>

// A fresh, empty folder for the running test, below the build tree.
std::string makeScratchDir();

// The folder of real sample files from cameras and other programs: the one
// SKYLUMEN_SAMPLES names, else the folder beside the source tree.
std::string samplesDir();

// Empty when the sample folder is there; otherwise why not, naming the
// variable that says where it is.
std::string getSamplesMissing();

// True when a missing sample folder must fail the tests that need it
// (SKYLUMEN_REQUIRE_SAMPLES=1) rather than skip them.
bool isSamplesRequired();

// Opens a test that reads the sample folder: when the folder is missing the
// test is skipped with the reason, or fails with SKYLUMEN_REQUIRE_SAMPLES=1.
#define NEED_SAMPLES()                                                                             \
  do {                                                                                             \
    std::string missing_ = getSamplesMissing();                                                    \
    if (!missing_.empty()) {                                                                       \
      if (isSamplesRequired()) FAIL() << missing_;                                                 \
      GTEST_SKIP() << missing_;                                                                    \
    }                                                                                              \
  } while (0)

// Writes bytes to a file, replacing it; returns true on success.
bool writeWholeFile(const std::string &path, const std::string &bytes);

// Writes bytes to a file of that name in a fresh scratch folder (a failed
// write fails the test); its path.
std::string writeScratchFile(const std::string &name, const std::string &bytes);

// Reads a whole file; an unreadable file gives the empty text.
std::string readWholeFile(const std::string &path);

// True when a program of that name is on the search path.
bool haveProgram(const char *name);

// Runs work while no file of this process may grow beyond bytes (writes
// past that fail, as on a full disk); its result.
int runWithFileSizeLimit(size_t bytes, const std::function<int()> &work);

// The number of lines in text: how many reports were printed.
inline long countLines(const std::string &text) {
  long n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

// Sets a diagnostic flag and puts back the value it had when restore is
// called or the scope ends, whatever way it ends.
struct FlagGuard {
  std::atomic<unsigned char> &flag;
  unsigned char old;
  explicit FlagGuard(std::atomic<unsigned char> &f, unsigned char value = 1)
      : flag(f), old(f.load()) {
    f = value;
  }
  ~FlagGuard() { restore(); }
  void restore() { flag = old; }
  FlagGuard(const FlagGuard &) = delete;
  FlagGuard &operator=(const FlagGuard &) = delete;
};
