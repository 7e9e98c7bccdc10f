#include "app/AppViews.h"

#include "app/AppBase.h"
#include "app/AppDialog.h"
#include "app/Commands.h"
#include "app/Menus.h"
#include "app/Update.h"
#include "app/ViewDraw.h"
#include "app/ViewLife.h"
#include "app/WinClient.h"
#include "foundation/Diag.h"
#include "foundation/Memory.h"
#include "foundation/Mutex.h"
#include "foundation/Product.h"
#include "foundation/String.h"
#include "foundation/Transient.h"
#include "foundation/Utility.h"
#include "geo/Units.h"
#include "platform/Worker.h"
#include "shell/Canvas.h"
#include "shell/EventQueue.h"
#include "shell/SysOrg.h"
#include "shell/Web.h"
#include "shell/Window.h"
#include "view/PanView.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

static AppBase *theAppBase;

// How long the new-version alert stays, seconds.
static const double ALERT_SECONDS = 7.0;

AppBase *getAppBase() {
  return theAppBase;
}

// --- Resources ---

// The viewer lookups of the latest refresh, and the refresh itself: a job
// with the names of its two test files.
static bool foundGpxViewer, foundKmlViewer;
static Job *resourcesJob;

// How long the end of the run waits for a lookup under way.
static const int RESOURCES_STOP_MS = 300;

namespace {

struct ResourcesJob {
  std::string gpxTest, kmlTest; // test files in the transient folder
  bool gpx, kml;                // what was found
};

bool hasOpenerFor(const std::string &path, const char *extension) {
  String *opener = findOpenerForFile(path.c_str(), extension);
  freeString(opener);
  return opener != nullptr;
}

int hacerCheckResources(Job *job) {
  ResourcesJob *r = static_cast<ResourcesJob *>(getJobData(job));
  r->gpx = hasOpenerFor(r->gpxTest, "gpx");
  if (!isJobCancelled(job)) r->kml = hasOpenerFor(r->kmlTest, "kml");
  return 0;
}

void takeResources(Job *job) {
  if (!isJobFinished(job)) return;
  ResourcesJob *r = static_cast<ResourcesJob *>(getJobData(job));
  foundGpxViewer = r->gpx;
  foundKmlViewer = r->kml;
  if (AppBase *app = getAppBase()) {
    app->gpxViewer = foundGpxViewer;
    app->kmlViewer = foundKmlViewer;
  }
  resourcesJob = nullptr;
  dropJob(job);
}

void freeResourcesJob(void *data) {
  delete static_cast<ResourcesJob *>(data);
}

const JobKind RESOURCES_JOB = {"checkResources", hacerCheckResources, takeResources,
                               freeResourcesJob, false};

// A test file's name in the transient folder.
std::string getTestFile(Transient *transient, const char *extension) {
  String *name = makeStringf("testfile.%s", extension);
  String *path = name ? transientPath(transient, name->chars) : nullptr;
  std::string text = path ? path->chars : "";
  freeString(name);
  freeString(path);
  return text;
}

} // namespace

void checkAppResources(AppBase *app) {
  if (!app) return;
  app->networkAlive = isNetworkAlive(app->web) > 0;
  app->gpxViewer = foundGpxViewer;
  app->kmlViewer = foundKmlViewer;
  // The lookups start other programs: not before the first picture is shown.
  Transient *transient = app->sysOrg ? app->sysOrg->transient : nullptr;
  if (!app->firstDrawDone || !transient || resourcesJob) return;
  ResourcesJob *r = new (std::nothrow)
      ResourcesJob{getTestFile(transient, "gpx"), getTestFile(transient, "kml"), false, false};
  if (!r) return;
  resourcesJob = startJob(&RESOURCES_JOB, r);
  if (!resourcesJob) freeResourcesJob(r);
}

static void stopAppResources() {
  if (!resourcesJob) return;
  cancelJob(resourcesJob);
  waitJob(resourcesJob, RESOURCES_STOP_MS);
  dropJob(resourcesJob);
  resourcesJob = nullptr;
}

// --- Making and freeing ---

