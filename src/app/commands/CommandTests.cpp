/*
 * Answers, for one view, whether each command can run now and whether its menu item shows a check.
 * The enabled tests read the view's still, the window state, the open dialogs and the app's facts.
 * The checked tests mostly read one app setting or one global diagnostic flag. appOf lets a view
 * without an app, or no view at all, read a default AppBase instead of null. Window states are
 * numbered 0 to 3, and the isNot* tests match them one by one.
 */
#include "app/commands/CommandTests.h"

#include "app/AppBase.h"
#include "foundation/Diag.h"
#include "foundation/String.h"
#include "foundation/Utility.h"
#include "geo/Units.h"
#include "shell/Canvas.h"
#include "shell/SysOrg.h"
#include "shell/Window.h"
#include "still/Still.h"
#include "view/PanView.h"
#include "view/Projection.h"
#include "view/ViewGeometry.h"

#include <algorithm>
#include <cmath>

namespace {

// Falls back to a function-local static AppBase built once with its default values, so every
// switch and value test answers from those defaults instead of dereferencing a null appbase.
const AppBase *appOf(const PanView *view) {
  static const AppBase none{};
  return view && view->appbase ? view->appbase : &none;
}

// A null view passes a null window on to getWindowState.
int stateOf(const PanView *view) {
  return getWindowState(view ? view->window : nullptr);
}

// False with no view or no app, so the canOpen* tests then report the dialog as openable.
bool isDialogOpen(PanView *view, int kind) {
  return view && view->appbase && isSysOrgDialogOpen(view->appbase->sysOrg, kind);
}

// The share of the canvas the whole still takes across and up, and the
// margin within which it counts as fitting: m / (m - 1) for the smaller
// canvas side m.
struct Fit {
  // fx and fy are the pel ratios across and up from the PanView. g is the fitting margin, and it
  // stays 1 when the smaller canvas side is 1 or less.
  double fx, fy, g;
};

// The view must be non-null, and the callers check hasFlatStill first. For an 800 by 600 canvas, m
// is 600 and g is 600/599, about 1.0017, so a ratio up to that still counts as fitting and one pel
// of rounding is tolerated.
Fit getFit(PanView *view) {
  Fit f{getPanViewPelratioX(view), getPanViewPelratioY(view), 1};
  double m = std::min(view->canvasx, view->canvasy);
  if (m > 1) f.g = m / (m - 1);
  return f;
}

// Counts only in window state 0, and only when the still fits within the margin both across and
// up.
bool fitsAlready(PanView *view) {
  Fit f = getFit(view);
  return stateOf(view) == 0 && f.fx <= f.g && f.fy <= f.g;
}

// States 2 and 3 are the ones isNotMaximised and isNotFullScreen compare against.
bool isFullOrMaximised(PanView *view) {
  return stateOf(view) == 2 || stateOf(view) == 3;
}

// A missing entry, or one with rank 0 or less, counts as no unit at that position.
bool hasUnitAt(PanView *view, int position) {
  const UnitsEntry *e = getUnitsEntry(appOf(view)->units, position);
  return e && e->rank > 0;
}

} // namespace

// --- Enabled ---

bool hasStill(PanView *view) {
  return view && view->still;
}
bool hasFlatStill(PanView *view) {
  return hasStill(view) && !isStill360(view->still);
}
bool has360Still(PanView *view) {
  return hasStill(view) && isStill360(view->still);
}
bool canExpandStill(PanView *view) {
  return has360Still(view) && !isStillFullSphere(view->still);
}
bool hasStillFile(PanView *view) {
  // An empty still name counts the same as no name.
  return hasStill(view) && view->stillname && view->stillname->chars[0];
}

// Needs a changed still whose name has the extension jpg or jpeg, with case ignored: "pano.JPG"
// passes, "pano.png" does not.
bool canSaveStill(PanView *view) {
  if (!hasStillFile(view) || !isStillChanged(view->still)) return false;
  const char *ext = getPathExt(view->stillname->chars);
  return isEqualNoCase(ext, "jpg") || isEqualNoCase(ext, "jpeg");
}

