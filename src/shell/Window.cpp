/*
 * Makes, numbers, queries and frees the program's top-level windows, built on Qt widgets.
 * makeWindow allocates a zeroed Window with its WindowSystem and Mouse, then builds a WindowFrame
 * with its WindowClient. It sends WM_CREATE through proxWindow, lets the installed menu maker fill
 * the bar, places the window, and only then counts and numbers it. The made and open counters and
 * the canvas hold share one recursive lock, so a thread holding lockWindowCanvas may still read
 * the counters. Widget changes asked for on other threads are handed to the user-interface thread
 * by runOnWindowThread.
 */
#include "shell/Window.h"

#include "foundation/Diag.h"
#include "foundation/Memory.h"
#include "foundation/Product.h"
#include "foundation/Utility.h"
#include "shell/Canvas.h"
#include "shell/EventQueue.h"
#include "shell/Menu.h"
#include "shell/SysOrg.h"
#include "shell/WindowFrame.h"

#include <QApplication>
#include <QCursor>
#include <QIcon>
#include <QMenuBar>
#include <QMessageBox>
#include <QThread>
#include <QVariant>

#include <cstdio>
#include <cstring>
#include <mutex>

// Name of the widget property from which windowFromHandle reads the Window's address as an
// integer; a widget without it maps to null.
const char PROP_WS[] = "PROP_WS";

// Incremented once per window in makeWindow and never lowered, so it also gives each new window
// its id; read and written only under the window lock.
static int windowsMade;
// Raised by makeWindow and lowered by countWindowClosed, both under the same lock.
static int windowsOpen;

static void (*menuMaker)(Window *, Menu *);

// A function-local static, so the mutex exists before any window code uses it, whatever the order
// of static initialisation. It is recursive: a thread holding it through lockWindowCanvas can
// still call getWindowsOpen or countWindowClosed.
std::recursive_mutex &getWindowLock() {
  static std::recursive_mutex lock;
  return lock;
}

void (*getWindowMenuMaker())(Window *, Menu *) {
  return menuMaker;
}

// Without a QApplication no message box can be shown, so the warning goes to standard output as
// "title: text".
void warnUser(const char *title, const char *text) {
  if (qobject_cast<QApplication *>(QCoreApplication::instance()))
    QMessageBox::warning(nullptr, title, text);
  else
    std::printf("%s: %s\n", title, text);
}

// Runs f on the user-interface thread: at once when called there, else
// queued behind the events already waiting.
template <typename F> static void runOnWindowThread(QWidget *widget, F f) {
  if (QThread::currentThread() == widget->thread())
    f();
  else
    postToUserThread(widget, f);
}

// --- Class name ---

