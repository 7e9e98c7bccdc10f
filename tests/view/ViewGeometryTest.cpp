/*
 * Tests the view's geometry: how canvas pels map to view directions and back, the clamping of
 * plain pictures, letterbox borders, angles of view, focal lengths, lens conversions and pel
 * ratios. Each test builds a headless view over a synthetic still, sets a stance and queries the
 * mapping. The widest test renders an inset of a sphere whose pels encode their own direction. It
 * then measures the arc actually shown across and up the inset and compares it with the angles
 * getPanViewMAOVs reports.
 */
#include "view/ViewGeometry.h"

#include "DirectionSphere.h"
#include "ViewFixtures.h"

#include "view/Projection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

TEST(ViewGeometry, SphereCentreIsTheViewDirection) {
  Still *still = makeFlatStill(2000, 1000, STJ_EQUIR);
  setStillNumber(still, STN_BEAR, 30);
  ViewGuard g{makeTestView(still, 400, 300)};
  setPanViewStance(g.view, {170, 20, 0, 0});
  double yaw, pitch;
  ASSERT_EQ(getPanViewXYangles(g.view, 200, 150, &yaw, &pitch), 0);
  // Pel (200, 150) is the centre of the 400 by 300 canvas, so it maps to the still's bearing plus
  // the yaw: 30 + 170 = 200, which normalises to -160.
  EXPECT_NEAR(yaw, -160, 1e-9); // normYaw(30 + 170)
  EXPECT_NEAR(pitch, 20, 1e-9);

  // Looking straight up, a grid of pels every 10 across the canvas must map without error, and
  // none may report a pitch beyond the pole.
  setPanViewStance(g.view, {0, 90, 0, 0});
  for (int cy = 0; cy <= 300; cy += 10)
    for (int cx = 0; cx <= 400; cx += 10) {
      ASSERT_EQ(getPanViewXYangles(g.view, cx, cy, &yaw, &pitch), 0);
      ASSERT_LE(pitch, 90);
    }
}

TEST(ViewGeometry, CanvasEdges) {
  ViewGuard g{makeTestView(makeFlatStill(2000, 1000, STJ_EQUIR), 400, 300)};
  setPanViewStance(g.view, {0, 0, 0, 0});
  double yaw, pitch;
  // Pel coordinates run edge to edge, so (400, 300) is valid for the angle lookup. The centre
  // lookup and setPanViewXYangles need an index below the size, so 400 gives -2 while 399 is
  // accepted.
  EXPECT_EQ(getPanViewXYangles(g.view, 400, 300, &yaw, &pitch), 0);
  EXPECT_EQ(getPanViewXYcentre(g.view, 400, 300, &yaw, &pitch), -2);
  EXPECT_EQ(getPanViewXYcentre(g.view, 399, 299, &yaw, &pitch), 0);
  EXPECT_EQ(setPanViewXYangles(g.view, 400, 10, 0, 0), -2);
  testing::internal::CaptureStdout();
  // A pel past the edge returns -2 and prints a report. A null output pointer is refused with -2
  // as well.
  EXPECT_EQ(getPanViewXYangles(g.view, 401, 0, &yaw, &pitch), -2);
  EXPECT_NE(testing::internal::GetCapturedStdout(), ""); // reported
  EXPECT_EQ(getPanViewXYangles(g.view, 0, 0, nullptr, &pitch), -2);
}

TEST(ViewGeometry, PlainPictureIsFlat) {
  ViewGuard g{makeTestView(makeFlatStill(3000, 2000, STJ_PLAIN), 600, 400)};
  setPanViewStance(g.view, {4, -3, 0, 0});
  double yaw, pitch;
  // A plain picture maps flat, so the canvas centre gets exactly the stance's yaw and pitch.
  ASSERT_EQ(getPanViewXYangles(g.view, 300, 200, &yaw, &pitch), 0);
  EXPECT_NEAR(yaw, 4, 1e-12);
  EXPECT_NEAR(pitch, -3, 1e-12);
  // A plain picture's focal length is a fixed value that does not change with power.
  EXPECT_EQ(getPanViewFocal35(g.view), 42.46);
  g.view->stance.power = -0.5;
  EXPECT_EQ(getPanViewFocal35(g.view), 42.46);
}

TEST(ViewGeometry, LetterboxBorderIsOutsidePhoto) {
  // A 600 by 400 photo on a maximised 500 by 500 canvas at the widest power is letterboxed, which
  // leaves more than 10 pels of border above it.
  ViewGuard g{makeTestView(makeFlatStill(600, 400, STJ_PHOTO, 28), 500, 500, 2)};
  setPanViewStance(g.view, {0, 0, 0, -2});
  ASSERT_GT(g.view->inoffy, 10);
  double yaw = 7, pitch = 7;
  testing::internal::CaptureStdout();
  // Pel (250, 2) lies in the border, so every call returns -1.
  for (int k = 0; k < 8; k++) EXPECT_EQ(getPanViewXYangles(g.view, 250, 2, &yaw, &pitch), -1);
  std::string out = testing::internal::GetCapturedStdout();
  size_t reports = 0;
  for (size_t at = out.find("  sravx="); at != std::string::npos; at = out.find("  sravx=", at + 1))
    reports++;
  // Eight misses produce only five reports, and xyerrors stops counting at five as well.
  EXPECT_EQ(reports, 5u);
  EXPECT_EQ(g.view->xyerrors, 5);
  ASSERT_EQ(getPanViewXYangles(g.view, 250, 250, &yaw, &pitch), 0);
  EXPECT_NEAR(yaw, 0, 0.25); // within a still pel or two of the centre
  EXPECT_NEAR(pitch, 0, 0.25);
}

