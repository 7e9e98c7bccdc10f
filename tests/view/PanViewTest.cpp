/*
 * Tests the pan view's stance rules on flat stills from makeFlatStill, wrapped by makeTestView in
 * a ViewGuard. Setting or moving a stance clamps the zoom power between limits set by the still
 * and canvas. It holds pitch at the poles or at a partial sphere's edge, and holds yaw and pitch
 * inside a flat picture. Other tests cover checkPanView's refusals, resetting to a still's initial
 * view, the zoom setters, the clamping helpers and the planar angles of view.
 */
#include "ViewFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Power of a zoom of 2, the highest zoom these sphere tests reach.
const double LOG10_2 = 0.3010299956639812;

TEST(PanView, FullSphereZoomFloorAndPoles) {
  ViewGuard g{makeTestView(makeFlatStill(2000, 1000, STJ_EQUIR), 1000, 600)};
  setPanViewStance(g.view, {0, 0, 0, -2});
  // Lowest power: the canvas diagonal over the still width, times a constant, as a log. Here
  // sqrt(1000² + 600²) = 1166.2 pels, over 2000 is 0.583, times 1.1618 is 0.677, and log10 of that
  // is about -0.169. The -2 asked for is raised to this.
  double floor = std::log10(std::sqrt(1000.0 * 1000 + 600 * 600) / 2000 * 1.1617612482194515);
  EXPECT_DOUBLE_EQ(g.view->stance.power, floor);
  // A power of 1 (zoom 10) is lowered to the highest power, log10 2.
  setPanViewStance(g.view, {0, 0, 0, 1});
  EXPECT_DOUBLE_EQ(g.view->stance.power, LOG10_2);
  setPanViewStance(g.view, {0, 90, 0, 0});
  EXPECT_EQ(g.view->stance.pitch, 90);
  setPanViewStance(g.view, {0, -90, 0, 0});
  EXPECT_EQ(g.view->stance.pitch, -90);
  // A sphere's inset fills the canvas, so no letterbox is left.
  EXPECT_EQ(g.view->insetx, 1000u);
  EXPECT_EQ(g.view->insety, 600u);
}

// Zoom limits and insets of flat pictures in restored and maximised windows.
TEST(PanView, PictureZoomLimitsAndLetterbox) {
  // The lowest zoom depends on the window state. In state 0 the 3000 x 2000 picture fills the
  // width at 1/3, cropping 667 rows to 500. In state 2 it fits the height at 0.25, 750 x 500,
  // centred 125 pels in. A picture smaller than the canvas stays at zoom 1, centred at (1000 −
  // 400) / 2 = 300 and (800 − 300) / 2 = 250.
  struct Case {
    uint32_t sx, sy;
    int cx, cy, state;
    double lowZoom, highZoom;
    uint32_t insetx, insety; // at the lowest zoom
    int inoffx, inoffy;
  } cases[] = {
      {3000, 2000, 1000, 500, 0, 1.0 / 3, 2, 1000, 500, 0, 0},
      {3000, 2000, 1000, 500, 2, 0.25, 2, 750, 500, 125, 0},
      {400, 300, 1000, 800, 2, 1, 2.5, 400, 300, 300, 250},
      {400, 300, 1000, 800, 3, 1, 2.5, 400, 300, 300, 250},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.sx) + "x" + std::to_string(c.sy) + " state " +
                 std::to_string(c.state));
    ViewGuard g{makeTestView(makeFlatStill(c.sx, c.sy, STJ_PLAIN), c.cx, c.cy, c.state)};
    // Power 1.5 (zoom 31.6) is above every case's highest zoom, so reading it back gives that
    // limit.
    setPanViewStance(g.view, {0, 0, 0, 1.5});
    EXPECT_NEAR(std::pow(10.0, g.view->stance.power), c.highZoom, 1e-12);
    setPanViewStance(g.view, {0, 0, 0, -2});
    EXPECT_NEAR(std::pow(10.0, g.view->stance.power), c.lowZoom, 1e-12);
    EXPECT_EQ(g.view->insetx, c.insetx);
    EXPECT_EQ(g.view->insety, c.insety);
    EXPECT_EQ(g.view->inoffx, c.inoffx);
    EXPECT_EQ(g.view->inoffy, c.inoffy);
  }
}

