// Editing the picture of a view: the horizon and North from the press point,
// turning and mirroring, filling the poles and expanding a partial panorama
// (in place or in a new window), and unyawing a panorama into a new window.
#include "app/AppBase.h"
#include "app/AppViews.h"
#include "app/Notify.h"
#include "app/commands/CommandHandlers.h"
#include "app/commands/Commands.h"
#include "app/commands/PressPoint.h"
#include "app/view/StillReads.h"
#include "app/view/ViewLife.h"
#include "foundation/Angles.h"
#include "foundation/Diag.h"
#include "foundation/Mutex.h"
#include "foundation/String.h"
#include "shell/Window.h"
#include "still/PoleFill.h"
#include "still/Still.h"
#include "still/StillEdit.h"
#include "view/PanView.h"
#include "view/ViewName.h"

#include <cmath>
#include <cstdio>

namespace {

// The still the command works on: none while a load replaces it.
Still *getEditStill(PanView *view) {
  return isPanViewLoading(view) ? nullptr : view->still;
}

void redrawAll(PanView *view) {
  undrawAppPanViews(view->appbase);
  requestAppPanViewDraw(view->appbase, view);
}

// A new window like the view's, showing still (whose hold it takes) from
// the stance yaw (NaN: the view's own). A new picture has no file name: it
// is not the picture of any file; with a suffix ("_filled") it is named
// after the view's picture all the same, for its title and the names
// proposed for its files. Returns false when the window could not be made.
bool showInNewView(PanView *view, Still *still, double yaw, const char *suffix) {
  PanView *copy = makePanViewCopy(view->appbase, view);
  if (!copy) {
    freeStill(still);
    notifyUser(view->window, "Could not create new view window, sorry.");
    return false;
  }
  if (still == copy->still) {
    freeStill(still);
  } else {
    String *made = makePanViewMadeName(view, suffix);
    lockMutex(copy->mutexstill);
    freeString(copy->stillname);
    freeString(copy->madename);
    copy->stillname = nullptr;
    copy->madename = made;
    unlockMutex(copy->mutexstill);
    replacePanViewStill(copy, still);
  }
  if (!std::isnan(yaw)) copy->stance.yaw = yaw;
  addAppPanView(view->appbase, copy);
  return true;
}

} // namespace

// --- Horizon and North ---

int runSetHorizon(PanView *view, intptr_t) {
  Still *still = getEditStill(view);
  double x, y;
  if (!still || isStill360(still) || getPanViewPressAngles(view, &x, &y) != 0) return COMMAND_DONE;
  double tilt = getStillNumber(still, STN_TILT);
  if (Diag) std::printf("SetHorizon down lat=%g, still tilt=%g\n", y, tilt);
  double fresh = normPitch(std::isnan(tilt) ? -y : tilt - y);
  if (setStillNumber(still, STN_TILT, fresh) != 0)
    std::printf("Could not save new tilt to Still\n");
  if (Diag)
    std::printf("SetHorizon new tilt=%f, new still tilt=%f\n", fresh,
                getStillNumber(still, STN_TILT));
  view->appbase->show.showHorizonLine = true;
  view->appbase->show.showTilt = true;
  redrawAll(view);
  return COMMAND_DONE;
}

int runSetNorth(PanView *view, intptr_t) {
  Still *still = getEditStill(view);
  double x, y;
  if (!still || getPanViewPressAngles(view, &x, &y) != 0) return COMMAND_DONE;
  double bear = getStillNumber(still, STN_BEAR);
  if (Diag) std::printf("SetNorth down lon=%f, still base bearing=%f\n", x, bear);
  double fresh = normaliseBearing(std::isnan(bear) ? -x : bear - x);
  int rc = setStillNumber(still, STN_BEAR, fresh);
  if (rc != 0) std::printf("Could not save new bearing to Still, rc=%d\n", rc);
  if ((rc = setStillNumber(still, STN_BEARTRUE, 1)) != 0)
    std::printf("Could not save new beartrue to Still, rc=%d\n", rc);
  if (Diag) std::printf("SetNorth new bear=%f [True]\n", getStillNumber(still, STN_BEAR));
  view->appbase->show.showNorthLine = true;
  view->appbase->show.showCompassPoints = true;
  redrawAll(view);
  return COMMAND_DONE;
}

// --- Turning and mirroring ---

namespace {

struct Transform {
  const char *name;  // the command's name in messages
  const char *label; // the transform in the result line
  double rotation;
  bool mirrorx, mirrory;
};

int runTransform(PanView *view, const Transform &t) {
  Still *still = getEditStill(view);
  if (!still) return COMMAND_DONE;
  if (isStill360(still)) {
    std::printf("%s can only be used when viewing non-360º\n", t.name);
    return COMMAND_DONE;
  }
  if (refuseStillRead(view, still)) return COMMAND_DONE;
  int rc = transformStill(still, t.rotation, t.mirrorx, t.mirrory);
  std::printf("transformStill %s rc=%d\n", t.label, rc);
  tellAppStillEdited(view->appbase, still);
  sendWindowMessage(view->window, WM_COMMAND, ID_FITASPECT, 0);
  redrawAll(view);
  return COMMAND_DONE;
}

} // namespace

