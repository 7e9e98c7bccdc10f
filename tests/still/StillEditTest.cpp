/*
 * Tests the still editing calls on stills built by the fixtures: unyawStill turning a full sphere
 * by whole columns, updateStillDataFromStance deriving the initial view from the pose,
 * transformStill turning a photograph by quarter turns, and sizeStill making a resized copy. The
 * calls that make a new still hand it back through an out pointer. That pointer may be the input
 * itself with a holder recorded, so each test frees every pointer it receives as well as the
 * input.
 */
#include "still/StillEdit.h"

#include "EditFixtures.h"
#include "still/Meta.h"
#include "still/Still.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

using fixtures::makeSphereStill;

// True when column a of one image equals column b of the other in every row.
bool isSameColumn(const Image *one, uint32_t a, const Image *other, uint32_t b) {
  // Compares the four bytes of each pel row by row, taking the row count from one, so other must
  // have at least as many rows.
  for (uint32_t j = 0; j < one->y; j++)
    if (std::memcmp(getImagePel(one, a, j), getImagePel(other, b, j), 4) != 0) return false;
  return true;
}

TEST(StillEditTest, UnyawShiftsWholePelsAndTurnsTheBearings) {
  Still *still = makeSphereStill(3600, 1800);
  ASSERT_TRUE(isStillFullSphere(still));
  still->bear = 350;
  still->initbear = 10;
  double yaw = 45.05;
  Still *out = nullptr;
  ASSERT_EQ(unyawStill(still, &yaw, &out), 0);
  ASSERT_NE(out, nullptr);
  ASSERT_NE(out, still);
  // dpp 0.1: adjust 2250.5, so column 2250 is the new centre and 0.05 is left.
  EXPECT_NEAR(yaw, 0.05, 1e-6);
  // The bearings turn by the 45 degrees actually shifted, not by 45.05: 350 + 45 = 395 reads as
  // 35, and the initial bearing 10 becomes 55.
  EXPECT_NEAR(out->bear, 35.0, 1e-6);
  EXPECT_NEAR(out->initbear, 55.0, 1e-6);
  EXPECT_NEAR(getExifNumber(out->exif, META_BEARING), 35.0, 0.01);
  // Column 1800, the centre of the output, holds input column 2250, the one the yaw pointed at.
  EXPECT_TRUE(isSameColumn(out->image, 1800, still->image, 2250));
  EXPECT_TRUE(isStillSphere(out));
  EXPECT_TRUE(out->changed);
  EXPECT_EQ(still->bear, 350); // the old still is left to its holders
  freeStill(out);
  freeStill(still);
}

TEST(StillEditTest, UnyawByHalfATurnPutsTheLeftEdgeInTheCentre) {
  Still *still = makeSphereStill(3600, 1800);
  still->bear = 100;
  double yaw = 180;
  Still *out = nullptr;
  ASSERT_EQ(unyawStill(still, &yaw, &out), 0);
  // Half a turn is 1800 columns at this width, so the centre column 1800 takes input column 1800 +
  // 1800 = 3600, which wraps to 0; the bearing 100 becomes 280.
  EXPECT_TRUE(isSameColumn(out->image, 1800, still->image, 0));
  EXPECT_NEAR(out->bear, 280, 1e-9);
  freeStill(out);
  freeStill(still);
}

TEST(StillEditTest, UnyawByZeroHoldsTheSameStill) {
  Still *still = makeSphereStill(1200, 600);
  double yaw = 0;
  Still *out = nullptr;
  ASSERT_EQ(unyawStill(still, &yaw, &out), 0);
  // A zero yaw makes no copy: the same still comes back with one holder recorded, so it is freed
  // once for each pointer.
  EXPECT_EQ(out, still);
  EXPECT_EQ(still->holders, 1);
  freeStill(out);
  freeStill(still);
}

TEST(StillEditTest, UnyawRefusesWhatIsNotASphereOrAYawOutOfRange) {
  Image *image = fixtures::makePelImage(600, 400, [](int i, int j, unsigned char *rgb) {
    rgb[0] = uint8_t(i), rgb[1] = uint8_t(j), rgb[2] = uint8_t(i ^ j);
  });
  Still *photo = fixtures::makeStillOfImage(image, 28);
  ASSERT_TRUE(isStillPhoto(photo));
  Still *sphere = makeSphereStill(1200, 600);
  struct Case {
    Still *still;
    double yaw;
  } cases[] = {{photo, 10}, {sphere, 180.5}, {sphere, -181}, {sphere, NAN}, {nullptr, 10}};
  for (const Case &c : cases) {
    double yaw = c.yaw;
    // Preset to a non-null value so the check below proves that a refused call clears out; a yaw
    // of 180 is accepted in the test above, while 180.5 and -181 are refused here.
    Still *out = reinterpret_cast<Still *>(1);
    EXPECT_EQ(unyawStill(c.still, &yaw, &out), -2) << c.yaw;
    EXPECT_EQ(out, nullptr);
  }
  freeStill(photo);
  freeStill(sphere);
}

