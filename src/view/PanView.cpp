/*
 * Keeps a view of a still within what the still and canvas allow: power is the base-10 log of the
 * zoom, and yaw, pitch and roll are in degrees. Setters change the stance, then checkPanView
 * resets the inset to the whole canvas, limits power through checkPanViewPower (sphere,
 * letterboxed or filling the window) and then limits yaw and pitch for that power and inset. drawn
 * is cleared whenever what would be drawn may differ, and forgetCentre runs whenever the stance is
 * set or moved.
 */
#include "view/PanView.h"

#include "foundation/Angles.h"
#include "foundation/Diag.h"
#include "foundation/Memory.h"
#include "foundation/Mutex.h"
#include "foundation/String.h"
#include "view/Projection.h"
#include "view/ViewLUT.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

// log10(2): applyInitZoom sets this power to get a zoom of exactly 2.
const double LOG10_2 = 0.3010299956639812;

// How far a full sphere may be zoomed out: the canvas diagonal spans at most
// 360 / 1.1617612482194515 (about 309.87) degrees of still width.
const double SPHERE_ZOOM_OUT = 1.1617612482194515;

// When this is false, checkPanViewPower and checkPanView return -2 and leave the stance alone.
bool hasStillImage(const PanView *view) {
  return view && view->still && view->still->image;
}

// The still's width and height in pels and its angles of view across and
// up. Returns 0, or the still's negative code.
int getStillSizes(Still *still, double *sx, double *sy, double *ravx, double *ravy) {
  // sd and rd are filled in but not used by any caller here.
  double sd, rd;
  int rc = getStillDims(still, &sd, sx, sy);
  // The angles are asked for only when the dimensions succeed; on failure ravx and ravy stay
  // unset.
  return rc < 0 ? rc : getStillRAVs(still, &rd, ravx, ravy);
}

// PANVIEW_UNKNOWN_PEL marks the centre unknown, so a centre from an earlier stance is not reused.
void forgetCentre(PanView *view) {
  view->centrepelx = PANVIEW_UNKNOWN_PEL;
  view->centrepely = PANVIEW_UNKNOWN_PEL;
}

// The inset covers the whole canvas with no offset; limitLetterboxPower may shrink it afterwards.
void setWholeCanvasInset(PanView *view) {
  view->inoffx = 0;
  view->inoffy = 0;
  view->insetx = static_cast<uint32_t>(view->canvasx);
  view->insety = static_cast<uint32_t>(view->canvasy);
}

// power limited to [lo, max(hi, lo)], both as zooms.
double limitPower(double power, double lo, double hi) {
  // Example: lo 0.5 and hi 2 clamp power into [-0.301, 0.301]; if hi is below lo, power becomes
  // log10(lo). lo must be above 0 for the log to be finite.
  double llo = std::log10(lo);
  return std::min(std::max(power, llo), std::max(std::log10(hi), llo));
}

// The lowest zoom of a wide projection: the canvas width spans the widest
// plane radius on either side of the centre (the sphere is 2 pi wide).
double getWidestZoom(int projection, double cx, double sx) {
  // Example: cx 1000, sx 4000 and a radius of pi give 1000 pi / (4000 pi) = 0.25.
  return cx * ANGLE_PI / (sx * getWidestPlaneRadius(projection));
}

void limitSpherePower(PanView *view, double cx, double cy, double sx, double ravy) {
  if (isWideProjection(view->projection)) {
    view->stance.power = limitPower(view->stance.power, getWidestZoom(view->projection, cx, sx), 2);
    return;
  }
  // Example: a 1600x1200 canvas has a 2000-pel diagonal; with sx 8000, m = 0.25 * 1.1618, about
  // 0.29, so power is held at or above about -0.537.
  double m = std::sqrt(cx * cx + cy * cy) / sx * SPHERE_ZOOM_OUT;
  if (isStillPartSphere(view->still)) {
    // Keeps the missing top of a partial sphere out of sight. A picture no
    // more than 90 degrees high has no such limit (the tangent is not above 0).
    double t = std::tan((ravy - 90) / DEG_PER_RAD);
    // Example: ravy 135 gives tan(45) = 1, so m is at least cy * pi / sx.
    if (t > 0) m = std::max(m, cy * ANGLE_PI / (t * sx));
  }
  view->stance.power = limitPower(view->stance.power, m, 2);
}

