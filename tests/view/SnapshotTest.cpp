/*
 * Checks the still a drawn view hands out as a snapshot: its size at inset or full scale, a focal
 * length only where the snapshot is a pinhole frame, its attitude and print resolution, and a null
 * result without a view or still. Each test builds a view over a fixture still, marks it drawn
 * through setDrawnStance, calls getPanViewSnapStill and reads the result's image and exif. The
 * guards free both the view and each snapshot at scope end.
 */
#include "view/Snapshot.h"

#include "ViewFixtures.h"

#include "view/Projection.h"
#include "view/ViewGeometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A view drawn at the stance, as the window shows it.
void setDrawnStance(PanView *view, stance s) {
  // The stance is set first and drawn only afterwards, so the snapshot sees the view as drawn at
  // that stance.
  setPanViewStance(view, s);
  view->drawn = 1;
}

TEST(Snapshot, SizeAtInsetOrAt100) {
  ViewGuard g{makeTestView(makeFlatStill(4096, 2048, STJ_EQUIR), 1000, 600)};
  // Power is the log10 of the scale, so at 0.5 the inset shows the still at half size. The full
  // snapshot doubles each side, turning 1000 by 600 into 2000 by 1200.
  setDrawnStance(g.view, {0, 0, 0, std::log10(0.5)});
  ASSERT_DOUBLE_EQ(g.view->stance.power, std::log10(0.5));
  StillGuard inset{getPanViewSnapStill(g.view, false)};
  ASSERT_NE(inset.still, nullptr);
  EXPECT_EQ(inset.still->image->x, 1000u);
  EXPECT_EQ(inset.still->image->y, 600u);
  StillGuard full{getPanViewSnapStill(g.view, true)};
  ASSERT_NE(full.still, nullptr);
  EXPECT_EQ(full.still->image->x, 2000u);
  EXPECT_EQ(full.still->image->y, 1200u);
  // Both picture the same view.
  EXPECT_EQ(getImagePel(full.still->image, 1000, 600)[1],
            getImagePel(inset.still->image, 500, 300)[1]);
  // Byte 0 of a pel is T, which the fixture's stills set to 0. The full image's pel (1000, 600) is
  // the inset's (500, 300) scaled by two, so both lie at the centre.
  EXPECT_EQ(getImagePel(full.still->image, 1000, 600)[0], 0);
}

TEST(Snapshot, FocalLengthOnlyForStraightPhotoOrSphere) {
  ViewGuard photo{makeTestView(makeFlatStill(600, 400, STJ_PHOTO, 35), 300, 200)};
  setDrawnStance(photo.view, {0, 0, 0, 0});
  StillGuard straight{getPanViewSnapStill(photo.view, false)};
  ASSERT_NE(straight.still, nullptr);
  double f = getPanViewFocal35(photo.view);
  ASSERT_GT(f, 0);
  // The photo is snapped square on at its own scale, so both exif focal tags should match the
  // view's focal length to within half a millimetre.
  EXPECT_NEAR(getExifNumber(straight.still->exif, META_FOCAL35), f, 0.5);
  EXPECT_NEAR(getExifNumber(straight.still->exif, META_FOCAL), f, 0.5);

  // A yaw of 3 turns the view off the photo's axis, so the snapshot is no longer the photo's own
  // frame. Both focal tags should read NaN.
  setDrawnStance(photo.view, {3, 0, 0, 0});
  ASSERT_NE(photo.view->stance.yaw, 0);
  StillGuard turned{getPanViewSnapStill(photo.view, false)};
  ASSERT_NE(turned.still, nullptr);
  EXPECT_TRUE(std::isnan(getExifNumber(turned.still->exif, META_FOCAL)));
  EXPECT_TRUE(std::isnan(getExifNumber(turned.still->exif, META_FOCAL35)));

  ViewGuard sphere{makeTestView(makeFlatStill(2000, 1000, STJ_EQUIR), 400, 300)};
  setDrawnStance(sphere.view, {50, 20, 0, 0});
  StillGuard s{getPanViewSnapStill(sphere.view, false)};
  ASSERT_NE(s.still, nullptr);
  // In the view's starting projection, a sphere's snapshot carries the view's 35 mm focal length.
  EXPECT_NEAR(getExifNumber(s.still->exif, META_FOCAL35), getPanViewFocal35(sphere.view), 0.5);

  // A wide projection is no pinhole camera: its view has no focal length.
  for (int projection : {VIEW_STEREOGRAPHIC, VIEW_PANINI, VIEW_FISHEYE}) {
    sphere.view->projection = projection;
    // A power of -0.3 widens the view in each wide projection, and none of them should yield a
    // focal length.
    setDrawnStance(sphere.view, {50, 20, 0, -0.3});
    StillGuard wide{getPanViewSnapStill(sphere.view, false)};
    ASSERT_NE(wide.still, nullptr);
    EXPECT_TRUE(std::isnan(getExifNumber(wide.still->exif, META_FOCAL))) << projection;
    EXPECT_TRUE(std::isnan(getExifNumber(wide.still->exif, META_FOCAL35))) << projection;
  }
}

