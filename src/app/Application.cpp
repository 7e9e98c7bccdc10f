/*
 * Builds and tears down the one application base and runs the application tick. makeAppBase zeroes
 * a new AppBase and registers it as the global base before any setup, so every later step and
 * failAppBase can reach it. It then makes the views mutex, web agent, settings and units, then the
 * first view, which it adds to the list before it installs the tick and the first-draw hook and
 * posts ID_STARTUP. Any failure goes through failAppBase, which frees what setup may have made and
 * clears the global base. freeAppBase saves the settings first and then frees the same services.
 */
#include "app/Application.h"

#include "app/AppBase.h"
#include "app/AppViews.h"
#include "app/Resources.h"
#include "app/Update.h"
#include "app/commands/CommandIds.h"
#include "app/view/ViewLife.h"
#include "app/view/ViewLoad.h"
#include "foundation/Diag.h"
#include "foundation/Memory.h"
#include "foundation/Mutex.h"
#include "foundation/Product.h"
#include "foundation/String.h"
#include "foundation/Transient.h"
#include "foundation/Utility.h"
#include "geo/Units.h"
#include "platform/Worker.h"
#include "shell/SysOrg.h"
#include "shell/Web.h"
#include "shell/Window.h"
#include "view/PanView.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

// --- Making and freeing ---

static void startAppAfterFirstDraw(AppBase *app);

// Unwinds a failed makeAppBase at any step; fields that setup has not reached are still zero from
// the memset. It prints the reason only when one is given (null for a units failure), writes no
// settings, clears the global base and returns null so the caller can return it directly.
static AppBase *failAppBase(AppBase *app, const char *why) {
  if (why) std::printf("%s\n", why);
  stopAppResources();
  freeUnits(app->units);
  freeWeb(app->web);
  freeMutex(app->viewsMutex);
  memFree(app);
  setAppBase(nullptr);
  return nullptr;
}

// Goes to the log only when LogExtra is set, unlike the printf lines, which always reach the
// console.
static void logExtra(const char *line) {
  if (LogExtra) wlog("%s", line);
}

// The services and settings before the first view.
static int setupAppBase(AppBase *app) {
  // The return codes map to makeAppBase's messages: -1 for the mutex, -2 for the web agent, -3 for
  // units, which makeAppBase reports with no message.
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
  // Every pointer field starts null, and failAppBase depends on that when it frees fields that
  // were never made.
  std::memset(static_cast<void *>(app), 0, sizeof *app);
  app->sysOrg = org;
  // The base is global from here on, so each failure path must undo this through failAppBase.
  setAppBase(app);
  copyChars(app->productName, SKYLUMEN_PRODUCT, sizeof app->productName);
  copyChars(app->version, SKYLUMEN_VERSION, sizeof app->version);
  int rc = setupAppBase(app);
  if (rc == -1) return failAppBase(app, "Error trying to make mutexviews for AppViews");
  if (rc == -2) return failAppBase(app, "Error trying to make Web agent for AppBase");
  // Any other negative code (only -3 from setupAppBase) fails without a printed reason.
  if (rc < 0) return failAppBase(app, nullptr);
  logExtra("makeAppBase makePanView ...");
  PanView *view = makeAppPanView(app);
  if (!view) return failAppBase(app, "Could not create view window");
  // Runs only once the first view exists, before it joins the list.
  readAppBehaviourSettings(app);
  logExtra("makeAppBase addAppPanView ...");
  addAppPanView(app, view);
  // The tick is installed only once the list holds a view, so the first tick already finds one to
  // redraw.
  setSysOrgTick(org, drawAppPanViews);
  setAppFirstDrawHook(startAppAfterFirstDraw);
  // ID_STARTUP is a string command, so this copy goes to runStartup, or it is freed if the command
  // is dropped; with no org or no command line the parameter is 0.
  String *line = org && org->commandLine ? copyString(org->commandLine) : nullptr;
  postWindowCommand(view->window, ID_STARTUP, reinterpret_cast<intptr_t>(line));
  if (LogExtra) wlog("makeAppBase initialised (%s %s)", app->productName, app->version);
  std::printf("makeAppBase initialised (%s %s)\n", app->productName, app->version);
  return app;
}

// Settings are written first, while units and the other services still exist; null does nothing.
void freeAppBase(AppBase *app) {
  if (!app) return;
  saveAppSettings(app);
  stopAppResources();
  stopAppUpdateCheck();
  freeAppDeferredFiles(app);
  freeString(app->update.updateLastCheck);
  freeString(app->update.updateVersion);
  freeString(app->update.updateVersionDate);
  app->update.alertActive = false;
  freeUnits(app->units);
  freeWeb(app->web);
  freeMutex(app->viewsMutex);
  // Clears the global base only if it still points here, so freeing some other base leaves the
  // registered one alone.
  if (getAppBase() == app) setAppBase(nullptr);
  memFree(app);
}

// --- The list and the tick ---

void dropAppPanView(AppBase *app, PanView *view) {
  // Taking the view out of the list first drops its pending redraw and deferred files, so nothing
  // is posted to it while its load is cancelled and it is freed.
  if (!app || !view) return;
  removeAppPanView(app, view);
  cancelPanViewLoad(view);
  freeAppPanView(view);
}

// What the first picture drawn in a run starts: the lookups of the viewers
// for location files and the daily update check.
static void startAppAfterFirstDraw(AppBase *app) {
  checkAppResources(app);
  // The false argument is passed as is; the line is printed only when the call returns 0.
  if (getAppUpdateData(app, false) == 0) std::printf("getAppUpdateData thread started grc=%d\n", 0);
}

// The tick does nothing while no base is registered, both before makeAppBase and after
// freeAppBase.
void drawAppPanViews() {
  AppBase *app = getAppBase();
  if (!app) return;
  endAppAlert(app);
  // A load that waited for another to end starts once no job runs.
  if (!isSysOrgDialogOpen(app->sysOrg, DIALOG_PROGRESS)) resumeAppPanViewFiles(app, nullptr);
  // Runs on every tick, after any deferred load has been resumed.
  postAppPanViewRedraw(app);
}
