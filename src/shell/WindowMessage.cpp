// The generic window procedure: each message's generic handling (canvas,
// mouse record, placement, painting, tracing) before the application's
// procedure sees it, and the message queue of a window.
#include "foundation/Diag.h"
#include "foundation/Utility.h"
#include "shell/Canvas.h"
#include "shell/MessageName.h"
#include "shell/WindowFrame.h"

#include <QCoreApplication>
#include <QPainter>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

// The canvas's text resolution: the screen's logical dots per inch in device
// pels, so that text keeps its size on a scaled screen.
static void setWindowCanvasResolution(Window *window) {
  QScreen *screen = window->system->frame->screen();
  // Without a screen, 96 dots per inch is taken. The ratio scales it to device pels: 96 logical
  // dots per inch at a pel ratio of 1.5 gives 144.
  double dpi = (screen ? screen->logicalDotsPerInchY() : 96) * getWindowPelRatio(window);
  setCanvasDotsPerInch(window->canvas, dpi);
}

// --- Messages ---

int postWindowMessage(Window *window, unsigned message, uintptr_t w, intptr_t l) {
  // A return of 0 only means the event was queued. The message is handled later, when the event
  // loop delivers it to the frame.
  if (!window || !window->system) return -1;
  QCoreApplication::postEvent(window->system->frame, new WindowMessageEvent(message, w, l));
  return 0;
}

int postWidgetCommand(QWidget *handle, int command, intptr_t parameter) {
  if (!handle) return -1;
  // Any widget can be the target, not only a window's frame. The command travels in w and the
  // parameter in l.
  QCoreApplication::postEvent(
      handle, new WindowMessageEvent(WM_COMMAND, static_cast<uintptr_t>(command), parameter));
  return 0;
}

int sendWidgetCommand(QWidget *handle, int command, intptr_t parameter) {
  if (!handle) return -1;
  // The event lives on the stack and is delivered before sendEvent returns. The result is 0
  // whether or not the widget handled it.
  WindowMessageEvent event(WM_COMMAND, static_cast<uintptr_t>(command), parameter);
  QCoreApplication::sendEvent(handle, &event);
  return 0;
}

bool readWidgetCommand(const QEvent *event, int *command, intptr_t *parameter) {
  // Other event types, and messages other than WM_COMMAND, return false and leave the out values
  // untouched. Either out pointer may be null.
  if (!event || event->type() != WindowMessageEvent::kind()) return false;
  auto *m = static_cast<const WindowMessageEvent *>(event);
  if (m->message != WM_COMMAND) return false;
  // Marks the message as handled from here on, so a long handler such as a menu's nested loop does
  // not leave it counted as queued.
  m->take();
  if (command) *command = static_cast<int>(m->w);
  if (parameter) *parameter = m->l;
  return true;
}

int postWindowCommand(Window *window, int command, intptr_t parameter) {
  return postWindowMessage(window, WM_COMMAND, static_cast<uintptr_t>(command), parameter);
}

intptr_t sendWindowMessage(Window *window, unsigned message, uintptr_t w, intptr_t l) {
  if (!window || !window->system) return 0;
  // Runs the whole procedure at once. A missing window also gives 0, which cannot be told apart
  // from a handler's 0.
  return proxWindow(window->system->frame, message, w, l);
}

intptr_t defWindowProc(QWidget *handle, unsigned message, uintptr_t, intptr_t) {
  // WM_CLOSE is the only message acted on here. destroyWindow returns at once if no Window is tied
  // to the handle.
  if (message == WM_CLOSE) destroyWindow(windowFromHandle(handle));
  return 0;
}

void destroyWindow(Window *window) {
  if (!window || !window->system) return;
  // The frame is read before WM_DESTROY, because onDestroy frees the window's records through
  // freeWindowRecords.
  QWidget *frame = window->system->frame;
  proxWindow(frame, WM_DESTROY, 0, 0);
  frame->hide();
  // Deletion waits until control is back in the event loop, after the current handler has
  // returned.
  frame->deleteLater();
}