static AppBase *failAppBase(AppBase *app, const char *why) {
  if (why) std::printf("%s\n", why);
  stopAppResources();
  freeUnits(app->units);
  freeWeb(app->web);
  freeMutex(app->viewsMutex);
  memFree(app);
  theAppBase = nullptr;
  return nullptr;
}

static void logExtra(const char *line) {
  if (LogExtra) wlog("%s", line);
}

// The services and settings before the first view.
static int setupAppBase(AppBase *app) {
  logExtra("makeAppBase make mutexviews ...");
  app->viewsMutex = makeMutex(app, "AppViews");
  if (!app->viewsMutex) return -1;
  logExtra("makeAppBase makeWeb ...");
  app->web = makeWeb(app);
  if (!app->web) return -2;
  setupAppProductSection(app);
  logExtra("makeAppBase check console ...");
  readAppConsoleSettings(app);
  logExtra("makeAppBase makeUnits ...");
  app->units = makeUnits(app, getAppStore(app));
  if (!app->units) return -3;
  logExtra("makeAppBase checkAppResources ...");
  checkAppResources(app);
  logExtra("makeAppBase retrieve settings ...");
  readAppDisplaySettings(app);
  return 0;
}

AppBase *makeAppBase(SysOrg *org) {
  AppBase *app = static_cast<AppBase *>(memAlloc(sizeof(AppBase)));
  if (!app) {
    std::printf("Could not malloc for AppBase\n");
    return nullptr;
  }
  std::memset(static_cast<void *>(app), 0, sizeof *app);
  app->sysOrg = org;
  theAppBase = app;
  copyChars(app->productName, SKYLUMEN_PRODUCT, sizeof app->productName);
  copyChars(app->version, SKYLUMEN_VERSION, sizeof app->version);
  int rc = setupAppBase(app);
  if (rc == -1) return failAppBase(app, "Error trying to make mutexviews for AppViews");
  if (rc == -2) return failAppBase(app, "Error trying to make Web agent for AppBase");
  if (rc < 0) return failAppBase(app, nullptr);
  logExtra("makeAppBase makePanView ...");
  setWindowMenuMaker(makeAppMenuBar);
  PanView *view = makeAppPanView(app);
  if (!view) return failAppBase(app, "Could not create view window");
  readAppBehaviourSettings(app);
  logExtra("makeAppBase addAppPanView ...");
  addAppPanView(app, view);
  setSysOrgTick(org, drawAppPanViews);
  String *line = org && org->commandLine ? copyString(org->commandLine) : nullptr;
  postWindowCommand(view->window, ID_STARTUP, reinterpret_cast<intptr_t>(line));
  if (LogExtra) wlog("makeAppBase initialised (%s %s)", app->productName, app->version);
  std::printf("makeAppBase initialised (%s %s)\n", app->productName, app->version);
  return app;
}

// Files waiting to be opened, oldest first.
struct DeferredFile {
  PanView *view;
  String *name;
  int command;
};
static std::vector<DeferredFile> deferredFiles;

void freeAppBase(AppBase *app) {
  if (!app) return;
  saveAppSettings(app);
  stopAppResources();
  stopAppUpdateCheck();
  for (DeferredFile &entry : deferredFiles) freeString(entry.name);
  deferredFiles.clear();
  freeString(app->updateLastCheck);
  freeString(app->updateVersion);
  freeString(app->updateVersionDate);
  app->alertActive = false;
  freeUnits(app->units);
  freeWeb(app->web);
  freeMutex(app->viewsMutex);
  if (theAppBase == app) theAppBase = nullptr;
  memFree(app);
}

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

