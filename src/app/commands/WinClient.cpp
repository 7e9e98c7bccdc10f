/*
 * Handles the messages of a view window once the window layer has dealt with them generically.
 * winclient finds the window and its PanView from the widget handle and refuses work until the
 * view is attached to its window. It then searches MESSAGES for the first entry with the message
 * code and calls that entry's handler; any other message goes to default processing. Size changes
 * and commands first copy the canvas size and window state into the view with syncPanViewCanvas. A
 * size change can also refit the zoom, redraw the view and nudge an open ratio dialog.
 */
#include "app/commands/WinClient.h"

#include "app/AppBase.h"
#include "app/commands/CommandHandlers.h"
#include "app/commands/Commands.h"
#include "app/commands/Input.h"
#include "app/commands/Menus.h"
#include "app/commands/WindowCommands.h"
#include "app/dialogs/RatiBox.h"
#include "app/view/ViewLife.h"
#include "foundation/Diag.h"
#include "foundation/Mutex.h"
#include "foundation/Utility.h"
#include "shell/Canvas.h"
#include "shell/MessageBox.h"
#include "shell/SysOrg.h"
#include "shell/Window.h"
#include "still/Still.h"
#include "view/PanView.h"

#include <cstdio>
#include <iterator>

// A window without a canvas reports a 0 by 0 size. The lock means code that holds mutexstill sees
// the width, height and state change together.
void syncPanViewCanvas(PanView *view) {
  if (!view || !view->window) return;
  Canvas *canvas = view->window->canvas;
  lockMutex(view->mutexstill);
  setPanViewCanvas(view, canvas ? canvas->width : 0, canvas ? canvas->height : 0,
                   getWindowState(view->window));
  unlockMutex(view->mutexstill);
}

