#include "app/ViewLoad.h"

#include "app/AppBase.h"
#include "app/AppViews.h"
#include "app/Commands.h"
#include "app/ViewLife.h"
#include "foundation/Diag.h"
#include "foundation/File.h"
#include "foundation/Memory.h"
#include "foundation/Mutex.h"
#include "foundation/Persistent.h"
#include "foundation/String.h"
#include "foundation/Utility.h"
#include "platform/ProgramFiles.h"
#include "shell/Canvas.h"
#include "shell/Font.h"
#include "shell/ProgressBar.h"
#include "shell/SysOrg.h"
#include "shell/Window.h"
#include "still/StillLoad.h"
#include "view/PanView.h"
#include "view/ViewLUT.h"

#include <QWidget>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <pthread.h>
#include <string>

namespace {

// Everything the worker needs, taken on the user-interface thread before it
// starts, so that it reads no setting that may change meanwhile.
struct LoadJob {
  PanView *view;
  AppBase *app;
  String *saved; // the last-viewed picture, or null
  bool useSRGB, poleFill, lastFolder;
  double keys[8];            // the saved "PanView" keys
  char starter[PATH_BUFFER]; // the starter pictures
  char startmini[PATH_BUFFER];
  std::atomic<double> *progress; // the progress bar's value
  bool previewed;                // a reduced preview went to the window
};

const char *const PANVIEW_KEYS[8] = {"ViewYaw",    "ViewPitch",    "ViewRoll",   "ViewPower",
                                     "ViewBright", "ViewContrast", "ViewWarmth", "ViewSatur"};

void readPanViewKeys(AppBase *app, double keys[8]) {
  for (int i = 0; i < 8; i++) {
    char value[25];
    keys[i] = readPersistent(getAppStore(app), "PanView", PANVIEW_KEYS[i], value, sizeof value) > 0
                  ? std::strtod(value, nullptr)
                  : 0;
  }
}

LoadJob *makeLoadJob(PanView *view) {
  LoadJob *job = new (std::nothrow) LoadJob();
  if (!job) return nullptr;
  AppBase *app = view->appbase;
  job->view = view;
  job->app = app;
  job->saved = getAppImageLoad(app);
  job->useSRGB = app && app->useICCsRGB;
  job->poleFill = app && app->poleFill;
  job->lastFolder = app && app->lastFolder;
  readPanViewKeys(app, job->keys);
  SysOrg *org = app ? app->sysOrg : nullptr;
  const char *folder = org ? org->programFolder : "";
  getProgramDataFile(folder, "Skylumen_starter.jpg", job->starter, sizeof job->starter);
  getProgramDataFile(folder, "Skylumen_startmini.jpg", job->startmini, sizeof job->startmini);
  job->progress = getProgressBarValue(view->pbar);
  return job;
}

void freeLoadJob(LoadJob *job) {
  freeString(job->saved);
  delete job;
}

// "Loading: <path> ..." drawn by the window's thread, so that the decoding
// starts at once (the first text drawn sets up the fonts, which takes a
// while). The window's thread is idle during a load: it shows the text long
// before the load's end is handled.
void showLoadingText(PanView *view, const char *path) {
  QWidget *handle = getWindowHandle(view->window);
  std::string text = path;
  if (handle)
    QMetaObject::invokeMethod(
        handle, [view, text]() { loadingtext(view, text.c_str()); }, Qt::QueuedConnection);
}

// --- Installing a still ---

// A still for the view with what goes with it.
struct Install {
  Still *still; // taken over by the view
  std::string name;
  int kind;       // the load kind
  double keys[8]; // the saved "PanView" keys, for PVT_PERSIST
  bool keep;      // the full picture of the preview shown: keep the stance
};

// Gives the view the stance and enhancement of a new still: for the
// last-viewed picture its saved keys, else the still's own and (done here
// only when a preview is shown, before the load ends) the window fitted to
// the picture and the initial zoom.
void setInstalledStance(PanView *view, const Install &in, bool settle) {
  if (in.kind == PVT_PERSIST) {
    if (LogExtra) wlog("loadPanView get persistent values ...");
    lockMutex(view->mutexstill);
    const double *k = in.keys;
    view->stance = {k[0], k[1], k[2], k[3]};
    view->enhance = {k[4], k[5], k[6], k[7]};
    clampStance(&view->stance);
    clampEnhance(&view->enhance);
    if (LogExtra) wlog("loadPanView setPanViewLUT from persist ...");
    setPanViewLUT(view);
    unlockMutex(view->mutexstill);
  } else if (settle && view->appbase) {
    sendWindowMessage(view->window, WM_COMMAND, ID_FITASPECT, 0);
    applyInitZoom(view, view->appbase->initZoom);
  }
}

// The full picture in place of its preview, the stance and enhancement
// kept; false when the preview turned out different (another projection or
// size), which then needs a fresh start.
bool replacePreview(PanView *view, const Install &in) {
  Still *old = view->still;
  bool same = old && in.still && old->fullwidth == in.still->image->x &&
              old->fullheight == in.still->image->y && old->proj == in.still->proj && old->name &&
              in.still->name && std::strcmp(old->name->chars, in.still->name->chars) == 0;
  if (!same) return false;
  replacePanViewStill(view, in.still);
  return true;
}

// Installs a still on the window's thread, which may be turning the view
// shown: a preview, the full picture that replaces it, or after a preview a
// fallback picture or nothing at all.
void installOnWindow(PanView *view, const Install &in) {
  lockMutex(view->mutexstill);
  freeString(view->stillname);
  view->stillname = makeStringc(in.name.c_str());
  view->loadkind = in.kind;
  unlockMutex(view->mutexstill);
  bool isPreview = in.still && in.still->fullwidth != 0;
  if (in.keep && view->preview == 1 && replacePreview(view, in)) {
    view->preview = 2;
  } else {
    setPanViewStill(view, in.still);
    setInstalledStance(view, in, isPreview || in.keep);
    view->preview = isPreview ? 1 : (in.keep ? 2 : 0);
  }
  if (view->appbase) requestAppPanViewDraw(view->appbase, view);
}

// Hands the install to the window's thread. Posted before the progress bar
// closes, it runs before the load's end is handled.
void postInstall(PanView *view, Install *in) {
  QWidget *handle = getWindowHandle(view->window);
  if (!handle) {
    installOnWindow(view, *in);
    delete in;
    return;
  }
  QMetaObject::invokeMethod(
      handle,
      [view, in]() {
        installOnWindow(view, *in);
        delete in;
      },
      Qt::QueuedConnection);
}

// Puts the loaded still into the view under the given name, with the saved
// keys for PVT_PERSIST. Once a preview is shown, the window's thread does it.
void installLoadedStill(LoadJob *job, const char *name, int kind) {
  PanView *view = job->view;
  Still *still = view->loadstill;
  view->loadstill = nullptr;
  if (job->previewed) {
    Install *in = new Install{still, name, kind, {}, true};
    std::memcpy(in->keys, job->keys, sizeof in->keys);
    postInstall(view, in);
    return;
  }
  lockMutex(view->mutexstill);
  freeString(view->stillname);
  view->stillname = makeStringc(name);
  view->loadkind = kind;
  unlockMutex(view->mutexstill);
  setPanViewStill(view, still);
  Install in{still, name, kind, {}, false};
  std::memcpy(in.keys, job->keys, sizeof in.keys);
  setInstalledStance(view, in, false);
}

// --- Loading ---

// The width of a preview: at least this many pels across (about what a
// window shows of a whole panorama), and only for pictures of at least
// PREVIEW_PELS pels, whose full decode takes long enough to be worth it.
const uint32_t PREVIEW_WIDTH = 2048;
const double PREVIEW_PELS = 24e6;

// Shows a quick reduced picture of a large JPEG while its full picture
// decodes; nothing for other files.
void showPanViewPreview(LoadJob *job, const char *path, int kind) {
  PanView *view = job->view;
  Still *preview = makeStill(view);
  if (!preview) return;
  int rc =
      loadStillPreview(preview, path, job->useSRGB, job->poleFill, PREVIEW_WIDTH, PREVIEW_PELS);
  double pels = rc == 0 ? double(preview->fullwidth) * preview->fullheight : 0;
  if (rc != 0 || pels < PREVIEW_PELS) {
    freeStill(preview);
    return;
  }
  job->previewed = true;
  Install *in = new Install{preview, path, kind, {}, false};
  std::memcpy(in->keys, job->keys, sizeof in->keys);
  postInstall(view, in);
}

// Loads path into a fresh still; shows the loading text for a large file,
// and for a large JPEG (not a starter picture) a preview.
int loadPanViewFile(LoadJob *job, const char *path, int kind) {
  PanView *view = job->view;
  File *file = makeFile(view, path, FILE_READSHARED);
  if (file) {
    if (fileSize(file) > LOAD_TEXT_BYTES) showLoadingText(view, path);
    freeFile(file);
  }
  if (view->loadstill && view->loadstill->image) {
    freeStill(view->loadstill);
    view->loadstill = nullptr;
  }
  if (!view->loadstill) view->loadstill = makeStill(view);
  if (!view->loadstill) return -3;
  if (job->progress) job->progress->store(NAN);
  if (kind != PVT_STARTER && !job->previewed) showPanViewPreview(job, path, kind);
  return loadStillFromFile(view->loadstill, path, job->useSRGB, job->poleFill, job->progress);
}

void finishLoad(PanView *view, int result) {
  ProgressBar *bar = view->pbar;
  view->pbar = nullptr;
  closeProgressBar(bar, result);
}

// Step 1: the named file. Returns true when it was loaded; else *result
// holds the failure's load result.
bool loadNamedFile(LoadJob *job, int *result) {
  PanView *view = job->view;
  const char *name = view->loadname->chars;
  std::printf("hacerPVLoad loading new Still '%s'\n", name);
  if (Diag) std::printf("loadPVStill loading (1) ...\n");
  int rc = loadPanViewFile(job, name, PVT_NAMED);
  if (rc >= 0) {
    if (DiagTest)
      std::printf("Skylumen explicit image load: %s bear=%g\n", name,
                  getStillNumber(view->loadstill, STN_BEAR));
    saveAppImageNames(getAppStore(job->app), name, job->lastFolder);
    if (LogExtra) wlog("loadPanView setPanViewStill from file '%s'...", name);
    installLoadedStill(job, name, PVT_NAMED);
    if (Diag) std::printf("hacerPVLoad Still loaded; stance.power=%g\n", view->stance.power);
    return true;
  }
  std::printf("Skylumen could not loadStillFromFile 1 [lrc=%d]: %s\n", rc, name);
  *result = rc == -12 ? 1002 : rc == -3 ? 1003 : 1004;
  return false;
}

// Step 2: the last-viewed picture with its saved view.
bool loadSavedFile(LoadJob *job) {
  const char *name = job->saved->chars;
  std::printf("hacerPVLoad loading .ini Still '%s'\n", name);
  int rc = loadPanViewFile(job, name, PVT_PERSIST);
  if (rc < 0) {
    std::printf("Skylumen could not loadStillFromFile 2 [lrc=%d]: %s\n", rc, name);
    return false;
  }
  if (Diag) std::printf("loadPVStill Skylumen persistent image load: %s\n", name);
  if (LogExtra) wlog("loadPanView setPanViewStill from saved name '%s' ...", name);
  installLoadedStill(job, name, PVT_PERSIST);
  return true;
}

// Step 3: the starter pictures; only a load without remarks counts.
bool loadStarterFile(LoadJob *job) {
  const char *paths[2] = {job->starter, job->startmini};
  const char *labels[2] = {"Starter", "StartMini"};
  for (int i = 0; i < 2; i++) {
    if (Diag) std::printf("hacerPVLoad loading %s '%s'\n", labels[i], paths[i]);
    int rc = loadPanViewFile(job, paths[i], PVT_STARTER);
    if (rc == 0) {
      if (Diag) std::printf("Skylumen starter image loaded: %s\n", paths[i]);
      if (LogExtra) wlog("loadPanView setPanViewStill from start name '%s' ...", paths[i]);
      installLoadedStill(job, paths[i], PVT_STARTER);
      return true;
    }
    if (rc < 0)
      std::printf("Skylumen could not loadStillFromFile %d [lrc=%d]: %s\n", 3 + i, rc, paths[i]);
  }
  return false;
}

// Takes a preview away when nothing could be loaded after all; waits for
// the window's thread, so the text drawn next is not painted over.
void dropPreviewOnWindow(PanView *view) {
  QWidget *handle = getWindowHandle(view->window);
  auto drop = [view]() {
    setPanViewStill(view, nullptr);
    view->preview = 0;
  };
  if (handle)
    QMetaObject::invokeMethod(handle, drop, Qt::BlockingQueuedConnection);
  else
    drop();
}

void *hacerPVLoad(void *data) {
  LoadJob *job = static_cast<LoadJob *>(data);
  PanView *view = job->view;
  int result = 0;
  bool done = false;
  if (view->loadname) {
    if (job->saved && isEqualNoCase(job->saved->chars, view->loadname->chars)) {
      freeString(view->loadname);
      view->loadname = nullptr;
    } else {
      done = loadNamedFile(job, &result);
      freeString(view->loadname);
      view->loadname = nullptr;
    }
  }
  if (!done && job->saved) done = loadSavedFile(job);
  if (!done) done = loadStarterFile(job);
  if (!done) {
    freeStill(view->loadstill);
    view->loadstill = nullptr;
    if (job->previewed) dropPreviewOnWindow(view);
    int rc = drawPanViewText(view, "Sorry, Skylumen could not load even the Starter image.");
    if (rc != 0) std::printf("drawPanViewText 3 rc=%d\n", rc);
    setWindowTitle(view->window, "no image to show");
    result = 1008;
  }
  freeLoadJob(job);
  finishLoad(view, result);
  return nullptr;
}

} // namespace