TEST(ViewGeometry, SphericalStillOfOtherShapeHasNoMapping) {
  // An equirectangular still of 300 by 200 is not 2:1, so the view gets no mapping.
  ViewGuard g{makeTestView(makeFlatStill(300, 200, STJ_EQUIR), 300, 200)};
  testing::internal::CaptureStdout();
  setPanViewStance(g.view, {0, 0, 0, 0});
  testing::internal::GetCapturedStdout();
  double yaw = 5, pitch = 5;
  // The lookup fails with -1 and zeroes the outputs that were preset to 5.
  EXPECT_EQ(getPanViewXYangles(g.view, 10, 10, &yaw, &pitch), -1);
  EXPECT_EQ(yaw, 0);
  EXPECT_EQ(pitch, 0);
}

TEST(ViewGeometry, MeasuredAnglesOfWideSphereView) {
  ViewGuard g{makeTestView(makeFlatStill(2000, 1000, STJ_EQUIR), 1000, 300)};
  setPanViewStance(g.view, {0, 0, 0, -2});
  double d, h, v;
  testing::internal::CaptureStdout();
  // Before the view is drawn, no angles are measured and the focal length is NaN.
  EXPECT_EQ(getPanViewMAOVs(g.view, &d, &h, &v), -1); // not drawn yet
  EXPECT_TRUE(std::isnan(getPanViewFocal35(g.view)));
  testing::internal::GetCapturedStdout();
  g.view->drawn = 1;
  ASSERT_EQ(getPanViewMAOVs(g.view, &d, &h, &v), 0);
  // At the widest power the horizontal angle is measured through the centre. It exceeds 120
  // degrees but may run up to 360.
  EXPECT_GT(h, 120); // measured through the centre, each half under 90
  EXPECT_LE(h, 360);
  EXPECT_LE(v, 180);
  EXPECT_GT(d, 0);
  EXPECT_EQ(getPanViewFocal35(g.view), diagAOVToFocal35(d));
}

// A full sphere of x by x / 2 pels whose every pel's colour is its direction.
Still *makeDirectionStill(uint32_t x) {
  return makeTestStill(x, x / 2, STJ_EQUIR, [x](uint32_t i, uint32_t j) {
    unsigned char rgb[3];
    // Each pel's colour is the direction of its centre. Longitude steps 360 / x per column from
    // -180, and since the height is x / 2 the rows also step 360 / x from -90. With x = 2048, pel
    // 0 sits about 0.088 degrees past -180.
    getDirectionColour((i + 0.5) * 360.0 / x - 180, (j + 0.5) * 360.0 / x - 90, rgb);
    return static_cast<uint32_t>(rgb[0] << 16 | rgb[1] << 8 | rgb[2]);
  });
}

// The angle a line of the rendered direction sphere spans, from pel
// (i0, j0) to (i1, j1): the sum of the angles between the directions shown
// every few pels, stretched by one pel for the half pels at either end.
double measureShownArc(const Image *image, int i0, int j0, int i1, int j1) {
  // Only every eighth pel along the line is sampled.
  int n = std::max(std::abs(i1 - i0), std::abs(j1 - j0)), stride = 8;
  double arc = 0, lon0 = 0, lat0 = 0;
  for (int k = 0; k <= n; k += stride) {
    int i = i0 + (i1 - i0) * k / n, j = j0 + (j1 - j0) * k / n;
    const uint8_t *pel = getImagePel(image, i, j);
    double lon, lat;
    // NaN is returned when a pel's colour is not a readable direction.
    if (!readDirectionColour(pel[1], pel[2], pel[3], &lon, &lat)) return NAN;
    if (k > 0) arc += getDirectionDistance(lon0, lat0, lon, lat);
    lon0 = lon;
    lat0 = lat;
    // This puts the final sample on pel n. With n = 479, the samples 0 to 472 are followed by 471
    // + 8 = 479.
    if (k + stride > n && k != n) k = n - stride; // the last pel too
  }
  // The samples span n steps between pel centres, while the line shows n + 1 whole pels, so the
  // sum is scaled by (n + 1) / n.
  return arc * (n + 1) / n;
}

