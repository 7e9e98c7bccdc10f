/*
 * Unit tests for the Still record: creation, holding and freeing, how pel dimensions choose the
 * sphere form and projection name, angles of view per projection, the mapping from a pel to a
 * direction, and the range rules of setStillNumber, getStillNumber and checkStillData. Each test
 * builds stills with makeTestStill or makeStill, sets fields directly where needed, and frees
 * every still it makes. Several tests capture stdout to check that a fault was printed. The first
 * test compares memInUse before and after, so every make or hold must be matched by a free.
 */
#include "still/Still.h"
#include "foundation/Diag.h"
#include "foundation/Memory.h"
#include "still/Exif.h"

#include "EditFixtures.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using fixtures::makeTestStill;

namespace {

// Both angles start as NaN in getAngles, so a call that fails without writing them leaves NaN for
// the later checks.
struct Angles {
  double yaw, pitch;
};

Angles getAngles(Still *still, int sx, int sy) {
  Angles a{NAN, NAN};
  // The pel position is streamed into the failure message so a failing case shows which pel it
  // was.
  EXPECT_EQ(getStillXYangles(still, sx, sy, &a.yaw, &a.pitch), 0) << sx << "," << sy;
  return a;
}

} // namespace

TEST(StillTest, MakeHoldAndFree) {
  // Baseline for the final check that the two frees give back everything makeStill allocated.
  int64_t before = memInUse();
  int owner = 0;
  Still *still = makeStill(&owner);
  ASSERT_NE(still, nullptr);
  EXPECT_EQ(still->owner, &owner);
  EXPECT_EQ(still->proj, uint32_t(STJ_DEFAULT));
  EXPECT_EQ(still->image, nullptr);
  EXPECT_EQ(still->ravdiag, 0);
  // A new still has every geographic and pose field NaN, meaning unknown.
  const double geog[] = {still->LatLon.lat, still->LatLon.lon, still->elevation, still->bear,
                         still->tilt,       still->roll,       still->beartrue,  still->initbear,
                         still->inittilt,   still->initroll,   still->initpower};
  for (double v : geog) EXPECT_TRUE(std::isnan(v));

  still->changed = 1;
  EXPECT_EQ(holdStill(still), still);
  EXPECT_FALSE(isStillChanged(still)); // not while another view holds it
  // With a second holder, freeStill only drops the hold count; the still stays usable, as the next
  // two checks show.
  freeStill(still);                    // the extra holder lets go
  EXPECT_TRUE(isStillChanged(still));
  EXPECT_EQ(getStillName(still), nullptr);
  freeStill(still);
  // A null still is accepted by freeStill.
  freeStill(nullptr);
  EXPECT_EQ(memInUse(), before);
}

TEST(StillTest, FormsAndProjectionTests) {
  struct Case {
    uint32_t x, y;
    int form;
    bool sphere, full, part;
    const char *name;
  };
  // Height is 2000 throughout. Width 4000 (2:1) and 3999 (one pel short) are full spheres; 3998 is
  // not. Widths 4001 to 8000 are part spheres (form 3); 9000 is form 4 and not a sphere; 3000 is
  // form 1. Only a full sphere is named "Sphere".
  const Case cases[] = {
      {4000, 2000, 2, true, true, false, "Sphere"},
      {3999, 2000, 2, true, true, false, "Sphere"},
      {4001, 2000, 3, true, false, true, "Spherical"},
      {6000, 2000, 3, true, false, true, "Spherical"},
      {8000, 2000, 3, true, false, true, "Spherical"},
      {9000, 2000, 4, false, false, false, "Spherical"},
      {3000, 2000, 1, false, false, false, "Spherical"},
      {3998, 2000, 1, false, false, false, "Spherical"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "x" + std::to_string(c.y));
    Still *still = makeTestStill(c.x, c.y, STJ_EQUIR);
    EXPECT_EQ(getStillForm(still), c.form);
    EXPECT_EQ(isStillSphere(still), c.sphere);
    EXPECT_EQ(isStillFullSphere(still), c.full);
    EXPECT_EQ(isStillPartSphere(still), c.part);
    EXPECT_STREQ(getStillProjName(still), c.name);
    // Switching proj to STJ_PHOTO overrides whatever the dimensions would say.
    still->proj = STJ_PHOTO;
    EXPECT_FALSE(isStillSphere(still));
    EXPECT_TRUE(isStillPhoto(still));
    freeStill(still);
  }
  // With no image, the form is 0 even for an equirectangular projection.
  Still *empty = makeStill(nullptr);
  empty->proj = STJ_EQUIR;
  EXPECT_EQ(getStillForm(empty), 0);
  EXPECT_FALSE(isStillSphere(empty));
  EXPECT_STREQ(getStillProjName(nullptr), "Unknown");
  // 7 is not a known projection: the name falls back to "Unknown" and the fault is printed.
  empty->proj = 7;
  testing::internal::CaptureStdout();
  EXPECT_STREQ(getStillProjName(empty), "Unknown");
  EXPECT_NE(testing::internal::GetCapturedStdout(), ""); // reported
  freeStill(empty);
}

