// View and window commands: new views, fitting the view and the window to
// the picture, the window's states, first show and the redraw commands.
#include "app/AppBase.h"
#include "app/AppViews.h"
#include "app/Notify.h"
#include "app/commands/CommandHandlers.h"
#include "app/commands/Commands.h"
#include "app/commands/Menus.h"
#include "app/commands/WinClient.h"
#include "app/view/ViewLife.h"
#include "foundation/Diag.h"
#include "foundation/Mutex.h"
#include "foundation/String.h"
#include "foundation/Utility.h"
#include "shell/Canvas.h"
#include "shell/Menu.h"
#include "shell/Window.h"
#include "still/Still.h"
#include "view/PanView.h"
#include "view/Snapshot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

// The largest side ID_SETASPECT takes.
static const double ASPECT_SIDE_MAX = 32767;

// Reads view->still under the view's still mutex; the answer reflects that moment only.
static bool hasPanViewStill(PanView *view) {
  lockMutex(view->mutexstill);
  bool has = view->still != nullptr;
  unlockMutex(view->mutexstill);
  return has;
}

// The parameter is a String file name or 0. It is handed on to a deferred load or a posted
// ID_PANLOAD, or freed when no copy can be made.
int runNewView(PanView *view, intptr_t parameter) {
  String *file = reinterpret_cast<String *>(parameter);
  AppBase *app = view->appbase;
  if (!hasPanViewStill(view)) {
    // Nothing to copy yet: a file waits for the running load, or comes into
    // this empty view, rather than being dropped.
    if (file && isPanViewLoading(view))
      deferAppPanViewFile(app, view, file, ID_NEWVIEW);
    else if (file)
      postWindowCommand(view->window, ID_PANLOAD, reinterpret_cast<intptr_t>(file));
    return COMMAND_DONE;
  }
  // The new view copies this one. A given file then loads into the copy; otherwise this view is
  // asked to draw.
  PanView *copy = makePanViewCopy(app, view);
  if (!copy) {
    notifyUser(view->window, "Could not create new view window, sorry.");
    freeString(file);
    return COMMAND_DONE;
  }
  addAppPanView(app, copy);
  if (file)
    postWindowCommand(copy->window, ID_PANLOAD, reinterpret_cast<intptr_t>(file));
  else
    requestAppPanViewDraw(app, view);
  return COMMAND_DONE;
}

int runFitAspect(PanView *view, intptr_t) {
  Window *window = view->window;
  // Window states as setState uses them: 0 restored, 1 minimized, 2 maximized, 3 full screen.
  // Minimized windows and 360 stills are left alone.
  if (getWindowState(window) == 1 || !view->still || isStill360(view->still)) return COMMAND_DONE;
  resetPanViewStance(view);
  double sd, sx, sy;
  // Only a restored window is resized to the picture's aspect. Maximized and full-screen windows
  // just get the zoom fit below.
  if (getWindowState(window) == 0 && getStillDims(view->still, &sd, &sx, &sy) == 0) {
    double larger = std::max(sx, sy);
    // Both sides are scaled alike so the larger becomes 32767, and each stays at least 1. For
    // example, 40000 x 20000 gives f about 1.2207 and 32767 x 16383, and 100000 x 1 keeps the 1.
    if (larger > ASPECT_SIDE_MAX) {
      double f = larger / ASPECT_SIDE_MAX;
      sx = std::max(1.0, std::trunc(sx / f));
      sy = std::max(1.0, std::trunc(sy / f));
      if (Diag)
        std::printf("revised sdimx=%d sdimy=%d\n", static_cast<int>(sx), static_cast<int>(sy));
    }
    // Packed as width << 16 | height, which runSetAspect unpacks with 0xffff masks.
    uintptr_t ratio = (static_cast<uintptr_t>(sx) << 16) | static_cast<uintptr_t>(sy);
    sendWindowMessage(window, WM_COMMAND, ID_SETASPECT, static_cast<intptr_t>(ratio));
    syncPanViewCanvas(view);
  }
  setPanViewZoomFit(view, true, true);
  if (DiagTest) std::printf("ID_FITASPECT after setPanViewZoomFit power=%g\n", view->stance.power);
  // All views are undrawn before this view's draw is requested.
  undrawAppPanViews(view->appbase);
  requestAppPanViewDraw(view->appbase, view);
  return COMMAND_DONE;
}