namespace {

// A message handler: the window, its view and the message's parameters.
typedef intptr_t (*MessageHandler)(QWidget *handle, PanView *view, uintptr_t w, intptr_t l);

// The first-show command is posted rather than run here, so it runs from the queue after creation
// has finished.
intptr_t onCreate(QWidget *handle, PanView *view, uintptr_t w, intptr_t l) {
  if (Diag) std::printf("WM_CREATE winmajors\n");
  postWindowCommand(windowFromHandle(handle), ID_FIRSTSHOW, 0);
  (void)view;
  return defWindowProc(handle, WM_CREATE, w, l);
}

// Soon after its window left full screen or maximised, a photo's zoom is
// fitted again whenever the canvas comes back to the restored size from
// another (the desktop may report the size the window left after the fit).
static void refitRestoredZoom(PanView *view, uintptr_t kind, int oldx, int oldy) {
  // refitby is a deadline in getPreciseSeconds units, and zero or less means no refit is pending.
  // Once the deadline has passed it is cleared, so later size changes never refit.
  if (view->refitby <= 0 || !view->window) return;
  if (getPreciseSeconds() > view->refitby) {
    view->refitby = 0;
    return;
  }
  int width, height;
  getWindowCanvasSize(view->window, &width, &height);
  // canvasx and canvasy were just synced, so this only acts when the view already holds the
  // restored size, for example 1280x720 after a maximised 1920x1080.
  if (kind != SIZE_RESTORED || view->canvasx != width || view->canvasy != height) return;
  if (oldx == width && oldy == height) return;
  // A 360 still keeps its zoom; any other still gets its width and height fitted.
  if (view->still && !isStill360(view->still)) setPanViewZoomFit(view, true, true);
}

intptr_t onSize(QWidget *handle, PanView *view, uintptr_t w, intptr_t) {
  // Minimised and other size kinds answer 0 and change nothing.
  if (w != SIZE_RESTORED && w != SIZE_MAXIMIZED) return 0;
  // The old size must be read before syncPanViewCanvas overwrites it, or refitRestoredZoom could
  // not tell that the size changed.
  int oldx = view->canvasx, oldy = view->canvasy;
  syncPanViewCanvas(view);
  refitRestoredZoom(view, w, oldx, oldy);
  // The redraw is sent, so it is drawn before the ratio dialog is told to show itself.
  if (view->window) sendWindowMessage(view->window, WM_COMMAND, ID_REDRAWNOW, 0);
  AppBase *app = view->appbase;
  Dialog *ratio = app ? findSysOrgDialog(app->sysOrg, DIALOG_RATIO) : nullptr;
  if (ratio) postWidgetCommand(ratio->handle, RATIO_SHOW, 0);
  (void)handle;
  return 0;
}

intptr_t onPaint(QWidget *, PanView *, uintptr_t, intptr_t) {
  return 0;
}

intptr_t onClose(QWidget *handle, PanView *view, uintptr_t w, intptr_t l) {
  // A refused close keeps the window. The default close only runs after the view has been freed.
  if (!closePanViewWindow(view)) return 0;
  return defWindowProc(handle, WM_CLOSE, w, l);
}

intptr_t onCopyData(QWidget *handle, PanView *view, uintptr_t w, intptr_t l) {
  // A hand-off that is taken answers 1. Anything else gets default processing.
  if (takeCommandLineHandOff(view, reinterpret_cast<const CopyData *>(l))) return 1;
  return defWindowProc(handle, WM_COPYDATA, w, l);
}

intptr_t onKey(QWidget *, PanView *view, uintptr_t w, intptr_t) {
  return handleViewKey(view, static_cast<int>(w));
}

intptr_t onChar(QWidget *, PanView *view, uintptr_t w, intptr_t) {
  return handleViewChar(view, static_cast<unsigned>(w));
}

intptr_t onMouse(QWidget *handle, PanView *view, uintptr_t w, intptr_t l, unsigned message) {
  // handleViewMouse returning true asks for default processing as well.
  if (handleViewMouse(view, message, w)) return defWindowProc(handle, message, w, l);
  return 0;
}

// The table's handler type carries no message code, so each generated handler passes its own fixed
// code on to onMouse.
#define MOUSE_HANDLER(name, message)                                                               \
  intptr_t name(QWidget *h, PanView *v, uintptr_t w, intptr_t l) {                                 \
    return onMouse(h, v, w, l, message);                                                           \
  }
MOUSE_HANDLER(onMouseMove, WM_MOUSEMOVE)
MOUSE_HANDLER(onLeftDown, WM_LBUTTONDOWN)
MOUSE_HANDLER(onLeftUp, WM_LBUTTONUP)
MOUSE_HANDLER(onRightDown, WM_RBUTTONDOWN)
MOUSE_HANDLER(onMiddleDown, WM_MBUTTONDOWN)
MOUSE_HANDLER(onWheel, WM_MOUSEWHEEL)
MOUSE_HANDLER(onMouseLeave, WM_MOUSELEAVE)
#undef MOUSE_HANDLER

intptr_t onAnswerZero(QWidget *, PanView *, uintptr_t, intptr_t) {
  // Right and middle button releases answer 0 here and never reach default processing.
  return 0;
}

intptr_t onDrop(QWidget *, PanView *view, uintptr_t w, intptr_t l) {
  // For a drop, w carries the array of file names and l their count.
  handleViewDrop(view, reinterpret_cast<const char *const *>(w), static_cast<int>(l));
  return 0;
}

intptr_t onInitMenu(QWidget *handle, PanView *view, uintptr_t w, intptr_t l) {
  Fitmenu(reinterpret_cast<Menu *>(w), view, true);
  return defWindowProc(handle, WM_INITMENU, w, l);
}

intptr_t onCredit(QWidget *, PanView *, uintptr_t, intptr_t) {
  printCreditLine();
  return 0;
}

intptr_t onAbout(QWidget *, PanView *view, uintptr_t, intptr_t) {
  showAboutBox(view);
  return 0;
}

intptr_t onCommand(QWidget *handle, PanView *view, uintptr_t w, intptr_t l) {
  // Every command sees the current canvas size, because the sync runs before the command table.
  syncPanViewCanvas(view);
  return runAppCommand(handle, view, static_cast<int>(w), l);
}

struct MessageEntry {
  unsigned message;
  MessageHandler handle;
};

// winclient takes the first entry that matches, and each message code appears once, so the order
// of entries does not change the result.
const MessageEntry MESSAGES[] = {
    {WM_CREATE, onCreate},
    {WM_SIZE, onSize},
    {WM_PAINT, onPaint},
    {WM_RBUTTONUP, onAnswerZero},
    {WM_MBUTTONUP, onAnswerZero},
    {WM_CLOSE, onClose},
    {WM_COPYDATA, onCopyData},
    {WM_KEYDOWN, onKey},
    {WM_CHAR, onChar},
    {WM_COMMAND, onCommand},
    {WM_INITMENU, onInitMenu},
    {WM_MOUSEMOVE, onMouseMove},
    {WM_LBUTTONDOWN, onLeftDown},
    {WM_LBUTTONUP, onLeftUp},
    {WM_RBUTTONDOWN, onRightDown},
    {WM_MBUTTONDOWN, onMiddleDown},
    {WM_MOUSEWHEEL, onWheel},
    {WM_MOUSELEAVE, onMouseLeave},
    {WM_DROPFILES, onDrop},
    {WM_USER + 43, onCredit},
    {WM_USER + 991, onAbout},
};

} // namespace

intptr_t winclient(QWidget *handle, unsigned message, uintptr_t w, intptr_t l) {
  Window *window = windowFromHandle(handle);
  // Without a Window there is no view to act on, so the message box is shown and the message
  // answers 0.
  if (!window) {
    if (Diag) wlog("winclient window NULL");
    showMessageBox(nullptr, "doom", "Window is NULL at winclient", MB_ICONERROR);
    return 0;
  }
  PanView *view = getWindowView(window);
  // Until the view's window is set, only WM_CREATE goes through. A command arriving then will not
  // run, so its parameter is handed to dropCommandParameter.
  if (!view || (!view->window && message != WM_CREATE)) {
    if (message == WM_COMMAND) dropCommandParameter(static_cast<int>(w), l);
    return defWindowProc(handle, message, w, l);
  }
  if (!view->appbase) {
    std::printf("App is NULL at winclient [doom]\n");
    return defWindowProc(handle, message, w, l);
  }
  // A linear search is used because the table is short.
  for (const MessageEntry &m : MESSAGES)
    if (m.message == message) return m.handle(handle, view, w, l);
  return defWindowProc(handle, message, w, l);
}

void installAppWindows() {
  setWindowMenuMaker(makeAppMenuBar);
  setPanViewWindowProc(winclient);
}