// A picture in a maximised or full-screen window may be letterboxed.
void limitLetterboxPower(PanView *view, double cx, double cy, double rx, double ry) {
  // Example: a 1920x1080 canvas on a 960x1080 still gives rx 2 and ry 1, so power stays in [log10
  // 1, log10 2] = [0, 0.301].
  double lo = std::min({rx, ry, 1.0}), hi = std::max(2.0, std::min(rx, ry));
  view->stance.power = limitPower(view->stance.power, lo, hi);
  setWholeCanvasInset(view);
  double paov, paovx, paovy, rd, ravx, ravy;
  if (getPanViewPAOVs(view, &paov, &paovx, &paovy) < 0) return;
  if (getStillRAVs(view->still, &rd, &ravx, &ravy) < 0) return;
  // With NaN or zero angles the whole-canvas inset stays, and the divisions below are never
  // reached.
  if (!(paovx > 0) || !(paovy > 0)) return;
  // The inset shrinks only in a direction where the view is wider than the picture. Example: cx
  // 1000, ravx 60 and paovx 80 give insetx 750. Plain stills round to the nearest pel and the
  // others truncate.
  double wx = std::min(ravx, paovx), wy = std::min(ravy, paovy);
  double h = isStillPlain(view->still) ? 0.5 : 0;
  view->insetx = static_cast<uint32_t>(h + cx * wx / paovx);
  view->insety = static_cast<uint32_t>(h + cy * wy / paovy);
  // Centres the inset, with the +1 rounding an odd remainder up: a canvas of 1000 and an inset of
  // 750 give an offset of 125.
  view->inoffx = (view->canvasx + 1 - static_cast<int32_t>(view->insetx)) / 2;
  view->inoffy = (view->canvasy + 1 - static_cast<int32_t>(view->insety)) / 2;
}

// Yaw and pitch within the still, for the current power and inset.
void limitAngles(PanView *view, double sx, double ravx, double ravy) {
  ::stance &s = view->stance;
  // Yaw and pitch are normalised before the limits are applied.
  s.yaw = normYaw(s.yaw);
  s.pitch = normPitch(s.pitch);
  double paov = 0, paovx = 0, paovy = 0;
  getPanViewPAOVs(view, &paov, &paovx, &paovy);
  bool sphere = isStillSphere(view->still);
  if (!sphere) {
    // Keeps the view's side edges on the picture. Example: ravx 120 and paovx 60 hold yaw in [-30,
    // 30].
    double ymax = ravx / 2 - paovx / 2, ymin = paovx / 2 - ravx / 2;
    if (s.yaw > ymax) s.yaw = ymax;
    if (s.yaw < ymin) s.yaw = ymin;
  }
  double pmin = -90, pmax = 90;
  if (isStillPartSphere(view->still)) {
    double zoom = std::pow(10.0, s.power);
    // The top of the view stays at ravy - 90 degrees: half the inset height is turned into an
    // angle at zoom * sx / (2 pi) pels per radian and taken off that height. Example: ravy 135
    // puts the top at 45 degrees.
    pmax = (ravy - 90) - std::atan2(view->insety / 2.0, zoom * sx / (2 * ANGLE_PI)) * DEG_PER_RAD;
  } else if (!sphere) {
    // A flat still bounds pitch the same way yaw is bounded.
    pmin = paovy / 2 - ravy / 2;
    pmax = ravy / 2 - paovy / 2;
  }
  if (s.pitch > pmax) s.pitch = pmax;
  if (s.pitch < pmin) s.pitch = pmin;
  // When the view is larger than the picture the ranges above are inverted, so zero overrides
  // them.
  if (!sphere) {
    // A view wider or higher than the picture is centred on it.
    if (paovx > ravx) s.yaw = 0;
    if (paovy > ravy) s.pitch = 0;
  }
}

} // namespace

// The view starts zeroed, with its centre unknown and pelstep 1. Null is returned if the
// allocation or the mutex fails, and the block is freed in the mutex case.
PanView *makePanView(AppBase *appbase) {
  if (Diag) std::printf("===== makePanView =====\n");
  PanView *view = static_cast<PanView *>(memAlloc(sizeof(PanView)));
  if (!view) {
    std::printf("Could not malloc for PanView\n");
    return nullptr;
  }
  std::memset(static_cast<void *>(view), 0, sizeof(PanView));
  view->appbase = appbase;
  forgetCentre(view);
  view->pelstep = 1;
  unsigned n = std::thread::hardware_concurrency();
  // hardware_concurrency returns 0 when the count is unknown; one core is assumed then.
  view->cores = n > 0 ? static_cast<int32_t>(n) : 1;
  view->mutexstill = makeMutex(view, "PanViewStill");
  if (!view->mutexstill) {
    std::printf("Error trying to make mutexstill for PanView\n");
    memFree(view);
    return nullptr;
  }
  return view;
}

