#include "shell/Window.h"

#include "foundation/Diag.h"
#include "foundation/Memory.h"
#include "foundation/Persistent.h"
#include "foundation/Utility.h"
#include "shell/Canvas.h"
#include "shell/MessageName.h"
#include "shell/SysOrg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QIcon>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <QVariant>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

static const char PRODUCT[] = "Skylumen";
static const char SECTION[] = "Window";
static const char PROP_WS[] = "PROP_WS";

// The application's command for "the window state changed"; the view refits.
static const int ID_NEWSTATE = 905;

// Guards the two counts and the swap of a window's canvas.
static std::recursive_mutex windowLock;
static int windowsMade;
static int windowsOpen;

static void (*menuMaker)(Window *, QMenuBar *);

class WindowFrame;
class WindowClient;

struct WindowSystem {
  WindowFrame *frame;   // the top-level window; its handle is the window's handle
  WindowClient *client; // the client area, the size of the canvas
  WindowProc proc;      // the application's procedure
  QCursor *crosshair;   // the cursor for picking a point
  bool placing;         // the program itself is changing the placement
  bool placed;          // the saved placement has been applied
  int left, top;        // the restored window's outer rectangle
  int width, depth;
};

// --- Message parameters ---

static intptr_t packPoint(int x, int y) {
  return static_cast<intptr_t>((static_cast<uint32_t>(x) & 0xffff) |
                               ((static_cast<uint32_t>(y) & 0xffff) << 16));
}
static int lowWord(intptr_t l) {
  return static_cast<int16_t>(l & 0xffff);
}
static int highWord(intptr_t l) {
  return static_cast<int16_t>((l >> 16) & 0xffff);
}

static QEvent::Type messageEventType() {
  static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

// A message queued for a window.
struct WindowMessageEvent : QEvent {
  unsigned message;
  uintptr_t w;
  intptr_t l;
  WindowMessageEvent(unsigned m, uintptr_t wp, intptr_t lp)
      : QEvent(messageEventType()), message(m), w(wp), l(lp) {}
};

static uintptr_t mouseKeyFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods) {
  uintptr_t flags = 0;
  if (buttons & Qt::LeftButton) flags |= MK_LBUTTON;
  if (buttons & Qt::RightButton) flags |= MK_RBUTTON;
  if (buttons & Qt::MiddleButton) flags |= MK_MBUTTON;
  if (mods & Qt::ShiftModifier) flags |= MK_SHIFT;
  if (mods & Qt::ControlModifier) flags |= MK_CONTROL;
  return flags;
}

// --- The desktop's window ---

// The size message for the window's present state and client size.
static void sendSizeMessage(QWidget *frame, QWidget *client) {
  uintptr_t kind = SIZE_RESTORED;
  if (frame->isMinimized())
    kind = SIZE_MINIMIZED;
  else if (frame->isMaximized() || frame->isFullScreen())
    kind = SIZE_MAXIMIZED;
  intptr_t size = kind == SIZE_MINIMIZED ? 0 : packPoint(client->width(), client->height());
  proxWindow(frame, WM_SIZE, kind, size);
}

class WindowClient : public QWidget {
public:
  explicit WindowClient(QWidget *frame) : QWidget(frame), frame_(frame) {
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
  }

protected:
  void paintEvent(QPaintEvent *e) override {
    QPainter painter(this);
    QRect r = e->rect();
    proxWindow(frame_, WM_PAINT, reinterpret_cast<uintptr_t>(&painter),
               reinterpret_cast<intptr_t>(&r));
  }
  void resizeEvent(QResizeEvent *) override { sendSizeMessage(frame_, this); }
  void mouseMoveEvent(QMouseEvent *e) override { sendMouse(WM_MOUSEMOVE, e); }
  void mousePressEvent(QMouseEvent *e) override { sendButton(e, 0); }
  void mouseReleaseEvent(QMouseEvent *e) override { sendButton(e, 1); }
  void mouseDoubleClickEvent(QMouseEvent *e) override { sendButton(e, 2); }
  void wheelEvent(QWheelEvent *e) override {
    QPoint at = e->globalPosition().toPoint();
    uintptr_t w = mouseKeyFlags(e->buttons(), e->modifiers());
    w |= (static_cast<uintptr_t>(e->angleDelta().y()) & 0xffff) << 16;
    proxWindow(frame_, WM_MOUSEWHEEL, w, packPoint(at.x(), at.y()));
  }
  void leaveEvent(QEvent *) override { proxWindow(frame_, WM_MOUSELEAVE, 0, 0); }
  void contextMenuEvent(QContextMenuEvent *e) override {
    proxWindow(frame_, WM_CONTEXTMENU, 0, packPoint(e->globalPos().x(), e->globalPos().y()));
  }
  bool event(QEvent *e) override {
    if (e->type() == QEvent::KeyPress) return sendKey(static_cast<QKeyEvent *>(e), true);
    if (e->type() == QEvent::KeyRelease) return sendKey(static_cast<QKeyEvent *>(e), false);
    return QWidget::event(e);
  }

private:
  QWidget *frame_;

