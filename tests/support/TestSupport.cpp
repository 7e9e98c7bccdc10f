/*
 * Finds the per-test scratch folders, the sample folder and the external tools the test programs
 * rely on, reading environment variables over build-time defaults. makeScratchDir keys each folder
 * on the running test's name. The file helpers below build on it, and runWithFileSizeLimit sets up
 * a full-disk condition for a callback, putting back the old limit afterwards.
 */
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/resource.h>

namespace fs = std::filesystem;

// Each call wipes the folder first, so calling writeScratchFile twice in one test leaves only the
// second file. Filesystem errors go to ec and are not reported.
std::string makeScratchDir() {
  const char *root = std::getenv("SKYLUMEN_TEST_TMP");
  fs::path base = root ? fs::path(root) : fs::path(SKY_BINARY_DIR) / "testtmp";
  const testing::TestInfo *info = testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "scratch";
  // Parameterised test names hold '/', for example "Suite/Kind.Name/0", which would otherwise make
  // nested folders.
  for (char &c : name)
    if (c == '/') c = '_';
  fs::path dir = base / name;
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir, ec);
  return dir.string();
}

std::string samplesDir() {
  const char *named = std::getenv("SKYLUMEN_SAMPLES");
  // An empty SKYLUMEN_SAMPLES counts as unset.
  return named && *named ? named : SKY_SAMPLES_DIR;
}

std::string getSamplesMissing() {
  std::string dir = samplesDir();
  std::error_code ec;
  if (fs::is_directory(fs::path(dir) / "camera-files", ec)) return "";
  return "the sample files are missing: no folder " + dir +
         "/camera-files (set SKYLUMEN_SAMPLES to the folder that holds camera-files/)";
}

bool isSamplesRequired() {
  const char *required = std::getenv("SKYLUMEN_REQUIRE_SAMPLES");
  // Only the exact text "1" counts.
  return required && std::string(required) == "1";
}

bool writeWholeFile(const std::string &path, const std::string &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // False when the file could not be opened or the write failed.
  return static_cast<bool>(out);
}

std::string writeScratchFile(const std::string &name, const std::string &bytes) {
  std::string path = makeScratchDir() + "/" + name;
  EXPECT_TRUE(writeWholeFile(path, bytes));
  return path;
}

std::string readWholeFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool haveProgram(const char *name) {
  std::string command = std::string("command -v ") + name + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

int runWithFileSizeLimit(size_t bytes, const std::function<int()> &work) {
  rlimit old;
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit small = old;
  small.rlim_cur = bytes;
  // SIGXFSZ is ignored so that a write past the limit fails with EFBIG instead of killing the test
  // process. Only the soft limit is lowered, and both the limit and the handler are put back after
  // work returns.
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  int rc = work();
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  return rc;
}
