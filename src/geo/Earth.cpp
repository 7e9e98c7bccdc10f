/*
 * Great-circle arithmetic on a sphere of radius EARTH_RADIUS_KM, taking and returning degrees
 * while using radians inside, plus range helpers for elevations and angle steps.
 */
#include "geo/Earth.h"

#include "foundation/Angles.h"

#include <cmath>

namespace {

const double TWO_PI = 2 * ANGLE_PI;
const double PI = ANGLE_PI;

} // namespace

double angleBetween(LatLon p1, LatLon p2) {
  double phi1 = p1.lat * RAD_PER_DEG, phi2 = p2.lat * RAD_PER_DEG;
  double sdphi = std::sin((phi2 - phi1) / 2);
  double sdlam = std::sin((p2.lon - p1.lon) * RAD_PER_DEG / 2);
  double f = sdphi * sdphi + std::cos(phi1) * std::cos(phi2) * sdlam * sdlam;
  // Rounding can push f just above 1, which would make sqrt(1 - f) NaN.
  if (f > 1) f = 1;
  return 2 * std::atan2(std::sqrt(f), std::sqrt(1 - f)) * DEG_PER_RAD;
}

LatLon destinationPoint(LatLon start, double bearing, double distance) {
  double delta = distance / EARTH_RADIUS_KM;
  double phi1 = start.lat * RAD_PER_DEG, lam1 = start.lon * RAD_PER_DEG,
         theta = bearing * RAD_PER_DEG;
  double phi2 = std::asin(std::sin(phi1) * std::cos(delta) +
                          std::cos(phi1) * std::sin(delta) * std::cos(theta));
  double lam2 = lam1 + std::atan2(std::sin(theta) * std::sin(delta) * std::cos(phi1),
                                  std::cos(delta) - std::sin(phi1) * std::sin(phi2));
  double v = lam2 + PI;
  // Wraps the longitude into -π..π: 3.5 radians becomes 3.5 - 2π, about -2.78.
  lam2 = v - TWO_PI * std::floor(v / TWO_PI) - PI;
  return LatLon{phi2 * DEG_PER_RAD, lam2 * DEG_PER_RAD};
}

double clampElevation(double a) {
  if (a < EARTH_ELEVATION_MIN) return EARTH_ELEVATION_MIN;
  if (a > EARTH_ELEVATION_MAX) return EARTH_ELEVATION_MAX;
  return a;
}

double snapToStep(double a, double step) {
  if (!(a >= 0 && a <= 360 && step > 0 && step < 360)) return 0;
  int milli = (int)(step * 1000);
  // The step in thousandths must divide 360000: 0.5 gives 500 and passes, 7 gives 7000 and leaves
  // 3000, so 0 is returned.
  if (milli <= 0 || 360000 % milli != 0) return 0;
  // Adding half a step before truncating rounds to the nearest: a of 47.3 with step 0.5 gives
  // (int)95.1 = 95, so 47.5.
  return step * (int)((a + step / 2) / step);
}