TEST(StillTest, AnglesOfViewOfEachProjection) {
  Still *sphere = makeTestStill(4000, 2000, STJ_EQUIR);
  double d, h, v;
  EXPECT_EQ(getStillRAVs(sphere, &d, &h, &v), 0);
  // A full sphere spans 360 by 180 degrees; 360 / 4000 pels gives 0.09 degrees per pel.
  EXPECT_EQ(d, 180);
  EXPECT_EQ(h, 360);
  EXPECT_EQ(v, 180);
  EXPECT_DOUBLE_EQ(sphere->dpp, 0.09);
  EXPECT_DOUBLE_EQ(getStillNumber(sphere, STN_DPP), 0.09);
  freeStill(sphere);

  Still *part = makeTestStill(6000, 2000, STJ_EQUIR);
  EXPECT_EQ(getStillRAVs(part, &d, &h, &v), 0);
  // 6000 pels wide gives 360 / 6000 = 0.06 degrees per pel, and 2000 rows x 0.06 = 120 degrees
  // high; the diagonal angle matches the vertical one.
  EXPECT_DOUBLE_EQ(v, 120);
  EXPECT_DOUBLE_EQ(d, 120);
  freeStill(part);

  // Plain: the angles are assumed, which only the first call says.
  Still *plain = makeTestStill(3000, 2000, STJ_PLAIN);
  // 43.26662 is the diagonal of a 36 x 24 frame; the assumed angle comes to about 54 degrees.
  EXPECT_EQ(getStillRAVs(plain, &d, &h, &v), 1);
  EXPECT_NEAR(d, 2 * std::atan(43.26662 / 84.92) * 180 / M_PI, 1e-9);
  EXPECT_NEAR(d, 54.0, 0.05);
  EXPECT_EQ(getStillRAVs(plain, &d, &h, &v), 0);
  EXPECT_GT(h, v);
  freeStill(plain);

  // Photo: a 36 x 24 frame at 50 mm.
  Still *photo = makeTestStill(3000, 2000, STJ_PHOTO);
  ASSERT_EQ(setExifNumber(photo->exif, META_FOCAL35, 50), 0);
  EXPECT_EQ(getStillRAVs(photo, &d, &h, &v), 0);
  EXPECT_NEAR(h, 2 * std::atan(18.0 / 50) * 180 / M_PI, 1e-4);
  EXPECT_NEAR(v, 2 * std::atan(12.0 / 50) * 180 / M_PI, 1e-4);
  // The diagonal angle uses half the frame diagonal over the focal length: 2 x atan(21.63 / 50).
  EXPECT_NEAR(d, 2 * std::atan(43.26662 / 100) * 180 / M_PI, 1e-9);
  EXPECT_EQ(getStillFocal35(photo), 50);
  freeStill(photo);

  Still *undecided = makeTestStill(300, 200, STJ_DEFAULT);
  // An undecided projection returns -1 and no angle, so STN_RAVX reads NaN; a still with no image,
  // or a null still, returns -2.
  EXPECT_EQ(getStillRAVs(undecided, &d, &h, &v), -1);
  EXPECT_TRUE(std::isnan(getStillNumber(undecided, STN_RAVX)));
  freeStill(undecided);
  Still *empty = makeStill(nullptr);
  EXPECT_EQ(getStillRAVs(empty, &d, &h, &v), -2);
  EXPECT_EQ(getStillRAVs(nullptr, &d, &h, &v), -2);
  freeStill(empty);
}