// Bearing and yaw add and wrap, so 350 + 20 gives 10. Tilt and pitch add and fold, so 80 + 30 =
// 110 becomes 180 - 110 = 70, while 100 - 30 gives a bearing of 70. An unset bearing or tilt stays
// NaN.
TEST(Snapshot, AttitudeOfTheViewAndResolution) {
  struct Case {
    double bear, tilt, yaw, pitch, wantBear, wantTilt;
  } cases[] = {
      {350, 0, 20, 0, 10, 0},
      {NAN, NAN, 20, 10, NAN, NAN},
      {100, 80, -30, 30, 70, 70}, // 110 folds back over the pole
  };
  for (const Case &c : cases) {
    Still *still = makeFlatStill(2000, 1000, STJ_EQUIR);
    setStillNumber(still, STN_BEAR, c.bear);
    setStillNumber(still, STN_TILT, c.tilt);
    setStillNumber(still, STN_ROLL, 12);
    ViewGuard g{makeTestView(still, 400, 300)};
    setDrawnStance(g.view, {c.yaw, c.pitch, 0, 0});
    // Whatever the snapshot prints to stdout is captured and thrown away.
    testing::internal::CaptureStdout();
    StillGuard snap{getPanViewSnapStill(g.view, false)};
    testing::internal::GetCapturedStdout();
    ASSERT_NE(snap.still, nullptr);
    SCOPED_TRACE(c.bear);
    double b = getStillNumber(snap.still, STN_BEAR), t = getStillNumber(snap.still, STN_TILT);
    if (std::isnan(c.wantBear))
      EXPECT_TRUE(std::isnan(b));
    else
      EXPECT_NEAR(b, c.wantBear, 1e-9);
    if (std::isnan(c.wantTilt))
      EXPECT_TRUE(std::isnan(t));
    else
      EXPECT_NEAR(t, c.wantTilt, 1e-9);
    // The still's roll of 12 is not carried over, so the snapshot's roll is 0. Resolution unit 2
    // is inches in EXIF, here at 300 per inch each way, and the snapshot has no file name or XMP.
    EXPECT_EQ(getStillNumber(snap.still, STN_ROLL), 0);
    EXPECT_EQ(getExifNumber(snap.still->exif, META_RESOLUTION_UNIT), 2);
    EXPECT_EQ(getExifNumber(snap.still->exif, META_X_RESOLUTION), 300);
    EXPECT_EQ(getExifNumber(snap.still->exif, META_Y_RESOLUTION), 300);
    EXPECT_EQ(snap.still->name, nullptr);
    EXPECT_EQ(snap.still->xmp, nullptr);
  }
}

TEST(Snapshot, NothingWithoutStill) {
  // A null view yields no snapshot, and neither does a view without a still, even when full scale
  // is asked for.
  EXPECT_EQ(getPanViewSnapStill(nullptr, false), nullptr);
  ViewGuard g{makePanView(getTestAppBase())};
  EXPECT_EQ(getPanViewSnapStill(g.view, true), nullptr);
}

} // namespace