// Off when the zoom is already within 0.9999 to 1.0001, or when the still's dimensions cannot be
// read. Otherwise it is on in any state other than 0. In state 0 the canvas must be smaller than
// the still both ways: an 800 by 600 canvas with a 4000 by 2000 still is on, but with a 640 by 480
// still it is off.
bool canZoomTo100(PanView *view) {
  if (!hasStill(view)) return false;
  double ratio = getPanViewZoom(view);
  if (!(ratio < 0.9999 || ratio > 1.0001)) return false;
  double sd, sx, sy;
  if (getStillDims(view->still, &sd, &sx, &sy) != 0) return false;
  return stateOf(view) != 0 || (view->canvasx < sx && view->canvasy < sy);
}

bool canFitAspect(PanView *view) {
  return hasFlatStill(view) && stateOf(view) == 0 && !fitsAlready(view);
}

// In states 2 and 3 it is on whenever fy lies outside 1/g to g. Otherwise the height must overflow
// past g by no more than the width does: fx 1.5 and fy 1.2 enable fit height and not fit width.
bool canFitHeight(PanView *view) {
  if (!hasFlatStill(view)) return false;
  Fit f = getFit(view);
  if (isFullOrMaximised(view) && (f.fy > f.g || f.fy < 1 / f.g)) return true;
  return f.fy > f.g && f.fy <= f.fx;
}

bool canFitWidth(PanView *view) {
  if (!hasFlatStill(view)) return false;
  Fit f = getFit(view);
  if (isFullOrMaximised(view) && (f.fx > f.g || f.fx < 1 / f.g)) return true;
  return f.fx > f.g && f.fx <= f.fy;
}

// Compares yaw and pitch with exactly zero, so any tiny offset enables centring.
bool canCentre(PanView *view) {
  return hasStill(view) && !(view->stance.yaw == 0 && view->stance.pitch == 0);
}
// A NaN bearing from the still means it has no bearing.
bool hasBearingStill(PanView *view) {
  return hasStill(view) && !std::isnan(getStillNumber(view->still, STN_BEAR));
}
bool hasGridOffStill(PanView *view) {
  return hasStill(view) && !appOf(view)->show.showGrid;
}
// Latitude and longitude must both be non-NaN.
bool hasLocation(PanView *view) {
  return hasStill(view) && !std::isnan(getStillNumber(view->still, STN_LAT)) &&
         !std::isnan(getStillNumber(view->still, STN_LON));
}
bool canShowMap(PanView *view) {
  return hasLocation(view) && appOf(view)->facts.networkAlive;
}
bool canShowGpx(PanView *view) {
  return hasLocation(view) && appOf(view)->facts.gpxViewer;
}
bool canShowGpxDirection(PanView *view) {
  return canShowGpx(view) && hasBearingStill(view);
}
bool canShowKml(PanView *view) {
  return hasLocation(view) && appOf(view)->facts.kmlViewer;
}
bool canShowKmlDirection(PanView *view) {
  return canShowKml(view) && hasBearingStill(view);
}
bool isNotLoading(PanView *view) {
  return !isPanViewLoading(view);
}
bool isConsoleOn(PanView *view) {
  return appOf(view)->console;
}
bool canOpenResize(PanView *view) {
  return !isDialogOpen(view, DIALOG_RESIZE);
}
bool canOpenGeography(PanView *view) {
  return !isDialogOpen(view, DIALOG_GEOGRAPHY);
}
bool canOpenEnhance(PanView *view) {
  return !isDialogOpen(view, DIALOG_ENHANCE);
}
// Besides the dialog being closed, the window must be in state 0.
bool canOpenAspect(PanView *view) {
  return !isDialogOpen(view, DIALOG_RATIO) && stateOf(view) == 0;
}
bool isNotFullScreen(PanView *view) {
  return stateOf(view) != 3;
}
bool isNotMaximised(PanView *view) {
  return stateOf(view) != 2;
}
bool isNotMinimised(PanView *view) {
  return stateOf(view) != 1;
}
bool isNotRestored(PanView *view) {
  return stateOf(view) != 0;
}

// --- Checked ---

#define SWITCH_TEST(name, field)                                                                   \
  bool name(PanView *view) {                                                                       \
    return appOf(view)->field;                                                                     \
  }
