/*
 * Tests the shell window layer through its C-style calls, with recordingProc as every test
 * window's application callback, so each message a window hands to the application lands in the
 * global received list for checking. The fixture opens a fresh Persistent store for each test and
 * makes windows that TearDown later closes. It reads back the placement keys the window saves
 * under the "Window" section: Left, Top, Width, Depth, State, StateLast and HideTitle. After each
 * show, resize or state change the tests pump the Qt loop for a few milliseconds, so that queued
 * geometry and state events reach the window before anything is checked.
 */
#include "shell/Window.h"

#include "ShellTestApp.h"
#include "TestSupport.h"
#include "foundation/Persistent.h"
#include "shell/Canvas.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMainWindow>
#include <QScreen>
#include <QTimer>
#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// One message as recordingProc saw it, with its two parameters kept exactly as passed in.
struct Received {
  unsigned message;
  uintptr_t w;
  intptr_t l;
};

// Shared by every window in a test and cleared in SetUp and before the checks that count from
// zero; entries are in delivery order.
std::vector<Received> received;

// The application side of the test windows: records each message and leaves
// it to the default handling.
intptr_t recordingProc(QWidget *handle, unsigned message, uintptr_t w, intptr_t l) {
  // The message is recorded before defWindowProc runs, so any message that the default handling
  // routes back through this proc is recorded after it.
  received.push_back({message, w, l});
  return defWindowProc(handle, message, w, l);
}

// Counts WM_COMMAND messages whose w equals the given command number, over everything received
// since the last clear.
int countCommands(int command) {
  int n = 0;
  for (const Received &r : received)
    if (r.message == WM_COMMAND && r.w == static_cast<uintptr_t>(command)) n++;
  return n;
}

// Runs the event loop for at least ms milliseconds, and always for at least one pass because the
// loop is a do-while.
void pump(int ms) {
  QElapsedTimer clock;
  clock.start();
  do {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // processEvents alone does not run deleteLater deletions at this loop level, so they are
    // flushed here; without this, objects scheduled for deletion by a close would still exist
    // after the pump.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Sleeping a millisecond keeps the wait from spinning a core while the loop is idle.
    usleep(1000);
  } while (clock.elapsed() < ms);
}

// Placement is checked against the primary screen's available geometry, not its full size.
QRect desktop() {
  return QGuiApplication::primaryScreen()->availableGeometry();
}

// The static_cast relies on the handle being a QMainWindow. Its central widget is the client area
// whose size the canvas must match.
QWidget *clientOf(Window *w) {
  return static_cast<QMainWindow *>(getWindowHandle(w))->centralWidget();
}

// Packs x into the low 16 bits and y into the high 16 bits, keeping negative values as 16-bit
// two's complement; for example point(10, 20) is 10 + 20 * 65536 = 1310730.
intptr_t point(int x, int y) {
  return (x & 0xffff) | ((y & 0xffff) << 16);
}

struct WindowFixture : testing::Test {
  Persistent *store = nullptr;
  // Windows that TearDown still has to close. close() removes a window from here so that it never
  // gets a second WM_CLOSE.
  std::vector<Window *> open;

  void SetUp() override {
    ensureShellTestApp();
    received.clear();
    // A new scratch directory for each test, so keys saved by one test never decide the placement
    // in the next.
    store = makePersistent(nullptr, makeScratchDir().c_str(), "Skylumen");
    ASSERT_NE(store, nullptr);
  }
  void TearDown() override {
    // Closes whatever is left, then pumps 20 ms so the closes are handled before the store they
    // save into is freed.
    for (Window *w : open) sendWindowMessage(w, WM_CLOSE, 0, 0);
    pump(20);
    freePersistent(store);
  }
  Window *make() {
    Window *w = makeWindow(nullptr, store, recordingProc, "test");
    // Only windows that were actually made are remembered for closing.
    if (w) open.push_back(w);
    return w;
  }
  void close(Window *w) {
    // Erased before the message is sent, so TearDown does not close the same window again.
    std::erase(open, w);
    sendWindowMessage(w, WM_CLOSE, 0, 0);
  }
  void save(const char *key, const char *value) { savePersistent(store, "Window", key, value); }
  int key(const char *name) {
    char value[16];
    readPersistent(store, "Window", name, value, sizeof value);
    // atoi gives 0 for text that is not a number, so a bad saved value reads as 0 here.
    return std::atoi(value);
  }
  std::string text(const char *name) {
    char value[16];
    readPersistent(store, "Window", name, value, sizeof value);
    return value;
  }
  void saveRect(int left, int top, int width, int depth) {
    save("Left", std::to_string(left).c_str());
    save("Top", std::to_string(top).c_str());
    save("Width", std::to_string(width).c_str());
    save("Depth", std::to_string(depth).c_str());
  }
  // The cascade step the next window of the run gets.
  int cascade() {
    // The step is a third of 6% of the desktop height, rounded; for example H = 1080 gives (6480 +
    // 50) / 100 = 65, and 65 / 3 = 21.
    int H = desktop().height();
    // Zero only while getWindowsMade() is 0. The counter keeps growing across tests in one
    // process, so most tests see a non-zero step.
    return getWindowsMade() > 0 ? ((6 * H + 50) / 100) / 3 : 0;
  }
};

