// Placement and state of a window: the saved placement applied and written
// back, the four states, the menu and title bars, and canvas-sized resizing.
#include "foundation/Diag.h"
#include "foundation/Persistent.h"
#include "foundation/Utility.h"
#include "shell/Canvas.h"
#include "shell/Menu.h"
#include "shell/WindowFrame.h"

#include <QMenuBar>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static const char SECTION[] = "Window";

QSize getWindowDecoration(const Window *window) {
  WindowSystem *sys = window->system;
  if (!window->hideTitle && (sys->frameX || sys->frameY)) return QSize(sys->frameX, sys->frameY);
  return sys->frame->frameGeometry().size() - sys->frame->size();
}

// Moves the frame so that its outer top left is at p, with the frame it
// last had restored: the desktop may not have framed it again yet, and
// placing the inside keeps it where it will be.
static void moveFrameTo(Window *window, QPoint p) {
  WindowSystem *sys = window->system;
  QPoint now = sys->frame->geometry().topLeft() - sys->frame->frameGeometry().topLeft();
  QPoint margin = getWindowDecoration(window).isNull() || window->hideTitle
                      ? now
                      : QPoint(sys->frameLeft, sys->frameTop);
  sys->frame->move(p + margin - now);
}

// The client area's size in the frame's inside size: less the menu bar.
static QSize getClientSizeIn(const Window *window, QSize inside) {
  QMenuBar *bar = window->system->frame->menuBar();
  return inside - QSize(0, bar && bar->isVisible() ? bar->height() : 0);
}

// True when the restored rectangle kept, and the frame it had, tell the
// window's geometry better than the desktop's window does: a restored
// window whose frame is known (the desktop may still report the full
// screen or maximised geometry it is leaving).
static bool isRestoredRectKnown(const Window *window) {
  WindowSystem *sys = window->system;
  return window->state == 0 && sys->placed && !sys->frameUnknown && !window->hideTitle &&
         (sys->frameX || sys->frameY) && sys->width > sys->frameX && sys->depth > sys->frameY;
}

void noteWindowDecoration(Window *window) {
  WindowSystem *sys = window->system;
  QRect outer = sys->frame->frameGeometry(), inner = sys->frame->geometry();
  sys->frameX = outer.width() - inner.width();
  sys->frameY = outer.height() - inner.height();
  sys->frameLeft = inner.x() - outer.x();
  sys->frameTop = inner.y() - outer.y();
}

// Sets the restored rectangle (outer edges) of the desktop's window; only
// its size where the desktop places windows. Before the window is first
// shown its frame is not known yet: the size is then taken as the inner
// one, and made good once the frame is there (fitRestoredFrame).
static void applyRestoredRect(Window *window) {
  WindowSystem *sys = window->system;
  WindowFrame *frame = sys->frame;
  QSize extra = getWindowDecoration(window);
  if (!frame->isVisible() && extra.isNull()) sys->frameUnknown = true;
  QRect inner(sys->left, sys->top, sys->width - extra.width(), sys->depth - extra.height());
  if (frame->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized))
    frame->setWindowState(Qt::WindowNoState);
  if (!isWindowPlacedByDesktop()) moveFrameTo(window, inner.topLeft());
  frame->resize(inner.size());
}

