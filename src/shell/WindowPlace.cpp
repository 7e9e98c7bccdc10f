// Placement and state of a window: the saved placement applied and written
// back, the four states, the menu and title bars, and canvas-sized resizing.
#include "foundation/Diag.h"
#include "foundation/Persistent.h"
#include "foundation/Utility.h"
#include "shell/Canvas.h"
#include "shell/Menu.h"
#include "shell/WindowFrame.h"

#include <QMenuBar>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static const char SECTION[] = "Window";

// Sets the restored rectangle (outer edges) of the desktop's window; only
// its size where the desktop places windows.
static void applyRestoredRect(Window *window) {
  WindowSystem *sys = window->system;
  WindowFrame *frame = sys->frame;
  QSize extra = frame->frameGeometry().size() - frame->geometry().size();
  QRect inner(sys->left, sys->top, sys->width - extra.width(), sys->depth - extra.height());
  if (frame->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized))
    frame->setWindowState(Qt::WindowNoState);
  if (!isWindowPlacedByDesktop()) frame->move(sys->left, sys->top);
  frame->resize(inner.size());
}

// --- Placement ---

static int readWindowInt(Window *window, const char *key) {
  char value[16];
  if (readPersistent(window->store, SECTION, key, value, sizeof value) <= 0) return 0;
  return std::atoi(value);
}

static int readWindowState(Window *window, const char *key) {
  int state = readWindowInt(window, key);
  return state >= 0 && state <= 3 ? state : 0;
}

static bool readWindowFlag(Window *window, const char *key) {
  char value[2];
  return readPersistent(window->store, SECTION, key, value, sizeof value) > 0 && value[0] == '1';
}

// A restored rectangle wholly off the desktop (saved on a larger or another
// screen) is moved back onto it, as the desktop does for a saved placement.
static void keepOnDesktop(WindowSystem *sys, const QRect &desk) {
  if (QRect(sys->left, sys->top, sys->width, sys->depth).intersects(desk)) return;
  sys->left = std::clamp(sys->left, desk.x(), desk.x() + desk.width() - sys->width);
  sys->top = std::clamp(sys->top, desk.y(), desk.y() + desk.height() - sys->depth);
}

int placeWindow(Window *window) {
  if (!window || !window->system) return -1;
  WindowSystem *sys = window->system;
  if (Diag) std::printf("placeWindow ...\n");
  window->state = readWindowState(window, "State");
  window->lastState = readWindowState(window, "StateLast");
  window->hideMenu = readWindowFlag(window, "HideMenu");
  window->hideTitle = readWindowFlag(window, "HideTitle");
  QRect desk = getDesktop(sys->frame);
  int W = desk.width(), H = desk.height();
  int left = readWindowInt(window, "Left"), top = readWindowInt(window, "Top");
  int width = std::min(readWindowInt(window, "Width"), W);
  int depth = std::min(readWindowInt(window, "Depth"), H);
  if (getWindowsMade() > 0) {
    int step = ((6 * H + 50) / 100) / 3;
    left += step;
    top += step;
  }
  if (Diag) std::printf("placeWindow KEY x,y,w,d %d %d %d %d\n", left, top, width, depth);
  if (width < 100 || depth < 100 || left == 0 || top == 0) {
    bool nothingSaved = width == 0 && depth == 0;
    width = 4 * W / 5;
    depth = 4 * H / 5;
    if (nothingSaved) {
      left = (6 * W + 50) / 100;
      top = (6 * H + 50) / 100;
    }
  }
  sys->placing = true;
  sys->left = left;
  sys->top = top;
  sys->width = width;
  sys->depth = depth;
  keepOnDesktop(sys, desk);
  applyRestoredRect(window);
  if (LogExtra) wlog("placeWindow SetWindowPlacement ...");
  sys->placing = false;
  sys->placed = true;
  saveWindowData(window);
  return 0;
}

// The placement keys in the order they are written.
enum {
  KEY_LEFT,
  KEY_TOP,
  KEY_WIDTH,
  KEY_DEPTH,
  KEY_STATE,
  KEY_STATELAST,
  KEY_HIDEMENU,
  KEY_HIDETITLE
};
static const char *const PLACEMENT_KEYS[] = {"Left",  "Top",       "Width",    "Depth",
                                             "State", "StateLast", "HideMenu", "HideTitle"};

// The values last written to the settings file by any window. The placement
// is saved on every move and activation, and each write of the store goes to
// the disk, so values that did not change are not written again.
static char savedFile[PATH_BUFFER];
static int savedValue[8];
static bool savedValid[8];

static int saveWindowInt(Window *window, int key, int value) {
  {
    std::lock_guard<std::recursive_mutex> hold(getWindowLock());
    if (std::strcmp(savedFile, window->store ? window->store->file : "") != 0) {
      copyChars(savedFile, window->store ? window->store->file : "", sizeof savedFile);
      std::memset(savedValid, 0, sizeof savedValid);
    }
    if (savedValid[key] && savedValue[key] == value) return 0;
  }
  char text[16];
  std::snprintf(text, sizeof text, "%i", value);
  if (savePersistent(window->store, SECTION, PLACEMENT_KEYS[key], text) != 0) return -1;
  std::lock_guard<std::recursive_mutex> hold(getWindowLock());
  savedValue[key] = value;
  savedValid[key] = true;
  return 0;
}

