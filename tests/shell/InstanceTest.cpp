#include "shell/Instance.h"

#include "ShellTestApp.h"
#include "foundation/Utility.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <atomic>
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

// Sends from another thread while this one runs the listener's events.
int sendWhilePumping(const char *text) {
  std::atomic<int> rc{99};
  std::thread sender([&]() { rc = sendToRunningInstance(text); });
  QElapsedTimer clock;
  clock.start();
  while (rc == 99 && clock.elapsed() < 10000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  sender.join();
  QCoreApplication::processEvents();
  return rc;
}

TEST(Instance, SecondStartHandsOverItsWholeCommandLine) {
  ensureShellTestApp();
  stopInstanceListener();
  EXPECT_EQ(sendToRunningInstance("nobody.jpg"), -1) << "no viewer runs";
  handed.clear();
  ids.clear();
  ASSERT_EQ(startInstanceListener(recordHandOff), 0);
  std::string line = "\"/tmp/my pano.jpg\" -logall 'it''s.jpg' \xC3\xA9t\xC3\xA9.png";
  EXPECT_EQ(sendWhilePumping(line.c_str()), 0);
  EXPECT_EQ(sendWhilePumping(""), 0);
  ASSERT_EQ(handed.size(), 2u);
  EXPECT_EQ(handed[0], line);
  EXPECT_EQ(handed[1], "");
  EXPECT_EQ(ids[0], static_cast<uintptr_t>(INSTANCE_COMMANDLINE_ID));
  stopInstanceListener();
  EXPECT_EQ(sendToRunningInstance("again.jpg"), -1) << "the socket went with the listener";
}

TEST(Instance, SocketPathIsTheUsersAndNamedAfterTheProgram) {
  char path[PATH_BUFFER];
  getInstanceSocketPath(path, sizeof path);
  EXPECT_NE(std::string(path).find(getWindowClassName()), std::string::npos);
  EXPECT_LT(std::string(path).size(), 108u);
}

} // namespace