TEST(PanView, WideViewOfPhotoIsCentred) {
  ViewGuard g{makeTestView(makeFlatStill(600, 400, STJ_PHOTO, 50), 1200, 800, 2)};
  // The photo at zoom 0 is smaller than the 1200 x 800 canvas, so any turn is taken back to the
  // centre.
  setPanViewStance(g.view, {10, 5, 0, 0});
  EXPECT_EQ(g.view->stance.yaw, 0);
  EXPECT_EQ(g.view->stance.pitch, 0);
  // Zoomed in, the view may turn, but only as far as the picture's edge.
  setPanViewStance(g.view, {30, 0, 0, std::log10(2.0)});
  double paov, paovx, paovy, rd, ravx, ravy;
  ASSERT_EQ(getPanViewPAOVs(g.view, &paov, &paovx, &paovy), 0);
  getStillRAVs(g.view->still, &rd, &ravx, &ravy);
  // At zoom 2 the yaw stops where the view's right edge meets the picture's: half the picture's
  // angle less half the view's.
  EXPECT_DOUBLE_EQ(g.view->stance.yaw, ravx / 2 - paovx / 2);
  g.view->keepcentred = 1;
  // With keepcentred set, a move ends centred again, whatever increments were given.
  movePanViewStance(g.view, -3, 1, 0, 0);
  EXPECT_EQ(g.view->stance.yaw, 0);
  EXPECT_EQ(g.view->stance.pitch, 0);
}

TEST(PanView, KeepCentredDoesNotHoldSphere) {
  ViewGuard g{makeTestView(makeFlatStill(2000, 1000, STJ_EQUIR), 800, 600)};
  g.view->keepcentred = 1;
  setPanViewStance(g.view, {20, 10, 0, 0});
  EXPECT_EQ(g.view->stance.yaw, 20);
  EXPECT_EQ(g.view->stance.pitch, 10);
}

TEST(PanView, MoveNormalisesIncrements) {
  ViewGuard g{makeTestView(makeFlatStill(2000, 1000, STJ_EQUIR), 800, 600)};
  // Yaw 350 comes out as 350 - 360 = -10.
  movePanViewStance(g.view, 350, 0, 0, 0);
  EXPECT_DOUBLE_EQ(g.view->stance.yaw, -10);
  // A pitch increment of 100 from 0 comes out as 80, not held at 90.
  movePanViewStance(g.view, 0, 100, 0, 0);
  EXPECT_DOUBLE_EQ(g.view->stance.pitch, 80);
  movePanViewStance(g.view, -175, 0, 0, 0); // -185 wraps
  EXPECT_DOUBLE_EQ(g.view->stance.yaw, 175);
  // A move forgets the centre pel.
  EXPECT_EQ(g.view->centrepelx, PANVIEW_UNKNOWN_PEL);
}

TEST(PanView, PartialSphereKeepsTopOutOfSight) {
  // 3000 x 1000: 120 degrees high, top edge at +30.
  ViewGuard g{makeTestView(makeFlatStill(3000, 1000, STJ_EQUIR), 600, 400)};
  setPanViewStance(g.view, {0, 60, 0, 0});
  double zoom = std::pow(10.0, g.view->stance.power);
  // The still covers 360 / 3000 degrees a pel, so 1000 rows are 120 degrees from the nadir to +30.
  // The half canvas of 200 pels, at zoom × 3000 / 2π pels a radian, is a degrees. The pitch is
  // held so the view's top edge meets +30.
  double a = std::atan2(200.0, zoom * 3000 / 6.283185307179586) * 57.29577951308232;
  EXPECT_NEAR(g.view->stance.pitch, 30 - a, 1e-9);
  setPanViewStance(g.view, {0, -90, 0, 0});
  // The still reaches the nadir, so pitch -90 is kept.
  EXPECT_EQ(g.view->stance.pitch, -90);
}