int runStillCwise(PanView *view, intptr_t) {
  return runTransform(view, {"STILLCWISE", "+90", 90, false, false});
}
int runStillCcwise(PanView *view, intptr_t) {
  return runTransform(view, {"STILLCCWISE", "-90", -90, false, false});
}
int runStillMirrorX(PanView *view, intptr_t) {
  return runTransform(view, {"STILLMIRRORX", "flip X", 0, true, false});
}
int runStillMirrorY(PanView *view, intptr_t) {
  return runTransform(view, {"STILLMIRRORY", "flip Y", 0, false, true});
}

// --- Poles and spheres ---

// A new window with the 360 still expanded or filled beyond pitch degrees,
// named after the view's picture with the suffix.
static int fillToNewView(PanView *view, double pitch, int rc, const char *suffix) {
  Still *still = getEditStill(view);
  if (!still || !isStill360(still)) return COMMAND_DONE;
  Still *filled = nullptr;
  if (rc == 0) rc = copyStillSphere(still, pitch, &filled);
  if (rc == -3) {
    notifyUser(nullptr, "Sorry; not enough memory to create filled image.\n\nYou may need to use "
                        "the 64-bit Skylumen to do this.");
    return COMMAND_DONE;
  }
  if (rc < 0 || !filled) {
    std::printf("fill Still Sphere/Pop rc=%d\n", rc);
    notifyUser(nullptr,
               "Sorry; could not create filled image [rc=%d].\n\nYou may need to use the 64-bit "
               "Skylumen to do this.",
               rc);
    return COMMAND_DONE;
  }
  if (filled == still) { // nothing was missing beyond that pitch
    freeStill(filled);
    return COMMAND_DONE;
  }
  if (Diag)
    std::printf("ID_PANFILL... stillX,Y=%u,%u\n", unsigned(filled->image->x),
                unsigned(filled->image->y));
  if (showInNewView(view, filled, NAN, suffix)) postWindowCommand(view->window, ID_REDRAWALL, 0);
  return COMMAND_DONE;
}

int runPanFillSphere(PanView *view, intptr_t) {
  return fillToNewView(view, 90, 0, "_sphere");
}

// The fills from the cursor: beyond the press point's vertical angle, on
// its side of the horizon.
static int fillFromPressPoint(PanView *view) {
  double x = 0, y = 0;
  int rc = getPanViewPressAngles(view, &x, &y);
  return fillToNewView(view, y, rc, "_filled");
}

int runPanFillZenith(PanView *view, intptr_t) {
  return fillFromPressPoint(view);
}
int runPanFillNadir(PanView *view, intptr_t) {
  return fillFromPressPoint(view);
}

int runPanFillAutoPop(PanView *view, intptr_t) {
  Still *still = getEditStill(view);
  if (!still || !isStillFullSphere(still) || refuseStillRead(view, still)) return COMMAND_DONE;
  int rc = fillStillAuto(still);
  if (rc != 0) std::printf("ID_PANFILLAUTOPOP fillStillAuto rc=%d\n", rc);
  redrawAll(view);
  return COMMAND_DONE;
}

// --- Unyaw ---

int runStillUnyaw(PanView *view, intptr_t) {
  Still *still = getEditStill(view);
  if (!still || !isStill360(still)) {
    std::printf("ID_STILLUNYAW can only be used when viewing a 360º\n");
    return COMMAND_DONE;
  }
  std::printf("ID_STILLUNYAW ...\n");
  double yaw = view->stance.yaw;
  std::printf("ID_STILLUNYAW unyawStill pre  yaw=%g bear=%g\n", yaw,
              getStillNumber(still, STN_BEAR));
  Still *turned = nullptr;
  int rc = unyawStill(still, &yaw, &turned);
  std::printf("ID_STILLUNYAW unyawStill post newyaw=%g newbear=%g [rc=%d]\n", yaw,
              turned ? getStillNumber(turned, STN_BEAR) : NAN, rc);
  if (rc != 0 || !turned) return COMMAND_DONE;
  std::printf("ID_STILLUNYAW newview yaw=%g\n", yaw);
  if (!showInNewView(view, turned, yaw, nullptr)) return COMMAND_DONE;
  std::printf("ID_STILLUNYAW done\n");
  requestAppPanViewDraw(view->appbase, view);
  return COMMAND_DONE;
}
