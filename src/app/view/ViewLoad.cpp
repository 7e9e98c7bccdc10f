#include "app/view/ViewLoad.h"

#include "app/AppBase.h"
#include "app/AppViews.h"
#include "app/commands/CommandIds.h"
#include "app/view/ViewLife.h"
#include "foundation/Diag.h"
#include "foundation/File.h"
#include "foundation/Memory.h"
#include "foundation/Mutex.h"
#include "foundation/String.h"
#include "foundation/Utility.h"
#include "platform/ProgramFiles.h"
#include "platform/RegularFile.h"
#include "platform/Worker.h"
#include "shell/Canvas.h"
#include "shell/Font.h"
#include "shell/ProgressBar.h"
#include "shell/SysOrg.h"
#include "shell/Window.h"
#include "still/StillLoad.h"
#include "view/PanView.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

namespace {

// The width of a quick picture: at least this many pels across (about what
// a window shows of a whole panorama), and only for pictures of at least
// QUICK_PELS pels, whose full decode takes long enough to be worth it.
const uint32_t QUICK_WIDTH = 2048;
const double QUICK_PELS = 24e6;

// A load in progress. The inputs are taken on the window's thread before the
// work starts; the work writes its outputs under the lock, and the window's
// thread takes them from there (loadUpdate).
struct LoadJob {
  PanView *view; // the view loaded into: for the window's thread only

  // Inputs.
  String *name;  // the named file, or null
  String *saved; // the last-viewed picture ("ImageLoad"), or null
  bool useSRGB, poleFill;
  double keys[PANVIEW_KEY_COUNT]; // the saved "PanView" keys, for the last-viewed picture
  char starter[PATH_BUFFER];      // the starter pictures
  char startmini[PATH_BUFFER];

  // Outputs, under lock.
  std::mutex lock;
  std::string text;      // a path to show as "Loading: <path> ...", or empty
  Still *quick;          // a quick reduced picture to show, or null
  int quickKind;         // the load kind of its file
  Still *still;          // the picture loaded, or null
  std::string stillname; // its file
  int kind;              // its load kind (PVT_...)
  int result;            // the load result (0, 1002, 1003, 1004, 1008)
  int failrc;            // the still's result for a named file that failed

