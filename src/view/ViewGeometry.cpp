#include "view/ViewGeometry.h"

#include "foundation/Angles.h"
#include "foundation/Diag.h"
#include "foundation/Memory.h"
#include "geo/Earth.h"
#include "view/PanView.h"
#include "view/Projection.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

bool isOffCanvas(const PanView *view, int cx, int cy) {
  return cx < 0 || cy < 0 || cx >= view->canvasx || cy >= view->canvasy;
}

double getAspectRoot(double a) {
  if (a == 0) a = 1.5;
  return std::sqrt(a * a + 1);
}

// The still's bearing within [-180, 180], 0 when unknown.
double getStillBearOffset(const Still *still) {
  double b = std::isnan(still->bear) ? 0 : still->bear;
  if (b < -180)
    b += 360;
  else if (b > 180)
    b -= 360;
  return b;
}

// Reports a photograph point that fell outside the picture, five times at most.
void reportOffPhoto(PanView *view, int px, int py, double sx, double sy, double travx, double travy,
                    double paovx, int cx, double poravx, double oravx, double poravy, double oravy,
                    double ravx, double ravy) {
  if (view->xyerrors >= 5) return;
  view->xyerrors++;
  std::printf("getPanViewXYangles sx=%d sy=%d sdimx=%d sdimy=%d\n", px, py, static_cast<int>(sx),
              static_cast<int>(sy));
  printCallers("getPanViewXYangles", "ViewGeometry.cpp", __LINE__);
  std::printf("  travx=%g = paovx=%g + targi=%d / view->insetx=%d -paovx/2\n", travx, paovx,
              cx - view->inoffx, static_cast<int>(view->insetx));
  std::printf("  travx=%g viewyaw=%g travy=%g viewpitch=%g\n", travx, view->stance.yaw, travy,
              view->stance.pitch);
  std::printf("  poravx=%g oravx=%g poravy=%g oravy=%g\n", poravx, oravx, poravy, oravy);
  std::printf("  sravx=%g sppdx=%g sravy=%g sppdy=%g\n", ravx, sx / ravx, ravy, sy / ravy);
}

// A point of a photograph: found on the still, which turns it into a direction.
int mapPhotoPoint(PanView *view, int cx, double travx, double travy, double paovx, double sx,
                  double sy, double ravx, double ravy, double *yaw, double *pitch) {
  double poravx = view->stance.yaw + travx, poravy = view->stance.pitch + travy;
  double oravx = normYaw(poravx), oravy = normPitch(poravy);
  double sppdx = sx / ravx, sppdy = sy / ravy;
  int px = static_cast<int>(sppdx * (ravx / 2 + oravx) + 0.5);
  int py = static_cast<int>(sppdy * (ravy / 2 + oravy) + 0.5);
  if (view->xytrace)
    std::printf("getPanViewXYangles sx=%d sy=%d sdimx=%d sdimy=%d\n", px, py, static_cast<int>(sx),
                static_cast<int>(sy));
  if (px < 0 || py < 0 || px > sx || py > sy) {
    reportOffPhoto(view, px, py, sx, sy, travx, travy, paovx, cx, poravx, oravx, poravy, oravy,
                   ravx, ravy);
    printCallers("getPanViewXYangles", "ViewGeometry.cpp", __LINE__);
    return -1;
  }
  noteCaller("getPanViewXYangles", "ViewGeometry.cpp", __LINE__);
  getStillXYangles(view->still, px, py, yaw, pitch);
  return 0;
}

// The direction (degrees, relative to the view's yaw) of plane point (u, v)
// of a wide projection: its ray turned up by the view's pitch. False for a
// point that shows no direction.
bool mapProjectedPoint(const PanView *view, double u, double v, double *lon, double *lat) {
  double ray[3];
  if (!getProjectionRay(view->projection, u, v, ray)) return false;
  double p = view->stance.pitch * RAD_PER_DEG, c = std::cos(p), s = std::sin(p);
  double up = ray[1] * c + ray[2] * s, fwd = ray[2] * c - ray[1] * s;
  double n = std::sqrt(ray[0] * ray[0] + ray[1] * ray[1] + ray[2] * ray[2]);
  *lon = std::atan2(ray[0], fwd) * DEG_PER_RAD;
  *lat = std::asin(std::max(-1.0, std::min(1.0, up / n))) * DEG_PER_RAD;
  return true;
}