void initPanView(PanView *view) {
  if (!view) return;
  if (LogExtra) wlog("initPanView ...");
  // Stance and enhancement are reset before the LUT is rebuilt, and the view is marked undrawn
  // afterwards.
  view->stance = {0, 0, 0, 0};
  view->enhance = {0, 0, 0, 0};
  if (LogExtra) wlog("initPanView setPanViewLUT ...");
  setPanViewLUT(view);
  view->drawn = 0;
}

// The view owns its still, both names, the load-failure name, the draw image and the mutex; each
// is released before the view itself.
void freePanView(PanView *view) {
  if (!view) return;
  freeStill(view->still);
  freeString(view->stillname);
  freeString(view->madename);
  freeString(view->load.loadfailname);
  freeImage(view->drawimage);
  freeMutex(view->mutexstill);
  memFree(view);
}

void setPanViewCanvas(PanView *view, int width, int height, int state) {
  if (!view) return;
  // A width or height of 0 or less is stored as a 0x0 canvas with hascanvas 0.
  unsigned char has = (width > 0 && height > 0) ? 1 : 0;
  if (has != view->hascanvas || width != view->canvasx || height != view->canvasy ||
      state != view->winstate)
    view->drawn = 0;
  view->hascanvas = has;
  view->canvasx = has ? width : 0;
  view->canvasy = has ? height : 0;
  view->winstate = state;
}

bool hasPanViewCanvas(const PanView *view) {
  return view && view->hascanvas && view->canvasx > 0 && view->canvasy > 0;
}

double getPanViewZoom(const PanView *view) {
  // Example: power 0.301 gives zoom 2.
  return hasPanViewCanvas(view) ? std::pow(10.0, view->stance.power) : NAN;
}

double xyAOVToDiagAOV(double paovx, double paovy) {
  if (!(paovx > 0) || !(paovy > 0)) return 0;
  // The tangents of the half-angles combine like the sides of a rectangle: 90 by 90 gives sqrt(2),
  // so the diagonal is 2 * atan(1.414), about 109.47 degrees.
  double tx = std::tan(paovx / 2 / DEG_PER_RAD), ty = std::tan(paovy / 2 / DEG_PER_RAD);
  return 2 * std::atan(std::sqrt(tx * tx + ty * ty)) * DEG_PER_RAD;
}

int getPanViewPAOVs(const PanView *view, double *diagonal, double *x, double *y) {
  if (!hasPanViewCanvas(view) || !diagonal || !x || !y) return -2;
  double sx, sy, ravx, ravy;
  int rc = getStillSizes(view->still, &sx, &sy, &ravx, &ravy);
  if (rc < 0) return rc;
  // Each angle is the inset's share of the still's pels times the still's angle, divided by zoom.
  // Example: inset 1000, sx 4000, ravx 360 and zoom 1 give 90 degrees.
  double zoom = std::pow(10.0, view->stance.power);
  *x = view->insetx / sx * (ravx / zoom);
  *y = view->insety / sy * (ravy / zoom);
  *diagonal = xyAOVToDiagAOV(*x, *y);
  return 0;
}

double getPanViewMaxZoom(const PanView *view) {
  // These are fixed limits; a null view gives 1.
  return view ? 2 : 1;
}

double getPanViewMinZoom(const PanView *view) {
  return view ? 0.1 : 1;
}

// The power limits depend on the still's kind. An unexpected kind is reported and leaves power
// unchanged, and the call still returns 0.
int checkPanViewPower(PanView *view) {
  if (!hasPanViewCanvas(view) || !hasStillImage(view)) return -2;
  double sd, sx, sy, rd, ravx, ravy;
  int rc = getStillDims(view->still, &sd, &sx, &sy);
  if (rc < 0) return rc;
  rc = getStillRAVs(view->still, &rd, &ravx, &ravy);
  if (rc < 0) return rc;
  if (DiagTest && rd == 0) std::printf("!!! %g %g %g \n", rd, ravx, ravy);
  double cx = view->canvasx, cy = view->canvasy;
  setWholeCanvasInset(view);
  if (isStillSphere(view->still)) {
    limitSpherePower(view, cx, cy, sx, ravy);
  } else if (isStillPlain(view->still) || isStillPhoto(view->still)) {
    // The picture must cover the canvas, and the upper limit is at least 2. Example: a 1000x800
    // canvas on a 2000x1000 still gives power in [log10 0.8, log10 2].
    double rx = cx / sx, ry = cy / sy;
    if (view->winstate == 2 || view->winstate == 3)
      limitLetterboxPower(view, cx, cy, rx, ry);
    else
      view->stance.power =
          limitPower(view->stance.power, std::max(rx, ry), std::max(2.0, std::min(rx, ry)));
  } else {
    std::printf("*** checkPanViewPower unexpected case\n");
  }
  return 0;
}