TEST(StillTest, LensAngles) {
  // A focal length of zero or below gives the widest answer, 180 degrees.
  EXPECT_EQ(getLensDiagonalAngle(0), 180);
  EXPECT_EQ(getLensHorizontalAngle(-1, 1.5), 180);
  // A focal length equal to half the frame diagonal gives atan(1) x 2 = 90 degrees.
  EXPECT_NEAR(getLensDiagonalAngle(43.26662 / 2), 90, 1e-9);
  // Aspect 0 stands for 3:2.
  EXPECT_DOUBLE_EQ(getLensVerticalAngle(50, 0), getLensVerticalAngle(50, 1.5));
}

TEST(StillTest, DirectionsOfASphere) {
  Still *still = makeTestStill(4000, 2000, STJ_EQUIR);
  still->bear = 90;
  // Row 0 is the nadir and column 0 is half a turn from the bearing: 90 - 180 = -90.
  Angles a = getAngles(still, 0, 0);
  EXPECT_DOUBLE_EQ(a.yaw, -90);
  EXPECT_DOUBLE_EQ(a.pitch, -90);
  a = getAngles(still, 2000, 1000);
  EXPECT_DOUBLE_EQ(a.yaw, 90);
  EXPECT_DOUBLE_EQ(a.pitch, 0);
  // Column 4000 is 90 + 180 = 270, wrapped to -90; row 2000 is 2000 x 0.09 - 90 = 90.
  a = getAngles(still, 4000, 2000); // the far edges are allowed
  EXPECT_DOUBLE_EQ(a.yaw, -90);
  EXPECT_DOUBLE_EQ(a.pitch, 90);

  testing::internal::CaptureStdout();
  // Out-of-range pels return -5 and print the message followed by the callers.
  EXPECT_EQ(getStillXYangles(still, 4001, 0, &a.yaw, &a.pitch), -5);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.find("getStillXYAngles <0 or too big SX=4001 or SY=0 (dimx=4000 dimy=2000)\n"), 0u);
  EXPECT_GT(out.size(), std::string("getStillXYAngles").size() + 60); // the callers follow
  testing::internal::CaptureStdout();
  EXPECT_EQ(getStillXYangles(still, 0, -1, &a.yaw, &a.pitch), -5);
  testing::internal::GetCapturedStdout();
  // A null output pointer returns -2.
  EXPECT_EQ(getStillXYangles(still, 0, 0, nullptr, &a.pitch), -2);

  // A tilted sphere is unexpected: said on every call, and the tilt applied.
  still->tilt = 10;
  for (int i = 0; i < 2; i++) {
    testing::internal::CaptureStdout();
    a = getAngles(still, 2000, 1000);
    EXPECT_NE(testing::internal::GetCapturedStdout(), ""); // said on every call
    // The centre row's pitch of 0 plus the tilt of 10.
    EXPECT_DOUBLE_EQ(a.pitch, 10);
  }
  freeStill(still);

  // A partial sphere stands on the nadir and reaches up by its height.
  Still *part = makeTestStill(6000, 2000, STJ_EQUIR);
  EXPECT_DOUBLE_EQ(getAngles(part, 0, 0).pitch, -90);
  // Row 2000 is 2000 x 0.06 = 120 degrees above the nadir: -90 + 120 = 30.
  EXPECT_DOUBLE_EQ(getAngles(part, 0, 2000).pitch, 30);
  EXPECT_DOUBLE_EQ(getAngles(part, 0, 0).yaw, -180); // unknown bearing counts as North
  freeStill(part);
}