  void sendMouse(unsigned message, QMouseEvent *e) {
    QPoint at = e->position().toPoint();
    proxWindow(frame_, message, mouseKeyFlags(e->buttons(), e->modifiers()),
               packPoint(at.x(), at.y()));
  }
  // kind: 0 press, 1 release, 2 double click.
  void sendButton(QMouseEvent *e, int kind) {
    unsigned base;
    if (e->button() == Qt::LeftButton)
      base = WM_LBUTTONDOWN;
    else if (e->button() == Qt::RightButton)
      base = WM_RBUTTONDOWN;
    else if (e->button() == Qt::MiddleButton)
      base = WM_MBUTTONDOWN;
    else
      return;
    sendMouse(base + kind, e);
  }
  // Key down then each character it types; key up.
  bool sendKey(QKeyEvent *e, bool down) {
    int vk = getVirtualKey(e->key(), e->modifiers() & Qt::KeypadModifier);
    if (!down) {
      if (vk) proxWindow(frame_, WM_KEYUP, vk, 0);
      return true;
    }
    if (vk) proxWindow(frame_, WM_KEYDOWN, vk, 1 | (e->isAutoRepeat() ? 1 << 30 : 0));
    for (char32_t c : e->text().toUcs4()) proxWindow(frame_, WM_CHAR, c, 1);
    return true;
  }
};

class WindowFrame : public QMainWindow {
public:
  WindowFrame() { setAcceptDrops(true); }
  WindowClient *client = nullptr;

protected:
  bool event(QEvent *e) override {
    if (e->type() == messageEventType()) {
      auto *m = static_cast<WindowMessageEvent *>(e);
      proxWindow(this, m->message, m->w, m->l);
      return true;
    }
    return QMainWindow::event(e);
  }
  void closeEvent(QCloseEvent *e) override {
    e->ignore();
    proxWindow(this, WM_CLOSE, 0, 0);
  }
  void changeEvent(QEvent *e) override {
    QMainWindow::changeEvent(e);
    if (e->type() == QEvent::WindowStateChange && client) sendSizeMessage(this, client);
    if (e->type() == QEvent::ActivationChange) proxWindow(this, WM_ACTIVATE, isActiveWindow(), 0);
  }
  void moveEvent(QMoveEvent *e) override {
    QMainWindow::moveEvent(e);
    noteRestoredRect();
    QPoint at = client ? client->mapToGlobal(QPoint(0, 0)) : pos();
    proxWindow(this, WM_MOVE, 0, packPoint(at.x(), at.y()));
  }
  void resizeEvent(QResizeEvent *e) override {
    QMainWindow::resizeEvent(e);
    noteRestoredRect();
  }
  void dragEnterEvent(QDragEnterEvent *e) override {
    if (e->mimeData()->hasUrls()) e->acceptProposedAction();
  }
  void dropEvent(QDropEvent *e) override {
    std::vector<QByteArray> names;
    for (const QUrl &url : e->mimeData()->urls())
      if (url.isLocalFile()) names.push_back(url.toLocalFile().toUtf8());
    if (names.empty()) return;
    std::vector<const char *> list;
    for (const QByteArray &name : names) list.push_back(name.constData());
    list.push_back(nullptr);
    e->acceptProposedAction();
    proxWindow(this, WM_DROPFILES, reinterpret_cast<uintptr_t>(list.data()),
               static_cast<intptr_t>(names.size()));
  }

private:
  // Keeps the restored rectangle while the window is restored and the user
  // moves or sizes it.
  void noteRestoredRect() {
    Window *window = windowFromHandle(this);
    if (!window || !window->system || window->system->placing || !isVisible()) return;
    if (window->state != 0 || (windowState() & ~Qt::WindowActive) != Qt::WindowNoState) return;
    QRect r = frameGeometry();
    window->system->left = r.x();
    window->system->top = r.y();
    window->system->width = r.width();
    window->system->depth = r.height();
  }
};