TEST(PanView, RollAndMissingRecordsRefused) {
  ViewGuard g{makeTestView(makeFlatStill(2000, 1000, STJ_EQUIR), 800, 600)};
  // A nonzero roll makes checkPanView fail with -1 and a console line, leaving the stance as set.
  g.view->stance = {10, 0, 5, 0};
  testing::internal::CaptureStdout();
  EXPECT_EQ(checkPanView(g.view), -1);
  EXPECT_NE(testing::internal::GetCapturedStdout(), ""); // reported
  EXPECT_EQ(g.view->stance.yaw, 10);
  g.view->stance.roll = NAN;
  testing::internal::CaptureStdout();
  EXPECT_EQ(checkPanView(g.view), -1);
  testing::internal::GetCapturedStdout();

  // A view made with no still cannot be checked (-2) and has no zoom. Setting its stance is
  // reported, yet it still stores the stance.
  ViewGuard bare{makePanView(getTestAppBase())};
  EXPECT_EQ(checkPanView(bare.view), -2);
  EXPECT_TRUE(std::isnan(getPanViewZoom(bare.view)));
  testing::internal::CaptureStdout();
  setPanViewStance(bare.view, {1, 2, 0, 0});
  EXPECT_NE(testing::internal::GetCapturedStdout(), ""); // reported
  EXPECT_EQ(bare.view->stance.yaw, 1);
  EXPECT_EQ(checkPanView(nullptr), -2);
}

TEST(PanView, UndecidedProjectionFailsAtAngleLimits) {
  // A still whose projection is STJ_DEFAULT has no angle limits, so the check fails with -1.
  ViewGuard g{makeTestView(makeFlatStill(200, 100, STJ_DEFAULT), 800, 600)};
  EXPECT_EQ(checkPanView(g.view), -1);
}

TEST(PanView, ResetTakesInitialView) {
  Still *still = makeFlatStill(2000, 1000, STJ_EQUIR);
  setStillNumber(still, STN_BEAR, 200);
  setStillNumber(still, STN_INITBEAR, 10);
  setStillNumber(still, STN_INITTILT, 12);
  setStillNumber(still, STN_INITPOWER, -0.5);
  ViewGuard g{makeTestView(still, 800, 600)};
  g.view->drawn = 1;
  resetPanViewStance(g.view);
  EXPECT_DOUBLE_EQ(g.view->stance.yaw, 170); // 10 - 200 + 360
  EXPECT_EQ(g.view->stance.pitch, 12);
  EXPECT_EQ(g.view->stance.power, -0.5);
  // Reset also makes the drawn stance the new one and clears drawn.
  EXPECT_TRUE(isStanceEqual(&g.view->stance, &g.view->drawnstance));
  EXPECT_EQ(g.view->drawn, 0);
  // A NaN bearing is taken as 0, so yaw is the initial bearing alone.
  setStillNumber(still, STN_BEAR, NAN);
  resetPanViewStance(g.view);
  EXPECT_EQ(g.view->stance.yaw, 10);
}

// Views are drawn level: a picture whose initial view is rolled is shown
// (level, with a console line saying so) instead of never being drawn; a
// roll set any other way is still refused.
TEST(PanView, InitialRollIsTakenAsLevel) {
  Still *still = makeFlatStill(2000, 1000, STJ_EQUIR);
  setStillNumber(still, STN_INITROLL, 5);
  setStillNumber(still, STN_INITTILT, 12);
  ViewGuard g{makeTestView(still, 800, 600)};
  testing::internal::CaptureStdout();
  resetPanViewStance(g.view);
  std::string said = testing::internal::GetCapturedStdout();
  EXPECT_NE(said.find("roll 5"), std::string::npos) << said;
  EXPECT_EQ(g.view->stance.roll, 0);
  EXPECT_EQ(g.view->stance.pitch, 12);
  EXPECT_EQ(checkPanView(g.view), 0);
  ImageGuard im{renderTestInset(g.view)};
  EXPECT_NE(im.image, nullptr);

  testing::internal::CaptureStdout();
  // A roll set directly, not from the still's initial view, is refused.
  setPanViewStance(g.view, {0, 0, 5, 0});
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(checkPanView(g.view), -1);
}