// The class name is the lower-cased file name, an underscore, and a hash of the whole path; the
// expected hashes are fixed values.
TEST(WindowClassName, LowerCasedFileNameAndPathHash) {
  char name[300];
  EXPECT_STREQ(formatWindowClassName("/opt/Skylumen/Skylumen64", name, sizeof name),
               "skylumen64_d88cf813");
  // Bytes above 0x7f count as negative numbers in the hash.
  EXPECT_STREQ(formatWindowClassName("/home/\xc3\xbcn\xc3\xaf/Bin/SKY", name, sizeof name),
               "sky_e4b73bc9");
  // STREQ compares the text, so this checks that repeated calls give the same name.
  EXPECT_STREQ(getWindowClassName(), getWindowClassName());
  EXPECT_NE(std::strchr(getWindowClassName(), '_'), nullptr);
}

// The keypad flag picks the numeric-keypad codes for digits, plus and minus. Return and keypad
// Enter both give VK_RETURN, and a key with no mapping, such as Caps Lock, gives 0.
TEST(WindowKeys, VirtualKeyNumbers) {
  struct Case {
    int qt;
    bool keypad;
    int vk;
  } cases[] = {
      {Qt::Key_A, false, 'A'},
      {Qt::Key_Z, false, 'Z'},
      {Qt::Key_7, false, '7'},
      {Qt::Key_7, true, VK_NUMPAD0 + 7},
      {Qt::Key_F5, false, VK_F1 + 4},
      {Qt::Key_Escape, false, VK_ESCAPE},
      {Qt::Key_PageUp, false, VK_PRIOR},
      {Qt::Key_Left, false, VK_LEFT},
      {Qt::Key_Plus, false, VK_OEM_PLUS},
      {Qt::Key_Plus, true, VK_ADD},
      {Qt::Key_Minus, false, VK_OEM_MINUS},
      {Qt::Key_Minus, true, VK_SUBTRACT},
      {Qt::Key_Return, false, VK_RETURN},
      {Qt::Key_Enter, true, VK_RETURN},
      {Qt::Key_CapsLock, false, 0},
  };
  for (const Case &c : cases)
    EXPECT_EQ(getVirtualKey(c.qt, c.keypad), c.vk) << std::hex << c.qt << " keypad " << c.keypad;
}

TEST_F(WindowFixture, NoSettingsPlacesAtSixPercentWithEightyPercentSize) {
  Window *w = make();
  ASSERT_NE(w, nullptr);
  int W = desktop().width(), H = desktop().height();
  // With W = 1920: (11520 + 50) / 100 = 115 for Left, and 4 * 1920 / 5 = 1536 for Width.
  EXPECT_EQ(key("Left"), (6 * W + 50) / 100);
  EXPECT_EQ(key("Top"), (6 * H + 50) / 100);
  EXPECT_EQ(key("Width"), 4 * W / 5);
  EXPECT_EQ(key("Depth"), 4 * H / 5);
  EXPECT_EQ(key("State"), 0);
  EXPECT_EQ(getWindowState(w), 0);
  // The id equals the running count of windows made, so the newest window's id is that count.
  EXPECT_EQ(w->id, getWindowsMade());
  ASSERT_NE(w->canvas, nullptr);
}

