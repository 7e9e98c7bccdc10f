#include "app/Update.h"

#include "app/AppBase.h"
#include "app/AppViews.h"
#include "foundation/Diag.h"
#include "foundation/Mutex.h"
#include "foundation/Persistent.h"
#include "foundation/Product.h"
#include "foundation/String.h"
#include "foundation/Transient.h"
#include "foundation/Utility.h"
#include "foundation/XML.h"
#include "platform/Worker.h"
#include "shell/SysOrg.h"
#include "shell/Web.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

static const char SECTION[] = "AppBase";

// The longest a fetch of the update data may take, seconds.
static const int UPDATE_SECONDS = 10;

// The longest value of UpdateVersion, UpdateVersionDate and UpdateLastCheck.
static const int UPDATE_KEY_CHARS = 10;

// How often the alert is shown for one new version.
static const double UPDATE_ALERTS = 3;

// The running check, or null; on the window's thread only.
static Job *updateJob;

// The most the update data may hold: a small XML file.
static const int64_t UPDATE_MAX_BYTES = 1 << 20;

// How long the end of the run waits for a check that has been cancelled.
static const int UPDATE_STOP_MS = 300;
static std::mutex addressLock;
static std::string updateAddress;

void setAppUpdateAddress(const char *url) {
  std::lock_guard<std::mutex> hold(addressLock);
  updateAddress = url ? url : "";
}

const char *getAppUpdateAddress() {
  static thread_local std::string copy;
  std::lock_guard<std::mutex> hold(addressLock);
  if (!updateAddress.empty()) return (copy = updateAddress).c_str();
  copy = SKYLUMEN_WEBSITE;
  while (!copy.empty() && copy.back() == '/') copy.pop_back();
  copy += "/SkylumenAppData.xml";
  return copy.c_str();
}

// A settings value of at most size - 1 characters; empty when missing.
static std::string readUpdateKey(AppBase *app, const char *key, int size) {
  char value[32];
  if (readPersistent(getAppStore(app), SECTION, key, value, size < 32 ? size : 32) <= 0) return "";
  return value;
}

// The update keys hold at most 10 characters; a longer text from the
// website is cut to what is read back.
static void writeUpdateKey(AppBase *app, const char *key, const char *value) {
  char text[UPDATE_KEY_CHARS + 1];
  copyChars(text, value, sizeof text);
  savePersistent(getAppStore(app), SECTION, key, text);
}

// Replaces one of the application base's update texts, under the views
// mutex so that drawing and menus never see it half replaced.
static void replaceUpdateText(AppBase *app, String **field, const char *text) {
  String *fresh = makeStringc(text);
  lockMutex(app->viewsMutex);
  String *old = *field;
  *field = fresh;
  unlockMutex(app->viewsMutex);
  freeString(old);
}

static double readVersion(const String *text) {
  return text ? doubleFromString(text) : NAN;
}

static double thisVersion() {
  String *v = makeStringc(SKYLUMEN_VERSION);
  double n = doubleFromString(v);
  freeString(v);
  return n;
}

int newAppUpdate(AppBase *app) {
  if (!app) return -1;
  lockMutex(app->viewsMutex);
  bool known = app->update.updateVersion != nullptr;
  double latest = readVersion(app->update.updateVersion);
  unlockMutex(app->viewsMutex);
  if (!known) {
    if (Diag) std::printf("newAppUpdate: updateversion is NULL\n");
    return -1;
  }
  if (std::isnan(latest)) return -1;
  return latest > thisVersion() ? 1 : 0;
}

String *getAppNewVersion(AppBase *app) {
  if (newAppUpdate(app) != 1) return nullptr;
  lockMutex(app->viewsMutex);
  String *latest = copyString(app->update.updateVersion);
  unlockMutex(app->viewsMutex);
  return latest;
}