// A point of a 360-degree still: the rectilinear view of the sphere, or the
// view's own projection. -1 for a point that shows no direction.
int mapSpherePoint(const PanView *view, double travx, double travy, double b, double *yaw,
                   double *pitch) {
  double p = view->stance.pitch * RAD_PER_DEG, u = travx * RAD_PER_DEG, v = travy * RAD_PER_DEG;
  double lon, lat;
  if (view->projection == VIEW_RECTILINEAR) {
    lon = std::atan2(u, std::cos(p) - v * std::sin(p)) * DEG_PER_RAD;
    lat = std::asin((std::sin(p) + v * std::cos(p)) / std::sqrt(u * u + v * v + 1)) * DEG_PER_RAD;
  } else if (!mapProjectedPoint(view, u, v, &lon, &lat)) {
    *yaw = 0;
    *pitch = 0;
    return -1;
  }
  double w = normYaw(view->stance.yaw + lon);
  *pitch = normPitch(lat);
  *yaw = normYaw(b + w);
  return 0;
}

int failMapping(const char *message, int a, int b) {
  std::printf(message, a, b);
  printCallers("getPanViewXYangles", "ViewGeometry.cpp", __LINE__);
  return -1;
}

// Maps a canvas point for setPanViewXYangles, keeping the old angles when it fails.
void mapKeeping(PanView *view, int cx, int cy, double *yaw, double *pitch) {
  double y = *yaw, p = *pitch;
  noteCaller("setPanViewXYangles", "ViewGeometry.cpp", __LINE__);
  if (getPanViewXYangles(view, cx, cy, &y, &p) == 0) {
    *yaw = y;
    *pitch = p;
  }
}

// The pitch (radians, within [-pi/2, pi/2]) that lifts view ray (a, b, w)
// (right, up, forward) to latitude lat, nearest to pitch p; the nearest
// reachable latitude when lat is out of reach. Its up part after the pitch
// is b cos p + w sin p = r sin(p + phi), r = |(b, w)|, tan phi = b / w.
double solveRayPitch(const double ray[3], double lat, double p) {
  double b = ray[1], w = ray[2], r = std::hypot(b, w), phi = std::atan2(b, w);
  if (!(r > 1e-12)) return p;
  double n = std::sqrt(ray[0] * ray[0] + r * r);
  double k = std::asin(std::max(-1.0, std::min(1.0, std::sin(lat) * n / r)));
  double best = p, gap = INFINITY;
  for (double q : {k - phi, ANGLE_PI - k - phi}) {
    q = std::remainder(q, 2 * ANGLE_PI);
    double c = std::max(-ANGLE_PI / 2, std::min(ANGLE_PI / 2, q));
    double g = std::fabs(c - p) + (c != q ? 2 * ANGLE_PI : 0); // an exact pitch first
    if (g < gap) {
      gap = g;
      best = c;
    }
  }
  return best;
}

// Sets the stance of a wide projection so that world direction (tyaw,
// tpitch) lies under canvas point (cx, cy), in one step: a pitch that lifts
// the point's ray to the latitude, then the yaw that turns it to the
// longitude. A latitude out of reach of the point is come as near as the
// pitch limits allow.
void placeProjectedDirection(PanView *view, double cx, double cy, double tyaw, double tpitch) {
  double paov = 0, paovx = 0, paovy = 0, ray[3];
  getPanViewPAOVs(view, &paov, &paovx, &paovy);
  if (!(paovx > 0 && paovy > 0) || view->insetx == 0 || view->insety == 0) return;
  double u = (paovx * (cx - view->inoffx) / view->insetx - paovx / 2) * RAD_PER_DEG;
  double v = (paovy * (cy - view->inoffy) / view->insety - paovy / 2) * RAD_PER_DEG;
  if (!getProjectionRay(view->projection, u, v, ray)) return;
  double p = solveRayPitch(ray, tpitch * RAD_PER_DEG, view->stance.pitch * RAD_PER_DEG);
  double fwd = ray[2] * std::cos(p) - ray[1] * std::sin(p);
  ::stance s = view->stance;
  s.pitch = p * DEG_PER_RAD;
  s.yaw = normYaw(tyaw - getStillBearOffset(view->still) - std::atan2(ray[0], fwd) * DEG_PER_RAD);
  setPanViewStance(view, s);
}

double getAngle(double yaw0, double pitch0, double yaw1, double pitch1) {
  return angleBetween(LatLon{pitch0, yaw0}, LatLon{pitch1, yaw1});
}

