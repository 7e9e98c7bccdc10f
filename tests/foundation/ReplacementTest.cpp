#include "foundation/Replacement.h"
#include "foundation/Result.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The names in dir other than the given ones: temporary files left behind.
std::vector<std::string> listOthers(const std::string &dir, const std::vector<std::string> &known) {
  std::vector<std::string> others;
  for (const auto &entry : std::filesystem::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    bool isKnown = false;
    for (const std::string &k : known) isKnown = isKnown || name == k;
    if (!isKnown) others.push_back(name);
  }
  return others;
}

mode_t getMode(const std::string &path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

} // namespace

// A file is replaced whole, keeping its permissions, through a link too; a
// name as long as the file system allows is written like any other.
TEST(Replacement, ReplacesWholeFilesKeepingTheirMode) {
  std::string dir = makeScratchDir(), path = dir + "/settings.ini";
  ASSERT_TRUE(writeWholeFile(path, "old content that is longer than the new"));
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  ASSERT_EQ(symlink("settings.ini", (dir + "/link.ini").c_str()), 0);
  EXPECT_EQ(replaceFileBytes((dir + "/link.ini").c_str(), "new", 3), 0);
  EXPECT_EQ(readWholeFile(path), "new");
  EXPECT_EQ(getMode(path) & 07777, 0640u);
  EXPECT_TRUE(S_ISLNK(getMode(dir + "/link.ini")));

  std::string longName(255, 'n');
  EXPECT_EQ(replaceFileBytes((dir + "/" + longName).c_str(), "x", 1), 0);
  EXPECT_EQ(readWholeFile(dir + "/" + longName), "x");
  EXPECT_EQ(listOthers(dir, {"settings.ini", "link.ini", longName}), std::vector<std::string>{});
}

// Folders, pipes and devices, named or reached through a link, are refused
// and stay as they were.
TEST(Replacement, NeverReplacesWhatIsNotARegularFile) {
  std::string dir = makeScratchDir();
  ASSERT_EQ(mkdir((dir + "/folder").c_str(), 0755), 0);
  ASSERT_EQ(mkfifo((dir + "/pipe").c_str(), 0644), 0);
  ASSERT_EQ(symlink("pipe", (dir + "/link").c_str()), 0);
  EXPECT_EQ(replaceFileBytes((dir + "/folder").c_str(), "x", 1), RESULT_IS_FOLDER);
  EXPECT_EQ(replaceFileBytes((dir + "/pipe").c_str(), "x", 1), RESULT_NOT_REGULAR);
  EXPECT_EQ(replaceFileBytes((dir + "/link").c_str(), "x", 1), RESULT_NOT_REGULAR);
  EXPECT_EQ(replaceFileBytes("/dev/null", "x", 1), RESULT_NOT_REGULAR);
  EXPECT_TRUE(S_ISDIR(getMode(dir + "/folder")));
  EXPECT_TRUE(S_ISFIFO(getMode(dir + "/pipe")));
  EXPECT_TRUE(S_ISLNK(getMode(dir + "/link")));
  EXPECT_TRUE(S_ISCHR(getMode("/dev/null")));
  EXPECT_EQ(replaceFileBytes(nullptr, "x", 1), -2);
  EXPECT_EQ(listOthers(dir, {"folder", "pipe", "link"}), std::vector<std::string>{});
}

// A write that fails (the disk is full) leaves the old file whole, no
// temporary file, and says why.
TEST(Replacement, FailedWriteKeepsTheOldFile) {
  std::string dir = makeScratchDir(), path = dir + "/pano.jpg";
  ASSERT_TRUE(writeWholeFile(path, "old"));
  std::string big(5000, 'b');
  takeFileError();
  int rc = runWithFileSizeLimit(
      1000, [&] { return replaceFileBytes(path.c_str(), big.data(), big.size()); });
  EXPECT_EQ(rc, -15);
  EXPECT_EQ(describeFileResult(rc, path.c_str()), std::string("the file is too large"));
  EXPECT_EQ(readWholeFile(path), "old");
  EXPECT_EQ(listOthers(dir, {"pano.jpg"}), std::vector<std::string>{});
}

// A program ended by a signal in the middle of a write leaves no temporary
// file, and ends as the signal would have ended it.
TEST(Replacement, InterruptedWriteLeavesNoTemporaryFile) {
  std::string dir = makeScratchDir(), path = dir + "/pano.jpg";
  ASSERT_TRUE(writeWholeFile(path, "old"));
  for (int sig : {SIGINT, SIGTERM}) {
    pid_t pid = fork();
    if (pid == 0) {
      removeReplacementsOnSignal();
      Replacement r;
      if (openReplacement(nullptr, path.c_str(), &r) != 0) _exit(2);
      writeFile(r.file, "half", 4);
      raise(sig);
      _exit(3); // not reached
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
    EXPECT_EQ(readWholeFile(path), "old");
    EXPECT_EQ(listOthers(dir, {"pano.jpg"}), std::vector<std::string>{});
  }
}

// Creating a file never changes the process's file-creation mask, which
// other threads creating files at the same moment rely on.
TEST(Replacement, LeavesTheCreationMaskAloneForOtherThreads) {
  std::string dir = makeScratchDir();
  mode_t old = umask(077);
  std::atomic<bool> done{false};
  std::atomic<int> wrongModes{0};
  std::thread other([&]() {
    for (int i = 0; !done; i++) {
      std::string path = dir + "/other" + std::to_string(i % 8);
      unlink(path.c_str());
      int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
      if (fd >= 0) {
        if ((getMode(path) & 0777) != 0600) wrongModes++;
        close(fd);
      }
    }
  });
  for (int i = 0; i < 2000; i++) {
    std::string path = dir + "/new" + std::to_string(i % 8);
    unlink(path.c_str());
    ASSERT_EQ(replaceFileBytes(path.c_str(), "x", 1), 0);
  }
  done = true;
  other.join();
  umask(old);
  EXPECT_EQ(wrongModes.load(), 0) << "files made with another mask meanwhile";
  EXPECT_EQ(getMode(dir + "/new0") & 0777, 0600u) << "a new file gets the mask's mode";
}