TEST_F(WindowFixture, SecondWindowCascadesFromTheFirst) {
  saveRect(100, 80, 400, 300);
  int step = cascade();
  Window *first = make();
  ASSERT_NE(first, nullptr);
  // The first window is already offset by one step from the saved rectangle whenever an earlier
  // window was made in the run.
  EXPECT_EQ(key("Left"), 100 + step);
  int H = desktop().height();
  Window *second = make();
  ASSERT_NE(second, nullptr);
  // Here the step is the literal third, not cascade(): once the first window exists the counter is
  // above zero, so the step always applies.
  EXPECT_EQ(key("Left"), 100 + step + ((6 * H + 50) / 100) / 3);
  EXPECT_EQ(key("Top"), 80 + step + ((6 * H + 50) / 100) / 3);
  EXPECT_EQ(key("Width"), 400);
  EXPECT_EQ(second->id, first->id + 1);
}

TEST_F(WindowFixture, BadSavedValuesFallBack) {
  // A width of 50 is rejected, and both Width and Depth then fall back to 80% of the desktop even
  // though the depth of 300 is acceptable; the position is kept.
  saveRect(120, 90, 50, 300);
  save("State", "7");
  save("StateLast", "-1");
  int step = cascade();
  Window *w = make();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(key("Width"), 4 * desktop().width() / 5);
  EXPECT_EQ(key("Depth"), 4 * desktop().height() / 5);
  EXPECT_EQ(key("Left"), 120 + step);
  EXPECT_EQ(getWindowState(w), 0);
  // The out-of-range State 7 and StateLast -1 both come back as 0.
  EXPECT_EQ(w->lastState, 0);
}

TEST_F(WindowFixture, PlacementOffTheDesktopComesBack) {
  QRect desk = desktop();
  // Placed three desktops away, the window is pulled back so that its right and bottom edges meet
  // the desktop's edges, and its size is kept.
  saveRect(desk.width() * 3, desk.height() * 3, 300, 200);
  Window *w = make();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(key("Left"), desk.x() + desk.width() - 300);
  EXPECT_EQ(key("Top"), desk.y() + desk.height() - 200);
  EXPECT_EQ(key("Width"), 300);
}

TEST_F(WindowFixture, PlacedFromSavedKeysAndFullScreenAndBack) {
  saveRect(100, 60, 420, 310);
  save("HideTitle", "1");
  int step = cascade();
  Window *w = make();
  ASSERT_NE(w, nullptr);
  // HideTitle hides only the title bar; the menu stays shown.
  EXPECT_FALSE(isWindowTitleShown(w));
  EXPECT_TRUE(isWindowMenuShown(w));
  showWindow(w);
  pump(30);
  QWidget *frame = getWindowHandle(w);
  // The saved rectangle is the outer frame, not the client area.
  EXPECT_EQ(frame->frameGeometry(), QRect(100 + step, 60 + step, 420, 310));
  EXPECT_EQ(w->canvas->width, clientOf(w)->width());
  EXPECT_EQ(w->canvas->height, clientOf(w)->height());

  // toggleWindowState returns the new state: 3 for full screen, remembering the previous state 0
  // as lastState and StateLast.
  EXPECT_EQ(toggleWindowState(w), 3);
  pump(30);
  EXPECT_TRUE(isWindowFullScreen(w));
  EXPECT_TRUE(frame->isFullScreen());
  EXPECT_EQ(w->lastState, 0);
  EXPECT_EQ(key("State"), 3);
  EXPECT_EQ(key("StateLast"), 0);
  // The bar switches are left alone while in full screen.
  w->hideTitle = false;
  // A bar switch changed while in full screen is not saved, so HideTitle stays "1". The field is
  // then set back so the rest of the test sees the loaded value.
  saveWindowData(w);
  EXPECT_EQ(text("HideTitle"), "1");
  w->hideTitle = true;
  EXPECT_EQ(w->canvas->width, clientOf(w)->width());

  EXPECT_EQ(toggleWindowState(w), 0);
  pump(30);
  EXPECT_FALSE(frame->isFullScreen());
  EXPECT_EQ(frame->frameGeometry(), QRect(100 + step, 60 + step, 420, 310));
  EXPECT_FALSE(isWindowTitleShown(w));
  EXPECT_EQ(text("HideTitle"), "1");
  // Command 905 reached the application once for each of the two toggles; showing the window added
  // none.
  EXPECT_EQ(countCommands(905), 2);
}

