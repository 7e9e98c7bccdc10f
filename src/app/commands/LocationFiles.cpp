/*
 * Writes a view's location document and opens web maps in the desktop's browser.
 * writePanViewLocation builds the text with makeLocationDocument, takes either the caller's path
 * or a Transient path made from the view's title name, and passes both to writeLocationFile, which
 * goes through a Replacement. browseWebMap checks the network when it has a web agent, builds the
 * map address, and hands it to a watched desktop opener.
 */
#include "app/commands/LocationFiles.h"

#include "app/AppBase.h"
#include "app/Notify.h"
#include "foundation/Diag.h"
#include "foundation/Replacement.h"
#include "foundation/String.h"
#include "foundation/Transient.h"
#include "geo/Location.h"
#include "platform/Launch.h"
#include "shell/SysOrg.h"
#include "shell/Web.h"
#include "view/PanView.h"
#include "view/ViewLocation.h"
#include "view/ViewName.h"

#include <cmath>
#include <cstdio>
#include <cstring>

int browseWebMap(Web *web, LatLon location, int zoom, int mapType) {
  // With no web agent the network check is skipped and the map is opened directly.
  if (web && isNetworkAlive(web) <= 0) {
    std::printf("browseWebMap: Web unavailable\n");
    return -50;
  }
  String *address = nullptr;
  int rc = makeWebMapAddress(location, zoom, mapType, &address);
  if (rc != 0) return rc;
  if (Diag) std::printf("URL: %s\n", address->chars);
  // The same words whether the opener cannot start or finds no browser.
  char failure[100];
  // The code in the text is fixed at -1 because a failed start also returns -1, so the message
  // matches whichever way the opening fails.
  std::snprintf(failure, sizeof failure,
                "Sorry, no program could be started to show the map (rc=%d).", -1);
  // Any non-zero result from the opener becomes -1.
  rc = openWithDesktopWatched(address->chars, failure, notifyOpenFailure) == 0 ? 0 : -1;
  freeString(address);
  return rc;
}

// "<title name>.<ext>" in the Transient folder; characters a Transient name
// may not hold become '_'.
static String *makeShowPath(PanView *view, const char *ext) {
  AppBase *app = view->appbase;
  Transient *transient = app && app->sysOrg ? app->sysOrg->transient : nullptr;
  String *base = getPanViewTitleName(view, '_');
  String *name = base ? makeStringf("%s.%s", base->chars, ext) : nullptr;
  freeString(base);
  if (!name) return nullptr;
  // The replacement runs after the extension is added, so the '.' before "gpx" or "kml" is kept.
  for (char *p = name->chars; *p; p++)
    if (*p == ':' || *p == '\\' || *p == '/') *p = '_';
  String *path = transientPath(transient, name->chars);
  freeString(name);
  return path;
}

// Writes the text as the whole file. Returns 0 or the writer's code.
static int writeLocationFile(const char *path, const String *text) {
  Replacement r;
  int rc = openReplacement(nullptr, path, &r);
  if (rc != 0) {
    std::printf("Could not open GPS file '%s'\n", path);
    return rc;
  }
  // The replacement is committed only after the whole text is written. A failed write or commit
  // abandons it, so the target is not left half replaced.
  if ((rc = writeFile(r.file, text->chars, static_cast<int64_t>(std::strlen(text->chars)))) != 0 ||
      (rc = commitReplacement(&r)) != 0) {
    abandonReplacement(&r);
    std::printf("Could not write GPS file '%s'\n", path);
    return rc;
  }
  return 0;
}

String *writePanViewLocation(PanView *view, const char *file, double direction, int kind,
                             int *result) {
  // The -2 stays in *result for the early returns: a null view, an unknown kind, or a document
  // that cannot be made.
  if (result) *result = -2;
  if (!view || (kind != LOCATION_GPX && kind != LOCATION_KML)) return nullptr;
  String *text = makeLocationDocument(view, direction, kind == LOCATION_KML ? 1 : 0);
  if (!text) return nullptr;
  String *path =
      file ? makeStringc(file) : makeShowPath(view, kind == LOCATION_KML ? "kml" : "gpx");
  // -3 marks a Transient path that could not be made.
  int rc = path ? writeLocationFile(path->chars, text) : -3;
  freeString(text);
  if (result) *result = rc;
  if (rc != 0) {
    freeString(path);
    return nullptr;
  }
  // The caller owns the returned path and frees it with freeString.
  return path;
}
