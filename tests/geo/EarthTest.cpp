/*
 * Checks great-circle helpers: angleBetween in degrees of arc, destinationPoint from a bearing and
 * a distance in km, the round trip between them, clampElevation and snapToStep.
 */
#include "geo/Earth.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(EarthTest, GreatCircleArithmetic) {
  EXPECT_DOUBLE_EQ(angleBetween(LatLon{0, 0}, LatLon{0, 90}), 90);
  EXPECT_EQ(angleBetween(LatLon{51.5, -0.25}, LatLon{51.5, -0.25}), 0);
  EXPECT_NEAR(angleBetween(LatLon{90, 0}, LatLon{-90, 0}), 180, 1e-9);
  // Two points 1 degree of longitude apart at latitude 10 are about cos 10 degrees, 0.9848
  // degrees, of arc apart.
  EXPECT_NEAR(angleBetween(LatLon{10, 179.5}, LatLon{10, -179.5}), 0.9848, 1e-4);

  LatLon east = destinationPoint(LatLon{0, 0}, 90, 5);
  EXPECT_NEAR(east.lat, 0, 1e-12);
  EXPECT_NEAR(east.lon, 0.044916, 5e-7);
  // Across the antimeridian the longitude comes back into -180..180.
  LatLon across = destinationPoint(LatLon{0, 179.99}, 90, 5);
  EXPECT_NEAR(across.lon, -179.965084, 1e-6);
  // Going out and measuring the angle back gives the distance again.
  LatLon start = {48.8566, 2.3522};
  for (double bearing : {0.0, 45.0, 135.0, 260.0, 359.6}) {
    LatLon end = destinationPoint(start, bearing, 171);
    EXPECT_NEAR(angleBetween(start, end) * 0.017453292519943295 * EARTH_RADIUS_KM, 171, 1e-9);
  }
}

// snapToStep goes to the nearest multiple, with 47 giving 45 and 53 giving 60 at a step of 15, and
// gives 0 for a zero step.
TEST(EarthTest, AngleHelpers) {
  struct Case {
    double (*helper)(double);
    double in, out;
  } cases[] = {
      {clampElevation, -3e7, -21000000},
      {clampElevation, 2e9, 1300000000},
      {clampElevation, 8848, 8848},
  };
  for (const Case &c : cases) EXPECT_DOUBLE_EQ(c.helper(c.in), c.out) << c.in;

  EXPECT_EQ(snapToStep(47, 15), 45);
  EXPECT_EQ(snapToStep(53, 15), 60);
  EXPECT_EQ(snapToStep(47, 7), 0); // 7000 does not divide 360000
  EXPECT_EQ(snapToStep(47, 2.5), 47.5);
  EXPECT_EQ(snapToStep(361, 15), 0);
  EXPECT_EQ(snapToStep(47, 0), 0);
  EXPECT_EQ(snapToStep(47, 360), 0);
}