// Order matters here: power is limited first (which may shrink the inset), and then the angles are
// limited for that power and inset. A non-zero roll returns -1 with nothing changed.
int checkPanView(PanView *view) {
  if (!hasPanViewCanvas(view) || !hasStillImage(view)) return -2;
  if (view->stance.roll != 0) {
    std::printf("checkPanView called with non-zero view->stance.roll\n");
    return -1;
  }
  setWholeCanvasInset(view);
  checkPanViewPower(view);
  double sx, sy, ravx, ravy;
  int rc = getStillSizes(view->still, &sx, &sy, &ravx, &ravy);
  if (rc < 0) return rc;
  limitAngles(view, sx, ravx, ravy);
  // A photo kept centred, or a view that shows the whole still, is put back at yaw and pitch 0.
  if ((view->keepcentred && isStillPhoto(view->still)) || isPanViewShowingAll(view)) {
    view->stance.yaw = 0;
    view->stance.pitch = 0;
  }
  // drawn is cleared only when the stance differs from the one last drawn.
  if (!isStanceEqual(&view->stance, &view->drawnstance)) view->drawn = 0;
  return 0;
}

void setPanViewStance(PanView *view, ::stance s) {
  if (!view) return;
  forgetCentre(view);
  view->stance = s;
  int rc = checkPanView(view);
  if (rc != 0) std::printf("setPanViewStance: checkPanView rc=%d\n", rc);
  // drawn is cleared even when checkPanView changed nothing.
  view->drawn = 0;
}

void movePanViewStance(PanView *view, double dyaw, double dpitch, double droll, double dpower) {
  if (!hasPanViewCanvas(view) || !view->still) return;
  if (dyaw == 0 && dpitch == 0 && droll == 0 && dpower == 0) return;
  dyaw = normYaw(dyaw);
  dpitch = normPitch(dpitch);
  // The roll change is wrapped into [-180, 180): a change of 270 becomes -90.
  if (droll >= 180)
    droll -= 360;
  else if (droll < -180)
    droll += 360;
  forgetCentre(view);
  view->stance.yaw += dyaw;
  view->stance.pitch += dpitch;
  view->stance.roll += droll;
  view->stance.power += dpower;
  int rc = checkPanView(view);
  if (rc != 0) std::printf("setPanViewStance: checkPanView rc=%d\n", rc);
  view->drawn = 0;
}

void setPanViewCentred(PanView *view) {
  if (!hasPanViewCanvas(view) || !view->still) return;
  // Returning early here keeps an already centred view marked as drawn.
  if (view->stance.yaw == 0 && view->stance.pitch == 0) return;
  ::stance s = view->stance;
  s.yaw = 0;
  s.pitch = 0;
  setPanViewStance(view, s);
  if (Diag)
    std::printf("setPanViewCentred; now yaw=%g pitch=%g\n", view->stance.yaw, view->stance.pitch);
}

bool isPanViewCentred(const PanView *view) {
  return view && view->still && view->stance.yaw == 0 && view->stance.pitch == 0;
}

void setPanViewPitch(PanView *view, double p) {
  // checkPanView is not called; the range test also rejects NaN.
  if (!hasPanViewCanvas(view) || !(p >= -90 && p <= 90)) return;
  if (p != view->stance.pitch) {
    view->stance.pitch = p;
    view->drawn = 0;
  }
}

void setPanViewZoom(PanView *view, double z) {
  if (!view || !(z > 0)) return;
  // No limits are applied here: z 2 sets power 0.301.
  double power = std::log10(z);
  if (power != view->stance.power) {
    view->stance.power = power;
    view->drawn = 0;
  }
}

void setPanViewZoomFit(PanView *view, bool fitx, bool fity) {
  if (!view || (!fitx && !fity) || !view->still || !hasPanViewCanvas(view)) return;
  double sd, sx, sy;
  if (getStillDims(view->still, &sd, &sx, &sy) < 0) return;
  double zx = view->canvasx / sx, zy = view->canvasy / sy;
  // Fitting both ways takes the larger ratio so the canvas is covered. Example: a 1000x800 canvas
  // on a 2000x1000 still gives 0.5 and 0.8, so z is 0.8.
  double z = fitx && fity ? std::max(zx, zy) : (fitx ? zx : zy);
  if (z == getPanViewZoom(view)) return;
  if (z > 0 && std::log10(z) != view->stance.power) {
    view->stance.power = std::log10(z);
    view->drawn = 0;
  }
}

