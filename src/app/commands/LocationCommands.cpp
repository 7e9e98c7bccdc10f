// The camera location of a view's picture: saved as a GPX or KML file,
// shown on a web map, or shown with the desktop's GPX or KML viewer (with
// the direction of the press point when asked).
#include "app/AppBase.h"
#include "app/Notify.h"
#include "app/commands/CommandHandlers.h"
#include "app/commands/Commands.h"
#include "app/commands/LocationFiles.h"
#include "app/commands/PressPoint.h"
#include "foundation/Diag.h"
#include "foundation/Result.h"
#include "foundation/String.h"
#include "foundation/Utility.h"
#include "geo/Location.h"
#include "platform/Launch.h"
#include "shell/FileSelector.h"
#include "shell/Window.h"
#include "still/Still.h"
#include "view/PanView.h"
#include "view/ViewName.h"

#include <cmath>
#include <cstdio>

namespace {

// The location of the view's still; false (after telling the user) when it
// has none.
bool getViewLocation(PanView *view, LatLon *location) {
  Still *still = isPanViewLoading(view) ? nullptr : view->still;
  if (!still) return false;
  *location = {getStillNumber(still, STN_LAT), getStillNumber(still, STN_LON)};
  if (!std::isnan(location->lat) && !std::isnan(location->lon)) return true;
  notifyUser(view->window, "Sorry; this image has no camera location (latitude and longitude) to "
                           "show or save.\n\nYou can give it one with 'Image -> Change image "
                           "geography'.");
  return false;
}

// The start of the location save selector: the folder and extension of the
// last saved location file, else the folder of the view's file and the kind
// of viewer the desktop has; the name proposed is the view's base name.
void getLocationStart(PanView *view, char *path, char *name) {
  AppBase *app = view->appbase;
  String *saved = getAppGPSSave(app);
  String *folder = saved ? nullptr : getPanViewFolder(view);
  const char *ext = app->facts.kmlViewer && !app->facts.gpxViewer ? "kml" : "gpx";
  path[0] = 0;
  if (saved) {
    copyChars(path, saved->chars, PATH_BUFFER);
    stripPathFileName(path);
    const char *own = getPathExt(getPathFileName(saved->chars));
    if (*own) ext = own;
  } else if (folder) {
    copyChars(path, folder->chars, PATH_BUFFER);
  }
  String *base = getPanViewTitleName(view, '_');
  std::snprintf(name, PATH_BUFFER, "%s.%s", base ? base->chars : "", ext);
  freeString(base);
  freeString(saved);
  freeString(folder);
}

// The document kind of a file name's extension, or 0.
int getLocationKind(const char *path) {
  const char *ext = getPathExt(getPathFileName(path));
  if (isEqualNoCase(ext, "gpx")) return LOCATION_GPX;
  if (isEqualNoCase(ext, "kml")) return LOCATION_KML;
  return 0;
}

bool hasViewerFor(const AppBase *app, int kind) {
  return kind == LOCATION_GPX ? app->facts.gpxViewer : app->facts.kmlViewer;
}

} // namespace

int runLocSave(PanView *view, intptr_t) {
  LatLon location;
  if (!getViewLocation(view, &location)) return COMMAND_DONE;
  if (Diag) std::printf("LocSave [have Loc] ...\n");
  char path[PATH_BUFFER], name[PATH_BUFFER];
  getLocationStart(view, path, name);
  if (saveFile(getWindowHandle(view->window), SELECT_GPS, path, name) != SELECT_CHOSEN) {
    if (Diag) std::printf("No file selected for LOCSAVE\n");
    return COMMAND_DONE;
  }
  if (Diag) std::printf("File selected for LOCSAVE: %s\n", path);
  int kind = getLocationKind(path);
  if (!kind) {
    notifyUser(view->window, "Unexpected extension '%s' for Save Location; please try again.",
               getPathExt(getPathFileName(path)));
    return COMMAND_DONE;
  }
  int rc = 0;
  String *written = writePanViewLocation(view, path, NAN, kind, &rc);
  if (!written) {
    const char *why = describeFileResult(rc, path);
    notifyUser(view->window,
               "Sorry, could not write file '%s' for Save Location; please try again.\n\nReason: "
               "%s.",
               path, why);
    return COMMAND_DONE;
  }
  if (Diag) std::printf("GPS file saved: %s\n", written->chars);
  saveAppGPSSave(view->appbase, written->chars);
  if (hasViewerFor(view->appbase, kind)) openWithDesktop(written->chars);
  freeString(written);
  return COMMAND_DONE;
}

// --- Web maps ---

static int showOnWebMap(PanView *view, int id, int mapType) {
  LatLon location;
  if (!getViewLocation(view, &location)) return COMMAND_DONE;
  if (Diag) std::printf("LocShow [have Loc] id=%d...\n", id);
  int rc = browseWebMap(view->appbase->web, location, 16, mapType);
  if (rc == -50)
    notifyUser(view->window, "Sorry; the map cannot be shown because the network is not "
                             "available.");
  else if (rc != 0)
    notifyUser(view->window, "Sorry, no program could be started to show the map (rc=%d).", rc);
  return COMMAND_DONE;
}

int runLocShowSat(PanView *view, intptr_t) {
  return showOnWebMap(view, ID_LOCSHOWSAT, WEBMAP_SATELLITE);
}
int runLocShowMap(PanView *view, intptr_t) {
  return showOnWebMap(view, ID_LOCSHOWMAP, WEBMAP_REGULAR);
}

// --- GPX and KML viewers ---

// Writes the location (with the press point's direction when asked and the
// still has a bearing) into the Transient folder and opens it with the
// desktop's viewer for that kind.
static int showInViewer(PanView *view, int id, int kind, bool direction) {
  LatLon location;
  if (!getViewLocation(view, &location)) return COMMAND_DONE;
  if (Diag) std::printf("LocShow [have Loc] id=%d...\n", id);
  if (!hasViewerFor(view->appbase, kind)) {
    std::printf(kind == LOCATION_GPX ? "ID_LOCSHOWGPX requested but no GPX viewer\n"
                                     : "ID_LOCSHOWKML requested but no KML viewer\n");
    notifyUser(view->window, "Sorry; no program to open %s files was found on this computer.",
               kind == LOCATION_GPX ? "GPX" : "KML");
    return COMMAND_DONE;
  }
  double bearing = NAN, x, y;
  if (direction && !std::isnan(getStillNumber(view->still, STN_BEAR)) &&
      getPanViewPressAngles(view, &x, &y) == 0)
    bearing = x;
  String *written = writePanViewLocation(view, nullptr, bearing, kind);
  if (!written) {
    notifyUser(nullptr, "Sorry, could not write file for showing location\n\nPossibly Skylumen is "
                        "being run from read-only storage.");
    return COMMAND_DONE;
  }
  if (openWithDesktop(written->chars) != 0)
    notifyUser(view->window, "Sorry, no program could be started to show '%s'.", written->chars);
  freeString(written);
  return COMMAND_DONE;
}

int runLocShowGpx(PanView *view, intptr_t) {
  return showInViewer(view, ID_LOCSHOWGPX, LOCATION_GPX, false);
}
int runDirShowGpx(PanView *view, intptr_t) {
  return showInViewer(view, ID_DIRSHOWGPX, LOCATION_GPX, true);
}
int runLocShowKml(PanView *view, intptr_t) {
  return showInViewer(view, ID_LOCSHOWKML, LOCATION_KML, false);
}
int runDirShowKml(PanView *view, intptr_t) {
  return showInViewer(view, ID_DIRSHOWKML, LOCATION_KML, true);
}
