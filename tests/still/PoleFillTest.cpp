#include "still/PoleFill.h"

#include "EditFixtures.h"
#include "foundation/Diag.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using fixtures::makeSphereStill;

// A full sphere of the smooth panorama whose top (or bottom) rows are black.
Still *makeCappedSphere(int x, int y, int blackRows, bool zenith) {
  Image *image = fixtures::makePelImage(x, y, [=](int i, int j, unsigned char *rgb) {
    bool black = zenith ? j >= y - blackRows : j < blackRows;
    if (black)
      rgb[0] = rgb[1] = rgb[2] = 0;
    else
      fixtures::spherePel(i, j, x, y, rgb);
    // Texture across the row so that the smoothing has something to do.
    if (!black) rgb[1] = uint8_t(rgb[1] + (i * 7 % 40));
  });
  // A black zenith keeps the bottom row uniform, so the picture still loads
  // as a sphere; a black nadir must be made spherical by hand.
  Still *still = fixtures::makeStillOfImage(image);
  still->proj = STJ_EQUIR;
  return still;
}

std::vector<uint8_t> copyPels(const Image *image) {
  return std::vector<uint8_t>(image->pels, image->pels + size_t(image->x) * image->y * 4);
}

bool isRowUnchanged(const Image *image, const std::vector<uint8_t> &old, int j) {
  size_t at = size_t(j) * image->x * 4;
  return std::memcmp(image->pels + at, old.data() + at, size_t(image->x) * 4) == 0;
}

// True when every pel of row j has the colour rgb and T = 0.
bool isRowColour(const Image *image, int j, const uint8_t *rgb) {
  for (uint32_t i = 0; i < image->x; i++) {
    const uint8_t *p = getImagePel(image, i, uint32_t(j));
    if (p[0] != 0 || p[1] != rgb[0] || p[2] != rgb[1] || p[3] != rgb[2]) return false;
  }
  return true;
}

TEST(PoleFillTest, BlackZenithIsFilledWithASmoothCap) {
  const int x = 6000, y = 3000;
  Still *still = makeCappedSphere(x, y, 300, true);
  ASSERT_TRUE(isStillFullSphere(still));
  EXPECT_TRUE(isStillPoleBlack(still, POLE_ZENITH));
  EXPECT_FALSE(isStillPoleBlack(still, POLE_NADIR));
  std::vector<uint8_t> old = copyPels(still->image);
  // The pole colour is the rounded mean of the boundary row, 2698.
  uint8_t pole[3];
  for (int k = 0; k < 3; k++) {
    long sum = 0;
    for (int i = 0; i < x; i++) sum += old[(size_t(2698) * x + i) * 4 + 1 + k];
    pole[k] = uint8_t((sum + x / 2) / x);
  }
  FlagGuard diag(Diag);
  testing::internal::CaptureStdout();
  ASSERT_EQ(fillStillAuto(still), 0);
  std::string out = testing::internal::GetCapturedStdout();
  diag.restore();
  EXPECT_NE(out.find("fillStillImagePole ystart=2698 [Y=3000]"), std::string::npos) << out;
  EXPECT_NE(out.find("fillStillAuto filled Zenith"), std::string::npos);
  EXPECT_EQ(still->autofilled, POLE_FILLED_ZENITH);
  EXPECT_TRUE(still->changed);

  const Image *image = still->image;
  // n = 301 rows beyond the boundary: the top 69 are the solid cap.
  for (int j = y - 69; j < y; j++) ASSERT_TRUE(isRowColour(image, j, pole)) << j;
  EXPECT_FALSE(isRowColour(image, y - 70, pole));
  // From the boundary to the cap every pel moves steadily towards the pole.
  for (int i = 0; i < x; i += 37)
    for (int k = 1; k < 4; k++) {
      int last = 256;
      for (int j = 2698; j < y - 69; j++) {
        int d = std::abs(getImagePel(image, uint32_t(i), uint32_t(j))[k] - pole[k - 1]);
        ASSERT_LE(d, last) << "column " << i << " row " << j;
        last = d;
      }
    }
  // The feather covers 119 rows below the boundary; nothing below changes.
  for (int j = 0; j < 2698 - 119; j++) ASSERT_TRUE(isRowUnchanged(image, old, j)) << j;
  EXPECT_FALSE(isRowUnchanged(image, old, 2698 - 119));
  freeStill(still);
}

