/*
 * Keeps the process's single AppBase pointer and moves its settings between the record and the
 * "AppBase" section of the store owned by its SysOrg. The read functions fill fields key by key,
 * each falling back to a default when the key is missing or empty. saveAppSettings writes every
 * field back through one batch, walking tables of member pointers whose order fixes the order of
 * the written keys. File names are not cached: each getter reads the store afresh, and the load
 * and save recorders copy one name into the other key when lastFolder is set.
 */
#include "app/AppBase.h"

#include "foundation/Diag.h"
#include "foundation/Persistent.h"
#include "foundation/Product.h"
#include "foundation/String.h"
#include "foundation/Utility.h"
#include "geo/Location.h"
#include "geo/Units.h"
#include "shell/SysOrg.h"
#include "view/Projection.h"

#include <cstdio>
#include <cstdlib>
#include <iterator>

// Every key of this file is under this section, except the two product keys written by
// setupAppProductSection.
static const char SECTION[] = "AppBase";

// A switch of the settings table with its default.
struct AppSwitch {
  const char *key;
  // A pointer to member, so one loop can read or write any bool of the record through app->*field.
  bool AppBase::*field;
  bool byDefault;
};

// A display switch with its default.
struct ShowSwitch {
  const char *key;
  bool AppShow::*field;
  bool byDefault;
};

// The display switches in the order they are written back.
static const ShowSwitch DISPLAY_SWITCHES[] = {
    {"ShowNone", &AppShow::showNone, false},
    {"ShowCompassPoints", &AppShow::showCompassPoints, true},
    {"ShowCursorYawPitch", &AppShow::showCursorYawPitch, true},
    {"ShowEnhancements", &AppShow::showEnhancements, false},
    {"ShowGrid", &AppShow::showGrid, false},
    {"ShowHorizonLine", &AppShow::showHorizonLine, false},
    {"ShowNorthLine", &AppShow::showNorthLine, false},
    {"ShowPerformance", &AppShow::showPerformance, false},
    {"ShowTilt", &AppShow::showTilt, true},
    {"ShowViewAngles", &AppShow::showViewAngles, true},
    {"ShowViewYawPitch", &AppShow::showViewYawPitch, true},
    {"ShowImageCamera", &AppShow::showImageCamera, true},
    {"ShowImageCopyright", &AppShow::showImageCopyright, true},
    {"ShowImageDescription", &AppShow::showImageDescription, true},
    {"ShowImageExposure", &AppShow::showImageExposure, true},
    {"ShowImageGPS", &AppShow::showImageGPS, true},
    {"ShowImageStat", &AppShow::showImageStat, true},
    {"ShowImageLens", &AppShow::showImageLens, true},
    {"ShowImageTime", &AppShow::showImageTime, true},
};

// Written right after the display switches; readAppConsoleSettings reads the same keys with the
// same false defaults.
static const AppSwitch CONSOLE_SWITCHES[] = {
    {"Console", &AppBase::console, false},
    {"ConsoleDiagnostics", &AppBase::consoleDiagnostics, false},
    {"ConsoleMessages", &AppBase::consoleMessages, false},
};

// Written back after DegreesDec and InitZoom, in this order.
static const AppSwitch BEHAVIOUR_SWITCHES[] = {
    {"PoleFill", &AppBase::poleFill, true},      {"LastFolder", &AppBase::lastFolder, true},
    {"UseICCsRGB", &AppBase::useICCsRGB, false}, {"SaveUnYaw", &AppBase::saveUnYaw, true},
    {"EscExit", &AppBase::escExit, false},
};

// Written back last, after "Projection".
static const AppSwitch VIEW_SWITCHES[] = {
    {"SmoothMinify", &AppBase::smoothMinify, true},
};

// Null until setAppBase is called; getAppBase only reads it.
static AppBase *theAppBase;

AppBase *getAppBase() {
  return theAppBase;
}

void setAppBase(AppBase *app) {
  theAppBase = app;
}

Persistent *getAppStore(const AppBase *app) {
  // Null for a null record or one without a SysOrg; saveAppSettings and the save functions test
  // for this, while the readers pass it on to readPersistent.
  return app && app->sysOrg ? app->sysOrg->store : nullptr;
}