void dropAppPanView(AppBase *app, PanView *view) {
  if (!app || !view) return;
  lockMutex(app->viewsMutex);
  for (PanView **link = &app->views; *link; link = &(*link)->next) {
    if (*link != view) continue;
    *link = view->next;
    break;
  }
  if (app->pendingRedraw == view) app->pendingRedraw = nullptr;
  // A redraw posted to its window goes with the window.
  if (app->redrawView == view) {
    app->redrawPosted = false;
    app->redrawView = nullptr;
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
  freeAppPanView(view);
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
  bool busy = app->pendingRedraw || app->redrawPosted || app->drawing || !deferredFiles.empty();
  unlockMutex(app->viewsMutex);
  return !busy;
}

std::string describeAppBusy(AppBase *app) {
  char text[200];
  lockMutex(app ? app->viewsMutex : nullptr);
  std::snprintf(text, sizeof text,
                "jobs %d, queued messages %d, placement saves %d, redraw %s%s%s, files waiting %d",
                countPendingJobs(), countQueuedMessages(), countPendingWindowSaves(),
                app && app->pendingRedraw ? "pending" : "none",
                app && app->redrawPosted ? " posted" : "", app && app->drawing ? " drawing" : "",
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
  PanView *pending = app->pendingRedraw;
  if (pending && !pending->window) app->pendingRedraw = pending = nullptr;
  if (!pending || app->drawing || app->redrawPosted) return;
  app->redrawPosted = true;
  app->redrawView = pending;
  postWindowCommand(pending->window, ID_REDRAWNOW, 0);
}

// The drawing is not left to the next tick: a request is drawn as soon as
// the window's thread gets to it, so that a drag's frame follows its mouse
// move within a tick. The tick stays for requests made while a drawing runs.
int requestAppPanViewDraw(AppBase *app, PanView *view) {
  if (!app) return 0;
  lockMutex(app->viewsMutex);
  app->pendingRedraw = view ? view : app->views;
  postPendingRedraw(app);
  unlockMutex(app->viewsMutex);
  return 0;
}

void redrawAppPanViewsLater(Image *) {
  if (!theAppBase) return;
  undrawAppPanViews(theAppBase);
  requestAppPanViewDraw(theAppBase, nullptr);
}

// Ends the new-version alert once it has been shown long enough.
static void endAppAlert(AppBase *app) {
  // The update check sets the alert from its thread, under the mutex.
  lockMutex(app->viewsMutex);
  bool ending = app->alertActive &&
                static_cast<uint32_t>(getTickCount() - app->alertStart) / 1000.0 > ALERT_SECONDS;
  if (ending) app->alertActive = false;
  unlockMutex(app->viewsMutex);
  if (!ending) return;
  bumpAppUpdateCount(app);
  undrawAppPanViews(app);
  requestAppPanViewDraw(app, nullptr);
  if (Diag) std::printf("drawAppPanViews: alert end.\n");
}

void drawAppPanViews() {
  AppBase *app = theAppBase;
  if (!app) return;
  endAppAlert(app);
  // A load that waited for another to end starts once no job runs.
  if (!isSysOrgDialogOpen(app->sysOrg, DIALOG_PROGRESS)) resumeAppPanViewFiles(app, nullptr);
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

// Draws one view; a view with nothing to show yet is no failure.
static int redrawOne(PanView *view, int pass) {
  int rc = drawPanView(view);
  if (rc == 1001) return 0;
  if (rc != 0 && Diag) std::printf("AppBase: drawAppPanViews %d rc=%d\n", pass, rc);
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
  app->redrawPosted = false;
  app->redrawView = nullptr;
  // A view with nothing to show yet is drawn when its picture comes.
  bool empty = !hasPanViewPicture(view);
  if (empty && app->pendingRedraw == view) app->pendingRedraw = nullptr;
  unlockMutex(app->viewsMutex);
  if (empty) return 0;
  app->drawing = true;
  lockMutex(app->viewsMutex);
  app->pendingRedraw = nullptr;
  int rc = redrawOne(view, 1);
  for (PanView *v = app->views; v && rc == 0; v = v->next)
    if (v != view) rc = redrawOne(v, 2);
  unlockMutex(app->viewsMutex);
  // A failed drawing is not retried by the tick: the next request draws.
  app->drawing = false;
  if (rc != 0) return rc;
  setPanViewCursor(view);
  if (!app->firstDrawDone) {
    if (Diag) std::printf("AppBase: drawAppPanViews drawfirst\n");
    if (LogExtra) wlog("drawAppPanViews drawfirst");
    app->firstDrawDone = true;
    checkAppResources(app);
    if (getAppUpdateData(app, false) == 0)
      std::printf("getAppUpdateData thread started grc=%d\n", 0);
  }
  return 0;
}
