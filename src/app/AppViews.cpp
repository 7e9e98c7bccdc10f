#include "app/AppViews.h"

#include "app/AppBase.h"
#include "app/commands/CommandIds.h"
#include "app/dialogs/AppDialog.h"
#include "app/view/ViewDraw.h"
#include "foundation/Diag.h"
#include "foundation/Mutex.h"
#include "foundation/String.h"
#include "image/Levels.h"
#include "platform/Worker.h"
#include "shell/Canvas.h"
#include "shell/EventQueue.h"
#include "shell/Window.h"
#include "still/Still.h"
#include "view/PanView.h"

#include <cstdio>
#include <string>
#include <vector>

// What the first successful drawing of the run starts (setAppFirstDrawHook).
static void (*firstDrawHook)(AppBase *app);

// Files waiting to be opened, oldest first.
struct DeferredFile {
  PanView *view;
  String *name;
  int command;
};
static std::vector<DeferredFile> deferredFiles;

// --- The list ---

// The application's view settings into one view.
static void takeAppViewSettings(const AppBase *app, PanView *view) {
  view->projection = app->projection;
  view->smooth = app->smoothMinify ? 1 : 0;
  view->smoothlater = 1;
}

void addAppPanView(AppBase *app, PanView *view) {
  if (!app || !view) return;
  lockMutex(app->viewsMutex);
  takeAppViewSettings(app, view);
  view->next = app->views;
  app->views = view;
  unlockMutex(app->viewsMutex);
}

void removeAppPanView(AppBase *app, PanView *view) {
  if (!app || !view) return;
  lockMutex(app->viewsMutex);
  for (PanView **link = &app->views; *link; link = &(*link)->next) {
    if (*link != view) continue;
    *link = view->next;
    break;
  }
  if (app->redraw.pendingRedraw == view) app->redraw.pendingRedraw = nullptr;
  // A redraw posted to its window goes with the window.
  if (app->redraw.redrawView == view) {
    app->redraw.redrawPosted = false;
    app->redraw.redrawView = nullptr;
  }
  for (auto it = deferredFiles.begin(); it != deferredFiles.end();) {
    if (it->view == view) {
      freeString(it->name);
      it = deferredFiles.erase(it);
    } else {
      ++it;
    }
  }
  unlockMutex(app->viewsMutex);
}

void closeAppPanViews(AppBase *app) {
  if (!app) return;
  lockMutex(app->viewsMutex);
  for (PanView *v = app->views; v; v = v->next) postWindowMessage(v->window, WM_CLOSE, 0, 0);
  unlockMutex(app->viewsMutex);
}

void undrawAppPanViews(AppBase *app) {
  if (!app) return;
  lockMutex(app->viewsMutex);
  for (PanView *v = app->views; v; v = v->next) v->drawn = 0;
  unlockMutex(app->viewsMutex);
}

void applyAppViewSettings(AppBase *app) {
  if (!app) return;
  lockMutex(app->viewsMutex);
  for (PanView *v = app->views; v; v = v->next) {
    takeAppViewSettings(app, v);
    v->drawn = 0;
  }
  unlockMutex(app->viewsMutex);
}

void unhideAppPanViews(AppBase *app) {
  if (!app) return;
  lockMutex(app->viewsMutex);
  for (PanView *v = app->views; v; v = v->next) v->inverthide = 0;
  unlockMutex(app->viewsMutex);
}

bool isAppStillShownOnce(AppBase *app, const Still *still) {
  if (!app || !still) return false;
  int n = 0;
  lockMutex(app->viewsMutex);
  for (PanView *v = app->views; v; v = v->next) n += v->still == still;
  unlockMutex(app->viewsMutex);
  return n == 1;
}

void tellAppStillEdited(AppBase *app, const Still *still) {
  if (!app || !still) return;
  std::vector<PanView *> showing;
  lockMutex(app->viewsMutex);
  for (PanView *v = app->views; v; v = v->next)
    if (v->still == still) showing.push_back(v);
  unlockMutex(app->viewsMutex);
  for (PanView *v : showing) tellAppDialogs(app, v, DIALOG_STILL_CHANGED);
}

int countAppPanViews(AppBase *app) {
  if (!app) return 0;
  int n = 0;
  lockMutex(app->viewsMutex);
  for (PanView *v = app->views; v; v = v->next) n++;
  unlockMutex(app->viewsMutex);
  return n;
}

bool isAppIdle(AppBase *app) {
  if (countPendingJobs() > 0 || countQueuedMessages() > 0 || countPendingWindowSaves() > 0)
    return false;
  if (!app) return true;
  lockMutex(app->viewsMutex);
  bool busy = app->redraw.pendingRedraw || app->redraw.redrawPosted || app->redraw.drawing ||
              !deferredFiles.empty();
  unlockMutex(app->viewsMutex);
  return !busy;
}

std::string describeAppBusy(AppBase *app) {
  char text[200];
  lockMutex(app ? app->viewsMutex : nullptr);
  std::snprintf(text, sizeof text,
                "jobs %d, queued messages %d, placement saves %d, redraw %s%s%s, files waiting %d",
                countPendingJobs(), countQueuedMessages(), countPendingWindowSaves(),
                app && app->redraw.pendingRedraw ? "pending" : "none",
                app && app->redraw.redrawPosted ? " posted" : "",
                app && app->redraw.drawing ? " drawing" : "",
                static_cast<int>(deferredFiles.size()));
  unlockMutex(app ? app->viewsMutex : nullptr);
  return text;
}