// A switch is read by its first character only: a default of 1 falls to 0
// only for a stored value not starting with '1', a default of 0 rises to 1
// only for one starting with '1'. An empty value counts as missing.
static bool readAppSwitch(const AppBase *app, const char *key, bool byDefault) {
  char value[2];
  if (readPersistent(getAppStore(app), SECTION, key, value, sizeof value) <= 0) return byDefault;
  return value[0] == '1';
}

// A decimal integer of at most 11 characters; no digits read as 0.
static int readAppInteger(const AppBase *app, const char *key) {
  char value[12];
  if (readPersistent(getAppStore(app), SECTION, key, value, sizeof value) <= 0) return 0;
  char *end = value;
  // Trailing characters are ignored, so "12x" gives 12; the bounds keep the result inside int and
  // also refuse -2147483648.
  long n = std::strtol(value, &end, 10);
  return end == value || n < -2147483647L || n > 2147483647L ? 0 : static_cast<int>(n);
}

static bool isCoordinateFormat(int n) {
  // The accepted DegreesDec values; a stored 3 or 4 fails this test and readAppDisplaySettings
  // turns it into 0.
  return n == 0 || n == 1 || n == 2 || (n >= 5 && n <= 7);
}

int setupAppProductSection(AppBase *app) {
  Persistent *store = getAppStore(app);
  if (!store) return -1;
  // An existing file is left as it is, even without the product section; the product keys are
  // written only when the file does not exist yet.
  if (isFileExisting(store->file)) return 0;
  if (Diag) std::printf("New .ini file setup ...\n");
  PersistentBatch *batch = makePersistentBatch(store);
  setPersistentBatch(batch, SKYLUMEN_PRODUCT, "WebHelp", SKYLUMEN_WEBSITE);
  setPersistentBatch(batch, SKYLUMEN_PRODUCT, "Author", SKYLUMEN_AUTHOR);
  return savePersistentBatch(batch) == 0 ? 1 : -1;
}

int readAppConsoleSettings(AppBase *app) {
  if (!app) return -1;
  bool console = true;
  if (!Diag) {
    console = readAppSwitch(app, "Console", false);
    Diag = readAppSwitch(app, "ConsoleDiagnostics", false) ? 1 : 0;
  }
  if (!DiagMsg) DiagMsg = readAppSwitch(app, "ConsoleMessages", false) ? 1 : 0;
  setSysOrgConsole(app->sysOrg, console);
  // The record takes the resulting state, not the stored values, so a Diag that was on before
  // reading is saved back as Console=1 and ConsoleDiagnostics=1 at the end of the run.
  app->console = console;
  app->consoleDiagnostics = Diag != 0;
  app->consoleMessages = DiagMsg != 0;
  return 0;
}

int readAppDisplaySettings(AppBase *app) {
  if (!app) return -1;
  for (const ShowSwitch &s : DISPLAY_SWITCHES)
    app->show.*s.field = readAppSwitch(app, s.key, s.byDefault);
  // Read here with the display settings, but written back among BEHAVIOUR_SWITCHES.
  app->useICCsRGB = readAppSwitch(app, "UseICCsRGB", false);
  int format = readAppInteger(app, "DegreesDec");
  app->degreesDec = isCoordinateFormat(format) ? format : 0;
  int zoom = readAppInteger(app, "InitZoom");
  // Any InitZoom outside 0 to 3, such as 4 or -1, becomes 0.
  app->initZoom = zoom >= 0 && zoom <= 3 ? zoom : 0;
  // A missing or unreadable key reaches checkViewProjection as 0.
  app->projection = checkViewProjection(readAppInteger(app, "Projection"));
  app->smoothMinify = readAppSwitch(app, "SmoothMinify", true);
  return 0;
}

int readAppBehaviourSettings(AppBase *app) {
  if (!app) return -1;
  app->lastFolder = readAppSwitch(app, "LastFolder", true);
  app->poleFill = readAppSwitch(app, "PoleFill", true);
  app->saveUnYaw = readAppSwitch(app, "SaveUnYaw", true);
  app->escExit = readAppSwitch(app, "EscExit", false);
  return 0;
}