int saveWindowData(Window *window) {
  if (!window || !window->system || !window->system->placed) return -1;
  WindowSystem *sys = window->system;
  int rc = saveWindowInt(window, KEY_LEFT, sys->left);
  rc |= saveWindowInt(window, KEY_TOP, sys->top);
  rc |= saveWindowInt(window, KEY_WIDTH, sys->width);
  rc |= saveWindowInt(window, KEY_DEPTH, sys->depth);
  rc |= saveWindowInt(window, KEY_STATE, window->state);
  rc |= saveWindowInt(window, KEY_STATELAST, window->lastState);
  if (window->state != 3) {
    rc |= saveWindowInt(window, KEY_HIDEMENU, window->hideMenu ? 1 : 0);
    rc |= saveWindowInt(window, KEY_HIDETITLE, window->hideTitle ? 1 : 0);
  }
  return rc ? -1 : 0;
}

// --- State ---

void showWindow(Window *window) {
  if (!window || !window->system) return;
  WindowSystem *sys = window->system;
  WindowFrame *frame = sys->frame;
  sys->placing = true;
  bool full = window->state == 3;
  bool frameless = window->hideTitle || full;
  if (frame->windowFlags().testFlag(Qt::FramelessWindowHint) != frameless)
    frame->setWindowFlag(Qt::FramelessWindowHint, frameless);
  bool menu = !window->hideMenu && !full;
  if (menu && getWindowMenuMaker() && frame->menuBar()->actions().isEmpty())
    getWindowMenuMaker()(window, getWindowMenuBar(window));
  frame->menuBar()->setVisible(menu);
  sys->placing = false;
  switch (window->state) {
  case 0:
    frame->showNormal();
    break;
  case 1:
    frame->showMinimized();
    break;
  case 2:
    frame->showMaximized();
    break;
  case 3:
    frame->showFullScreen();
    break;
  default:
    if (Diag) std::printf("showWindow unexpected winstate=%d\n", window->state);
    frame->showNormal();
  }
}

void setWindowState(Window *window, int state) {
  if (!window) {
    std::printf("setWindowState: fail: window is NULL\n");
    return;
  }
  if (Diag) std::printf("setWindowState: state=%d\n", state);
  if (window->state != 3) {
    window->lastState = window->state;
    if (DiagTest)
      std::printf("setWindowState: save last state=%d hidetitle=%d hidemenu=%d\n",
                  window->lastState, window->hideTitle, window->hideMenu);
  }
  window->state = state;
  if (window->system && window->system->placed) saveWindowData(window);
  showWindow(window);
  if (Diag) std::printf("setWindowState: done; state=%d\n", window->state);
}

int toggleWindowState(Window *window) {
  if (!window) return -1;
  setWindowState(window, window->state == 3 ? window->lastState : 3);
  sendWindowMessage(window, WM_COMMAND, WINDOW_NEWSTATE_COMMAND, 0);
  saveWindowData(window);
  if (Diag) std::printf("toggleWindowState new winstate=%d\n", window->state);
  return window->state;
}

void showWindowMenu(Window *window, bool shown) {
  if (!window) return;
  window->hideMenu = !shown;
  showWindow(window);
}

void showWindowTitleBar(Window *window, bool shown) {
  if (!window) return;
  window->hideTitle = !shown;
  showWindow(window);
}

int adjustWindowCanvas(Window *window, int width, int height) {
  if (Diag) std::printf("adjustWindowCanvas ...\n");
  if (!window || !window->system || !window->canvas || width <= 0 || height <= 0) return -1;
  WindowSystem *sys = window->system;
  if (!sys->placed) return -1;
  if (window->state != 0) return 1;
  // The canvas counts device pels; the desktop's geometry layout units.
  double ratio = getWindowPelRatio(window);
  int dw = static_cast<int>(std::lround((width - window->canvas->width) / ratio));
  int dh = static_cast<int>(std::lround((height - window->canvas->height) / ratio));
  QRect outer = sys->frame->frameGeometry();
  QRect desk = getDesktop(sys->frame);
  int newRight = outer.x() + outer.width() + dw - 1,
      newBottom = outer.y() + outer.height() + dh - 1;
  if (desk.x() + desk.width() < newRight + 1 || desk.y() + desk.height() < newBottom + 1) {
    if (Diag) std::printf("adjustWC adjusted does not fit\n");
    return -1;
  }
  sys->placing = true;
  if (!isWindowPlacedByDesktop()) {
    sys->left = outer.x();
    sys->top = outer.y();
  }
  sys->width = outer.width() + dw;
  sys->depth = outer.height() + dh;
  sys->frame->resize(sys->frame->size() + QSize(dw, dh));
  sys->placing = false;
  return 0;
}

int getWindowOuterRect(Window *window, int *left, int *top, int *width, int *height, int *frameX,
                       int *frameY) {
  if (!window || !window->system || !window->system->frame) return -1;
  WindowFrame *frame = window->system->frame;
  QRect outer = frame->frameGeometry();
  QSize client = window->system->client->size();
  *left = outer.x();
  *top = outer.y();
  *width = outer.width();
  *height = outer.height();
  *frameX = outer.width() - client.width();
  *frameY = outer.height() - client.height();
  return 0;
}

int setWindowOuterRect(Window *window, int left, int top, int width, int height) {
  if (!window || !window->system || !window->system->placed || width <= 0 || height <= 0) return -1;
  if (window->state != 0) return 1;
  WindowSystem *sys = window->system;
  sys->placing = true;
  if (!isWindowPlacedByDesktop()) {
    sys->left = left;
    sys->top = top;
  }
  sys->width = width;
  sys->depth = height;
  applyRestoredRect(window);
  sys->placing = false;
  saveWindowData(window);
  return 0;
}

void raiseWindow(Window *window) {
  if (!window || !window->system) return;
  WindowFrame *frame = window->system->frame;
  if (frame->isMinimized()) setWindowState(window, window->lastState == 1 ? 0 : window->lastState);
  frame->raise();
  frame->activateWindow();
}