void deferAppPanViewFile(AppBase *app, PanView *view, String *name, int command) {
  if (!app || !view || !name) {
    freeString(name);
    return;
  }
  lockMutex(app->viewsMutex);
  deferredFiles.push_back({view, name, command});
  unlockMutex(app->viewsMutex);
}

void resumeAppPanViewFiles(AppBase *app, PanView *view) {
  if (!app) return;
  std::vector<DeferredFile> taken;
  bool load = false;
  lockMutex(app->viewsMutex);
  for (auto it = deferredFiles.begin(); it != deferredFiles.end();) {
    bool mine = it->view == view && it->command == ID_NEWVIEW;
    bool next = !view && !load && it->command == ID_PANLOAD;
    if (mine || next) {
      load = load || next;
      taken.push_back(*it);
      it = deferredFiles.erase(it);
    } else {
      ++it;
    }
  }
  unlockMutex(app->viewsMutex);
  for (const DeferredFile &d : taken)
    postWindowCommand(d.view->window, d.command, reinterpret_cast<intptr_t>(d.name));
}

// --- Redrawing ---

// Posts ID_REDRAWNOW to the pending view's window unless one is on its way
// or a drawing is under way; with the views mutex held.
static void postPendingRedraw(AppBase *app) {
  PanView *pending = app->redraw.pendingRedraw;
  if (pending && !pending->window) app->redraw.pendingRedraw = pending = nullptr;
  if (!pending || app->redraw.drawing || app->redraw.redrawPosted) return;
  app->redraw.redrawPosted = true;
  app->redraw.redrawView = pending;
  postWindowCommand(pending->window, ID_REDRAWNOW, 0);
}

// The drawing is not left to the next tick: a request is drawn as soon as
// the window's thread gets to it, so that a drag's frame follows its mouse
// move within a tick. The tick stays for requests made while a drawing runs.
int requestAppPanViewDraw(AppBase *app, PanView *view) {
  if (!app) return 0;
  lockMutex(app->viewsMutex);
  app->redraw.pendingRedraw = view ? view : app->views;
  postPendingRedraw(app);
  unlockMutex(app->viewsMutex);
  return 0;
}

void redrawAppPanViewsLater(Image *) {
  AppBase *app = getAppBase();
  if (!app) return;
  undrawAppPanViews(app);
  requestAppPanViewDraw(app, nullptr);
}

void postAppPanViewRedraw(AppBase *app) {
  if (!app) return;
  lockMutex(app->viewsMutex);
  postPendingRedraw(app);
  unlockMutex(app->viewsMutex);
}

static bool hasPanViewPicture(PanView *view) {
  lockMutex(view->mutexstill);
  bool has = view->still && view->still->image;
  unlockMutex(view->mutexstill);
  return has;
}

// The pre-averaged copies of a smooth view's sphere, made in the background
// after its first drawing (which samples the full pels), so that they
// delay no picture; every view is drawn again when they are ready.
static void startPanViewLevels(PanView *view) {
  if (view->smooth && view->smoothlater && isStillSphere(view->still))
    startImageLevels(view->still->image, redrawAppPanViewsLater);
}

// Draws one view; a view with nothing to show yet is no failure.
static int redrawOne(PanView *view, int pass) {
  int rc = drawPanView(view);
  if (rc == 1001) return 0;
  if (rc != 0 && Diag) std::printf("AppBase: drawAppPanViews %d rc=%d\n", pass, rc);
  if (rc == 0) startPanViewLevels(view);
  return rc;
}

int redrawAppPanViews(AppBase *app, PanView *view) {
  const char *missing = !view                   ? "view"
                        : !view->window         ? "view->window"
                        : !view->window->canvas ? "view->window->canvas"
                                                : nullptr;
  if (missing) {
    std::printf("AppBase: drawAppPanViews NULL %s\n", missing);
    return -2;
  }
  if (!app) return 0;
  lockMutex(app->viewsMutex);
  app->redraw.redrawPosted = false;
  app->redraw.redrawView = nullptr;
  // A view with nothing to show yet is drawn when its picture comes.
  bool empty = !hasPanViewPicture(view);
  if (empty && app->redraw.pendingRedraw == view) app->redraw.pendingRedraw = nullptr;
  unlockMutex(app->viewsMutex);
  if (empty) return 0;
  app->redraw.drawing = true;
  lockMutex(app->viewsMutex);
  app->redraw.pendingRedraw = nullptr;
  int rc = redrawOne(view, 1);
  for (PanView *v = app->views; v && rc == 0; v = v->next)
    if (v != view) rc = redrawOne(v, 2);
  unlockMutex(app->viewsMutex);
  // A failed drawing is not retried by the tick: the next request draws.
  app->redraw.drawing = false;
  if (rc != 0) return rc;
  setPanViewCursor(view);
  if (!app->redraw.firstDrawDone) {
    if (Diag) std::printf("AppBase: drawAppPanViews drawfirst\n");
    if (LogExtra) wlog("drawAppPanViews drawfirst");
    app->redraw.firstDrawDone = true;
    if (firstDrawHook) firstDrawHook(app);
  }
  return 0;
}

void setAppFirstDrawHook(void (*hook)(AppBase *app)) {
  firstDrawHook = hook;
}

void freeAppDeferredFiles(AppBase *app) {
  if (!app) return;
  lockMutex(app->viewsMutex);
  for (DeferredFile &entry : deferredFiles) freeString(entry.name);
  deferredFiles.clear();
  unlockMutex(app->viewsMutex);
}