int drawPanViewText(PanView *view, const char *text) {
  if (!view || !view->window) return -2;
  Canvas *canvas = lockWindowCanvas(view->window);
  int rc = 0;
  Font *font = canvas ? makeFont(nullptr, "Verdana", 10, FONT_UPRIGHT) : nullptr;
  if (!canvas) {
    rc = -2;
  } else if (!font || matchFont(font, canvas) < 0) {
    rc = -3;
  } else {
    fillCanvas(canvas, 0xC0C0C0);
    int a = getFontMetric(font, canvas, FONT_ASCENT), d = getFontMetric(font, canvas, FONT_DESCENT);
    int y = canvas->height - a - (3 * (a + d + 1)) / 2 + 1;
    int drawn = drawFontText(font, canvas, 7, y, text, 0x000000);
    if (drawn != 0) std::printf("PanView text draw rc=%d\n", drawn);
  }
  freeFont(font);
  unlockWindowCanvas();
  if (rc == 0) repaintWindow(view->window);
  return rc;
}

void loadingtext(PanView *view, const char *path) {
  char text[261];
  std::snprintf(text, sizeof text, "Loading: %s ...", path);
  int rc = drawPanViewText(view, text);
  if (rc != 0) std::printf("loadingtext: drawPanViewText rc=%d\n", rc);
}