static QRect getDesktop(QWidget *widget) {
  QScreen *screen =
      widget && widget->screen() ? widget->screen() : QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

static void warnUser(const char *title, const char *text) {
  if (qobject_cast<QApplication *>(QCoreApplication::instance()))
    QMessageBox::warning(nullptr, title, text);
  else
    std::printf("%s: %s\n", title, text);
}

// Sets the restored rectangle (outer edges) of the desktop's window.
static void applyRestoredRect(Window *window) {
  WindowSystem *sys = window->system;
  WindowFrame *frame = sys->frame;
  QSize extra = frame->frameGeometry().size() - frame->geometry().size();
  QRect inner(sys->left, sys->top, sys->width - extra.width(), sys->depth - extra.height());
  if (frame->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized))
    frame->setWindowState(Qt::WindowNoState);
  frame->move(sys->left, sys->top);
  frame->resize(inner.size());
}

// --- Class name ---

static char asciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

char *formatWindowClassName(const char *programPath, char *out, int size) {
  if (!out || size <= 0) return out;
  const char *path = programPath ? programPath : "";
  uint32_t hash = 987654321u;
  for (const char *p = path; *p; p++)
    hash = hash * 11u + static_cast<uint32_t>(static_cast<signed char>(asciiLower(*p)));
  const char *slash = std::strrchr(path, '/');
  char name[PATH_BUFFER];
  copyChars(name, slash ? slash + 1 : path, sizeof name);
  for (char *p = name; *p; p++) *p = asciiLower(*p);
  std::snprintf(out, size, "%s_%08x", name, hash);
  return out;
}

const char *getWindowClassName() {
  static char className[PATH_BUFFER + 16];
  static std::once_flag once;
  std::call_once(once, [] {
    char program[PATH_BUFFER];
    formatWindowClassName(getProgramFile(program, sizeof program), className, sizeof className);
    if (DiagTest) std::printf("getWindowClassName: %s\n", className);
  });
  return className;
}

void setWindowMenuMaker(void (*make)(Window *window, QMenuBar *bar)) {
  menuMaker = make;
}

// --- Making ---

Mouse *makeMouse(Window *owner) {
  Mouse *mouse = static_cast<Mouse *>(memAlloc(sizeof(Mouse)));
  if (!mouse) {
    std::printf("makeMouse could not malloc for Mouse\n");
    return nullptr;
  }
  std::memset(mouse, 0, sizeof *mouse);
  mouse->owner = owner;
  return mouse;
}

void freeMouse(Mouse *mouse) {
  memFree(mouse);
}

// Frees the records of a window whose desktop window is gone or never came.
static void freeWindowRecords(Window *window) {
  freeCanvas(window->canvas);
  freeMouse(window->mouse);
  if (window->system) delete window->system->crosshair;
  memFree(window->system);
  memFree(window);
}

static Window *allocWindow(PanView *owner, Persistent *store, WindowProc proc) {
  Window *window = static_cast<Window *>(memAlloc(sizeof(Window)));
  if (!window) {
    std::printf("makeWindow could not malloc for Window\n");
    return nullptr;
  }
  std::memset(window, 0, sizeof *window);
  window->owner = owner;
  window->view = owner;
  window->store = store;
  window->system = static_cast<WindowSystem *>(memAlloc(sizeof(WindowSystem)));
  if (!window->system) {
    std::printf("makeWindow could not malloc for Window private data\n");
    memFree(window);
    return nullptr;
  }
  std::memset(window->system, 0, sizeof *window->system);
  window->system->proc = proc;
  window->mouse = makeMouse(window);
  if (!window->mouse) {
    std::printf("makeWindow could not create Mouse status\n");
    freeWindowRecords(window);
    return nullptr;
  }
  return window;
}

