/*
 * Builds, saves and tears down the app's pan views: a view gets a window and its settings store,
 * is filled through setPanViewStill or replacePanViewStill, and writes its still name and eight
 * view values to the "PanView" section when freed. Each change to a view's still happens under its
 * mutexstill, which drawing shares.
 */
#include "app/ViewLife.h"

#include "app/AppBase.h"
#include "app/Folder.h"
#include "app/GeogBox.h"
#include "app/ViewDraw.h"
#include "app/ViewTitle.h"
#include "app/WinClient.h"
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

static const char SECTION[] = "PanView";

PanView *makeAppPanView(AppBase *app) {
  PanView *view = makePanView(app);
  if (!view) return nullptr;
  // A count of zero or less from the system organisation leaves makePanView's own value.
  if (app && app->sysOrg && app->sysOrg->cores > 0) view->cores = app->sysOrg->cores;
  if (LogExtra) wlog("makePanView makeWindow ...");
  // snprintf cuts the title to 32 characters.
  char title[33];
  std::snprintf(title, sizeof title, "%s %s", SKYLUMEN_PRODUCT, SKYLUMEN_VERSION);
  view->window = makeWindow(view, getAppStore(app), winclient, title);
  // On failure the view is freed here, so the caller gets null and owns nothing.
  if (!view->window) {
    if (LogExtra) wlog("makePanView could not create Window");
    std::printf("PanView could not create Window\n");
    freePanView(view);
    return nullptr;
  }
  if (LogExtra) wlog("makePanView initPanView ...");
  if (view->window->canvas) initPanView(view);
  return view;
}

void freeAppPanView(PanView *view) {
  if (!view) return;
  // savePanView takes and releases mutexstill itself, so it runs before the lock below.
  savePanView(view);
  lockMutex(view->mutexstill);
  forgetGeogBoxStill(view);
  unlockMutex(view->mutexstill);
  forgetPanViewFolderStep(view, nullptr); // a later view may take its address
  if (view->window) invalidateWindowView(view->window);
  view->window = nullptr;
  freePanView(view);
}

// The values of the eight keys, in the order they are written.
static void getPanViewKeys(const PanView *view, double values[8]) {
  // This order must match PANVIEW_KEYS entry by entry; a swap would store each value under another
  // key.
  const double v[8] = {view->stance.yaw,     view->stance.pitch,   view->stance.roll,
                       view->stance.power,   view->enhance.bright, view->enhance.contrast,
                       view->enhance.warmth, view->enhance.satur};
  for (int i = 0; i < 8; i++) values[i] = v[i];
}

static const char *const PANVIEW_KEYS[8] = {"ViewYaw",    "ViewPitch",  "ViewRoll",
                                            "ViewPower",  "ViewBright", "ViewContrast",
                                            "ViewWarmth", "ViewSatur"};

void savePanView(PanView *view) {
  if (!view || !view->window || !view->appbase) return;
  lockMutex(view->mutexstill);
  // Only a view showing a still with a non-empty name writes settings; otherwise nothing is saved.
  if (view->still && view->stillname && view->stillname->chars[0]) {
    saveAppImageLoad(view->appbase, view->stillname->chars);
    double values[8];
    getPanViewKeys(view, values);
    for (int i = 0; i < 8; i++) {
      char text[25];
      // Five significant digits: 12.345678 is stored as "12.346", so a reloaded value may differ
      // slightly.
      std::snprintf(text, sizeof text, "%1.5g", values[i]);
      savePersistent(getAppStore(view->appbase), SECTION, PANVIEW_KEYS[i], text);
    }
  }
  unlockMutex(view->mutexstill);
}

void setPanViewStill(PanView *view, Still *still) {
  if (!view) return;
  if (LogExtra) wlog("setPanViewStill ...");
  if (!still && view->window) setWindowTitle(view->window, "pending");
  lockMutex(view->mutexstill);
  // Passing the current still again neither frees it nor re-initialises the view.
  if (still != view->still) {
    forgetGeogBoxStill(view);
    freeStill(view->still);
    view->still = still;
    view->drawn = 0;
    setPanViewTitle(view);
    if (still && view->window) initPanView(view);
  }
  // Any non-null still, even the current one, resets the stance, so setting it again returns the
  // view to its starting stance.
  if (still) {
    resetPanViewStance(view);
    setPanViewTitle(view);
    view->drawn = 0;
  }
  unlockMutex(view->mutexstill);
}

// Unlike setPanViewStill, the stance is kept and initPanView is not called.
void replacePanViewStill(PanView *view, Still *still) {
  if (!view) return;
  lockMutex(view->mutexstill);
  if (still != view->still) {
    forgetGeogBoxStill(view);
    freeStill(view->still);
  }
  view->still = still;
  view->drawn = 0;
  setPanViewTitle(view);
  unlockMutex(view->mutexstill);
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
  // The hold is taken under the source's lock, so the still cannot be replaced and freed in
  // between.
  Still *still = view->still ? holdStill(view->still) : nullptr;
  unlockMutex(view->mutexstill);
  if (LogExtra) wlog("copyPanView setPanViewStill ...");
  setPanViewStill(copy, still);
  // Stance and enhancement are copied after setPanViewStill, which would otherwise reset the
  // stance.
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

void setPanViewCursor(PanView *view) {
  if (!view || !view->window || !view->window->mouse) return;
  // When neither dragging nor tracking, the cursor is left as it is.
  if (view->dragging)
    setWindowCursor(view->window, WINDOW_CURSOR_HAND);
  else if (view->window->mouse->tracking)
    setWindowCursor(view->window, WINDOW_CURSOR_ARROW);
}
