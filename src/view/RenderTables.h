// The renderer's fast inverse trigonometry: single-precision tables of the
// arc sine and arc tangent in degrees, built once per process, and their
// lookups. Private to the renderer's modules.
#pragma once

#include "foundation/Angles.h"

#include <algorithm>
#include <cmath>

namespace render {

const int ASIN_STEPS = 23332;
const int ATAN_STEPS = 18776;

// Above this entry the sine is flat enough that the table is interpolated.
const int ASIN_INTERPOLATE = 21692;

struct FastTables {
  float asinv[ASIN_STEPS + 2]; // entry i = asin(i / 23332) in degrees
  float atanv[ATAN_STEPS + 2]; // entry i = atan(i / 18776) in degrees
};

// The tables, filled once by the first caller (the others wait for it).
const FastTables &getFastTables();

// Entry lookup with linear interpolation, for a near 0.
inline float lookAsinLerp(const FastTables &t, float a) {
  int k = std::min(static_cast<int>(a), ASIN_STEPS - 1);
  return t.asinv[k] + (t.asinv[k + 1] - t.asinv[k]) * (a - k);
}

// Near 90 degrees, where the sine is flat, asin x = 90 - 2 asin(sqrt((1 - x) / 2)),
// whose argument is small, keeps the table within a few thousandths of a degree
// right up to the pole.
inline float lookAsin(const FastTables &t, float x) {
  float ax = std::fabs(x), a = ax * ASIN_STEPS;
  int k = static_cast<int>(a);
  if (k == 0) return static_cast<float>(std::asin(x) * DEG_PER_RAD);
  float e;
  if (k > ASIN_INTERPOLATE) {
    float w = std::sqrt(std::max(0.0f, (1 - ax) * 0.5f));
    e = 90 - 2 * lookAsinLerp(t, w * ASIN_STEPS);
  } else {
    e = t.asinv[k];
  }
  return std::copysign(e, x);
}

inline float lookAtan2(const FastTables &t, float y, float x) {
  if (y == 0) return std::copysign(std::signbit(x) ? 180.0f : 0.0f, y);
  if (x == 0) return std::signbit(y) ? -90.0f : 90.0f;
  float ay = std::fabs(y), ax = std::fabs(x);
  bool steep = ay > ax;
  float r = steep ? ax / ay : ay / ax;
  int k = static_cast<int>(r * ATAN_STEPS);
  if (k == 0) return static_cast<float>(std::atan2(y, x) * DEG_PER_RAD);
  float e = t.atanv[k];
  if (steep) e = 90 - e;
  if (x < 0) e = 180 - e;
  return y < 0 ? -e : e;
}

} // namespace render
