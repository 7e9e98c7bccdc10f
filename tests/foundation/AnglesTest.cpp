/*
 * Checks the three angle-wrapping rules on worked inputs, and that the unit constants agree.
 * normYaw wraps into -180 up to but not including 180, normPitch folds past a pole back down, 100
 * to 80, and normaliseBearing wraps into 0 up to 360.
 */
#include "foundation/Angles.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(Angles, WrappingRules) {
  struct Case {
    double (*rule)(double);
    double in, out;
  };
  const Case cases[] = {
      {normYaw, 180, -180},
      {normYaw, -180, -180},
      {normYaw, 540, -180},
      {normYaw, 540.5, -179.5},
      {normYaw, -190, 170},
      {normYaw, 179.9, 179.9},
      {normYaw, -180.00000000000003, 179.99999999999997},
      {normPitch, 100, 80},
      {normPitch, -100, -80},
      {normPitch, 45, 45},
      {normPitch, 270, -90},
      {normPitch, -270, 90},
      {normPitch, 300, -90},
      {normPitch, 540, -90},
      {normaliseBearing, -90, 270},
      {normaliseBearing, 360, 0},
      {normaliseBearing, 725, 5},
      {normaliseBearing, 359.5, 359.5},
      {normaliseBearing, -720, 0},
      {normaliseBearing, -180, 180},
      {normaliseBearing, -1e-15, 0}, // would round up to 360
  };
  // EXPECT_DOUBLE_EQ allows a few units in the last place, and each failure names its input.
  for (const Case &c : cases) EXPECT_DOUBLE_EQ(c.rule(c.in), c.out) << c.in;
  for (double (*rule)(double) : {normYaw, normPitch, normaliseBearing})
    EXPECT_TRUE(std::isnan(rule(NAN)));
  // Infinity is expected to pass normYaw unchanged.
  EXPECT_EQ(normYaw(INFINITY), INFINITY);
}

TEST(Angles, UnitsAgree) {
  EXPECT_DOUBLE_EQ(DEG_PER_RAD * RAD_PER_DEG, 1);
  EXPECT_DOUBLE_EQ(DEG_PER_RAD, 180 / M_PI);
  // The diagonal of a 36 by 24 frame is about 43.2666.
  EXPECT_NEAR(FRAME35_DIAGONAL, std::hypot(36, 24), 5e-6);
}