// The angles of view of a sphere's view are those the view shows, in every
// projection: measured through the centre up to 360 degrees, never folded
// (the little planet looking down spans far more than 180 degrees up the
// window). A focal length belongs to the rectilinear view alone.
TEST(ViewGeometry, AnglesOfViewAreThoseTheProjectionShows) {
  ViewGuard g{makeTestView(makeDirectionStill(2048), 480, 300)};
  struct {
    int projection;
    double pitch, power; // -2: the widest
  } cases[] = {
      {VIEW_RECTILINEAR, 20, -2},     {VIEW_RECTILINEAR, -10, 0}, {VIEW_STEREOGRAPHIC, -90, -2},
      {VIEW_STEREOGRAPHIC, 30, -0.3}, {VIEW_PANINI, 0, -2},       {VIEW_PANINI, -20, -0.2},
      {VIEW_FISHEYE, 0, -2},          {VIEW_FISHEYE, 40, -0.3},
  };
  for (auto c : cases) {
    SCOPED_TRACE(std::string(getViewProjectionName(c.projection)) + " pitch " +
                 std::to_string(c.pitch) + " power " + std::to_string(c.power));
    g.view->projection = c.projection;
    setPanViewStance(g.view, {10, c.pitch, 0, c.power});
    ImageGuard shown{renderTestInset(g.view)};
    ASSERT_NE(shown.image, nullptr);
    // The view is marked drawn only after rendering, because getPanViewMAOVs refuses an undrawn
    // view.
    setPanViewDrawn(g.view, true);
    int w = static_cast<int>(g.view->insetx), h = static_cast<int>(g.view->insety);
    double across = measureShownArc(shown.image, 0, h / 2, w - 1, h / 2);
    double up = measureShownArc(shown.image, w / 2, 0, w / 2, h - 1);
    double d, x, y;
    ASSERT_EQ(getPanViewMAOVs(g.view, &d, &x, &y), 0);
    // The measured and reported angles may differ by up to one degree plus one percent.
    EXPECT_NEAR(x, across, 1 + across / 100);
    EXPECT_NEAR(y, up, 1 + up / 100);
    EXPECT_GT(d, 0);
    EXPECT_LE(d, 360);
    // Only the rectilinear projection has a focal length, and every other projection reports NaN.
    EXPECT_EQ(std::isnan(getPanViewFocal35(g.view)), c.projection != VIEW_RECTILINEAR);
  }
}

TEST(ViewGeometry, SetAnglesBringsDirectionUnderPel) {
  ViewGuard g{makeTestView(makeFlatStill(4000, 2000, STJ_EQUIR), 400, 300)};
  setPanViewStance(g.view, {0, 0, 0, 0});
  // The stance turns so that direction (40, 10) lies under pel (100, 200). The centre lookup of
  // that pel then reads it back to within 0.05 degrees.
  EXPECT_EQ(setPanViewXYangles(g.view, 100, 200, 40, 10), 0);
  double yaw, pitch;
  ASSERT_EQ(getPanViewXYcentre(g.view, 100, 200, &yaw, &pitch), 0);
  EXPECT_NEAR(yaw, 40, 0.05);
  EXPECT_NEAR(pitch, 10, 0.05);

  // Beyond the edge of a picture: the view stops at the limit.
  ViewGuard p{makeTestView(makeFlatStill(3000, 2000, STJ_PLAIN), 600, 400)};
  setPanViewStance(p.view, {0, 0, 0, 0});
  // Asking for yaw 80 at the centre of a plain picture is clamped. The yaw stops at half the
  // still's horizontal angle minus half the view's, so both right edges meet.
  EXPECT_EQ(setPanViewXYangles(p.view, 300, 200, 80, 0), 0);
  double paov, paovx, paovy, rd, ravx, ravy;
  getPanViewPAOVs(p.view, &paov, &paovx, &paovy);
  getStillRAVs(p.view->still, &rd, &ravx, &ravy);
  EXPECT_NEAR(p.view->stance.yaw, ravx / 2 - paovx / 2, 1e-9);
}

TEST(ViewGeometry, LensHelpersAndPelRatios) {
  EXPECT_NEAR(diagAOVToFocal35(getLensDiagonalAngle(50)), 50, 1e-9);
  EXPECT_NEAR(xAOVToFocal35(getLensHorizontalAngle(35, 1.5), 1.5), 35, 1e-9);
  EXPECT_NEAR(yAOVToFocal35(getLensVerticalAngle(35, 0), 0), 35, 1e-9);
  // A diagonal angle of 180 degrees or a horizontal angle of 200 has no finite focal length, and
  // each gives 0.
  EXPECT_EQ(diagAOVToFocal35(180), 0);
  EXPECT_EQ(xAOVToFocal35(200, 1), 0);
  ViewGuard g{makeTestView(makeFlatStill(2000, 1000, STJ_EQUIR), 500, 400)};
  g.view->stance.power = std::log10(0.5);
  // At half scale, a 2000 by 1000 sphere on a 500 by 400 canvas gives pel ratios of 2 across and
  // 1.25 up. A null view gives 1.
  EXPECT_NEAR(getPanViewPelratioX(g.view), 2, 1e-12);
  EXPECT_NEAR(getPanViewPelratioY(g.view), 1.25, 1e-12);
  EXPECT_EQ(getPanViewPelratioX(nullptr), 1);
}

} // namespace