// The plane point (radians) of canvas point (cx, cy).
void getPlanePoint(const PanView *view, double paovx, double paovy, int cx, int cy, double *u,
                   double *v) {
  *u = (paovx * (cx - view->inoffx) / view->insetx - paovx / 2) * RAD_PER_DEG;
  *v = (paovy * (cy - view->inoffy) / view->insety - paovy / 2) * RAD_PER_DEG;
}

// The angle (degrees) between the view directions of two canvas points,
// taken through the view's projection, so that it never folds back: a
// fisheye point beyond the circle counts as on its rim, which is the
// sphere's far pole, at most 180 degrees from any point.
double getProjectedAngle(const PanView *view, double paovx, double paovy, int ax, int ay, int bx,
                         int by) {
  double a[3], b[3], u, v;
  getPlanePoint(view, paovx, paovy, ax, ay, &u, &v);
  clampProjectionPoint(view->projection, &u, &v);
  getProjectionRay(view->projection, u, v, a);
  getPlanePoint(view, paovx, paovy, bx, by, &u, &v);
  clampProjectionPoint(view->projection, &u, &v);
  getProjectionRay(view->projection, u, v, b);
  double cross[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                     a[0] * b[1] - a[1] * b[0]};
  double dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
  return std::atan2(std::sqrt(cross[0] * cross[0] + cross[1] * cross[1] + cross[2] * cross[2]),
                    dot) *
         DEG_PER_RAD;
}

// The angles of view of a 360-degree still in a projection other than the
// rectilinear: each from one edge (or corner) to the centre and on to the
// opposite one, through the projection, at most 360 degrees.
int getProjectedMAOVs(const PanView *view, double *diagonal, double *horizontal, double *vertical) {
  double paov = 0, paovx = 0, paovy = 0;
  getPanViewPAOVs(view, &paov, &paovx, &paovy);
  if (!(paovx > 0 && paovy > 0)) return -1;
  int left = view->inoffx, bottom = view->inoffy;
  int right = left + static_cast<int>(view->insetx), top = bottom + static_cast<int>(view->insety);
  int mx = left + static_cast<int>(view->insetx) / 2,
      my = bottom + static_cast<int>(view->insety) / 2;
  auto across = [&](int ax, int ay, int bx, int by) {
    return std::min(getProjectedAngle(view, paovx, paovy, ax, ay, mx, my) +
                        getProjectedAngle(view, paovx, paovy, mx, my, bx, by),
                    360.0);
  };
  *diagonal = across(left, bottom, right, top);
  *horizontal = across(left, my, right, my);
  *vertical = across(mx, bottom, mx, top);
  return 0;
}

int mapMAOVPoint(PanView *view, int cx, int cy, double *yaw, double *pitch, const char *label) {
  noteCaller("getPanViewMAOVs", "ViewGeometry.cpp", __LINE__);
  int rc = getPanViewXYangles(view, cx, cy, yaw, pitch);
  if (rc != 0 && Diag) std::printf("PanViewXYangles %s rc=%d\n", label, rc);
  return rc;
}

} // namespace

double diagAOVToFocal35(double d) {
  if (d >= 180) return 0;
  return FRAME35_DIAGONAL / (2 * std::tan(d / 2 * RAD_PER_DEG));
}

double xAOVToFocal35(double h, double a) {
  if (h >= 180) return 0;
  if (a == 0) a = 1.5;
  return (FRAME35_DIAGONAL * a / getAspectRoot(a)) / (2 * std::tan(h / 2 * RAD_PER_DEG));
}

double yAOVToFocal35(double v, double a) {
  if (v >= 180) return 0;
  return (FRAME35_DIAGONAL / getAspectRoot(a)) / (2 * std::tan(v / 2 * RAD_PER_DEG));
}

double asinDeg(double x) {
  return std::asin(x) * DEG_PER_RAD;
}

double atan2Deg(double y, double x) {
  return std::atan2(y, x) * DEG_PER_RAD;
}