TEST_F(WindowFixture, FullScreenReturnsToMaximised) {
  save("State", "2");
  Window *w = make();
  ASSERT_NE(w, nullptr);
  showWindow(w);
  pump(30);
  EXPECT_TRUE(isWindowMaximised(w));
  EXPECT_EQ(toggleWindowState(w), 3);
  // Toggling from maximised (2) remembers 2, so the next toggle returns to maximised instead of to
  // normal.
  EXPECT_EQ(w->lastState, 2);
  EXPECT_EQ(toggleWindowState(w), 2);
  pump(30);
  EXPECT_TRUE(getWindowHandle(w)->isMaximized());
  EXPECT_EQ(key("State"), 2);
}

TEST_F(WindowFixture, MinimisingFromOutsideChangesStateAndTellsTheView) {
  Window *w = make();
  ASSERT_NE(w, nullptr);
  showWindow(w);
  pump(30);
  received.clear();
  // The state is changed from Qt's side rather than through the window's own calls; the window
  // must still follow it and tell the application.
  getWindowHandle(w)->showMinimized();
  pump(30);
  EXPECT_EQ(getWindowState(w), 1);
  EXPECT_EQ(countCommands(905), 1);
  getWindowHandle(w)->showNormal();
  pump(30);
  EXPECT_EQ(getWindowState(w), 0);
  EXPECT_EQ(w->lastState, 1);
  EXPECT_EQ(countCommands(905), 2);
}

TEST_F(WindowFixture, MouseTrackingAndWheelTotals) {
  Window *w = make();
  ASSERT_NE(w, nullptr);
  showWindow(w);
  pump(30);
  int h = w->canvas->height;
  sendWindowMessage(w, WM_MOUSEMOVE, 0, point(10, 20));
  EXPECT_EQ(w->mouse->x, 10);
  // y is flipped to count from the bottom: with a client height of 500, row 20 becomes 499 - 20 =
  // 479.
  EXPECT_EQ(w->mouse->y, h - 1 - 20);
  EXPECT_TRUE(w->mouse->tracking);
  sendWindowMessage(w, WM_MOUSEMOVE, 0, point(15, 20));
  EXPECT_EQ(w->mouse->lastX, 10);
  sendWindowMessage(w, WM_LBUTTONDOWN, MK_LBUTTON, point(30, 40));
  EXPECT_TRUE(w->mouse->left);
  EXPECT_EQ(w->mouse->pressX, 30);
  EXPECT_EQ(w->mouse->pressY, h - 1 - 40);
  QPoint at = clientOf(w)->mapToGlobal(QPoint(5, 6));
  // The wheel delta rides in the high 16 bits of w, and the position is given in screen
  // coordinates, which the window maps back to the client point (5, 6).
  sendWindowMessage(w, WM_MOUSEWHEEL, uintptr_t{120} << 16, point(at.x(), at.y()));
  // 0xffff & -240 is 0xff10, which read as a signed 16-bit value is -240; the running total is 120
  // - 240 = -120.
  sendWindowMessage(w, WM_MOUSEWHEEL, uintptr_t{0xffff & -240} << 16, point(at.x(), at.y()));
  EXPECT_EQ(w->mouse->wheel, -120);
  EXPECT_EQ(w->mouse->x, 5);
  EXPECT_EQ(w->mouse->y, h - 1 - 6);
  // Leaving the client area clears the button, the wheel total and tracking.
  sendWindowMessage(w, WM_MOUSELEAVE, 0, 0);
  EXPECT_FALSE(w->mouse->left);
  EXPECT_EQ(w->mouse->wheel, 0);
  EXPECT_FALSE(w->mouse->tracking);
}

TEST_F(WindowFixture, KeysAndPostedCommandsReachTheApplication) {
  Window *w = make();
  ASSERT_NE(w, nullptr);
  showWindow(w);
  pump(30);
  received.clear();
  QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
  // sendEvent delivers synchronously, so the key has already been translated into WM_KEYDOWN with
  // the virtual key, followed by WM_CHAR with the typed character.
  QCoreApplication::sendEvent(clientOf(w), &press);
  ASSERT_GE(received.size(), 2u);
  EXPECT_EQ(received[0].message, WM_KEYDOWN);
  EXPECT_EQ(received[0].w, uintptr_t{'A'});
  EXPECT_EQ(received[1].message, WM_CHAR);
  EXPECT_EQ(received[1].w, uintptr_t{'a'});

  received.clear();
  // A posted command is queued: nothing arrives until the loop runs, and then it arrives once,
  // with 77 as its l.
  postWindowCommand(w, 1234, 77);
  EXPECT_EQ(countCommands(1234), 0);
  pump(20);
  ASSERT_EQ(countCommands(1234), 1);
  for (const Received &r : received) {
    if (r.message == WM_COMMAND && r.w == 1234) {
      EXPECT_EQ(r.l, 77);
    }
  }
}

