// View direction and zoom commands: the viewpoint to the horizon, zenith,
// nadir or the picture's centre; zooming in and out by steps, about a point,
// to 100% and to the limits; fitting the picture's width or height.
#include "app/AppBase.h"
#include "app/AppViews.h"
#include "app/commands/CommandHandlers.h"
#include "app/commands/Commands.h"
#include "foundation/Diag.h"
#include "shell/Window.h"
#include "still/Still.h"
#include "view/PanView.h"
#include "view/ViewGeometry.h"

#include <cmath>
#include <cstdio>

namespace {

// Eleven zoom steps per doubling, and ninety-nine for the fine step.
const double COARSE_STEP = 0.02736636324218011;
const double FINE_STEP = 0.003040707026908901;
const double LOG10_2 = 0.3010299956639812;

int request(PanView *view) {
  requestAppPanViewDraw(view->appbase, view);
  return COMMAND_DONE;
}

// The power one step on from p: the nearest step (halves away from zero)
// plus direction steps.
double stepPower(double p, double step, int direction) {
  return (std::round(p / step) + direction) * step;
}

void setPower(PanView *view, double power) {
  stance s = view->stance;
  s.power = power;
  setPanViewStance(view, s);
}

int setPitch(PanView *view, double pitch) {
  setPanViewPitch(view, pitch);
  return request(view);
}

// Zooms keeping the direction under canvas pel (x, y) where it is.
int zoomAbout(PanView *view, int x, int y, double power) {
  double yaw, pitch;
  if (getPanViewXYcentre(view, x, y, &yaw, &pitch) != 0) return COMMAND_DONE;
  setPower(view, power);
  setPanViewXYangles(view, x, y, yaw, pitch);
  return request(view);
}

int zoomStepAbout(PanView *view, int x, int y, double step, int direction) {
  if (!view->still) return COMMAND_DONE;
  return zoomAbout(view, x, y, stepPower(view->stance.power, step, direction));
}

const Mouse &mouseOf(PanView *view) {
  return *view->window->mouse;
}

} // namespace

int runViewHorizon(PanView *view, intptr_t) {
  return setPitch(view, 0);
}
int runViewNadir(PanView *view, intptr_t) {
  return setPitch(view, -90);
}
int runViewZenith(PanView *view, intptr_t) {
  return setPitch(view, 90);
}

int runViewCentre(PanView *view, intptr_t) {
  setPanViewCentred(view);
  return request(view);
}

// Zoom in and out by one coarse step.
static int zoomStep(PanView *view, int direction) {
  if (!view->still) return COMMAND_DEFAULT;
  double old = view->stance.power, power = stepPower(old, COARSE_STEP, direction);
  if (DiagTest)
    std::printf("ZoomIn/Out newpower=%g oldpower=%g delpower=%g\n", power, old, power - old);
  setPower(view, power);
  return request(view);
}

int runZoomIn(PanView *view, intptr_t) {
  return zoomStep(view, 1);
}
int runZoomOut(PanView *view, intptr_t) {
  return zoomStep(view, -1);
}
int runZoomInAt(PanView *view, intptr_t) {
  return zoomStepAbout(view, mouseOf(view).x, mouseOf(view).y, COARSE_STEP, 1);
}
int runZoomOutAt(PanView *view, intptr_t) {
  return zoomStepAbout(view, mouseOf(view).x, mouseOf(view).y, COARSE_STEP, -1);
}
int runZoomInFine(PanView *view, intptr_t) {
  return zoomStepAbout(view, mouseOf(view).x, mouseOf(view).y, FINE_STEP, 1);
}
int runZoomOutFine(PanView *view, intptr_t) {
  return zoomStepAbout(view, mouseOf(view).x, mouseOf(view).y, FINE_STEP, -1);
}
int runZoomInPop(PanView *view, intptr_t) {
  return zoomStepAbout(view, mouseOf(view).pressX, mouseOf(view).pressY, COARSE_STEP, 1);
}
int runZoomOutPop(PanView *view, intptr_t) {
  return zoomStepAbout(view, mouseOf(view).pressX, mouseOf(view).pressY, COARSE_STEP, -1);
}

int runZoom100(PanView *view, intptr_t) {
  if (Diag) std::printf("zoom100: [ratio was %g]\n", getPanViewZoom(view));
  setPower(view, 0);
  if (Diag) std::printf("zoom100: [ratio now %g]\n", getPanViewZoom(view));
  return request(view);
}

int runZoom100Pop(PanView *view, intptr_t) {
  double was = getPanViewZoom(view);
  zoomAbout(view, mouseOf(view).pressX, mouseOf(view).pressY, 0);
  if (Diag) std::printf("zoom100pop: ratio now %g [was %g]\n", getPanViewZoom(view), was);
  return COMMAND_DONE;
}

int runZoomMax(PanView *view, intptr_t) {
  if (!view->still) return COMMAND_DONE;
  setPower(view, LOG10_2);
  return request(view);
}

int runZoomMin(PanView *view, intptr_t) {
  if (!view->still) return COMMAND_DONE;
  setPower(view, -1);
  return request(view);
}

// Fits the height (or width) when it is the side that does not fit yet; in
// a maximised or full-screen window always.
static int fitSide(PanView *view, bool height) {
  if (DiagTest) std::printf(height ? "ID_FITHEIGHT\n" : "ID_FITWIDTH\n");
  if (!view->still) return COMMAND_DONE;
  double fx = getPanViewPelratioX(view), fy = getPanViewPelratioY(view);
  bool fit =
      getWindowState(view->window) != 0 || (height ? fy > 1 && fx >= fy : fx > 1 && fy >= fx);
  if (!fit) return COMMAND_DONE;
  setPanViewZoomFit(view, !height, height);
  return request(view);
}

int runFitHeight(PanView *view, intptr_t) {
  return fitSide(view, true);
}
int runFitWidth(PanView *view, intptr_t) {
  return fitSide(view, false);
}

int runInvertHide(PanView *view, intptr_t) {
  view->inverthide = view->inverthide ? 0 : 1;
  if (Diag) std::printf("InvertHide=%d\n", view->inverthide);
  undrawAppPanViews(view->appbase);
  return request(view);
}

int runKeepCentred(PanView *view, intptr_t) {
  view->keepcentred = view->keepcentred ? 0 : 1;
  if (Diag) std::printf("ID_KEEPCENTRED; keepcentred now=%d\n", view->keepcentred);
  setPanViewCentred(view);
  return request(view);
}