int getPanViewXYangles(PanView *view, int cx, int cy, double *yaw, double *pitch) {
  if (!view || !view->still || !hasPanViewCanvas(view)) return -2;
  if (cx < 0 || cy < 0 || cx > view->canvasx || cy > view->canvasy) {
    std::printf("getPanViewXYangles bad cx or cy: cx=%d cy=%d\n", cx, cy);
    printCallers("getPanViewXYangles", "ViewGeometry.cpp", __LINE__);
    return -2;
  }
  if (!yaw || !pitch) return -2;
  if (view->insetx == 0 || view->insety == 0)
    return failMapping("getPanViewXYangles view-inset is zero: insetx=%d insety=%d\n",
                       static_cast<int>(view->insetx), static_cast<int>(view->insety));
  double sd, sx, sy, rd, ravx, ravy;
  int rc = getStillDims(view->still, &sd, &sx, &sy);
  if (rc < 0) return failMapping("getPanViewXYangles getStillDims rc=%d\n", rc, 0);
  rc = getStillRAVs(view->still, &rd, &ravx, &ravy);
  if (rc < 0) return failMapping("getPanViewXYangles getStillRAVs rc=%d\n", rc, 0);
  double t = std::isnan(view->still->tilt) ? 0 : view->still->tilt;
  double b = getStillBearOffset(view->still);
  double paov = 0, paovx = 0, paovy = 0;
  getPanViewPAOVs(view, &paov, &paovx, &paovy);
  if (!(paov > 0 && paovx > 0 && paovy > 0)) {
    std::printf("getPanViewXYangles bad PAOVs: %g %g %g\n", paovx, paovy, paov);
    printCallers("getPanViewXYangles", "ViewGeometry.cpp", __LINE__);
    return -1;
  }
  double travx = paovx * (cx - view->inoffx) / view->insetx - paovx / 2;
  double travy = paovy * (cy - view->inoffy) / view->insety - paovy / 2;
  if (isStillPlain(view->still)) {
    *yaw = normYaw(travx + view->stance.yaw + b);
    *pitch = normPitch(travy + view->stance.pitch + t);
    return 0;
  }
  if (isStillPhoto(view->still))
    return mapPhotoPoint(view, cx, travx, travy, paovx, sx, sy, ravx, ravy, yaw, pitch);
  if (isStillSphere(view->still)) return mapSpherePoint(view, travx, travy, b, yaw, pitch);
  *yaw = 0;
  *pitch = 0;
  return -1;
}

bool isPanViewPointShown(PanView *view, int cx, int cy) {
  if (!view || !view->still || !isStillSphere(view->still) || view->insetx == 0 ||
      view->insety == 0)
    return true;
  double paov = 0, paovx = 0, paovy = 0, u, v;
  getPanViewPAOVs(view, &paov, &paovx, &paovy);
  getPlanePoint(view, paovx, paovy, cx, cy, &u, &v);
  return isProjectionPointShown(view->projection, u, v);
}

int getPanViewXYcentre(PanView *view, int cx, int cy, double *yaw, double *pitch) {
  if (!view || !view->still || !hasPanViewCanvas(view) || !yaw || !pitch) return -2;
  if (isOffCanvas(view, cx, cy)) return -2;
  double y0 = 0, p0 = 0, y1 = 0, p1 = 0;
  getPanViewXYangles(view, cx, cy, &y0, &p0);
  getPanViewXYangles(view, cx + 1, cy + 1, &y1, &p1);
  *yaw = (y0 + y1) / 2;
  *pitch = (p0 + p1) / 2;
  return 0;
}

int setPanViewXYangles(PanView *view, int cx, int cy, double tyaw, double tpitch) {
  if (!view || !view->still || !hasPanViewCanvas(view)) return -2;
  if (isOffCanvas(view, cx, cy)) return -2;
  if (view->projection != VIEW_RECTILINEAR && isStillSphere(view->still)) {
    placeProjectedDirection(view, cx + 0.5, cy + 0.5, tyaw, tpitch);
    return 0;
  }
  double y0 = 0, p0 = 0, y1 = 0, p1 = 0;
  for (int round = 1;; round++) {
    mapKeeping(view, cx, cy, &y0, &p0);
    mapKeeping(view, cx + 1, cy + 1, &y1, &p1);
    bool under = y0 <= tyaw && tyaw < y1 && p0 <= tpitch && tpitch < p1;
    if (under || round == 6) return 0;
    if (!hasPanViewCanvas(view) || !view->still) continue;
    double dyaw = tyaw - (y0 + y1) / 2, dpitch = tpitch - (p0 + p1) / 2;
    if (dyaw == 0 && dpitch == 0) continue;
    ::stance s = view->stance;
    s.yaw += normYaw(dyaw);
    s.pitch += normPitch(dpitch);
    setPanViewStance(view, s);
  }
}