bool fitRestoredFrame(Window *window) {
  WindowSystem *sys = window->system;
  WindowFrame *frame = sys->frame;
  if (!sys->frameUnknown || !frame->isVisible() || window->state != 0 || window->hideTitle ||
      (frame->windowState() & ~Qt::WindowActive) != Qt::WindowNoState)
    return false;
  if (frame->frameGeometry().size() == frame->size()) return false;
  sys->frameUnknown = false;
  noteWindowDecoration(window);
  QSize inner = QSize(sys->width, sys->depth) - getWindowDecoration(window);
  if (inner == frame->size() || inner.width() < 1 || inner.height() < 1) return false;
  sys->placing = true;
  frame->resize(inner);
  sys->placing = false;
  return true;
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

// Adds the key to the batch unless the file already holds the value.
static void setWindowInt(Window *window, PersistentBatch *batch, int key, int value,
                         bool fresh[8]) {
  std::lock_guard<std::recursive_mutex> hold(getWindowLock());
  if (std::strcmp(savedFile, window->store ? window->store->file : "") != 0) {
    copyChars(savedFile, window->store ? window->store->file : "", sizeof savedFile);
    std::memset(savedValid, 0, sizeof savedValid);
  }
  if (savedValid[key] && savedValue[key] == value) return;
  char text[16];
  std::snprintf(text, sizeof text, "%i", value);
  setPersistentBatch(batch, SECTION, PLACEMENT_KEYS[key], text);
  savedValue[key] = value;
  fresh[key] = true;
}

int saveWindowData(Window *window) {
  if (!window || !window->system || !window->system->placed) return -1;
  stopWindowSaveTimer(window);
  WindowSystem *sys = window->system;
  PersistentBatch *batch = makePersistentBatch(window->store);
  if (!batch) return -1;
  bool fresh[8] = {};
  const int values[8] = {sys->left,
                         sys->top,
                         sys->width,
                         sys->depth,
                         window->state,
                         window->lastState,
                         window->hideMenu ? 1 : 0,
                         window->hideTitle ? 1 : 0};
  // Full screen hides the bars without the user's asking: their keys stay.
  int count = window->state != 3 ? 8 : KEY_HIDEMENU;
  for (int key = 0; key < count; key++) setWindowInt(window, batch, key, values[key], fresh);
  int rc = savePersistentBatch(batch);
  std::lock_guard<std::recursive_mutex> hold(getWindowLock());
  for (int key = 0; key < 8; key++)
    if (fresh[key]) savedValid[key] = rc == 0;
  return rc == 0 ? 0 : -1;
}

// --- Saving once a move or resize has ended ---

// Placements waiting to be saved, in all windows.
static std::atomic<int> pendingSaves{0};

// A move or resize is taken to have ended when no other came for this long;
// a drag of the window moves it every few milliseconds.
static const int PLACEMENT_SETTLE_MS = 400;

void stopWindowSaveTimer(Window *window) {
  QTimer *timer = window && window->system ? window->system->saveTimer : nullptr;
  if (!timer || !timer->isActive()) return;
  timer->stop();
  pendingSaves--;
}

void scheduleWindowSave(Window *window) {
  if (!window || !window->system || !window->system->placed) return;
  WindowSystem *sys = window->system;
  if (!sys->saveTimer) {
    sys->saveTimer = new QTimer(sys->frame);
    sys->saveTimer->setSingleShot(true);
    QObject::connect(sys->saveTimer, &QTimer::timeout, [window]() {
      pendingSaves--;
      saveWindowData(window);
    });
  }
  if (!sys->saveTimer->isActive()) pendingSaves++;
  sys->saveTimer->start(PLACEMENT_SETTLE_MS);
}

void flushWindowSave(Window *window) {
  QTimer *timer = window && window->system ? window->system->saveTimer : nullptr;
  if (timer && timer->isActive()) saveWindowData(window);
}

int countPendingWindowSaves() {
  return pendingSaves.load();
}

// --- State ---

void showWindow(Window *window) {
  if (!window || !window->system) return;
  WindowSystem *sys = window->system;
  WindowFrame *frame = sys->frame;
  sys->placing = true;
  bool full = window->state == 3;
  // Full screen needs no frameless flag (the desktop draws no frame there),
  // and changing the flag makes a new native window, whose state the desktop
  // reports late.
  bool frameless = window->hideTitle;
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

// Leaving full screen or maximised, the window takes back its restored
// rectangle at once: the desktop restores it only later, and what fits
// itself to the window in between (a picture's window fitted to its aspect)
// would start from the full screen.
static void putBackRestoredRect(Window *window) {
  WindowSystem *sys = window->system;
  if (!sys || !sys->placed) return;
  sys->placing = true;
  applyRestoredRect(window);
  sys->placing = false;
}

void getWindowCanvasSize(Window *window, int *width, int *height) {
  *width = window->canvas ? window->canvas->width : 0;
  *height = window->canvas ? window->canvas->height : 0;
  if (!window->system || !isRestoredRectKnown(window)) return;
  WindowSystem *sys = window->system;
  QSize client =
      getClientSizeIn(window, QSize(sys->width, sys->depth) - getWindowDecoration(window));
  *width = toDevicePels(sys->client, client.width());
  *height = toDevicePels(sys->client, client.height());
}

void setWindowState(Window *window, int state) {
  if (!window) {
    std::printf("setWindowState: fail: window is NULL\n");
    return;
  }
  int was = window->state;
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
  if (state == 0 && (was == 2 || was == 3)) putBackRestoredRect(window);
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
  WindowSystem *sys = window->system;
  WindowFrame *frame = sys->frame;
  QRect outer = frame->frameGeometry();
  QSize client = sys->client->size();
  if (isRestoredRectKnown(window)) {
    outer = QRect(sys->left, sys->top, sys->width, sys->depth);
    client = getClientSizeIn(window, outer.size() - getWindowDecoration(window));
  }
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