TEST(StillTest, DirectionsOfAPhotograph) {
  Still *still = makeTestStill(3000, 2000, STJ_PHOTO);
  ASSERT_EQ(setExifNumber(still->exif, META_FOCAL35, 50), 0);
  still->bear = 350;
  still->tilt = 20;
  Angles c = getAngles(still, 1500, 1000);
  // Bearing 350 is reported as -10, in the -180 to 180 range; the centre pel looks along the tilt.
  EXPECT_NEAR(c.yaw, -10, 1e-9);
  EXPECT_NEAR(c.pitch, 20, 1e-9);
  // The right edge of the centre row at tilt 0 is half the horizontal angle
  // away; a tilt lifts the top edge by half the vertical angle.
  still->tilt = 0;
  double d, h, v;
  getStillRAVs(still, &d, &h, &v);
  EXPECT_NEAR(getAngles(still, 3000, 1000).yaw, -10 + h / 2, 1e-9);
  EXPECT_NEAR(getAngles(still, 1500, 2000).pitch, v / 2, 1e-9);
  still->proj = STJ_DEFAULT;
  testing::internal::CaptureStdout();
  // An undecided projection returns -1, prints the fault and sets the yaw to 0.
  EXPECT_EQ(getStillXYangles(still, 0, 0, &c.yaw, &c.pitch), -1);
  EXPECT_NE(testing::internal::GetCapturedStdout(), ""); // reported
  EXPECT_EQ(c.yaw, 0);
  freeStill(still);
}

TEST(StillTest, SetStillNumberBringsValuesIntoRange) {
  struct Case {
    int kind;
    double value, stored;
  };
  // Bearings wrap into 0 to below 360 within one turn either side; the -400 and 720 cases become
  // 0. BEARTRUE keeps only 1, anything else is 0. Tilt is clamped to ±90, roll to ±180, latitude
  // to 80 north and 85 south, and elevation to 1.3e9 and -2.1e7. Longitude wraps into -180 to
  // below 180.
  const Case cases[] = {
      {STN_BEAR, -10, 350},
      {STN_BEAR, 360, 0},
      {STN_BEAR, -400, 0},
      {STN_BEAR, 720, 0},
      {STN_INITBEAR, -90, 270},
      {STN_BEARTRUE, 0.5, 0},
      {STN_BEARTRUE, 1, 1},
      {STN_BEARTRUE, NAN, 0},
      {STN_TILT, 95, 90},
      {STN_INITTILT, -95, -90},
      {STN_ROLL, 190, 180},
      {STN_INITROLL, -181, -180},
      {STN_INITPOWER, 3, 2},
      {STN_LAT, 100, 80},
      {STN_LAT, -95, -85},
      {STN_LON, 190, -170},
      {STN_LON, 180, -180},
      {STN_ELEVATION, 2e9, 1.3e9},
      {STN_ELEVATION, -3e7, -2.1e7},
      {STN_TILT, NAN, NAN},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + ": " + std::to_string(c.value));
    Still *still = makeTestStill(30, 20, STJ_PLAIN);
    EXPECT_EQ(setStillNumber(still, c.kind, c.value), 0);
    double got = getStillNumber(still, c.kind);
    if (std::isnan(c.stored))
      EXPECT_TRUE(std::isnan(got));
    else
      EXPECT_DOUBLE_EQ(got, c.stored);
    // Fields start as NaN, so any number stored marks the still changed; BEARTRUE is marked
    // changed even for NaN because NaN is stored as 0.
    EXPECT_EQ(still->changed != 0, !std::isnan(c.stored) || c.kind == STN_BEARTRUE);
    freeStill(still);
  }

  Still *still = makeTestStill(30, 20, STJ_PLAIN);
  // Infinities are refused with -7 and leave the field as it was.
  EXPECT_EQ(setStillNumber(still, STN_TILT, INFINITY), -7);
  EXPECT_EQ(setStillNumber(still, STN_BEAR, -INFINITY), -7);
  EXPECT_TRUE(std::isnan(still->tilt));
  // Dimensions and angles of view are read-only (-2), as are kinds past the last one, such as 21.
  EXPECT_EQ(setStillNumber(still, STN_X, 5), -2);
  EXPECT_EQ(setStillNumber(still, STN_RAVX, 5), -2);
  EXPECT_EQ(setStillNumber(still, 21, 5), -2);
  EXPECT_EQ(setStillNumber(nullptr, STN_TILT, 5), -2);
  // No refusal marks the still changed.
  EXPECT_EQ(still->changed, 0);
  EXPECT_EQ(setStillNumber(still, STN_TILT, 5), 0);
  still->changed = 0;
  EXPECT_EQ(setStillNumber(still, STN_TILT, 5), 0); // the same value changes nothing
  EXPECT_EQ(still->changed, 0);
  freeStill(still);
}

