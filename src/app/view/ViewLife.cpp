/*
 * Makes, loads, saves, changes and frees the application's view windows. makeAppPanView pairs a
 * new PanView with a window running the procedure given to setPanViewWindowProc, so that call must
 * come first. The view's still and the fields read from it change only under the view's still
 * mutex, and dialogs are told of a change after the mutex is released. The eight stance and
 * enhancement values are stored in the PanView section, in one key order shared by reading and
 * writing.
 */
#include "app/view/ViewLife.h"

#include "app/AppBase.h"
#include "app/commands/Folder.h"
#include "app/dialogs/AppDialog.h"
#include "app/view/ViewDraw.h"
#include "app/view/ViewTitle.h"
#include "foundation/Diag.h"
#include "foundation/Mutex.h"
#include "foundation/Persistent.h"
#include "foundation/Product.h"
#include "foundation/String.h"
#include "shell/SysOrg.h"
#include "shell/Window.h"
#include "view/PanView.h"
#include "view/ViewLUT.h"

#include <cstdio>
#include <cstdlib>

static const char SECTION[] = "PanView";

// The procedure of view windows, installed once by the application.
static WindowProc viewWindowProc;

void setPanViewWindowProc(WindowProc proc) {
  viewWindowProc = proc;
}

PanView *makeAppPanView(AppBase *app) {
  PanView *view = makePanView(app);
  if (!view) return nullptr;
  // The view's own core count is replaced only when the system reported a positive one.
  if (app && app->sysOrg && app->sysOrg->cores > 0) view->cores = app->sysOrg->cores;
  if (LogExtra) wlog("makePanView makeWindow ...");
  char title[33];
  // The buffer cuts the title to 32 characters.
  std::snprintf(title, sizeof title, "%s %s", SKYLUMEN_PRODUCT, SKYLUMEN_VERSION);
  view->window = makeWindow(view, getAppStore(app), viewWindowProc, title);
  if (!view->window) {
    if (LogExtra) wlog("makePanView could not create Window");
    std::printf("PanView could not create Window\n");
    freePanView(view);
    return nullptr;
  }
  if (LogExtra) wlog("makePanView initPanView ...");
  // Initialisation needs the canvas; without one, the view is left uninitialised here.
  if (view->window->canvas) initPanView(view);
  return view;
}

void freeAppPanView(PanView *view) {
  if (!view) return;
  // Settings are saved first, while the still and window are still there, because savePanView does
  // nothing without a window; dialogs are then told, so a resize dialog closes before the view is
  // freed.
  savePanView(view);
  tellAppDialogs(view->appbase, view, DIALOG_VIEW_GONE);
  forgetPanViewFolderStep(view, nullptr); // a later view may take its address
  // The window's link back to the view is cut before the view is freed.
  if (view->window) invalidateWindowView(view->window);
  view->window = nullptr;
  freePanView(view);
}

// The keys in the order they are written; PANVIEW_KEY_COUNT of them.
static const char *const PANVIEW_KEYS[PANVIEW_KEY_COUNT] = {
    "ViewYaw",    "ViewPitch",    "ViewRoll",   "ViewPower",
    "ViewBright", "ViewContrast", "ViewWarmth", "ViewSatur"};

void readPanViewKeys(AppBase *app, double keys[PANVIEW_KEY_COUNT]) {
  for (int i = 0; i < PANVIEW_KEY_COUNT; i++) {
    char value[25];
    // A missing or empty key reads as 0.
    keys[i] = readPersistent(getAppStore(app), SECTION, PANVIEW_KEYS[i], value, sizeof value) > 0
                  ? std::strtod(value, nullptr)
                  : 0;
  }
}

void setPanViewFromKeys(PanView *view, const double keys[PANVIEW_KEY_COUNT]) {
  if (!view) return;
  // Key order fixes the fields: the first four are the stance and the last four the enhancement,
  // as in PANVIEW_KEYS.
  view->stance = {keys[0], keys[1], keys[2], keys[3]};
  view->enhance = {keys[4], keys[5], keys[6], keys[7]};
  // The stored values are clamped, then the lookup table is rebuilt from the enhancement and the
  // inset is marked for redrawing.
  clampStance(&view->stance);
  clampEnhance(&view->enhance);
  if (LogExtra) wlog("loadPanView setPanViewLUT from persist ...");
  setPanViewLUT(view);
  view->drawn = 0;
}