int runFitFull(PanView *view, intptr_t) {
  if (Diag) std::printf("ID_FITFULL\n");
  int state = getWindowState(view->window);
  // Only maximized or full-screen windows are refitted here; a restored window is fitted by
  // runFitAspect.
  if (state == 2 || state == 3) setPanViewZoomFit(view, true, true);
  return COMMAND_DONE;
}

int runNewState(PanView *view, intptr_t) {
  int state = getWindowState(view->window);
  // Each state change is answered by posting the fitting command for the new state. A minimized
  // window gets nothing.
  if (state == 2 || state == 3) {
    if (Diag) std::printf("ID_NEWSTATE Full/max, winstate=%d\n", state);
    postWindowCommand(view->window, ID_FITFULL, 0);
  } else if (state == 0) {
    if (Diag) std::printf("ID_NEWSTATE Restore, winstate=%d\n", state);
    postWindowCommand(view->window, ID_FITASPECT, 0);
    // The desktop may report the size the window leaves once more, after
    // the fit: the zoom is fitted again as the restored size comes back.
    view->refitby = getPreciseSeconds() + 5;
  }
  return COMMAND_DEFAULT;
}

// The smaller of two coordinates compared as unsigned numbers, so that a
// negative limit (a window larger than the screen) leaves the edge alone.
static int unsignedMin(int a, int b) {
  // Example: a limit of -50 becomes a huge unsigned value, so a is kept. An a of -10 becomes huge
  // instead, so the limit is taken.
  return static_cast<unsigned>(a) < static_cast<unsigned>(b) ? a : b;
}

// Sizes rounded each on its own rarely keep the ratio asked for (16 : 9 at
// 1233 x 693 is 411 : 231), so the window would never show it: the nearest
// whole multiple of the reduced ratio to the width w is taken instead, when
// one fits the room. Otherwise the rounded sizes stay.
static void fitExactRatio(int x, int y, double w, double roomW, double roomH, int *wr, int *hr) {
  // The ratio is reduced first, so 32 : 18 becomes 16 : 9. Callers pass x and y above 0.
  int divisor = getGcd(x, y);
  if (divisor > 1) {
    x /= divisor;
    y /= divisor;
  }
  // k is the multiple nearest w, at least 1, then capped by the room. For example, 1233 / 16 + 0.5
  // floors to 77, giving 1232 x 693.
  double k = std::max(1.0, std::floor(w / x + 0.5));
  k = std::min(k, std::floor(std::min(roomW / x, roomH / y)));
  // If not even one step fits the room, or a side would pass 32767, the rounded sizes are left
  // unchanged.
  if (k < 1 || k * x > 32767 || k * y > 32767) return;
  *wr = static_cast<int>(k) * x;
  *hr = static_cast<int>(k) * y;
}