TEST(StillTest, StillNumbers) {
  Still *still = makeTestStill(4001, 2000, STJ_EQUIR);
  EXPECT_EQ(getStillNumber(still, STN_X), 4001);
  EXPECT_EQ(getStillNumber(still, STN_Y), 2000);
  // For this part sphere the full dimensions differ from the stored ones; for a plain projection
  // they are NaN.
  EXPECT_EQ(getStillNumber(still, STN_FULLX), 4002);
  EXPECT_EQ(getStillNumber(still, STN_FULLY), 2001);
  EXPECT_EQ(getStillNumber(still, STN_CROPLEFT), 0);
  EXPECT_EQ(getStillNumber(still, STN_CROPTOP), 0);
  EXPECT_EQ(getStillNumber(still, STN_RAVX), 360);
  EXPECT_TRUE(std::isnan(getStillNumber(still, 21)));
  still->proj = STJ_PLAIN;
  EXPECT_TRUE(std::isnan(getStillNumber(still, STN_FULLX)));
  freeStill(still);

  // The guard holds Diag for the captured calls, and restore hands it back before the printed
  // lines are counted.
  FlagGuard diag(Diag);
  testing::internal::CaptureStdout();
  EXPECT_TRUE(std::isnan(getStillNumber(nullptr, STN_X)));
  Still *empty = makeStill(nullptr);
  EXPECT_TRUE(std::isnan(getStillNumber(empty, STN_X)));
  diag.restore();
  EXPECT_EQ(countLines(testing::internal::GetCapturedStdout()), 2); // each reported with Diag
  freeStill(empty);
}

TEST(StillTest, CheckStillDataStopsAtTheFirstFault) {
  struct Case {
    double Still::*field;
    double value;
    bool fault;
  };
  // Each case sets one field on an otherwise unknown still. Bearing must be at least 0 and below
  // 360, BEARTRUE 0 or 1, tilt within ±90, roll within ±180, and elevation no more than 1.3e9.
  // Each fault returns -5 and prints one line.
  const Case cases[] = {
      {&Still::bear, 360, true},         {&Still::bear, -0.5, true},
      {&Still::beartrue, 0.5, true},     {&Still::tilt, 90.5, true},
      {&Still::roll, -181, true},        {&Still::elevation, 1.4e9, true},
      {&Still::elevation, 1.3e9, false}, {&Still::bear, 359.9, false},
  };
  FlagGuard diag(Diag);
  for (const Case &c : cases) {
    Still *still = makeStill(nullptr);
    still->*c.field = c.value;
    testing::internal::CaptureStdout();
    EXPECT_EQ(checkStillData(still), c.fault ? -5 : 0) << c.value;
    EXPECT_EQ(countLines(testing::internal::GetCapturedStdout()), c.fault ? 1 : 0) << c.value;
    freeStill(still);
  }
  Still *still = makeStill(nullptr);
  still->LatLon.lat = 91;
  still->LatLon.lon = 181;
  still->tilt = 100;
  testing::internal::CaptureStdout();
  EXPECT_EQ(checkStillData(still), -5);
  EXPECT_EQ(countLines(testing::internal::GetCapturedStdout()), 1); // the first fault only
  // A NaN tilt is unknown rather than wrong, so the next fault (latitude 91) is the one reported;
  // after the latitude is cleared, longitude 181 is.
  still->tilt = NAN;
  testing::internal::CaptureStdout();
  EXPECT_EQ(checkStillData(still), -5);
  EXPECT_EQ(countLines(testing::internal::GetCapturedStdout()), 1);
  still->LatLon.lat = 0;
  testing::internal::CaptureStdout();
  EXPECT_EQ(checkStillData(still), -5);
  EXPECT_EQ(countLines(testing::internal::GetCapturedStdout()), 1);
  diag.restore();
  EXPECT_EQ(checkStillData(nullptr), -2);
  freeStill(still);
}
