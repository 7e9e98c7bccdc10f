#include "foundation/Angles.h"

#include <algorithm>
#include <cmath>

double normYaw(double a) {
  if (a >= -180 && a < 180) return a; // the common case, without the division
  if (!std::isfinite(a)) return a;
  a = std::fmod(a, 360.0);
  if (a < -180) a += 360;
  if (a >= 180) a -= 360;
  return a;
}

double normPitch(double p) {
  if (p < -90) p = -p - 180;
  if (p > 90) p = 180 - p;
  return std::clamp(p, -90.0, 90.0);
}

double normaliseBearing(double a) {
  if (a >= 0 && a < 360) return a;
  a = normYaw(a);
  if (a < 0) a += 360;
  return a >= 360 ? 0 : a; // a hair below 0 rounds up to 360
}
