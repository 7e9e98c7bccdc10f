#include "app/Resources.h"

#include "app/AppBase.h"
#include "foundation/String.h"
#include "foundation/Transient.h"
#include "platform/Worker.h"
#include "shell/SysOrg.h"
#include "shell/Web.h"

#include <new>
#include <string>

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
    app->facts.gpxViewer = foundGpxViewer;
    app->facts.kmlViewer = foundKmlViewer;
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
  app->facts.networkAlive = isNetworkAlive(app->web) > 0;
  app->facts.gpxViewer = foundGpxViewer;
  app->facts.kmlViewer = foundKmlViewer;
  // The lookups start other programs: not before the first picture is shown.
  Transient *transient = app->sysOrg ? app->sysOrg->transient : nullptr;
  if (!app->redraw.firstDrawDone || !transient || resourcesJob) return;
  ResourcesJob *r = new (std::nothrow)
      ResourcesJob{getTestFile(transient, "gpx"), getTestFile(transient, "kml"), false, false};
  if (!r) return;
  resourcesJob = startJob(&RESOURCES_JOB, r);
  if (!resourcesJob) freeResourcesJob(r);
}

void stopAppResources() {
  if (!resourcesJob) return;
  cancelJob(resourcesJob);
  waitJob(resourcesJob, RESOURCES_STOP_MS);
  dropJob(resourcesJob);
  resourcesJob = nullptr;
}
