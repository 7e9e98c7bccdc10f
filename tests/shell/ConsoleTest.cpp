/*
 * Tests the console window, a visible QPlainTextEdit named Console that shows what the process
 * writes to standard output and standard error while it is open. Output keeps reaching the earlier
 * standard output unless quietened, in which case it reaches only an open console. The window's
 * place comes from four Console keys in a persistent store, falls back to a default, and is saved
 * back on close. Each test gets its own store in a scratch folder.
 */
#include "shell/Console.h"

#include "ShellTestApp.h"
#include "TestSupport.h"
#include "foundation/Diag.h"
#include "foundation/Persistent.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QScreen>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

QPlainTextEdit *findConsoleWindow() {
  for (QWidget *w : QApplication::topLevelWidgets())
    if (w->objectName() == "Console" && w->isVisible()) return qobject_cast<QPlainTextEdit *>(w);
  return nullptr;
}

// Runs the event loop until the console shows the text or five seconds pass.
bool waitForConsoleText(const char *text) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < 5000) {
    QCoreApplication::processEvents();
    QPlainTextEdit *w = findConsoleWindow();
    if (w && w->toPlainText().contains(QString::fromUtf8(text))) return true;
    // Events are processed between checks so that text written elsewhere can reach the window; a
    // miss costs the full five seconds.
    usleep(1000);
  }
  return false;
}

QSize desktopSize() {
  return QGuiApplication::primaryScreen()->geometry().size();
}

std::string readKey(Persistent *store, const char *key) {
  char value[20];
  readPersistent(store, "Console", key, value, sizeof value);
  return value;
}

struct ConsoleFixture : testing::Test {
  Persistent *store = nullptr;
  void SetUp() override {
    ensureShellTestApp();
    store = makePersistent(nullptr, makeScratchDir().c_str(), "Skylumen");
    ASSERT_NE(store, nullptr);
  }
  void TearDown() override { freePersistent(store); }
  void saveKeys(int left, int top, int width, int depth) {
    savePersistent(store, "Console", "ConLeft", std::to_string(left).c_str());
    savePersistent(store, "Console", "ConTop", std::to_string(top).c_str());
    savePersistent(store, "Console", "ConWidth", std::to_string(width).c_str());
    savePersistent(store, "Console", "ConDepth", std::to_string(depth).c_str());
  }
  // The console's outer rectangle when opened with the store as it is.
  QRect openedFrame(Persistent *from) {
    // Each call opens and closes a console, so the close may save the placement back into from.
    Console *con = makeConsole(nullptr, from, "Skylumen console window");
    EXPECT_NE(con, nullptr);
    QRect r = findConsoleWindow() ? findConsoleWindow()->frameGeometry() : QRect();
    freeConsole(con);
    return r;
  }
};

} // namespace

// Output written by any means after the console opens shows in it, and still
// reaches where standard output led before.
TEST_F(ConsoleFixture, ShowsAndPassesOnOutput) {
  testing::internal::CaptureStdout();
  Console *con = makeConsole(nullptr, nullptr, "Skylumen console window");
  ASSERT_NE(con, nullptr);
  QPlainTextEdit *w = findConsoleWindow();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->windowTitle(), "Skylumen console window");
  std::printf("printf line %d\n", 1);
  std::fprintf(stderr, "stderr line\n");
  std::thread([] { std::printf("thread line\n"); }).join();
  // 13 bytes: ten for "raw write ", two for the UTF-8 character and one for the newline, written
  // past stdio straight to descriptor 1.
  ssize_t n = write(1, "raw write \xc2\xba\n", 13);
  EXPECT_EQ(n, 13);
  EXPECT_TRUE(waitForConsoleText("printf line 1\n"));
  EXPECT_TRUE(waitForConsoleText("stderr line\n"));
  EXPECT_TRUE(waitForConsoleText("thread line\n"));
  // The two bytes show as one character in the window.
  EXPECT_TRUE(waitForConsoleText("raw write \u00ba\n"));
  freeConsole(con);
  std::printf("after close\n");
  std::string out = testing::internal::GetCapturedStdout();
  // Only standard output is captured, so the stderr line is absent; the line written after closing
  // still arrives.
  EXPECT_EQ(out, "printf line 1\nthread line\nraw write \xc2\xba\nafter close\n");
  EXPECT_EQ(findConsoleWindow(), nullptr);
}