// Resizes a restored window's canvas to the packed ratio while keeping its diagonal, shrinks it to
// fit the screen, and moves the window to stay on screen.
int runSetAspect(PanView *view, intptr_t parameter) {
  Window *window = view->window;
  if (getWindowState(window) != 0) {
    std::printf("SETASPECT can only be used in a Restore[d] window\n");
    return COMMAND_DONE;
  }
  double x = static_cast<double>((parameter >> 16) & 0xffff),
         y = static_cast<double>(parameter & 0xffff);
  Canvas *canvas = window->canvas;
  int left, top, width, height, fx, fy;
  // A zero side, no canvas, or no outer rectangle leaves the window unchanged.
  if (!canvas || x <= 0 || y <= 0 ||
      getWindowOuterRect(window, &left, &top, &width, &height, &fx, &fy) != 0)
    return COMMAND_DONE;
  // The window's geometry counts layout units, the canvas device pels.
  double ratio = getWindowPelRatio(window);
  int cw, ch;
  getWindowCanvasSize(window, &cw, &ch);
  // w and h keep the canvas diagonal d with w / h = a. For example, an 800 x 600 canvas at ratio 1
  // has d 1000, and 16 : 9 gives w about 872 and h about 490.
  double a = x / y, u = cw / ratio, t = ch / ratio;
  double d = std::sqrt(u * u + t * t);
  double w = d / std::sqrt(1 / (a * a) + 1), h = w / a;
  double screenW = window->screenWidth / ratio, screenH = window->screenHeight / ratio;
  // The room is the screen less the frame and a 4-unit margin.
  double roomW = screenW - 4 - fx, roomH = screenH - 4 - fy;
  // One factor shrinks both sides so the ratio survives; the tighter of the two limits decides.
  double over = std::max(w / roomW, h / roomH);
  if (over > 1) {
    w /= over;
    h /= over;
  }
  int wr = static_cast<int>(std::floor(w + 0.5)), hr = static_cast<int>(std::floor(h + 0.5));
  fitExactRatio(static_cast<int>(x), static_cast<int>(y), w, roomW, roomH, &wr, &hr);
  // Nothing is set when the canvas already has this size.
  if (wr == static_cast<int>(std::lround(u)) && hr == static_cast<int>(std::lround(t)))
    return COMMAND_DONE;
  // The position is pulled back so the right and bottom edges end 2 units inside the screen.
  left = unsignedMin(left, static_cast<int>(screenW) - 2 - fx - wr);
  top = unsignedMin(top, static_cast<int>(screenH) - 2 - fy - hr);
  // The outer size is the canvas size plus the frame.
  setWindowOuterRect(window, left, top, fx + wr, fy + hr);
  return COMMAND_DONE;
}

int runRedraw(PanView *view, intptr_t) {
  requestAppPanViewDraw(view->appbase, view);
  return COMMAND_DONE;
}

int runRedrawAll(PanView *view, intptr_t) {
  // Unlike runRedraw, this undraws every view first.
  undrawAppPanViews(view->appbase);
  requestAppPanViewDraw(view->appbase, view);
  return COMMAND_DONE;
}

int runRedrawNow(PanView *view, intptr_t) {
  // Draws at once rather than requesting a draw; a failure is only printed.
  int rc = redrawAppPanViews(view->appbase, view);
  if (rc != 0 && Diag) std::printf("REDRAWNOW drawAppPanViews rc=%d\n", rc);
  return COMMAND_DONE;
}

int runFirstShow(PanView *view, intptr_t) {
  if (!view->window) {
    if (Diag) std::printf("ID_FIRSTSHOW winmajors NULL view->window\n");
    return COMMAND_DONE;
  }
  if (Diag) std::printf("ID_FIRSTSHOW winmajors\n");
  if (LogExtra) wlog("ID_FIRSTSHOW setting state, etc.");
  // The window is shown, its menu bar fitted if one shows, and then raised.
  showWindow(view->window);
  if (isWindowMenuShown(view->window)) Fitmenu(getWindowMenuBar(view->window), view, true);
  raiseWindow(view->window);
  return COMMAND_DONE;
}

// --- Pictures of the view ---

// A still of what the view shows, at window size or at 100%.
static Still *snapView(PanView *view, bool at100, const char *banner, const char *size) {
  if (Diag) std::printf(banner, at100 ? 1 : 0);
  // Null when no picture could be made; the size is printed only with Diag on.
  Still *snap = getPanViewSnapStill(view, at100);
  if (snap && Diag)
    std::printf(size, static_cast<int>(snap->image->x), static_cast<int>(snap->image->y));
  return snap;
}