static void dropLoad(PanView *view) {
  freeStill(view->loadstill);
  view->loadstill = nullptr;
  freeString(view->loadname);
  view->loadname = nullptr;
}

int startPanViewLoad(PanView *view, const char *name) {
  if (!view) return -2;
  if (view->loadstill) {
    std::printf("startPanViewLoad when loadstill not NULL\n");
    return -1;
  }
  if (name && !(view->loadname = makeStringc(name))) {
    std::printf("startPanViewLoad could not copyString\n");
    return -3;
  }
  if (!(view->loadstill = makeStill(view))) {
    std::printf("startPanViewLoad could not makeStill\n");
    dropLoad(view);
    return -3;
  }
  SysOrg *org = view->appbase ? view->appbase->sysOrg : nullptr;
  view->pbar = makeProgressBar(org, getWindowHandle(view->window), "Loading image", false,
                               ID_PANLOADDONE, &view->loadresult);
  if (!view->pbar) {
    std::printf("startPanViewLoad could not makeProgressBar\n");
    dropLoad(view);
    return -3;
  }
  savePanView(view);
  Canvas *canvas = view->window ? view->window->canvas : nullptr;
  if (canvas) fillCanvas(canvas, 0xC0C0C0);
  if (LogExtra) wlog("loadPanView setPanViewStill drop Still ...");
  setPanViewStill(view, nullptr);
  view->drawn = 0;
  view->loadkind = 0;
  view->loadresult = 0;
  view->preview = 0;
  LoadJob *job = makeLoadJob(view);
  pthread_t thread;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  int rc = job ? pthread_create(&thread, &attr, hacerPVLoad, job) : -1;
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    std::printf("startPanViewLoad could not start hacerPanViewLoad thread\n");
    if (job) freeLoadJob(job);
    finishLoad(view, 0);
    dropLoad(view);
    return -1;
  }
  if (Diag)
    std::printf("startPanViewLoad started hacerPanViewLoad thread [%d]\n",
                static_cast<int>(thread));
  return 0;
}