int getPanViewMAOVs(PanView *view, double *diagonal, double *horizontal, double *vertical) {
  if (!hasPanViewCanvas(view) || !diagonal || !horizontal || !vertical) return -2;
  if (view->insetx == 0 || view->insety == 0 || !view->drawn) {
    std::printf("getPanViewMAOVs view-inset or drawn is zero: insetx=%d insety=%d drawn=%d\n",
                static_cast<int>(view->insetx), static_cast<int>(view->insety), view->drawn);
    printCallers("getPanViewMAOVs", "ViewGeometry.cpp", __LINE__);
    return -1;
  }
  if (view->still && isStillSphere(view->still) && view->projection != VIEW_RECTILINEAR)
    return getProjectedMAOVs(view, diagonal, horizontal, vertical);
  int left = view->inoffx, bottom = view->inoffy;
  int right = left + static_cast<int>(view->insetx), top = bottom + static_cast<int>(view->insety);
  double y0, p0, y1, p1;
  noteCaller("getPanViewMAOVs", "ViewGeometry.cpp", __LINE__);
  int rc = getPanViewXYangles(view, left, bottom, &y0, &p0);
  if (rc != 0) {
    std::printf("getPVMAOVs getPVXYangles botL inoffx=%d inoffy=%d, rc=%d\n", left, bottom, rc);
    printCallers("getPanViewMAOVs", "ViewGeometry.cpp", __LINE__);
    return rc;
  }
  noteCaller("getPanViewMAOVs", "ViewGeometry.cpp", __LINE__);
  rc = getPanViewXYangles(view, right, top, &y1, &p1);
  if (rc != 0) {
    if (Diag) std::printf("getPVMAOVs getPVXYangles get topR rc=%d\n", rc);
    printCallers("getPanViewMAOVs", "ViewGeometry.cpp", __LINE__);
    return rc;
  }
  double diag = getAngle(y0, p0, y1, p1);
  int mx = left + static_cast<int>(view->insetx) / 2,
      my = bottom + static_cast<int>(view->insety) / 2;
  double yl, pl, ym, pm, yr, pr, yb, pb, yt, pt;
  if ((rc = mapMAOVPoint(view, left, my, &yl, &pl, "midL")) != 0) return rc;
  if ((rc = mapMAOVPoint(view, mx, my, &ym, &pm, "midM")) != 0) return rc;
  if ((rc = mapMAOVPoint(view, right, my, &yr, &pr, "midR")) != 0) return rc;
  if ((rc = mapMAOVPoint(view, mx, bottom, &yb, &pb, "midB")) != 0) return rc;
  if ((rc = mapMAOVPoint(view, mx, top, &yt, &pt, "midT")) != 0) return rc;
  *diagonal = diag;
  *horizontal = std::min(getAngle(yl, pl, ym, pm) + getAngle(ym, pm, yr, pr), 360.0);
  *vertical = std::min(getAngle(yb, pb, yt, pt), 180.0);
  return 0;
}

double getPanViewFocal35(PanView *view) {
  if (!view || !view->still) return NAN;
  if (isStillPlain(view->still)) return 42.46;
  if (isStillSphere(view->still) && view->projection != VIEW_RECTILINEAR) return NAN;
  if (!view->drawn) {
    std::printf("getPanViewFocal35 called undrawn (so no MAOVs)\n");
    printCallers("getPanViewFocal35", "ViewGeometry.cpp", __LINE__);
    return NAN;
  }
  double d, h, v;
  int rc = getPanViewMAOVs(view, &d, &h, &v);
  if (rc != 0) {
    std::printf("getPanViewFocal35 MAOVs rc=%d\n", rc);
    printCallers("getPanViewFocal35", "ViewGeometry.cpp", __LINE__);
    return 42.46;
  }
  return diagAOVToFocal35(d);
}

double getPanViewPelratioX(const PanView *view) {
  double sd, sx, sy;
  if (!view || !view->still || !hasPanViewCanvas(view)) return 1;
  if (getStillDims(view->still, &sd, &sx, &sy) < 0) return 1;
  return std::pow(10.0, view->stance.power) * sx / view->canvasx;
}

double getPanViewPelratioY(const PanView *view) {
  double sd, sx, sy;
  if (!view || !view->still || !hasPanViewCanvas(view)) return 1;
  if (getStillDims(view->still, &sd, &sx, &sy) < 0) return 1;
  return std::pow(10.0, view->stance.power) * sy / view->canvasy;
}