// The values of the keys, in the order they are written.
static void getPanViewKeys(const PanView *view, double values[PANVIEW_KEY_COUNT]) {
  const double v[PANVIEW_KEY_COUNT] = {
      view->stance.yaw,     view->stance.pitch,     view->stance.roll,    view->stance.power,
      view->enhance.bright, view->enhance.contrast, view->enhance.warmth, view->enhance.satur};
  for (int i = 0; i < PANVIEW_KEY_COUNT; i++) values[i] = v[i];
}

// The name and keys are taken under the still mutex and written after it,
// in one batch: a write of the settings file takes a while, and a drawing
// waits for that mutex.
void savePanView(PanView *view) {
  if (!view || !view->window || !view->appbase) return;
  lockMutex(view->mutexstill);
  // Nothing is saved for a view without a still or with an empty name; the name is copied so it
  // outlives the mutex.
  String *name = view->still && view->stillname && view->stillname->chars[0]
                     ? copyString(view->stillname)
                     : nullptr;
  double values[PANVIEW_KEY_COUNT];
  getPanViewKeys(view, values);
  unlockMutex(view->mutexstill);
  if (!name) return;
  PersistentBatch *batch = makePersistentBatch(getAppStore(view->appbase));
  setAppImageLoad(view->appbase, batch, name->chars);
  for (int i = 0; i < PANVIEW_KEY_COUNT; i++) {
    char text[25];
    // Five significant digits: e.g. 123.456789 is written as 123.46.
    std::snprintf(text, sizeof text, "%1.5g", values[i]);
    setPersistentBatch(batch, SECTION, PANVIEW_KEYS[i], text);
  }
  savePersistentBatch(batch);
  freeString(name);
}

void setPanViewStill(PanView *view, Still *still) {
  if (!view) return;
  if (LogExtra) wlog("setPanViewStill ...");
  if (!still && view->window) setWindowTitle(view->window, "pending");
  lockMutex(view->mutexstill);
  bool changed = still != view->still;
  if (changed) {
    // The view owns its still, so a different one frees the old. Passing the same still keeps it
    // and only resets the stance below.
    freeStill(view->still);
    view->still = still;
    view->drawn = 0;
    setPanViewTitle(view);
    // A new still on a view with a window runs initPanView under the mutex.
    if (still && view->window) initPanView(view);
  }
  if (still) {
    resetPanViewStance(view);
    setPanViewTitle(view);
    view->drawn = 0;
  }
  unlockMutex(view->mutexstill);
  // Dialogs hear only of a different still, and only after the mutex is free.
  if (changed) tellAppDialogs(view->appbase, view, DIALOG_STILL_CHANGED);
}

// Unlike setPanViewStill, this keeps the stance and does not run initPanView, and it tells dialogs
// even when the same, edited, still is passed back.
void replacePanViewStill(PanView *view, Still *still) {
  if (!view) return;
  lockMutex(view->mutexstill);
  if (still != view->still) freeStill(view->still);
  view->still = still;
  view->drawn = 0;
  setPanViewTitle(view);
  unlockMutex(view->mutexstill);
  tellAppDialogs(view->appbase, view, DIALOG_STILL_CHANGED);
}

PanView *makePanViewCopy(AppBase *app, PanView *view) {
  PanView *copy = makeAppPanView(app);
  if (!copy) {
    std::printf("makePanViewCopy could not create new PanView.\n");
    return nullptr;
  }
  if (!view) return copy;
  lockMutex(view->mutexstill);
  copy->stillname = copyString(view->stillname);
  copy->madename = copyString(view->madename);
  // The hold is taken under the source's mutex, so the still cannot be freed between reading the
  // pointer and holding it; the copy then owns that hold.
  Still *still = view->still ? holdStill(view->still) : nullptr;
  unlockMutex(view->mutexstill);
  if (LogExtra) wlog("copyPanView setPanViewStill ...");
  setPanViewStill(copy, still);
  // The stance is copied after setPanViewStill because that call resets it; the lookup table is
  // then rebuilt for the copied enhancement.
  copy->stance = view->stance;
  copy->enhance = view->enhance;
  setPanViewLUT(copy);
  copy->keepcentred = view->keepcentred;
  if (view->window && copy->window) {
    copy->window->state = view->window->state;
    copy->window->hideMenu = view->window->hideMenu;
    copy->window->hideTitle = view->window->hideTitle;
  }
  copy->drawn = 0;
  drawPanView(copy);
  return copy;
}