  // The work's own.
  bool quickTried; // a quick picture was tried (only the first file gets one)
};

void freeLoadJob(void *data) {
  LoadJob *job = static_cast<LoadJob *>(data);
  freeString(job->name);
  freeString(job->saved);
  freeStill(job->quick);
  freeStill(job->still);
  delete job;
}

LoadJob *makeLoadJob(PanView *view, const char *name) {
  LoadJob *job = new (std::nothrow) LoadJob();
  if (!job) return nullptr;
  AppBase *app = view->appbase;
  job->view = view;
  job->name = name ? makeStringc(name) : nullptr;
  job->saved = getAppImageLoad(app);
  job->useSRGB = app && app->useICCsRGB;
  job->poleFill = app && app->poleFill;
  readPanViewKeys(app, job->keys);
  SysOrg *org = app ? app->sysOrg : nullptr;
  const char *folder = org ? org->programFolder : "";
  getProgramDataFile(folder, "Skylumen_starter.jpg", job->starter, sizeof job->starter);
  getProgramDataFile(folder, "Skylumen_startmini.jpg", job->startmini, sizeof job->startmini);
  if (name && !job->name) {
    freeLoadJob(job);
    return nullptr;
  }
  return job;
}

// --- The work (on the job's thread) ---

// Hands the window's thread something to show.
void postLoadText(Job *job, LoadJob *load, const char *path) {
  {
    std::lock_guard<std::mutex> hold(load->lock);
    load->text = path;
  }
  postJobUpdate(job);
}

// A quick reduced picture of a large JPEG, shown while its full picture
// decodes; nothing for other files.
void makeQuickPicture(Job *job, LoadJob *load, const char *path, int kind) {
  load->quickTried = true;
  Still *quick = makeStill(nullptr);
  if (!quick) return;
  // A picture under the quick picture's size is not decoded for it: its
  // size is read from the file's frame header first.
  int rc = loadStillPreview(quick, path, load->useSRGB, load->poleFill, QUICK_WIDTH, QUICK_PELS);
  if (rc != 0 || isJobCancelled(job)) {
    freeStill(quick);
    return;
  }
  {
    std::lock_guard<std::mutex> hold(load->lock);
    load->quick = quick;
    load->quickKind = kind;
  }
  postJobUpdate(job);
}

// Loads path into a new still (*out); shows the loading text for a large
// file, and for the first large JPEG that is not a starter picture a quick
// picture. Returns the still's result.
int loadPanViewFile(Job *job, LoadJob *load, const char *path, int kind, Still **out) {
  *out = nullptr;
  if (isJobCancelled(job)) return -1;
  if (isRegularFile(path) && getFileSizeByName(path) > LOAD_TEXT_BYTES)
    postLoadText(job, load, path);
  if (kind != PVT_STARTER && !load->quickTried) makeQuickPicture(job, load, path, kind);
  Still *still = makeStill(nullptr);
  if (!still) return -3;
  std::atomic<double> *progress = getJobProgress(job);
  progress->store(NAN);
  int rc = loadStillFromFile(still, path, load->useSRGB, load->poleFill, progress);
  if (rc < 0)
    freeStill(still);
  else
    *out = still;
  return rc;
}

// The picture to install: the window's thread takes it with the result.
void keepLoaded(LoadJob *load, Still *still, const char *name, int kind) {
  std::lock_guard<std::mutex> hold(load->lock);
  load->still = still;
  load->stillname = name;
  load->kind = kind;
}

// A picture whose sides are beyond what a decoder or the image model takes
// (-42, -43) is too big as much as one that memory cannot hold (-3).
int getLoadResult(int rc) {
  if (rc == -12) return 1002;
  return rc == -3 || rc == -42 || rc == -43 ? 1003 : 1004;
}

// Step 1: the named file. True when it was loaded; else *result holds the
// failure's load result.
bool loadNamedFile(Job *job, LoadJob *load, int *result) {
  const char *name = load->name->chars;
  std::printf("hacerPVLoad loading new Still '%s'\n", name);
  if (Diag) std::printf("loadPVStill loading (1) ...\n");
  Still *still = nullptr;
  int rc = loadPanViewFile(job, load, name, PVT_NAMED, &still);
  if (rc >= 0) {
    if (DiagTest)
      std::printf("Skylumen explicit image load: %s bear=%g\n", name,
                  getStillNumber(still, STN_BEAR));
    if (LogExtra) wlog("loadPanView setPanViewStill from file '%s'...", name);
    keepLoaded(load, still, name, PVT_NAMED);
    return true;
  }
  std::printf("Skylumen could not loadStillFromFile 1 [lrc=%d]: %s\n", rc, name);
  *result = getLoadResult(rc);
  load->failrc = rc;
  return false;
}

// Step 2: the last-viewed picture with its saved view. When it was also the
// file named, a failure is that file's failure (*result).
bool loadSavedFile(Job *job, LoadJob *load, bool named, int *result) {
  const char *name = load->saved->chars;
  std::printf("hacerPVLoad loading .ini Still '%s'\n", name);
  Still *still = nullptr;
  int rc = loadPanViewFile(job, load, name, PVT_PERSIST, &still);
  if (rc < 0) {
    std::printf("Skylumen could not loadStillFromFile 2 [lrc=%d]: %s\n", rc, name);
    if (named) {
      *result = getLoadResult(rc);
      load->failrc = rc;
    }
    return false;
  }
  if (Diag) std::printf("loadPVStill Skylumen persistent image load: %s\n", name);
  if (LogExtra) wlog("loadPanView setPanViewStill from saved name '%s' ...", name);
  keepLoaded(load, still, name, PVT_PERSIST);
  return true;
}

// Step 3: the starter pictures; only a load without remarks counts.
bool loadStarterFile(Job *job, LoadJob *load) {
  const char *paths[2] = {load->starter, load->startmini};
  const char *labels[2] = {"Starter", "StartMini"};
  for (int i = 0; i < 2; i++) {
    if (Diag) std::printf("hacerPVLoad loading %s '%s'\n", labels[i], paths[i]);
    Still *still = nullptr;
    int rc = loadPanViewFile(job, load, paths[i], PVT_STARTER, &still);
    if (rc == 0) {
      if (Diag) std::printf("Skylumen starter image loaded: %s\n", paths[i]);
      if (LogExtra) wlog("loadPanView setPanViewStill from start name '%s' ...", paths[i]);
      keepLoaded(load, still, paths[i], PVT_STARTER);
      return true;
    }
    freeStill(still);
    if (rc < 0)
      std::printf("Skylumen could not loadStillFromFile %d [lrc=%d]: %s\n", 3 + i, rc, paths[i]);
  }
  return false;
}

// The named file, else the last-viewed picture, else a starter. The named
// file is the last-viewed one when both name the same file (a link or
// another spelling of its path; names that differ only in letter case are
// different files here), and then it gets its saved view.
int hacerPVLoad(Job *job) {
  LoadJob *load = static_cast<LoadJob *>(getJobData(job));
  int result = 0;
  bool done = false;
  bool named = load->name != nullptr;
  bool same = named && load->saved && isSameFile(load->saved->chars, load->name->chars);
  if (named && !same) done = loadNamedFile(job, load, &result);
  if (!done && load->saved) done = loadSavedFile(job, load, same, &result);
  if (!done) done = loadStarterFile(job, load);
  if (!done) result = 1008;
  std::lock_guard<std::mutex> hold(load->lock);
  load->result = result;
  return result;
}

// --- Installing (on the window's thread) ---

// Gives the view the stance and enhancement of a new still: for the
// last-viewed picture its saved keys, else the still's own and (done here
// only when a quick picture is shown, before the load ends) the window
// fitted to the picture and the initial zoom.
void setInstalledStance(PanView *view, int kind, const double keys[], bool settle) {
  if (kind == PVT_PERSIST) {
    if (LogExtra) wlog("loadPanView get persistent values ...");
    setPanViewFromKeys(view, keys);
  } else if (settle && view->appbase) {
    sendWindowMessage(view->window, WM_COMMAND, ID_FITASPECT, 0);
    applyInitZoom(view, view->appbase->initZoom);
  }
}

void setPanViewStillName(PanView *view, const char *name, int kind) {
  lockMutex(view->mutexstill);
  freeString(view->stillname);
  view->stillname = name ? makeStringc(name) : nullptr;
  freeString(view->madename);
  view->madename = nullptr;
  view->load.loadkind = kind;
  unlockMutex(view->mutexstill);
}

// The full picture in place of its quick picture, the stance and
// enhancement kept; false when the quick picture turned out different
// (another file, projection or size), which then needs a fresh start.
bool replaceQuickPicture(PanView *view, Still *still) {
  Still *old = view->still;
  bool same = old && still && old->fullwidth == still->image->x &&
              old->fullheight == still->image->y && old->proj == still->proj && old->name &&
              still->name && std::strcmp(old->name->chars, still->name->chars) == 0;
  if (!same) return false;
  replacePanViewStill(view, still);
  return true;
}

void showQuickPicture(PanView *view, LoadJob *load, Still *quick, int kind) {
  setPanViewStillName(view, quick->name ? quick->name->chars : "", kind);
  setPanViewStill(view, quick);
  setInstalledStance(view, kind, load->keys, true);
  view->load.preview = 1;
  if (view->appbase) requestAppPanViewDraw(view->appbase, view);
}

// Installs the loaded picture, or says that nothing could be loaded.
void installLoaded(PanView *view, LoadJob *load, Still *still, const std::string &name, int kind) {
  if (!still) {
    if (view->load.preview == 1) setPanViewStill(view, nullptr);
    view->load.preview = 0;
    int rc = drawPanViewText(view, "Sorry, Skylumen could not load even the Starter image.");
    if (rc != 0) std::printf("drawPanViewText 3 rc=%d\n", rc);
    setWindowTitle(view->window, "no image to show");
    return;
  }
  if (kind == PVT_NAMED) saveAppImageLoad(view->appbase, name.c_str());
  setPanViewStillName(view, name.c_str(), kind);
  bool shown = view->load.preview == 1;
  if (shown && replaceQuickPicture(view, still)) {
    view->load.preview = 2;
  } else {
    setPanViewStill(view, still);
    setInstalledStance(view, kind, load->keys, shown);
    view->load.preview = shown ? 2 : 0;
  }
  if (kind == PVT_NAMED && Diag)
    std::printf("hacerPVLoad Still loaded; stance.power=%g\n", view->stance.power);
  if (view->appbase) requestAppPanViewDraw(view->appbase, view);
}

// Ends the view's load: the job is let go and the progress bar closes,
// which posts ID_PANLOADDONE with the result (unless the load was given up).
void endPanViewLoad(PanView *view, int result, bool told) {
  ProgressBar *bar = view->load.pbar;
  Job *job = view->load.loadjob;
  view->load.pbar = nullptr;
  view->load.loadjob = nullptr;
  if (told)
    closeProgressBar(bar, result);
  else
    abandonProgressBar(bar);
  dropJob(job);
}

// What the job has made, taken and shown; at the end the picture installed.
void loadUpdate(Job *job) {
  LoadJob *load = static_cast<LoadJob *>(getJobData(job));
  PanView *view = load->view;
  bool finished = isJobFinished(job);
  std::string text, name;
  Still *quick = nullptr, *still = nullptr;
  int quickKind = 0, kind = 0, result = 0;
  {
    std::lock_guard<std::mutex> hold(load->lock);
    std::swap(text, load->text);
    std::swap(quick, load->quick);
    quickKind = load->quickKind;
    if (finished) {
      std::swap(still, load->still);
      std::swap(name, load->stillname);
      kind = load->kind;
      result = load->result;
      view->load.loadfailrc = load->failrc;
      freeString(view->load.loadfailname);
      view->load.loadfailname = load->failrc && load->name ? copyString(load->name) : nullptr;
    }
  }
  if (!text.empty() && view->load.preview == 0) loadingtext(view, text.c_str());
  if (quick) showQuickPicture(view, load, quick, quickKind);
  if (!finished) return;
  installLoaded(view, load, still, name, kind);
  endPanViewLoad(view, result, true);
}

const JobKind LOAD_JOB = {"hacerPVLoad", hacerPVLoad, loadUpdate, freeLoadJob, false};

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

int startPanViewLoad(PanView *view, const char *name) {
  if (!view) return -2;
  if (view->load.loadjob) {
    std::printf("startPanViewLoad when loadstill not NULL\n");
    return -1;
  }
  LoadJob *load = makeLoadJob(view, name);
  if (!load) {
    std::printf("startPanViewLoad could not makeStill\n");
    return -3;
  }
  SysOrg *org = view->appbase ? view->appbase->sysOrg : nullptr;
  view->load.pbar = makeProgressBar(org, getWindowHandle(view->window), "Loading image", false,
                                    ID_PANLOADDONE, &view->load.loadresult);
  if (!view->load.pbar) {
    std::printf("startPanViewLoad could not makeProgressBar\n");
    freeLoadJob(load);
    return -3;
  }
  savePanView(view);
  Canvas *canvas = view->window ? view->window->canvas : nullptr;
  if (canvas) fillCanvas(canvas, 0xC0C0C0);
  if (LogExtra) wlog("loadPanView setPanViewStill drop Still ...");
  setPanViewStill(view, nullptr);
  view->drawn = 0;
  view->load.loadkind = 0;
  view->load.loadresult = 0;
  view->load.loadfailrc = 0;
  freeString(view->load.loadfailname);
  view->load.loadfailname = nullptr;
  view->load.preview = 0;
  view->load.loadjob = startJob(&LOAD_JOB, load);
  if (!view->load.loadjob) {
    std::printf("startPanViewLoad could not start hacerPanViewLoad thread\n");
    freeLoadJob(load);
    ProgressBar *bar = view->load.pbar;
    view->load.pbar = nullptr;
    closeProgressBar(bar, 0);
    return -1;
  }
  setProgressBarSource(view->load.pbar, getJobProgress(view->load.loadjob));
  if (Diag) std::printf("startPanViewLoad started hacerPanViewLoad thread [%d]\n", 0);
  return 0;
}

bool cancelPanViewLoad(PanView *view) {
  if (!view || !view->load.loadjob) return false;
  if (Diag) std::printf("cancelPanViewLoad: load given up\n");
  endPanViewLoad(view, 0, false);
  if (view->load.preview == 1) setPanViewStill(view, nullptr);
  view->load.preview = 0;
  setPanViewStillName(view, nullptr, PVT_NONE);
  drawPanViewText(view, "Loading was cancelled.");
  setWindowTitle(view->window, "no image to show");
  return true;
}