static void createFrame(Window *window, const char *title) {
  WindowFrame *frame = new WindowFrame();
  frame->client = new WindowClient(frame);
  frame->setCentralWidget(frame->client);
  frame->setFocusProxy(frame->client);
  frame->setWindowTitle(QString::fromUtf8(title ? title : ""));
  window->system->frame = frame;
  window->system->client = frame->client;
}

Window *makeWindow(PanView *owner, Persistent *store, WindowProc proc, const char *title) {
  getWindowClassName();
  Window *window = allocWindow(owner, store, proc);
  if (!window) return nullptr;
  if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
    std::printf("makeWindow could not CreateWindow, GLE=%li\n", 0L);
    freeWindowRecords(window);
    return nullptr;
  }
  // Closing windows ends the run only through the count kept here.
  QGuiApplication::setQuitOnLastWindowClosed(false);
  if (Diag) std::printf("makeWindow Create Window: '%s' ...\n", title ? title : "");
  if (LogExtra) wlog("makeWindow CreateWindow ...");
  createFrame(window, title);
  proxWindow(window->system->frame, WM_CREATE, 0, reinterpret_cast<intptr_t>(window));
  if (menuMaker) menuMaker(window, window->system->frame->menuBar());
  if (Diag) std::printf("makeWindow Created Window: '%s'\n", title ? title : "");
  if (LogExtra) wlog("makeWindow placeWindow ...");
  placeWindow(window);
  {
    std::lock_guard<std::recursive_mutex> hold(windowLock);
    windowsMade++;
    windowsOpen++;
    window->id = windowsMade;
  }
  QIcon icon(":/icon");
  if (!icon.isNull()) window->system->frame->setWindowIcon(icon);
  window->system->client->setCursor(Qt::ArrowCursor);
  window->system->crosshair = new QCursor(Qt::CrossCursor);
  if (LogExtra) wlog("makeWindow done, id=%d", window->id);
  return window;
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
    std::lock_guard<std::recursive_mutex> hold(windowLock);
    if (std::strcmp(savedFile, window->store ? window->store->file : "") != 0) {
      copyChars(savedFile, window->store ? window->store->file : "", sizeof savedFile);
      std::memset(savedValid, 0, sizeof savedValid);
    }
    if (savedValid[key] && savedValue[key] == value) return 0;
  }
  char text[16];
  std::snprintf(text, sizeof text, "%i", value);
  if (savePersistent(window->store, SECTION, PLACEMENT_KEYS[key], text) != 0) return -1;
  std::lock_guard<std::recursive_mutex> hold(windowLock);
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
  if (menu && menuMaker && frame->menuBar()->actions().isEmpty())
    menuMaker(window, frame->menuBar());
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
  sendWindowMessage(window, WM_COMMAND, ID_NEWSTATE, 0);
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

void setWindowTitle(Window *window, const char *text) {
  if (!window) {
    std::printf("Bad setWindowTitle call: window is NULL\n");
    return;
  }
  if (!window->system) return;
  char title[600];
  std::snprintf(title, sizeof title, "%s - %s", PRODUCT, text ? text : "[NULL]");
  window->system->frame->setWindowTitle(QString::fromUtf8(title));
}

int adjustWindowCanvas(Window *window, int width, int height) {
  if (Diag) std::printf("adjustWindowCanvas ...\n");
  if (!window || !window->system || !window->canvas || width <= 0 || height <= 0) return -1;
  WindowSystem *sys = window->system;
  if (!sys->placed) return -1;
  if (window->state != 0) return 1;
  int dw = width - window->canvas->width, dh = height - window->canvas->height;
  QRect outer = sys->frame->frameGeometry();
  QRect desk = getDesktop(sys->frame);
  int newRight = outer.x() + outer.width() + dw - 1,
      newBottom = outer.y() + outer.height() + dh - 1;
  if (desk.x() + desk.width() < newRight + 1 || desk.y() + desk.height() < newBottom + 1) {
    if (Diag) std::printf("adjustWC adjusted does not fit\n");
    return -1;
  }
  sys->placing = true;
  sys->left = outer.x();
  sys->top = outer.y();
  sys->width = outer.width() + dw;
  sys->depth = outer.height() + dh;
  sys->frame->resize(sys->frame->size() + QSize(dw, dh));
  sys->placing = false;
  return 0;
}

