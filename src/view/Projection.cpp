/*
 * Maps points of a view's picture plane to direction rays for the four projections, and converts
 * between projection values and their names. Every function except isWideProjection and
 * getWidestPlaneRadius first passes the value through checkViewProjection, so an out-of-range
 * value behaves as rectilinear.
 */
#include "view/Projection.h"

#include "foundation/Angles.h"

#include "foundation/Utility.h"

#include <cmath>

namespace {

// Indexed by projection value, so the order must match the enum.
const char *const NAMES[VIEW_PROJECTIONS] = {"rectilinear", "stereographic", "panini", "fisheye"};

const double PI = ANGLE_PI;

// The widest stereographic view: its side edges at this angle from the
// centre. Beyond it the sky behind the view grows without bound.
const double STEREOGRAPHIC_WIDEST = 165.0 * PI / 180;

} // namespace

const char *getViewProjectionName(int projection) {
  return NAMES[checkViewProjection(projection)];
}

int findViewProjection(const char *name) {
  if (!name) return -1;
  for (int i = 0; i < VIEW_PROJECTIONS; i++)
    if (isEqualNoCase(name, NAMES[i])) return i;
  return -1;
}

int checkViewProjection(int projection) {
  return projection >= 0 && projection < VIEW_PROJECTIONS ? projection : VIEW_RECTILINEAR;
}

bool getProjectionRay(int projection, double x, double y, double ray[3]) {
  switch (checkViewProjection(projection)) {
  case VIEW_STEREOGRAPHIC: {
    // tan(theta / 2) = r / 2: the unit ray times 1 + r^2 / 4 is (x, y, 1 - r^2 / 4).
    double q = (x * x + y * y) / 4;
    ray[0] = x;
    ray[1] = y;
    ray[2] = 1 - q;
    return true;
  }
  case VIEW_PANINI: {
    // phi = 2 atan(x / 2); tan(lat) = y (1 + cos phi) / 2.
    double phi = 2 * std::atan(x / 2), c = std::cos(phi);
    ray[0] = std::sin(phi);
    ray[1] = y * (1 + c) / 2;
    ray[2] = c;
    return true;
  }
  case VIEW_FISHEYE: {
    double r = std::sqrt(x * x + y * y);
    if (r > 2 * PI) return false;
    // The r > 0 test avoids dividing by zero at the centre. At r = pi, k is 0 and the ray is (0,
    // 0, -1), straight behind the view.
    double k = r > 0 ? std::sin(r) / r : 1;
    ray[0] = x * k;
    ray[1] = y * k;
    ray[2] = std::cos(r);
    return true;
  }
  default:
    ray[0] = x;
    ray[1] = y;
    ray[2] = 1;
    return true;
  }
}

bool isProjectionPointShown(int projection, double x, double y) {
  return checkViewProjection(projection) != VIEW_FISHEYE || std::hypot(x, y) <= PI;
}

void clampProjectionPoint(int projection, double *x, double *y) {
  double r = std::hypot(*x, *y);
  if (checkViewProjection(projection) != VIEW_FISHEYE || r <= PI) return;
  *x *= PI / r;
  *y *= PI / r;
}

bool isWideProjection(int projection) {
  return projection == VIEW_STEREOGRAPHIC || projection == VIEW_FISHEYE;
}

double getWidestPlaneRadius(int projection) {
  if (projection == VIEW_FISHEYE) return PI;
  // 2 tan(82.5 degrees) is about 15.19.
  if (projection == VIEW_STEREOGRAPHIC) return 2 * std::tan(STEREOGRAPHIC_WIDEST / 2);
  return 0;
}