void applyInitZoom(PanView *view, int initzoom) {
  if (!view) return;
  double power = view->stance.power;
  // Codes 1, 2 and 3 give zooms 0.1, 2 and 1; any other code keeps the power but still marks the
  // view undrawn.
  if (initzoom == 1)
    power = -1;
  else if (initzoom == 2)
    power = LOG10_2;
  else if (initzoom == 3)
    power = 0;
  view->stance.power = power;
  view->drawn = 0;
}

void resetPanViewStance(PanView *view) {
  if (!view) return;
  ::stance s = {0, 0, 0, 0};
  if (view->still) {
    double initbear = getStillNumber(view->still, STN_INITBEAR);
    if (!std::isnan(initbear)) {
      double bear = getStillNumber(view->still, STN_BEAR);
      // The yaw is the initial bearing relative to the still's bearing: 10 and 350 give -340,
      // which wraps to 20. Only the low side is wrapped.
      s.yaw = std::isnan(bear) ? initbear : initbear - bear;
      if (s.yaw < -180) s.yaw += 360;
    }
    double v = getStillNumber(view->still, STN_INITTILT);
    if (!std::isnan(v)) s.pitch = v;
    v = getStillNumber(view->still, STN_INITROLL);
    // A non-zero roll is only reported, never applied.
    if (!std::isnan(v) && v != 0)
      std::printf("resetPanViewStance: initial view roll %g taken as 0; views are drawn level\n",
                  v);
    v = getStillNumber(view->still, STN_INITPOWER);
    if (!std::isnan(v)) s.power = v;
  }
  view->stance = s;
  view->drawn = 0;
  view->drawnproj = 0;
  view->drawnzoom = 0;
  forgetCentre(view);
  // drawnstance is set to this stance, so checkPanView clears drawn only after a later change.
  view->drawnstance = s;
}

void zeroPanViewStance(PanView *view) {
  if (view) view->stance = {0, 0, 0, 0};
}

void setPanViewDrawn(PanView *view, bool flag) {
  if (view) view->drawn = flag ? 1 : 0;
}

bool isPanViewShowingAll(const PanView *view) {
  // A window state other than 0 never counts as showing all.
  if (!view || !view->still || view->winstate != 0) return false;
  // A wide projection's plane is no picture of the still: a little planet
  // smaller than the window still shows one side of the sphere.
  if (view->projection != VIEW_RECTILINEAR && isStillSphere(view->still)) return false;
  double zoom = std::pow(10.0, view->stance.power);
  double prx = 1, pry = 1, q = 1;
  double sd, sx, sy;
  if (hasPanViewCanvas(view)) {
    double m = std::min(view->canvasx, view->canvasy);
    // q lets the picture overrun the canvas by about one pel: a canvas 800 pels high gives about
    // 1.00125. Without a canvas, prx, pry and q all stay 1, so the result is true.
    q = m / (m - 1);
    if (getStillDims(view->still, &sd, &sx, &sy) == 0) {
      prx = zoom * sx / view->canvasx;
      pry = zoom * sy / view->canvasy;
    }
  }
  return q >= prx && q >= pry;
}

bool isPanViewLoading(const PanView *view) {
  return view && view->load.loadjob;
}

void clampStance(::stance *s) {
  if (!s) return;
  // NaN is set to the low end of each range.
  auto clamp = [](double v, double lo, double hi) {
    return std::isnan(v) ? lo : std::clamp(v, lo, hi);
  };
  s->yaw = clamp(s->yaw, -180, 180);
  s->pitch = clamp(s->pitch, -90, 90);
  s->roll = clamp(s->roll, -180, 180);
  s->power = clamp(s->power, -2, 2);
}

void clampEnhance(::enhancement *e) {
  if (!e) return;
  // NaN is set to -1.
  auto clamp = [](double v) { return std::isnan(v) ? -1 : std::clamp(v, -1.0, 1.0); };
  e->bright = clamp(e->bright);
  e->contrast = clamp(e->contrast);
  e->warmth = clamp(e->warmth);
  e->satur = clamp(e->satur);
}

bool isStanceEqual(const ::stance *a, const ::stance *b) {
  // Comparison is exact, and a null on either side gives false.
  if (!a || !b) return false;
  return a->yaw == b->yaw && a->pitch == b->pitch && a->roll == b->roll && a->power == b->power;
}