// --- Handles and queries ---

QWidget *getWindowHandle(Window *window) {
  if (!window) {
    std::printf("getWindowHandle NULL window\n");
    return nullptr;
  }
  if (!window->system) {
    std::printf("getWindowHandle NULL window->system\n");
    return nullptr;
  }
  return window->system->frame;
}

Window *windowFromHandle(QWidget *handle) {
  if (!handle) return nullptr;
  QVariant value = handle->property(PROP_WS);
  return value.isValid() ? reinterpret_cast<Window *>(value.value<quintptr>()) : nullptr;
}

void repaintWindow(Window *window) {
  if (window && window->system) window->system->client->update();
}

int getWindowState(const Window *window) {
  return window ? window->state : 0;
}
bool isWindowFullScreen(const Window *window) {
  return window && window->state == 3;
}
bool isWindowMaximised(const Window *window) {
  return window && window->state == 2;
}
bool isWindowMenuShown(const Window *window) {
  return window && !window->hideMenu;
}
bool isWindowTitleShown(const Window *window) {
  return window && !window->hideTitle;
}
PanView *getWindowView(const Window *window) {
  return window ? window->view : nullptr;
}
QCursor *getWindowCrosshair(const Window *window) {
  return window && window->system ? window->system->crosshair : nullptr;
}

void invalidateWindowView(Window *window) {
  if (!window) {
    std::printf("invalidateWindowView NULL window\n");
    return;
  }
  window->view = nullptr;
}

Canvas *lockWindowCanvas(Window *window) {
  windowLock.lock();
  return window ? window->canvas : nullptr;
}

void unlockWindowCanvas() {
  windowLock.unlock();
}

int getWindowsMade() {
  std::lock_guard<std::recursive_mutex> hold(windowLock);
  return windowsMade;
}

int getWindowsOpen() {
  std::lock_guard<std::recursive_mutex> hold(windowLock);
  return windowsOpen;
}

// --- Messages ---

int postWindowMessage(Window *window, unsigned message, uintptr_t w, intptr_t l) {
  if (!window || !window->system) return -1;
  QCoreApplication::postEvent(window->system->frame, new WindowMessageEvent(message, w, l));
  return 0;
}

int postWindowCommand(Window *window, int command, intptr_t parameter) {
  return postWindowMessage(window, WM_COMMAND, static_cast<uintptr_t>(command), parameter);
}

intptr_t sendWindowMessage(Window *window, unsigned message, uintptr_t w, intptr_t l) {
  if (!window || !window->system) return 0;
  return proxWindow(window->system->frame, message, w, l);
}

intptr_t defWindowProc(QWidget *handle, unsigned message, uintptr_t, intptr_t) {
  if (message == WM_CLOSE) destroyWindow(windowFromHandle(handle));
  return 0;
}

void destroyWindow(Window *window) {
  if (!window || !window->system) return;
  QWidget *frame = window->system->frame;
  proxWindow(frame, WM_DESTROY, 0, 0);
  frame->hide();
  frame->deleteLater();
}

// Prints (DiagMsg) and logs (LogMsg) a message line; took, when not negative,
// is the time the application spent on it.
static void traceWindowMessage(unsigned message, uintptr_t w, intptr_t l, double took) {
  char name[MESSAGE_NAME_BUFFER];
  messageName(message, name);
  if (DiagTest && (std::strncmp(name, "WM_NC", 5) == 0 || std::strcmp(name, "WM_SETCURSOR") == 0))
    return;
  char line[120];
  int n = std::snprintf(line, sizeof line, "msg: %s [%08x %08x]", name, static_cast<unsigned>(w),
                        static_cast<unsigned>(l));
  if (took >= 0 && n > 0 && n < static_cast<int>(sizeof line))
    std::snprintf(line + n, sizeof line - n, " took %0.1fs", took);
  if (DiagMsg) std::printf("%s\n", line);
  if (LogMsg) wlog("%s", line);
}