void bumpAppUpdateCount(AppBase *app) {
  if (!app) return;
  std::string text = readUpdateKey(app, "UpdateCount", 24);
  String *s = makeStringc(text.c_str());
  double n = doubleFromString(s);
  freeString(s);
  // Whatever the file says, the count stays a number that one more fits.
  int count = std::isnan(n) ? 0 : static_cast<int>(std::clamp(n, -1e9, 1e9));
  char value[16];
  std::snprintf(value, sizeof value, "%d", count + 1);
  writeUpdateKey(app, "UpdateCount", value);
  if (Diag)
    std::printf("bumpAppUpdateCount: count now '%s'\n",
                readUpdateKey(app, "UpdateCount", 24).c_str());
}

// --- Parsing ---

namespace {

// What the update data say.
struct UpdateFacts {
  std::string version; // empty when not given
  std::string date;
};

// One child element of the update data; false when the file is not ours.
bool takeUpdateElement(XMLitem *item, UpdateFacts *facts) {
  String *name = getXMLItemNameString(item);
  String *text = item->firstChild ? getXMLText(item->firstChild) : nullptr;
  bool ok = name && text;
  if (!ok) {
    std::printf("parseAppUpdateData: NULL name or work String\n");
  } else if (isEqualNoCase(name->chars, "name") && !isEqualNoCase(text->chars, SKYLUMEN_PRODUCT)) {
    std::printf("parseAppUpdateData: downloaded file is for '%s',  not '%s'\n", text->chars,
                SKYLUMEN_PRODUCT);
    ok = false;
  } else if (isEqualNoCase(name->chars, "version")) {
    facts->version = text->chars;
  } else if (isEqualNoCase(name->chars, "date")) {
    facts->date = text->chars;
  }
  freeString(name);
  freeString(text);
  return ok;
}

// Reads the update data at path. 0, -12 for no path, -1 for any failure
// (the facts read before it stay).
int parseUpdateFacts(const char *path, UpdateFacts *facts) {
  if (!path) return -12;
  if (Diag) std::printf("parseAppUpdateData: parsing '%s'\n", path);
  XML *xml = makeXMLFromFile(nullptr, path);
  if (!xml) {
    std::printf("parseAppUpdateData: could not make/parse '%s' file\n", path);
    return -1;
  }
  int length = 0;
  const char *root = getXMLItemName(xml->root, &length);
  if (!root || length != 11 || std::strncmp(root, "programdata", 11) != 0) {
    std::printf("parseAppUpdateData: XML file root tag not '%s'\n", "programdata");
    freeXML(xml);
    return -1;
  }
  bool ok = true;
  for (XMLitem *item = xml->root->firstChild; item && ok; item = item->next)
    if (item->kind == XML_STARTTAG || item->kind == XML_EMPTYTAG)
      ok = takeUpdateElement(item, facts);
  freeXML(xml);
  if (!ok) {
    std::printf("parseAppUpdateData: parse of '%s' failed\n", path);
    return -1;
  }
  if (Diag) std::printf("parseAppUpdateData: good parse of '%s'\n", path);
  return 0;
}

// Puts what the update data said into the application base.
void takeUpdateFacts(AppBase *app, const UpdateFacts &facts) {
  if (!facts.version.empty())
    replaceUpdateText(app, &app->update.updateVersion, facts.version.c_str());
  if (!facts.date.empty())
    replaceUpdateText(app, &app->update.updateVersionDate, facts.date.c_str());
}

} // namespace

int parseAppUpdateData(AppBase *app, const char *path) {
  if (!path || !app) return -12;
  UpdateFacts facts;
  int rc = parseUpdateFacts(path, &facts);
  takeUpdateFacts(app, facts);
  return rc;
}

// --- The check ---

// How long the new-version alert stays, seconds.
static const double ALERT_SECONDS = 7.0;