TEST(StillEditTest, InitialViewFromStance) {
  Still *still = makeStill(nullptr);
  still->bear = 300, still->tilt = 10, still->roll = 0;
  stance view = {90, 85, 190, 3};
  EXPECT_EQ(updateStillDataFromStance(still, &view), 0);
  // The initial bearing is the bearing plus the view's yaw, 300 + 90 = 390 read as 30; the initial
  // tilt is the tilt plus the pitch, 10 + 85 = 95 held at 90; roll 190 and power 3 come back as
  // 180 and 2.
  EXPECT_EQ(still->initbear, 30);
  EXPECT_EQ(still->inittilt, 90);
  EXPECT_EQ(still->initroll, 180);
  EXPECT_EQ(still->initpower, 2);
  EXPECT_FALSE(still->changed);

  still->bear = NAN;
  view = {90, -5, 0, NAN};
  // With no bearing, the view's yaw 90 is taken as the initial bearing as it stands, the pitch -5
  // plus the tilt 10 gives 5, a NaN power becomes 0, and the call returns 1 instead of 0.
  EXPECT_EQ(updateStillDataFromStance(still, &view), 1);
  EXPECT_EQ(still->initbear, 90);
  EXPECT_EQ(still->inittilt, 5);
  EXPECT_EQ(still->initpower, 0);
  view = {-90, 0, 0, 0};
  still->bear = 90;
  updateStillDataFromStance(still, &view);
  EXPECT_EQ(still->initbear, 0); // a full turn reads 0, never 360
  EXPECT_EQ(updateStillDataFromStance(nullptr, &view), -2);
  freeStill(still);
}

TEST(StillEditTest, RotatingAPhotoRecomputesItsAnglesForTheNewShape) {
  Image *image = fixtures::makePelImage(3000, 2000, [](int i, int j, unsigned char *rgb) {
    rgb[0] = uint8_t(i), rgb[1] = uint8_t(j), rgb[2] = 0;
  });
  Still *still = fixtures::makeStillOfImage(image, 35);
  ASSERT_TRUE(isStillPhoto(still));
  double diag, wide, high;
  getStillRAVs(still, &diag, &wide, &high);
  ASSERT_GT(wide, high);
  // Metadata is attached here so the check after the rotation can see that the rotation drops it.
  still->meta = makeMeta(still, reinterpret_cast<const uint8_t *>("\xFF\xD8"), 2);
  ASSERT_EQ(transformStill(still, 90, false, false), 0);
  EXPECT_EQ(still->image->x, 2000u);
  EXPECT_EQ(still->image->y, 3000u);
  EXPECT_EQ(still->meta, nullptr);
  EXPECT_TRUE(still->changed);
  double diag2, wide2, high2;
  getStillRAVs(still, &diag2, &wide2, &high2);
  // The angles are worked out again from the 35 mm focal length for the new 2000 by 3000 shape,
  // while the diagonal angle stays the same.
  EXPECT_NEAR(wide2, getLensHorizontalAngle(35, 2000.0 / 3000), 1e-9);
  EXPECT_NEAR(high2, getLensVerticalAngle(35, 2000.0 / 3000), 1e-9);
  EXPECT_NEAR(diag2, diag, 1e-9);
  // The pel at the top left comes from the bottom left.
  EXPECT_EQ(getImagePel(still->image, 0, 2999)[2], 0);

  // Only quarter turns are accepted: 45 returns -1, a null still returns -2, and 0 succeeds
  // without marking the still changed.
  EXPECT_EQ(transformStill(still, 45, false, false), -1);
  EXPECT_EQ(transformStill(nullptr, 90, false, false), -2);
  still->changed = 0;
  EXPECT_EQ(transformStill(still, 0, false, false), 0);
  EXPECT_FALSE(still->changed);
  freeStill(still);
}

TEST(StillEditTest, SizeStillMakesAResizedCopyWithTheGeography) {
  Still *still = makeSphereStill(1200, 600);
  still->bear = 123, still->LatLon.lat = 51.5, still->initpower = 1;
  setExifString(still->exif, META_ARTIST, "Ann");
  Still *out = nullptr;
  ASSERT_EQ(sizeStill(still, 1200, 600, &out, nullptr), 0);
  // Asking for the size the still already has returns the still itself with one holder recorded,
  // not a copy.
  EXPECT_EQ(out, still);
  EXPECT_EQ(still->holders, 1);
  freeStill(out);

  std::atomic<double> progress{0};
  ASSERT_EQ(sizeStill(still, 600, 300, &out, &progress), 0);
  ASSERT_NE(out, still);
  EXPECT_EQ(out->image->x, 600u);
  EXPECT_EQ(out->image->y, 300u);
  EXPECT_TRUE(isStillFullSphere(out)); // still decided spherical at the new size
  EXPECT_EQ(out->bear, 123);
  EXPECT_EQ(out->LatLon.lat, 51.5);
  EXPECT_EQ(out->initpower, 1);
  EXPECT_TRUE(out->changed);
  String *artist = getExifString(out->exif, META_ARTIST);
  ASSERT_NE(artist, nullptr);
  EXPECT_STREQ(artist->chars, "Ann");
  freeString(artist);
  freeStill(out);

  // A zero width or a null still returns -3 and clears out.
  EXPECT_EQ(sizeStill(still, 0, 300, &out, nullptr), -3);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(sizeStill(nullptr, 10, 10, &out, nullptr), -3);
  freeStill(still);
}

} // namespace