TEST(PoleFillTest, BlackNadirIsFilledToo) {
  Still *still = makeCappedSphere(1200, 600, 40, false);
  ASSERT_TRUE(isStillPoleBlack(still, POLE_NADIR));
  std::vector<uint8_t> old = copyPels(still->image);
  ASSERT_EQ(fillStillAuto(still), 0);
  EXPECT_EQ(still->autofilled, POLE_FILLED_NADIR);
  EXPECT_FALSE(isRowUnchanged(still->image, old, 0));
  EXPECT_EQ(getImagePel(still->image, 5, 0)[0], 0);
  for (int j = 43 + 23; j < 600; j++) ASSERT_TRUE(isRowUnchanged(still->image, old, j)) << j;
  freeStill(still);
}

TEST(PoleFillTest, CapDeeperThanAQuarterIsLeftAlone) {
  Still *still = makeCappedSphere(1200, 600, 200, true);
  std::vector<uint8_t> old = copyPels(still->image);
  testing::internal::CaptureStdout();
  EXPECT_EQ(fillStillAuto(still), 0);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("fillStillAuto too many 1 pole rows with black"), std::string::npos) << out;
  EXPECT_EQ(still->autofilled, 0);
  EXPECT_EQ(copyPels(still->image), old);
  freeStill(still);
}

TEST(PoleFillTest, FillsRefusedOrAllowedByShape) {
  testing::internal::CaptureStdout();
  Still *partial = makeSphereStill(6000, 2000);
  Still *narrow = makeSphereStill(299, 149);
  Still *tall = makeSphereStill(6000, 1500);
  Still *full = makeSphereStill(1200, 600);
  ASSERT_TRUE(isStillPartSphere(partial));
  ASSERT_TRUE(isStillSphere(narrow));
  struct Case {
    Still *still;
    int ystart, rc;
  } cases[] = {
      {partial, 1800, -2}, // a zenith fill needs a full sphere
      {partial, 100, 0},   // a nadir fill does not
      {narrow, 50, -2},
      {full, 600, -2},
      {full, -1, -2},
      {full, 599, 0},
      {full, 0, 0},
      {nullptr, 10, -2},
      // A nadir boundary near the top of a short partial sphere: the feather
      // stops at the top row.
      {tall, 1450, 0},
  };
  for (const Case &c : cases) EXPECT_EQ(fillStillPole(c.still, c.ystart), c.rc) << c.ystart;
  Still *out = nullptr;
  EXPECT_EQ(copyStillSphere(narrow, 30, &out), -2);
  EXPECT_EQ(copyStillSphere(partial, 91, &out), -2);
  EXPECT_EQ(fillStillAuto(partial), -2);
  std::string text = testing::internal::GetCapturedStdout();
  EXPECT_NE(text.find("fillStillImagePole zenith fill on partial still [ystart=1800]"),
            std::string::npos);
  EXPECT_NE(text.find("fillStillImagePole imgx 299 < 300"), std::string::npos);
  EXPECT_NE(text.find("fillStillSphere image too narrow for safe fill"), std::string::npos);
  EXPECT_EQ(out, nullptr);
  freeStill(partial);
  freeStill(narrow);
  freeStill(tall);
  freeStill(full);
}