// Ends the new-version alert once it has been shown long enough.
void endAppAlert(AppBase *app) {
  // The update check sets the alert from its thread, under the mutex.
  lockMutex(app->viewsMutex);
  bool ending =
      app->update.alertActive &&
      static_cast<uint32_t>(getTickCount() - app->update.alertStart) / 1000.0 > ALERT_SECONDS;
  if (ending) app->update.alertActive = false;
  unlockMutex(app->viewsMutex);
  if (!ending) return;
  bumpAppUpdateCount(app);
  undrawAppPanViews(app);
  requestAppPanViewDraw(app, nullptr);
  if (Diag) std::printf("drawAppPanViews: alert end.\n");
}

// Shows the alert for a newer version unless it was shown often enough.
static void startAppAlert(AppBase *app) {
  String *count = makeStringc(readUpdateKey(app, "UpdateCount", 24).c_str());
  double alerts = doubleFromString(count);
  freeString(count);
  if (alerts >= UPDATE_ALERTS) {
    if (Diag) std::printf("hacerGetAppUpdateData: alerts=%g [no alert]\n", alerts);
    return;
  }
  if (Diag) std::printf("hacerGetAppUpdateData: alert start ...\n");
  lockMutex(app->viewsMutex);
  app->update.alertStart = getTickCount();
  app->update.alertActive = true;
  unlockMutex(app->viewsMutex);
  undrawAppPanViews(app);
  requestAppPanViewDraw(app, nullptr);
}

// The update keys hold at most 10 characters; a longer text from the
// website is cut to what is read back.
static void setUpdateKey(PersistentBatch *batch, const char *key, const char *value) {
  char text[UPDATE_KEY_CHARS + 1];
  copyChars(text, value, sizeof text);
  setPersistentBatch(batch, SECTION, key, text);
}

// Remembers what the fetch told, in one write of the settings, and alerts
// for a newer version.
static void rememberAppUpdate(AppBase *app, double previous) {
  double latest = readVersion(app->update.updateVersion);
  if (Diag)
    std::printf("hacerGetAppUpdateData: current=%s lastupdate %g newupdate %g\n", SKYLUMEN_VERSION,
                previous, latest);
  PersistentBatch *batch = makePersistentBatch(getAppStore(app));
  if (latest > previous) {
    if (Diag) std::printf("hacerGetAppUpdateData: update %g > %g\n", latest, previous);
    setUpdateKey(batch, "UpdateCount", "0");
  }
  if (app->update.updateVersion)
    setUpdateKey(batch, "UpdateVersion", app->update.updateVersion->chars);
  if (app->update.updateVersionDate)
    setUpdateKey(batch, "UpdateVersionDate", app->update.updateVersionDate->chars);
  String *today = makeStringToday();
  if (today) {
    setUpdateKey(batch, "UpdateLastCheck", today->chars);
    replaceUpdateText(app, &app->update.updateLastCheck, today->chars);
  }
  freeString(today);
  bool newer = latest > thisVersion();
  if (!newer) {
    if (Diag && !app->update.updateVersion) std::printf("newAppUpdate: updateversion is NULL\n");
    setUpdateKey(batch, "UpdateCount", "0");
  }
  savePersistentBatch(batch);
  if (newer) startAppAlert(app);
}