static int onCreate(QWidget *handle, Window *window) {
  if (!window || !window->system) return -1;
  handle->setProperty(PROP_WS, QVariant::fromValue(reinterpret_cast<quintptr>(window)));
  QWidget *client = window->system->client;
  window->canvas = makeCanvas(window, std::max(1, client->width()), std::max(1, client->height()));
  if (!window->canvas)
    warnUser("Warning from application",
             "WM_CREATE could not create window canvas -- exit recommended");
  QScreen *screen = handle->screen();
  if (screen) {
    window->screenWidth = screen->geometry().width();
    window->screenHeight = screen->geometry().height();
  }
  handle->setAcceptDrops(true);
  return 0;
}

static void onDestroy(QWidget *handle, Window *window) {
  handle->setAcceptDrops(false);
  handle->setProperty(PROP_WS, QVariant());
  freeWindowRecords(window);
  bool last;
  {
    std::lock_guard<std::recursive_mutex> hold(windowLock);
    last = --windowsOpen == 0;
  }
  if (last && QCoreApplication::instance())
    QMetaObject::invokeMethod(QCoreApplication::instance(), "quit", Qt::QueuedConnection);
}

// A new canvas for a new client size, keeping a hit array if the old one had one.
static void resizeWindowCanvas(Window *window, int width, int height) {
  Canvas *old = window->canvas;
  if (width <= 0 || height <= 0 || (old && old->width == width && old->height == height)) return;
  Canvas *fresh = makeCanvas(window, width, height);
  if (!fresh) {
    warnUser("Warning from application", "Could not create shadow canvas -- exit recommended");
    return;
  }
  if (old && old->hit) {
    int rc = addCanvasHitArray(fresh);
    if (rc) std::printf("Window could not add hitarray for resized canvas [%d]\n", rc);
  }
  {
    std::lock_guard<std::recursive_mutex> hold(windowLock);
    window->canvas = fresh;
  }
  freeCanvas(old);
  if (LogExtra) {
    wlog("proxWindow WM_SIZE oldx,y: %d %d", old ? old->width : 0, old ? old->height : 0);
    wlog("proxWindow WM_SIZE newx,y: %d %d", width, height);
  }
}

static void onSize(Window *window, uintptr_t kind, intptr_t l) {
  if (window->system->placing) {
    if (LogExtra) wlog("proxWindow WM_SIZE state change status quo");
  } else {
    int state = -1;
    if (kind == SIZE_MINIMIZED)
      state = 1;
    else if (kind == SIZE_MAXIMIZED)
      state = window->state == 3 ? 3 : 2;
    else if (kind == SIZE_RESTORED)
      state = 0;
    else if (Diag)
      std::printf("WM_SIZE act unhandled=%d\n", static_cast<int>(kind));
    if (state >= 0 && state != window->state) {
      if (Diag) std::printf("WM_SIZE state change win=%d -> new=%d\n", window->state, state);
      setWindowState(window, state);
      sendWindowMessage(window, WM_COMMAND, ID_NEWSTATE, 0);
    }
  }
  resizeWindowCanvas(window, lowWord(l) & 0xffff, highWord(l) & 0xffff);
  saveWindowData(window);
}

static void startMouseTracking(Window *window) {
  if (window->mouse->tracking) return;
  window->system->client->setCursor(Qt::ArrowCursor);
  window->mouse->tracking = true;
}

// Stores a client position (y from the top) as the mouse position.
static void setMousePosition(Window *window, int x, int yTop) {
  Mouse *mouse = window->mouse;
  int height = window->canvas ? window->canvas->height : window->system->client->height();
  int y = height - 1 - yTop;
  if (x != mouse->x || y != mouse->y) {
    mouse->lastX = mouse->x;
    mouse->lastY = mouse->y;
  }
  mouse->x = x;
  mouse->y = y;
}