// Quieted, standard output reaches nothing while no console is open; an
// open console shows it and passes it on to where it led before.
TEST_F(ConsoleFixture, QuietOutputReachesOnlyAnOpenConsole) {
  testing::internal::CaptureStdout();
  quietConsoleOutput(true);
  std::printf("unseen before\n");
  Console *con = makeConsole(nullptr, nullptr, "t");
  ASSERT_NE(con, nullptr);
  std::printf("shown line\n");
  EXPECT_TRUE(waitForConsoleText("shown line\n"));
  // Waits the full five seconds for text written before the console opened, which never shows.
  EXPECT_FALSE(waitForConsoleText("unseen before"));
  freeConsole(con);
  std::printf("unseen after\n");
  quietConsoleOutput(false);
  std::printf("heard again\n");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "shown line\nheard again\n");
}

// The console cannot be closed by the user: no close button, and a close
// request leaves it open.
TEST_F(ConsoleFixture, HasNoCloseButton) {
  Console *con = makeConsole(nullptr, nullptr, "t");
  ASSERT_NE(con, nullptr);
  QPlainTextEdit *w = findConsoleWindow();
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(w->windowFlags() & Qt::WindowCloseButtonHint);
  // close() returns false because the close request is refused.
  EXPECT_FALSE(w->close());
  EXPECT_TRUE(w->isVisible());
  freeConsole(con);
}

TEST_F(ConsoleFixture, PlacesFromStoreOrDefault) {
  int wd = desktopSize().width(), hd = desktopSize().height();
  // Default placement: left is 3 % of the desktop width, top two thirds of 6 % of its height, size
  // half the desktop; 1920 by 1080 gives left (11520+50)/200 = 57, top 2*65/3 = 43 and 960 by 540.
  QRect fallback((6 * wd + 50) / 200, (2 * ((6 * hd + 50) / 100)) / 3, wd / 2, hd / 2);
  EXPECT_EQ(openedFrame(nullptr), fallback);
  EXPECT_EQ(openedFrame(store), fallback); // nothing saved yet
  struct Case {
    int left, top, width, depth;
    QRect expected;
  } cases[] = {
      {20, 30, 300, 200, QRect(20, 30, 300, 200)},
      {20, 30, 99, 200, QRect(20, 30, wd / 2, hd / 2)},
      {20, 30, 300, 50, QRect(20, 30, wd / 2, hd / 2)},
      {20, 30, 0, 0, fallback},
      {10, 10, wd + 500, hd + 500, QRect(10, 10, wd, hd)},
  };
  // A width of 99 or a depth of 50 keeps the saved corner but takes half the desktop as size; 0 by
  // 0 counts as nothing saved; a size beyond the desktop is cut down to it.
  for (const Case &c : cases) {
    saveKeys(c.left, c.top, c.width, c.depth);
    EXPECT_EQ(openedFrame(store), c.expected) << c.width << " x " << c.depth;
  }
}

// Closing saves the placement; opening and closing again keeps it.
TEST_F(ConsoleFixture, KeepsPlacementAcrossOpenings) {
  saveKeys(40, 50, 320, 240);
  FlagGuard diag(Diag);
  testing::internal::CaptureStdout();
  Console *con = makeConsole(nullptr, store, "t");
  ASSERT_NE(con, nullptr);
  freeConsole(con);
  std::string out = testing::internal::GetCapturedStdout();
  diag.restore();
  EXPECT_NE(out.find("Console is ready\n"), std::string::npos);
  // The saved rectangle is reported by inclusive corners: 40+320-1 = 359 and 50+240-1 = 289.
  EXPECT_NE(out.find("Console save position: 40,50 359,289\n"), std::string::npos);
  // Opening and closing three times shows that the save on close gives back the same place.
  for (int k = 0; k < 3; k++) EXPECT_EQ(openedFrame(store), QRect(40, 50, 320, 240));
  EXPECT_EQ(readKey(store, "ConLeft"), "40");
  EXPECT_EQ(readKey(store, "ConTop"), "50");
  EXPECT_EQ(readKey(store, "ConWidth"), "320");
  EXPECT_EQ(readKey(store, "ConDepth"), "240");
  // A null console is accepted.
  freeConsole(nullptr);
}
