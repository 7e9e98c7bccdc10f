#include "shell/Instance.h"

#include "ShellTestApp.h"
#include "foundation/Utility.h"
#include "platform/ProgramFiles.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<std::string> handed;
std::vector<uintptr_t> ids;

void recordHandOff(const CopyData *data) {
  ids.push_back(data->id);
  handed.emplace_back(static_cast<const char *>(data->data), data->size - 1);
}

// Runs ask on another thread while this one runs the listener's events;
// its result. Stops pumping at the latest after ms.
int askWhilePumping(const std::function<int()> &ask, int ms = 10000) {
  std::atomic<int> rc{99};
  std::thread asker([&]() { rc = ask(); });
  QElapsedTimer clock;
  clock.start();
  while (rc == 99 && clock.elapsed() < ms)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  asker.join();
  QCoreApplication::processEvents();
  return rc;
}

int sendWhilePumping(const char *text) {
  return askWhilePumping([text]() { return sendToRunningInstance(text, INSTANCE_WAIT_MS); });
}

// The tests of this program run side by side in processes of the same
// program, whose listeners would share one socket, named after it: one
// test's listener would take or remove another's. A test that listens
// makes its socket in a runtime folder of its own (short, as a socket's
// path must be).
class OwnRuntimeFolder {
public:
  OwnRuntimeFolder() {
    const char *old = std::getenv("XDG_RUNTIME_DIR");
    hadOld_ = old != nullptr;
    if (old) old_ = old;
    char name[] = "/tmp/skyinst-XXXXXX";
    if (mkdtemp(name)) path_ = name;
    if (!path_.empty()) setenv("XDG_RUNTIME_DIR", path_.c_str(), 1);
  }
  ~OwnRuntimeFolder() {
    if (hadOld_)
      setenv("XDG_RUNTIME_DIR", old_.c_str(), 1);
    else
      unsetenv("XDG_RUNTIME_DIR");
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }

private:
  std::string path_, old_;
  bool hadOld_ = false;
};

std::atomic<bool> idleNow{false};
std::atomic<int> busyLooksLeft{0}; // looks answered busy before idleNow is set
bool isIdleNow() {
  if (!idleNow.load() && busyLooksLeft.load() > 0 && --busyLooksLeft == 0) idleNow = true;
  return idleNow.load();
}

TEST(Instance, SecondStartHandsOverItsWholeCommandLine) {
  ensureShellTestApp();
  OwnRuntimeFolder folder;
  stopInstanceListener();
  EXPECT_EQ(sendToRunningInstance("nobody.jpg", 0), -1) << "no viewer runs";
  handed.clear();
  ids.clear();
  ASSERT_EQ(startInstanceListener(recordHandOff, nullptr), 0);
  std::string line = "\"/tmp/my pano.jpg\" -logall 'it''s.jpg' \xC3\xA9t\xC3\xA9.png";
  EXPECT_EQ(sendWhilePumping(line.c_str()), 0);
  EXPECT_EQ(sendWhilePumping(""), 0);
  ASSERT_EQ(handed.size(), 2u);
  EXPECT_EQ(handed[0], line);
  EXPECT_EQ(handed[1], "");
  EXPECT_EQ(ids[0], static_cast<uintptr_t>(INSTANCE_COMMANDLINE_ID));
  stopInstanceListener();
  EXPECT_EQ(sendToRunningInstance("again.jpg", 0), -1) << "the socket went with the listener";
}

TEST(Instance, WaitForIdleIsAnsweredOnlyOnceTheViewerIsIdle) {
  ensureShellTestApp();
  OwnRuntimeFolder folder;
  stopInstanceListener();
  char self[PATH_BUFFER];
  getProgramFile(self, sizeof self);
  EXPECT_EQ(waitForInstanceIdle(self, 0), -1) << "no viewer listens";
  ASSERT_EQ(startInstanceListener(recordHandOff, isIdleNow), 0);
  idleNow = false;
  EXPECT_EQ(askWhilePumping([&self]() { return waitForInstanceIdle(self, 300); }), 1)
      << "a busy viewer does not answer";
  // The viewer becomes idle while a wait is under way: busy at its first
  // looks, idle from the third.
  busyLooksLeft = 3;
  EXPECT_EQ(askWhilePumping([&self]() { return waitForInstanceIdle(self, 5000); }), 0);
  EXPECT_EQ(busyLooksLeft.load(), 0) << "answered only once idle";
  stopInstanceListener();
}

TEST(Instance, TheClaimIsHeldForTheRun) {
  EXPECT_EQ(claimInstance(), 1);
  EXPECT_EQ(claimInstance(), 1) << "the process keeps its claim";
}

TEST(Instance, SocketPathIsTheUsersAndNamedAfterTheProgram) {
  char path[PATH_BUFFER];
  getInstanceSocketPath(path, sizeof path);
  EXPECT_NE(std::string(path).find(getWindowClassName()), std::string::npos);
  EXPECT_LT(std::string(path).size(), 108u);
}

} // namespace