static void onMouse(Window *window, unsigned message, uintptr_t w, intptr_t l) {
  Mouse *mouse = window->mouse;
  if (message == WM_MOUSEWHEEL) {
    QPoint at = window->system->client->mapFromGlobal(QPoint(lowWord(l), highWord(l)));
    setMousePosition(window, at.x(), at.y());
    mouse->wheel += static_cast<int16_t>((w >> 16) & 0xffff);
    return;
  }
  if (message == WM_MOUSELEAVE) {
    mouse->left = mouse->middle = mouse->right = false;
    mouse->wheel = 0;
    mouse->tracking = false;
    return;
  }
  int x = lowWord(l), y = highWord(l);
  if (message == WM_MOUSEMOVE) {
    setMousePosition(window, x, y);
    if (Diag && (mouse->x < 0 || mouse->y < 0))
      std::printf("Window: weird MouseMove %d %d \n", mouse->x, mouse->y);
  } else if (message == WM_LBUTTONDOWN || message == WM_MBUTTONDOWN || message == WM_RBUTTONDOWN) {
    setMousePosition(window, x, y);
    bool &button = message == WM_LBUTTONDOWN   ? mouse->left
                   : message == WM_MBUTTONDOWN ? mouse->middle
                                               : mouse->right;
    button = true;
    mouse->pressX = mouse->x;
    mouse->pressY = mouse->y;
  } else if (message == WM_LBUTTONUP) {
    mouse->left = false;
  } else if (message == WM_MBUTTONUP) {
    mouse->middle = false;
  } else if (message == WM_RBUTTONUP) {
    mouse->right = false;
  } else {
    return;
  }
  startMouseTracking(window);
}

static void onPaint(Window *window, uintptr_t w, intptr_t l) {
  QPainter *painter = reinterpret_cast<QPainter *>(w);
  const QRect *r = reinterpret_cast<const QRect *>(l);
  if (!painter || !r) return;
  int rc = paintCanvas(window->canvas, painter, r->x(), r->y(), r->width(), r->height());
  if (rc) std::printf("Could not BitBlit to screen, GLE=%ld\n", static_cast<long>(rc));
}

// The generic part of each message; false when the application is not to be
// called.
static bool handleWindowMessage(QWidget *handle, Window *window, unsigned message, uintptr_t w,
                                intptr_t l) {
  switch (message) {
  case WM_SIZE:
    onSize(window, w, l);
    break;
  case WM_ACTIVATE:
    if (w) {
      if (Diag) std::printf("WM_ACTIVATE saveWindowData ...\n");
      saveWindowData(window);
    }
    break;
  case WM_MOVE:
  case WM_CLOSE:
    saveWindowData(window);
    break;
  case WM_PAINT:
    onPaint(window, w, l);
    break;
  case WM_ERASEBKGND:
    return false;
  case WM_MOUSEMOVE:
  case WM_LBUTTONDOWN:
  case WM_LBUTTONUP:
  case WM_MBUTTONDOWN:
  case WM_MBUTTONUP:
  case WM_RBUTTONDOWN:
  case WM_RBUTTONUP:
  case WM_MOUSEWHEEL:
  case WM_MOUSELEAVE:
    onMouse(window, message, w, l);
    break;
  case WM_DESTROY:
    onDestroy(handle, window);
    return false;
  default:
    break;
  }
  return true;
}

intptr_t proxWindow(QWidget *handle, unsigned message, uintptr_t w, intptr_t l) {
  Window *window = windowFromHandle(handle);
  if (message == WM_CREATE && !window) {
    window = reinterpret_cast<Window *>(l);
    if (onCreate(handle, window) != 0) return 0;
  }
  if (!window) return defWindowProc(handle, message, w, l);
  if (DiagMsg || LogMsg) traceWindowMessage(message, w, l, -1);
  if (!handleWindowMessage(handle, window, message, w, l))
    return message == WM_ERASEBKGND ? 1 : defWindowProc(handle, message, w, l);
  WindowProc proc = window->system->proc;
  double start = DiagTest ? getWallSeconds() : 0;
  intptr_t result = proc ? proc(handle, message, w, l) : defWindowProc(handle, message, w, l);
  if (DiagTest) {
    double took = getWallSeconds() - start;
    if (took > 0.1 && (DiagMsg || LogMsg)) traceWindowMessage(message, w, l, took);
  }
  return result;
}