TEST(PanView, ZoomSettersAndInitZoom) {
  ViewGuard g{makeTestView(makeFlatStill(2000, 1000, STJ_EQUIR), 800, 600)};
  // setPanViewZoom takes a zoom, not a power: 10 gives power 1, and 0 gives power 0.
  setPanViewZoom(g.view, 0);
  EXPECT_EQ(g.view->stance.power, 0);
  setPanViewZoom(g.view, 10);
  EXPECT_EQ(g.view->stance.power, 1);
  // Fitting the width gives 800 / 2000 = 0.4. With the second flag it fits the height, 600 / 1000
  // = 0.6.
  setPanViewZoomFit(g.view, true, false);
  EXPECT_DOUBLE_EQ(g.view->stance.power, std::log10(0.4));
  setPanViewZoomFit(g.view, true, true);
  EXPECT_DOUBLE_EQ(g.view->stance.power, std::log10(0.6));
  struct {
    int setting;
    double power;
  } inits[] = {{1, -1}, {2, LOG10_2}, {3, 0}, {0, 0}, {7, 0}};
  for (auto c : inits) {
    g.view->drawn = 1;
    applyInitZoom(g.view, c.setting);
    EXPECT_EQ(g.view->stance.power, c.power) << c.setting;
    EXPECT_EQ(g.view->drawn, 0);
  }
  // Pitch 91 is out of range and leaves the pitch at 0.
  setPanViewPitch(g.view, 91);
  EXPECT_EQ(g.view->stance.pitch, 0);
  setPanViewPitch(g.view, -45);
  EXPECT_EQ(g.view->stance.pitch, -45);
}

TEST(PanView, ShowingAllOnlyInRestoredWindow) {
  // A 400 x 300 picture at zoom 1 exactly fills a restored 400 x 300 canvas.
  ViewGuard g{makeTestView(makeFlatStill(400, 300, STJ_PLAIN), 400, 300)};
  EXPECT_TRUE(isPanViewShowingAll(g.view));
  g.view->stance.power = 0.01;
  EXPECT_FALSE(isPanViewShowingAll(g.view));
  g.view->stance.power = 0;
  setPanViewCanvas(g.view, 400, 300, 2);
  EXPECT_FALSE(isPanViewShowingAll(g.view));
}

TEST(PanView, ClampingHelpers) {
  // Out-of-range values go to the nearest limit, and a NaN roll to -180.
  stance s = {200, -100, NAN, 2.5};
  clampStance(&s);
  EXPECT_EQ(s.yaw, 180);
  EXPECT_EQ(s.pitch, -90);
  EXPECT_EQ(s.roll, -180);
  EXPECT_EQ(s.power, 2);
  // Bright, contrast and satur are held to -1..1, and a NaN contrast becomes -1.
  enhancement e = {2, NAN, -0.5, -3};
  clampEnhance(&e);
  EXPECT_EQ(e.bright, 1);
  EXPECT_EQ(e.contrast, -1);
  EXPECT_EQ(e.warmth, -0.5);
  EXPECT_EQ(e.satur, -1);
  stance a = {1, 2, 0, 0}, b = a;
  EXPECT_TRUE(isStanceEqual(&a, &b));
  // NaN powers never compare equal, so the stances differ.
  b.power = NAN;
  a.power = NAN;
  EXPECT_FALSE(isStanceEqual(&a, &b));
}

TEST(PanView, PlanarAnglesOfView) {
  // The still covers 10 pels a degree, so at zoom 1 a 900 x 450 canvas spans 90 by 45 degrees.
  ViewGuard g{makeTestView(makeFlatStill(3600, 1800, STJ_EQUIR), 900, 450)};
  setPanViewStance(g.view, {0, 0, 0, 0});
  double d, x, y;
  ASSERT_EQ(getPanViewPAOVs(g.view, &d, &x, &y), 0);
  EXPECT_DOUBLE_EQ(x, 90);
  EXPECT_DOUBLE_EQ(y, 45);
  EXPECT_NEAR(d, xyAOVToDiagAOV(90, 45), 1e-12);
  // A zero width gives a zero diagonal.
  EXPECT_EQ(xyAOVToDiagAOV(0, 45), 0);
  EXPECT_EQ(getPanViewMaxZoom(g.view), 2);
  EXPECT_EQ(getPanViewMinZoom(g.view), 0.1);
}

} // namespace