// Each expansion defines a test that returns the named field of appOf(view), so a view without an
// app reads the default AppBase.
SWITCH_TEST(isShowNone, show.showNone)
SWITCH_TEST(isShowCompassPoints, show.showCompassPoints)
SWITCH_TEST(isShowGrid, show.showGrid)
SWITCH_TEST(isShowCursorYawPitch, show.showCursorYawPitch)
SWITCH_TEST(isShowEnhancements, show.showEnhancements)
SWITCH_TEST(isShowPerformance, show.showPerformance)
SWITCH_TEST(isShowViewAngles, show.showViewAngles)
SWITCH_TEST(isShowViewYawPitch, show.showViewYawPitch)
SWITCH_TEST(isShowImageCamera, show.showImageCamera)
SWITCH_TEST(isShowImageCopyright, show.showImageCopyright)
SWITCH_TEST(isShowImageDescription, show.showImageDescription)
SWITCH_TEST(isShowImageExposure, show.showImageExposure)
SWITCH_TEST(isShowImageGPS, show.showImageGPS)
SWITCH_TEST(isShowImageStat, show.showImageStat)
SWITCH_TEST(isShowImageLens, show.showImageLens)
SWITCH_TEST(isShowImageTime, show.showImageTime)
SWITCH_TEST(isLastFolder, lastFolder)
SWITCH_TEST(isPoleFill, poleFill)
SWITCH_TEST(isSaveUnYaw, saveUnYaw)
SWITCH_TEST(isUseICCsRGB, useICCsRGB)
SWITCH_TEST(isConsole, console)
SWITCH_TEST(isSmoothMinify, smoothMinify)
#undef SWITCH_TEST

bool isShowHorizonLine(PanView *view) {
  // The grid switch also checks the horizon, North and tilt items, whatever their own switches
  // say.
  return appOf(view)->show.showHorizonLine || appOf(view)->show.showGrid;
}
bool isShowNorthLine(PanView *view) {
  return appOf(view)->show.showNorthLine || appOf(view)->show.showGrid;
}
bool isShowTilt(PanView *view) {
  return appOf(view)->show.showTilt || appOf(view)->show.showGrid;
}

// Each expansion compares one AppBase field with a fixed value, so exactly one item of a group can
// be checked at a time.
#define VALUE_TEST(name, field, value)                                                             \
  bool name(PanView *view) {                                                                       \
    return appOf(view)->field == (value);                                                          \
  }
// The initial zoom is read as 0 for default, 1 for min, 2 for max and 3 for 100.
VALUE_TEST(isInitZoomMin, initZoom, 1)
VALUE_TEST(isInitZoomDefault, initZoom, 0)
VALUE_TEST(isInitZoomMax, initZoom, 2)
VALUE_TEST(isInitZoom100, initZoom, 3)
VALUE_TEST(isProjectionRectilinear, projection, VIEW_RECTILINEAR)
VALUE_TEST(isProjectionStereographic, projection, VIEW_STEREOGRAPHIC)
VALUE_TEST(isProjectionPanini, projection, VIEW_PANINI)
VALUE_TEST(isProjectionFisheye, projection, VIEW_FISHEYE)
VALUE_TEST(isDegreesDMS, degreesDec, 0)
VALUE_TEST(isDegreesDM, degreesDec, 1)
VALUE_TEST(isDegreesUTM, degreesDec, 2)
VALUE_TEST(isDegrees5, degreesDec, 5)
VALUE_TEST(isDegrees6, degreesDec, 6)
VALUE_TEST(isDegrees7, degreesDec, 7)
#undef VALUE_TEST

bool isUnits1(PanView *view) {
  // Positions 1 to 3 of the app's units table. A unit counts as chosen when its rank is above 0.
  return hasUnitAt(view, 1);
}
bool isUnits2(PanView *view) {
  return hasUnitAt(view, 2);
}
bool isUnits3(PanView *view) {
  return hasUnitAt(view, 3);
}

// The diagnostic tests ignore the view and read global flags, so every window shows the same
// check.
bool isDiag(PanView *) {
  return Diag != 0;
}
bool isDiagMsg(PanView *) {
  return DiagMsg != 0;
}
bool isLogExtra(PanView *) {
  return LogExtra != 0;
}
bool isLogMsg(PanView *) {
  return LogMsg != 0;
}
bool isTestMode(PanView *) {
  return DiagTest != 0;
}
bool isVista(PanView *) {
  return Vista != 0;
}
// A null view reads as unchecked here and in the two menu and title tests below.
bool isKeepCentred(PanView *view) {
  return view && view->keepcentred;
}
bool isMenuBarShown(PanView *view) {
  return view && isWindowMenuShown(view->window);
}
bool isTitleBarShown(PanView *view) {
  return view && isWindowTitleShown(view->window);
}