static void setAppSwitches(const AppBase *app, PersistentBatch *batch, const AppSwitch *table,
                           size_t count) {
  for (size_t i = 0; i < count; i++)
    setPersistentBatch(batch, SECTION, table[i].key, app->*table[i].field ? "1" : "0");
}

static void setAppInteger(PersistentBatch *batch, const char *key, int value) {
  char text[16];
  // Sixteen bytes hold any int in decimal with its sign (at most 11 characters), which
  // readAppInteger's 12-byte buffer reads back whole.
  std::snprintf(text, sizeof text, "%d", value);
  setPersistentBatch(batch, SECTION, key, text);
}

int saveAppSettings(AppBase *app) {
  // No batch is made without a store, so -2 means no key was touched.
  if (!getAppStore(app)) return -2;
  PersistentBatch *batch = makePersistentBatch(getAppStore(app));
  if (!batch) return -1;
  for (const ShowSwitch &s : DISPLAY_SWITCHES)
    setPersistentBatch(batch, SECTION, s.key, app->show.*s.field ? "1" : "0");
  setAppSwitches(app, batch, CONSOLE_SWITCHES, std::size(CONSOLE_SWITCHES));
  // The units add their own keys to the same batch, so they are saved in the same
  // savePersistentBatch call.
  if (app->units) setUnitsBatch(app->units, batch);
  setAppInteger(batch, "DegreesDec", app->degreesDec);
  setAppInteger(batch, "InitZoom", app->initZoom);
  setAppSwitches(app, batch, BEHAVIOUR_SWITCHES, std::size(BEHAVIOUR_SWITCHES));
  setAppInteger(batch, "Projection", app->projection);
  setAppSwitches(app, batch, VIEW_SWITCHES, std::size(VIEW_SWITCHES));
  return savePersistentBatch(batch) == 0 ? 0 : -1;
}

// --- Saved file names ---

static String *getAppName(const AppBase *app, const char *key) {
  char name[PATH_BUFFER];
  // Zero or less (absent or empty) gives null, never an empty String.
  if (readPersistent(getAppStore(app), SECTION, key, name, sizeof name) <= 0) return nullptr;
  return makeStringc(name);
}

String *getAppImageLoad(const AppBase *app) {
  return getAppName(app, "ImageLoad");
}
String *getAppImageSave(const AppBase *app) {
  return getAppName(app, "ImageSave");
}
String *getAppGPSSave(const AppBase *app) {
  return getAppName(app, "GPSSave");
}

static int saveAppName(AppBase *app, const char *key, const char *name) {
  if (!name) return -1;
  // Written at once through savePersistent, not through a batch.
  return savePersistent(getAppStore(app), SECTION, key, name) == 0 ? 0 : -1;
}

void setAppImageLoad(const AppBase *app, PersistentBatch *batch, const char *name) {
  if (!app || !name) return;
  setPersistentBatch(batch, SECTION, "ImageLoad", name);
  // With lastFolder set, the loaded name goes into ImageSave too, so a later getAppImageSave
  // returns it.
  if (app->lastFolder) setPersistentBatch(batch, SECTION, "ImageSave", name);
}

int saveAppImageLoad(AppBase *app, const char *name) {
  if (!app || !name || !getAppStore(app)) return -1;
  PersistentBatch *batch = makePersistentBatch(getAppStore(app));
  setAppImageLoad(app, batch, name);
  return savePersistentBatch(batch) == 0 ? 0 : -1;
}

int saveAppImageSave(AppBase *app, const char *name) {
  if (!app || !name || !getAppStore(app)) return -1;
  PersistentBatch *batch = makePersistentBatch(getAppStore(app));
  setPersistentBatch(batch, SECTION, "ImageSave", name);
  // The mirror image of setAppImageLoad: with lastFolder set, the saved name also becomes
  // ImageLoad.
  if (app->lastFolder) setPersistentBatch(batch, SECTION, "ImageLoad", name);
  return savePersistentBatch(batch) == 0 ? 0 : -1;
}

int saveAppGPSSave(AppBase *app, const char *name) {
  if (!app) return -1;
  // A null name is refused inside saveAppName.
  return saveAppName(app, "GPSSave", name);
}