static int saveView(PanView *view, bool at100) {
  if (!hasPanViewStill(view)) return COMMAND_DONE;
  Still *snap =
      snapView(view, at100, "===== Save current view [%d] =====\n", "VIEWSAVE x, y: %d x %d\n");
  if (!snap) {
    notifyUser(nullptr, "Sorry; could not create Save view Image to save.\n\nYou may need to use "
                        "the 64-bit Skylumen to do this.");
    return COMMAND_DONE;
  }
  // The snapshot is handed through the posted command to runPanSaveFx, which releases it with
  // freeStill on each of its paths.
  postWindowCommand(view->window, ID_PANSAVEFX, reinterpret_cast<intptr_t>(snap));
  return COMMAND_DONE;
}

int runViewSave(PanView *view, intptr_t) {
  return saveView(view, false);
}
int runViewSave100(PanView *view, intptr_t) {
  return saveView(view, true);
}

static int snapToNewView(PanView *view, bool at100) {
  if (!hasPanViewStill(view)) return COMMAND_DONE;
  Still *snap =
      snapView(view, at100, "===== Snap current view ===== [%d] \n", "VIEWSNAP x, y: %d x %d\n");
  if (!snap) {
    notifyUser(nullptr, "Sorry; could not create Snapshot view.\n\nYou may need to use the 64-bit "
                        "Skylumen to do this.");
    return COMMAND_DONE;
  }
  // A new empty view, not a copy, receives the snapshot. If that view cannot be made, the snapshot
  // is freed.
  PanView *fresh = makeAppPanView(view->appbase);
  if (!fresh) {
    freeStill(snap);
    notifyUser(view->window, "Could not create new view window, sorry.");
    return COMMAND_DONE;
  }
  addAppPanView(view->appbase, fresh);
  setPanViewStill(fresh, snap);
  // The redraw of every view is posted to the original window.
  postWindowCommand(view->window, ID_REDRAWALL, 0);
  return COMMAND_DONE;
}

int runViewSnap(PanView *view, intptr_t) {
  return snapToNewView(view, false);
}
int runViewSnap100(PanView *view, intptr_t) {
  return snapToNewView(view, true);
}

// --- Window states and bars ---

static int setState(PanView *view, int state, const char *line, const char *more) {
  // The state numbers match those getWindowState reports: 0 restored, 1 minimized, 2 maximized, 3
  // full screen.
  if (Diag) {
    std::printf("%s\n", line);
    if (more) std::printf("%s\n", more);
  }
  setWindowState(view->window, state);
  return COMMAND_DONE;
}

int runFullScreen(PanView *view, intptr_t) {
  return setState(view, 3, "App FullScreen...", "setWindowState from FULLSCREEN");
}
int runMaximize(PanView *view, intptr_t) {
  return setState(view, 2, "App Maximizing...", nullptr);
}
int runMinimize(PanView *view, intptr_t) {
  return setState(view, 1, "App Minimizing...", nullptr);
}
int runRestore(PanView *view, intptr_t) {
  return setState(view, 0, "App Restoring...", "setWindowState from RESTORE");
}

int runTitleBar(PanView *view, intptr_t) {
  // Toggles from what the window reports, not from a stored setting.
  bool shown = !isWindowTitleShown(view->window);
  if (Diag) std::printf("TitleBar new=%d\n", shown ? 1 : 0);
  showWindowTitleBar(view->window, shown);
  return COMMAND_DONE;
}

int runMenuBar(PanView *view, intptr_t) {
  bool shown = !isWindowMenuShown(view->window);
  if (Diag) std::printf("MenuBar new=%d\n", shown ? 1 : 0);
  showWindowMenu(view->window, shown);
  return COMMAND_DONE;
}