static char asciiLower(char c) {
  // Only A..Z are lowered; bytes of UTF-8 sequences pass unchanged, so the class name does not
  // depend on the locale.
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

char *formatWindowClassName(const char *programPath, char *out, int size) {
  // With no room the buffer is returned untouched; a null path is hashed and named as the empty
  // string.
  if (!out || size <= 0) return out;
  const char *path = programPath ? programPath : "";
  uint32_t hash = 987654321u;
  // The hash covers the whole lower-cased path, so "/Opt/Sky" and "/opt/sky" give the same name,
  // while the same file in another folder gives another. Bytes above 0x7f enter as negative values
  // widened to 32 bits, and the multiply wraps modulo 2^32.
  for (const char *p = path; *p; p++)
    hash = hash * 11u + static_cast<uint32_t>(static_cast<signed char>(asciiLower(*p)));
  const char *slash = std::strrchr(path, '/');
  char name[PATH_BUFFER];
  copyChars(name, slash ? slash + 1 : path, sizeof name);
  for (char *p = name; *p; p++) *p = asciiLower(*p);
  // The hash always prints as eight hex digits; snprintf cuts the result to size bytes and keeps
  // it terminated.
  std::snprintf(out, size, "%s_%08x", name, hash);
  return out;
}

const char *getWindowClassName() {
  static char className[PATH_BUFFER + 16];
  static std::once_flag once;
  // call_once lets the first caller compute the name while any concurrent callers wait, so the
  // static buffer is written once.
  std::call_once(once, [] {
    char program[PATH_BUFFER];
    formatWindowClassName(getProgramFile(program, sizeof program), className, sizeof className);
    if (DiagTest) std::printf("getWindowClassName: %s\n", className);
  });
  return className;
}

void setWindowMenuMaker(void (*make)(Window *window, Menu *bar)) {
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
void freeWindowRecords(Window *window) {
  freeWindowMenuBar(window);
  freeCanvas(window->canvas);
  freeMouse(window->mouse);
  // The crosshair is deleted before system is freed, because its pointer lives in system.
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
    // Each failure undoes only what was made; once system exists, freeWindowRecords releases it
    // together with the window.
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
  // Computed first, so the name (and its DiagTest print) is settled before any window exists.
  getWindowClassName();
  Window *window = allocWindow(owner, store, proc);
  if (!window) return nullptr;
  // Widgets need a QApplication; without one the records are freed and null is returned after
  // printing an error code of 0.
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
  // WM_CREATE goes through proxWindow only once the frame and client exist, with the Window's
  // address in l; the menu maker runs after it.
  proxWindow(window->system->frame, WM_CREATE, 0, reinterpret_cast<intptr_t>(window));
  if (menuMaker) menuMaker(window, getWindowMenuBar(window));
  if (Diag) std::printf("makeWindow Created Window: '%s'\n", title ? title : "");
  if (LogExtra) wlog("makeWindow placeWindow ...");
  placeWindow(window);
  {
    // Counting comes last, so a window that failed earlier is never counted; id equals the running
    // count, 1 for the first window.
    std::lock_guard<std::recursive_mutex> hold(getWindowLock());
    windowsMade++;
    windowsOpen++;
    window->id = windowsMade;
  }
  // The icon comes from the Qt resource ":/icon"; when that resource is absent the default icon
  // stays.
  QIcon icon(":/icon");
  if (!icon.isNull()) window->system->frame->setWindowIcon(icon);
  window->system->client->setCursor(Qt::ArrowCursor);
  window->system->crosshair = new QCursor(Qt::CrossCursor);
  if (LogExtra) wlog("makeWindow done, id=%d", window->id);
  return window;
}

void setWindowTitle(Window *window, const char *text) {
  if (!window) {
    std::printf("Bad setWindowTitle call: window is NULL\n");
    return;
  }
  if (!window->system) return;
  char title[600];
  // The 600-byte buffer cuts a long text short.
  std::snprintf(title, sizeof title, "%s - %s", SKYLUMEN_PRODUCT, text ? text : "[NULL]");
  QString label = QString::fromUtf8(title);
  WindowFrame *frame = window->system->frame;
  // The label is captured by value, so it outlives this call when the work is queued to the
  // user-interface thread.
  runOnWindowThread(frame, [frame, label]() { frame->setWindowTitle(label); });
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
  if (!window || !window->system) return;
  WindowClient *client = window->system->client;
  runOnWindowThread(client, [client]() { client->update(); });
}

void setWindowCursor(Window *window, int shape) {
  if (!window || !window->system) return;
  static const Qt::CursorShape SHAPES[] = {Qt::ArrowCursor, Qt::PointingHandCursor, Qt::WaitCursor,
                                           Qt::CrossCursor};
  // Shapes outside 0..3 fall back to the arrow: 1 gives the pointing hand, while 7 or -1 give the
  // arrow.
  Qt::CursorShape cursor = shape >= 0 && shape <= 3 ? SHAPES[shape] : Qt::ArrowCursor;
  WindowClient *client = window->system->client;
  runOnWindowThread(client, [client, cursor]() { client->setCursor(cursor); });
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
  // Only view is cleared; owner still names the view that made the window.
  window->view = nullptr;
}

Canvas *lockWindowCanvas(Window *window) {
  // The lock is taken even for a null window, so every call must be paired with
  // unlockWindowCanvas.
  getWindowLock().lock();
  return window ? window->canvas : nullptr;
}

void unlockWindowCanvas() {
  getWindowLock().unlock();
}

int getWindowsMade() {
  std::lock_guard<std::recursive_mutex> hold(getWindowLock());
  return windowsMade;
}

int countWindowClosed() {
  std::lock_guard<std::recursive_mutex> hold(getWindowLock());
  // Returns the windows still open after this one, 0 when it was the last.
  return --windowsOpen;
}

int getWindowsOpen() {
  std::lock_guard<std::recursive_mutex> hold(getWindowLock());
  return windowsOpen;
}