namespace {

// The check as a job: it fetches and reads the update data with copies of
// what it needs; the window's thread takes what it found.
struct UpdateJob {
  AppBase *app;     // for the window's thread only
  Web web;          // a copy of the agent
  std::string url;  // the address of the update data
  std::string path; // the download's file in the transient folder
  bool fetched;     // the data were fetched and read
  UpdateFacts facts;
};

int hacerGetAppUpdateData(Job *job) {
  UpdateJob *u = static_cast<UpdateJob *>(getJobData(job));
  if (Diag) std::printf("hacerGetAppUpdateData: invoked\n");
  String *message = nullptr;
  int rc = getWebFile(&u->web, u->url.c_str(), u->path.c_str(), UPDATE_SECONDS, UPDATE_MAX_BYTES,
                      job, &message);
  if (message) {
    std::printf("hacerGetAppUpdateData: getWebFile rc=%d: %s\n", rc, message->chars);
  } else if (rc == 0) {
    if (Diag) std::printf("hacerGetAppUpdateData: getWebFile XML now at: '%s'\n", u->path.c_str());
    rc = parseUpdateFacts(u->path.c_str(), &u->facts);
    if (rc != 0)
      std::printf("hacerGetAppUpdateData: parseAppUpdateData rc=%d\n", rc);
    else
      u->fetched = true;
  }
  freeString(message);
  return 0;
}

void takeAppUpdate(Job *job) {
  if (!isJobFinished(job)) return;
  UpdateJob *u = static_cast<UpdateJob *>(getJobData(job));
  AppBase *app = u->app;
  // What was read stays read, also from data that turned out bad; only
  // good data are remembered.
  double previous = readVersion(app->update.updateVersion);
  takeUpdateFacts(app, u->facts);
  if (u->fetched) rememberAppUpdate(app, previous);
  app->update.updateRunning = false;
  updateJob = nullptr;
  dropJob(job);
}

void freeUpdateJob(void *data) {
  delete static_cast<UpdateJob *>(data);
}

const JobKind UPDATE_JOB = {"hacerGetAppUpd", hacerGetAppUpdateData, takeAppUpdate, freeUpdateJob,
                            false};

} // namespace

int getAppUpdateData(AppBase *app, bool forced) {
  if (!app || updateJob) return -1;
  std::string version = readUpdateKey(app, "UpdateVersion", UPDATE_KEY_CHARS + 1);
  if (!version.empty()) replaceUpdateText(app, &app->update.updateVersion, version.c_str());
  std::string date = readUpdateKey(app, "UpdateVersionDate", UPDATE_KEY_CHARS + 1);
  if (!date.empty()) replaceUpdateText(app, &app->update.updateVersionDate, date.c_str());
  if (forced) {
    writeUpdateKey(app, "UpdateCount", "0");
  } else {
    std::string last = readUpdateKey(app, "UpdateLastCheck", UPDATE_KEY_CHARS + 1);
    if (!last.empty()) replaceUpdateText(app, &app->update.updateLastCheck, last.c_str());
    String *today = makeStringToday();
    const char *day = today ? today->chars : "";
    if (DiagTest) std::printf("getAppUpdateData: LastCheck='%s', today='%s'\n", last.c_str(), day);
    bool done = isEqualNoCase(last.c_str(), day);
    freeString(today);
    if (done) {
      if (Diag) std::printf("getAppUpdateData: already checked today\n");
      return 1;
    }
  }
  Transient *transient = app->sysOrg ? app->sysOrg->transient : nullptr;
  String *path = transientPath(transient, "SkylumenAppDown.xml");
  if (!path || !app->web) {
    std::printf("hacerGetAppUpdateData: getWebFile rc=%d: %s\n", -13, "no transient folder");
    freeString(path);
    return -1;
  }
  UpdateJob *u =
      new (std::nothrow) UpdateJob{app, *app->web, getAppUpdateAddress(), path->chars, false, {}};
  freeString(path);
  if (!u) return -1;
  app->update.updateRunning = true;
  app->update.alertActive = false;
  updateJob = startJob(&UPDATE_JOB, u);
  if (!updateJob) {
    std::printf("getAppUpdateData: could not start hacerGetAppUpdateData thread\n");
    freeUpdateJob(u);
    app->update.updateRunning = false;
    return -1;
  }
  if (Diag) std::printf("getAppUpdateData: started hacerGetAppUpdateData thread [%d]\n", 0);
  return 0;
}

void stopAppUpdateCheck() {
  if (!updateJob) return;
  // A check that hangs on a slow server is given up: the download stops
  // within a twentieth of a second of the cancel and removes its file.
  cancelJob(updateJob);
  if (waitJob(updateJob, UPDATE_STOP_MS) != 0)
    std::printf("stopAppUpdateCheck: the check did not end in time; left behind\n");
  AppBase *app = getAppBase();
  if (app) app->update.updateRunning = false;
  dropJob(updateJob);
  updateJob = nullptr;
}