// Prints (DiagMsg) and logs (LogMsg) a message line; took, when not negative,
// is the time the application spent on it.
static void traceWindowMessage(unsigned message, uintptr_t w, intptr_t l, double took) {
  char name[MESSAGE_NAME_BUFFER];
  messageName(message, name);
  // DiagTest drops the WM_NC family, matched on its first five characters, and WM_SETCURSOR.
  if (DiagTest && (std::strncmp(name, "WM_NC", 5) == 0 || std::strcmp(name, "WM_SETCURSOR") == 0))
    return;
  char line[120];
  int n = std::snprintf(line, sizeof line, "msg: %s [%08x %08x]", name, static_cast<unsigned>(w),
                        static_cast<unsigned>(l));
  // snprintf returns the length it wanted to write, so the time is appended only if the first part
  // fitted. "msg: WM_PAINT [00000000 00000000]" is 33 characters, which leaves 87 for the time.
  if (took >= 0 && n > 0 && n < static_cast<int>(sizeof line))
    std::snprintf(line + n, sizeof line - n, " took %0.1fs", took);
  if (DiagMsg) std::printf("%s\n", line);
  if (LogMsg) wlog("%s", line);
}

static int onCreate(QWidget *handle, Window *window) {
  if (!window || !window->system) return -1;
  // Set first, so that the messages after WM_CREATE find this Window through the handle.
  handle->setProperty(PROP_WS, QVariant::fromValue(reinterpret_cast<quintptr>(window)));
  QWidget *client = window->system->client;
  double ratio = getWindowPelRatio(window);
  // The client size is in layout units, and the canvas is in device pels, at least 1 each way. An
  // 801×600 client at ratio 1.25 gives 1001×750.
  window->canvas =
      makeCanvas(window, std::max(1, static_cast<int>(std::lround(client->width() * ratio))),
                 std::max(1, static_cast<int>(std::lround(client->height() * ratio))));
  setWindowCanvasResolution(window);
  // Failure only warns. onCreate still returns 0, and the window goes on without a canvas.
  if (!window->canvas)
    warnUser("Warning from application",
             "WM_CREATE could not create window canvas -- exit recommended");
  QScreen *screen = handle->screen();
  if (screen) {
    // The whole screen's size, not the available area that getDesktop gives.
    window->screenWidth = screen->geometry().width();
    window->screenHeight = screen->geometry().height();
  }
  // Lets the frame's dragEnterEvent and dropEvent receive drops.
  handle->setAcceptDrops(true);
  return 0;
}

static void onDestroy(QWidget *handle, Window *window) {
  // Writes a save still waiting on the timer. saveWindowData stops that timer, so the pending
  // count falls before the timer is deleted.
  flushWindowSave(window);
  delete window->system->saveTimer;
  window->system->saveTimer = nullptr;
  handle->setAcceptDrops(false);
  // Clearing the property unties the handle from its Window before the records are freed.
  handle->setProperty(PROP_WS, QVariant());
  freeWindowRecords(window);
  // The queued call lets exit run only after this message's handling has returned to the event
  // loop.
  if (countWindowClosed() == 0 && QCoreApplication::instance())
    // The loop ends with the last view window whatever else is open: exit,
    // unlike quit, asks no other window (the console refuses to close).
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), []() { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

// A new canvas for a new client size, keeping a hit array if the old one had one.
static void resizeWindowCanvas(Window *window, int width, int height) {
  Canvas *old = window->canvas;
  // A zero width or height, or an unchanged size, keeps the old canvas.
  if (width <= 0 || height <= 0 || (old && old->width == width && old->height == height)) return;
  Canvas *fresh = makeCanvas(window, width, height);
  if (!fresh) {
    warnUser("Warning from application", "Could not create shadow canvas -- exit recommended");
    return;
  }
  // Only the presence of a hit array carries over to the new canvas. If adding it fails, this is
  // printed and the resize goes on.
  if (old && old->hit) {
    int rc = addCanvasHitArray(fresh);
    if (rc) std::printf("Window could not add hitarray for resized canvas [%d]\n", rc);
  }
  {
    // The swap happens under the window lock. The old canvas is freed only after the window no
    // longer points at it.
    std::lock_guard<std::recursive_mutex> hold(getWindowLock());
    window->canvas = fresh;
  }
  freeCanvas(old);
  setWindowCanvasResolution(window);
  if (LogExtra) {
    wlog("proxWindow WM_SIZE oldx,y: %d %d", old ? old->width : 0, old ? old->height : 0);
    wlog("proxWindow WM_SIZE newx,y: %d %d", width, height);
  }
}

static void onSize(Window *window, uintptr_t kind, intptr_t l) {
  // Masking reads each half unsigned. A width of 40000 comes back from lowWord as -25536, and the
  // mask gives 40000 again.
  int width = lowWord(l) & 0xffff, height = highWord(l) & 0xffff;
  // When the program itself changed the size, the state is left alone and only the canvas follows.
  if (window->system->placing) {
    if (LogExtra) wlog("proxWindow WM_SIZE state change status quo");
  } else {
    // The states are 0 restored, 1 minimised, 2 maximised and 3 full screen. A maximised report
    // while the window is full screen keeps 3. An unknown kind leaves the state as it is.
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
      // A restored window takes back its rectangle at once: the size in the
      // message is gone.
      if (state == 0) {
        QWidget *client = window->system->client;
        width = toDevicePels(client, client->width());
        height = toDevicePels(client, client->height());
      }
      // The application learns the new state before its canvas is replaced below.
      sendWindowMessage(window, WM_COMMAND, WINDOW_NEWSTATE_COMMAND, 0);
    }
  }
  resizeWindowCanvas(window, width, height);
  // Each size restarts the settle timer, so a drag saves once, 400 ms after it ends.
  scheduleWindowSave(window);
}