TEST(PoleFillTest, PartialSphereExpandsToAFullSphere) {
  Still *still = makeSphereStill(6001, 2000);
  ASSERT_TRUE(isStillSphere(still));
  still->bear = 42;
  Still *out = nullptr;
  ASSERT_EQ(copyStillSphere(still, 30, &out), 0);
  ASSERT_NE(out, nullptr);
  const Image *image = out->image;
  EXPECT_EQ(image->x, 6002u);
  EXPECT_EQ(image->y, 3001u);
  EXPECT_TRUE(isStillFullSphere(out));
  EXPECT_EQ(out->bear, 42);
  EXPECT_TRUE(out->changed);
  EXPECT_EQ(image->jpgbytes, nullptr);
  // The old picture sits at the bottom (the boundary row 1999 and the feather
  // below it are blended); the new last column closes the seam.
  for (uint32_t j = 0; j < 1999 - 119; j += 7) {
    ASSERT_EQ(std::memcmp(getImagePel(image, 0, j), getImagePel(still->image, 0, j), 6001 * 4), 0);
    const uint8_t *a = getImagePel(still->image, 0, j), *b = getImagePel(still->image, 6000, j);
    const uint8_t *c = getImagePel(image, 6001, j);
    for (int k = 0; k < 4; k++) ASSERT_EQ(c[k], (a[k] + b[k] + 1) / 2);
  }
  // Above it nothing of the blank picture is left.
  for (uint32_t j = 2000; j < 3001; j += 50)
    for (uint32_t i = 0; i < 6002; i += 101) ASSERT_EQ(getImagePel(image, i, j)[0], 0);
  freeStill(out);

  // A strip up to the equator (4:1) is expanded and filled on the zenith side.
  Still *strip = makeSphereStill(1200, 300);
  ASSERT_EQ(copyStillSphere(strip, 90, &out), 0);
  ASSERT_NE(out, strip);
  EXPECT_EQ(out->image->x, 1200u);
  EXPECT_EQ(out->image->y, 600u);
  for (uint32_t j = 0; j < 300 - 23; j++)
    ASSERT_EQ(std::memcmp(getImagePel(out->image, 0, j), getImagePel(strip->image, 0, j), 1200 * 4),
              0)
        << j;
  EXPECT_EQ(getImagePel(out->image, 600, 599)[0], 0);
  freeStill(out);
  freeStill(strip);

  Still *full = makeSphereStill(1200, 600);
  ASSERT_EQ(copyStillSphere(full, 90, &out), 0);
  EXPECT_EQ(out, full);
  EXPECT_EQ(full->holders, 1);
  freeStill(out);
  freeStill(full);
  freeStill(still);
}

// A band placed where its cropped area says: the picture's rows in the
// middle of the sphere, both poles painted (a band wholly below the horizon
// has its top row drawn out to it first); a pitch that would paint over
// the whole band is refused.
TEST(PoleFillTest, BandIsPlacedWhereItSits) {
  Still *band = makeSphereStill(1200, 300);
  // The rows kept as they were, bottom-up: from the row above the nadir
  // fill's boundary row and its 23 feathered rows to below the zenith's.
  struct Case {
    int top;      // rows from the zenith to the band
    double pitch; // where the zenith fill may start
    int firstKept, endKept;
  } cases[] = {{150, 90, 150 + 24, 449 - 23}, {300, 90, 0, 300 - 23}, {150, 30, 174, 400 - 23}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.top) + " " + std::to_string(c.pitch));
    Still *out = nullptr;
    ASSERT_EQ(copyStillSphereBand(band, c.top, c.pitch, &out), 0);
    ASSERT_TRUE(isStillFullSphere(out));
    ASSERT_EQ(out->image->y, 600u);
    int bottom = 600 - c.top - 300;
    for (int j = c.firstKept; j < c.endKept; j++)
      ASSERT_EQ(std::memcmp(getImagePel(out->image, 0, j), getImagePel(band->image, 0, j - bottom),
                            1200 * 4),
                0)
          << j;
    for (uint32_t j : {0u, 599u}) EXPECT_EQ(getImagePel(out->image, 300, j)[0], 0) << j;
    freeStill(out);
  }
  Still *out = nullptr;
  EXPECT_EQ(copyStillSphereBand(band, 150, -45, &out), -2); // the band's bottom is at -45
  EXPECT_EQ(copyStillSphereBand(band, 301, 90, &out), -2);  // past the nadir
  EXPECT_EQ(out, nullptr);
  freeStill(band);
}

} // namespace