TEST_F(WindowFixture, AdjustCanvasResizesTheRestoredWindow) {
  saveRect(40, 40, 300, 250);
  Window *w = make();
  ASSERT_NE(w, nullptr);
  showWindow(w);
  pump(30);
  int width = w->canvas->width + 20, height = w->canvas->height + 10;
  // A return of 0 means the window was resized so the canvas has the requested size. A width twice
  // the desktop gives -1, and in state 2 (maximised) the call gives 1.
  EXPECT_EQ(adjustWindowCanvas(w, width, height), 0);
  pump(30);
  EXPECT_EQ(w->canvas->width, width);
  EXPECT_EQ(w->canvas->height, height);
  EXPECT_EQ(adjustWindowCanvas(w, desktop().width() * 2, height), -1);
  setWindowState(w, 2);
  EXPECT_EQ(adjustWindowCanvas(w, width, height), 1);
}

TEST_F(WindowFixture, HeldCanvasOutlivesAResize) {
  Window *w = make();
  ASSERT_NE(w, nullptr);
  showWindow(w);
  pump(30);
  std::atomic<bool> held{false};
  Canvas *before = nullptr;
  std::thread drawer([&] {
    before = lockWindowCanvas(w);
    held = true;
    for (int i = 0; i < 20; i++) {
      fillCanvas(before, 0x102030); // would touch freed memory if swapped under us
      usleep(5000);
    }
    unlockWindowCanvas();
  });
  while (!held) usleep(1000);
  // The resize happens only after the loop above has seen the lock taken, so the canvas is
  // replaced while the drawer still holds the old one.
  getWindowHandle(w)->resize(getWindowHandle(w)->size() + QSize(30, 20));
  pump(30);
  drawer.join();
  // Once the drawer unlocks, the window has a new canvas that matches the resized client area.
  EXPECT_NE(w->canvas, before);
  EXPECT_EQ(w->canvas->width, clientOf(w)->width());
}

TEST_F(WindowFixture, TitleAndNullWindows) {
  Window *w = make();
  ASSERT_NE(w, nullptr);
  setWindowTitle(w, "pano.jpg");
  // The title is the fixed prefix and the file name; a null name shows as [NULL].
  EXPECT_EQ(getWindowHandle(w)->windowTitle(), "Skylumen - pano.jpg");
  setWindowTitle(w, nullptr);
  EXPECT_EQ(getWindowHandle(w)->windowTitle(), "Skylumen - [NULL]");
  EXPECT_EQ(windowFromHandle(getWindowHandle(w)), w);
  testing::internal::CaptureStdout();
  // Calls on a null window print a diagnostic and return null instead of acting.
  setWindowTitle(nullptr, "x");
  EXPECT_EQ(getWindowHandle(nullptr), nullptr);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Bad setWindowTitle call: window is NULL"), std::string::npos);
  EXPECT_NE(out.find("getWindowHandle NULL window"), std::string::npos);
}

TEST_F(WindowFixture, QuitOnlyWhenTheLastWindowCloses) {
  // Pumping first lets windows closed by earlier tests go away before the open count is taken as
  // the base.
  pump(20);
  int before = getWindowsOpen();
  Window *a = make();
  Window *b = make();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(getWindowsOpen(), before + 2);
  close(a);
  EXPECT_EQ(getWindowsOpen(), before + 1);
  // The loop keeps running: only the fallback timer ends it.
  QTimer::singleShot(100, [] { QCoreApplication::exit(7); });
  // Closing one of two windows must not end the loop, so only the 100 ms timer stops exec, with 7.
  EXPECT_EQ(QCoreApplication::exec(), 7);
  close(b);
  EXPECT_EQ(getWindowsOpen(), before);
  // Only when no other window is open does closing the last one end the loop on its own, with 0,
  // well before the 2 s fallback timer.
  if (before == 0) {
    QTimer::singleShot(2000, [] { QCoreApplication::exit(7); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
  }
}

} // namespace