static void startMouseTracking(Window *window) {
  // Resets the cursor to the arrow once after each WM_MOUSELEAVE, which clears the flag.
  if (window->mouse->tracking) return;
  window->system->client->setCursor(Qt::ArrowCursor);
  window->mouse->tracking = true;
}

// Stores a client position (y from the top) as the mouse position.
static void setMousePosition(Window *window, int x, int yTop) {
  Mouse *mouse = window->mouse;
  int height = window->canvas ? window->canvas->height : window->system->client->height();
  // Turns y to count from the bottom. With a height of 600, a yTop of 0 gives 599 and a yTop of
  // 599 gives 0.
  int y = height - 1 - yTop;
  // The last position changes only on real movement, so repeats at the same spot keep the previous
  // step.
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
    // The wheel's point arrives in screen coordinates. It is mapped into the client and scaled to
    // device pels.
    QPoint at = window->system->client->mapFromGlobal(QPoint(lowWord(l), highWord(l)));
    double ratio = getWindowPelRatio(window);
    setMousePosition(window, static_cast<int>(std::lround(at.x() * ratio)),
                     static_cast<int>(std::lround(at.y() * ratio)));
    // The signed delta is in the high half of w: 0xFF88 adds -120. It accumulates until
    // WM_MOUSELEAVE clears it.
    mouse->wheel += static_cast<int16_t>((w >> 16) & 0xffff);
    return;
  }
  if (message == WM_MOUSELEAVE) {
    // Clears the buttons, so a button released outside the window does not stay held.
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
    // The press point is kept bottom-up, like x and y.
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
  // The wheel and leave messages return above, so only moves and button messages start tracking.
  startMouseTracking(window);
}

static void onPaint(Window *window, uintptr_t w, intptr_t l) {
  // WM_PAINT carries the painter in w and the dirty rectangle, in layout units, in l.
  QPainter *painter = reinterpret_cast<QPainter *>(w);
  const QRect *r = reinterpret_cast<const QRect *>(l);
  if (!painter || !r) return;
  double ratio = getWindowPelRatio(window);
  // Rounds outward so that partly covered pels are painted. x 3 and width 5 at ratio 1.5 give left
  // 4, right 12 and width 8.
  int left = static_cast<int>(std::floor(r->x() * ratio));
  int top = static_cast<int>(std::floor(r->y() * ratio));
  int right = static_cast<int>(std::ceil((r->x() + r->width()) * ratio));
  int bottom = static_cast<int>(std::ceil((r->y() + r->height()) * ratio));
  int rc = paintCanvas(window->canvas, painter, left, top, right - left, bottom - top);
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
      scheduleWindowSave(window);
    }
    break;
  case WM_MOVE:
    scheduleWindowSave(window);
    break;
  case WM_CLOSE:
    saveWindowData(window);
    break;
  case WM_PAINT:
    onPaint(window, w, l);
    break;
  case WM_ERASEBKGND:
    // The application never sees WM_ERASEBKGND; proxWindow answers it with 1.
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
    // The application is not called, because onDestroy has freed the window's records.
    return false;
  default:
    break;
  }
  return true;
}

intptr_t proxWindow(QWidget *handle, unsigned message, uintptr_t w, intptr_t l) {
  Window *window = windowFromHandle(handle);
  // Before the property is set, WM_CREATE carries the Window in l.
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
  // Without an application procedure, WM_CLOSE reaches defWindowProc and destroys the window. An
  // application procedure must handle closing itself.
  intptr_t result = proc ? proc(handle, message, w, l) : defWindowProc(handle, message, w, l);
  if (DiagTest) {
    double took = getWallSeconds() - start;
    // In DiagTest, a message that took more than 0.1 s is traced a second time with its time.
    if (took > 0.1 && (DiagMsg || LogMsg)) traceWindowMessage(message, w, l, took);
  }
  return result;
}