// --- Keys ---

struct KeyPair {
  int qt;
  int vk;
};

static const KeyPair KEYS[] = {
    {Qt::Key_Backspace, VK_BACK},
    {Qt::Key_Tab, VK_TAB},
    {Qt::Key_Backtab, VK_TAB},
    {Qt::Key_Return, VK_RETURN},
    {Qt::Key_Enter, VK_RETURN},
    {Qt::Key_Shift, VK_SHIFT},
    {Qt::Key_Control, VK_CONTROL},
    {Qt::Key_Alt, VK_MENU},
    {Qt::Key_Pause, VK_PAUSE},
    {Qt::Key_Escape, VK_ESCAPE},
    {Qt::Key_Space, VK_SPACE},
    {Qt::Key_PageUp, VK_PRIOR},
    {Qt::Key_PageDown, VK_NEXT},
    {Qt::Key_End, VK_END},
    {Qt::Key_Home, VK_HOME},
    {Qt::Key_Left, VK_LEFT},
    {Qt::Key_Up, VK_UP},
    {Qt::Key_Right, VK_RIGHT},
    {Qt::Key_Down, VK_DOWN},
    {Qt::Key_Insert, VK_INSERT},
    {Qt::Key_Delete, VK_DELETE},
    {Qt::Key_Semicolon, VK_OEM_1},
    {Qt::Key_Colon, VK_OEM_1},
    {Qt::Key_Equal, VK_OEM_PLUS},
    {Qt::Key_Plus, VK_OEM_PLUS},
    {Qt::Key_Comma, VK_OEM_COMMA},
    {Qt::Key_Less, VK_OEM_COMMA},
    {Qt::Key_Minus, VK_OEM_MINUS},
    {Qt::Key_Underscore, VK_OEM_MINUS},
    {Qt::Key_Period, VK_OEM_PERIOD},
    {Qt::Key_Greater, VK_OEM_PERIOD},
    {Qt::Key_Slash, VK_OEM_2},
    {Qt::Key_Question, VK_OEM_2},
    {Qt::Key_QuoteLeft, VK_OEM_3},
    {Qt::Key_AsciiTilde, VK_OEM_3},
    {Qt::Key_BracketLeft, VK_OEM_4},
    {Qt::Key_BraceLeft, VK_OEM_4},
    {Qt::Key_Backslash, VK_OEM_5},
    {Qt::Key_Bar, VK_OEM_5},
    {Qt::Key_BracketRight, VK_OEM_6},
    {Qt::Key_BraceRight, VK_OEM_6},
    {Qt::Key_Apostrophe, VK_OEM_7},
    {Qt::Key_QuoteDbl, VK_OEM_7},
};

// Keys of the number pad.
static int getKeypadKey(int qtKey) {
  if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return VK_NUMPAD0 + (qtKey - Qt::Key_0);
  switch (qtKey) {
  case Qt::Key_Asterisk:
    return VK_MULTIPLY;
  case Qt::Key_Plus:
    return VK_ADD;
  case Qt::Key_Minus:
    return VK_SUBTRACT;
  case Qt::Key_Period:
    return VK_DECIMAL;
  case Qt::Key_Slash:
    return VK_DIVIDE;
  default:
    return 0;
  }
}

int getVirtualKey(int qtKey, bool keypad) {
  if (keypad) {
    int vk = getKeypadKey(qtKey);
    if (vk) return vk;
  }
  if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return 'A' + (qtKey - Qt::Key_A);
  if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return '0' + (qtKey - Qt::Key_0);
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return VK_F1 + (qtKey - Qt::Key_F1);
  for (const KeyPair &k : KEYS)
    if (k.qt == qtKey) return k.vk;
  return 0;
}

bool isVirtualKeyDown(int virtualKey) {
  Qt::KeyboardModifiers mods = QGuiApplication::queryKeyboardModifiers();
  if (virtualKey == VK_SHIFT) return mods & Qt::ShiftModifier;
  if (virtualKey == VK_CONTROL) return mods & Qt::ControlModifier;
  if (virtualKey == VK_MENU) return mods & Qt::AltModifier;
  return false;
}
