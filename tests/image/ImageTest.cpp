/*
 * Tests the image model: making, copying and freeing images, sniffing packed bytes, and the
 * statistics that getImageStat computes and caches. Helpers fill TRGB32 images through getImagePel
 * with a zero T byte. They make flat greys, a synthetic equirectangular sphere whose side edges
 * match, and a photograph-like picture that does not wrap, so the border statistics can be told
 * apart. Statistics stay cached on the image until invalidateImage, which also drops the packed
 * jpg and png bytes. Tests that expect messages capture stdout and search it.
 */
#include "image/Image.h"
#include "image/Draw.h"

#include "foundation/Diag.h"
#include "foundation/Memory.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

// Writes one pel as a zero T byte followed by R, G and B.
void setPel(Image *image, uint32_t i, uint32_t j, uint8_t r, uint8_t g, uint8_t b) {
  uint8_t *p = getImagePel(image, i, j);
  p[0] = 0;
  p[1] = r;
  p[2] = g;
  p[3] = b;
}

Image *makeGrey(uint32_t x, uint32_t y, uint8_t v) {
  int rc = -1;
  Image *image = makeImage(nullptr, &rc, TRGB32, x, y);
  for (uint32_t j = 0; j < y; j++)
    for (uint32_t i = 0; i < x; i++) setPel(image, i, j, v, v, v);
  return image;
}

// Zeroed bytes from memAlloc, set as jpgbytes or pngbytes to give an image a packed form.
uint8_t *makeBytes(int64_t n) {
  uint8_t *bytes = static_cast<uint8_t *>(memAlloc(static_cast<size_t>(n)));
  std::memset(bytes, 0, static_cast<size_t>(n));
  return bytes;
}

// A synthetic equirectangular picture of w by w/2 pels: colour varies with
// longitude (periodic, so the seam matches) and the variation fades towards
// the poles, as it does on a real sphere. Rows below nadir (a fraction of the
// height) are black, as from a tripod mask.
Image *makeSphere(uint32_t w, double nadir) {
  uint32_t h = w / 2;
  int rc = 0;
  Image *image = makeImage(nullptr, &rc, TRGB32, w, h);
  for (uint32_t j = 0; j < h; j++) {
    // Latitude is taken at each row's centre and runs from near -pi/2 at row 0 to near pi/2 at the
    // last row.
    double lat = (j + 0.5) / h * M_PI - M_PI / 2;
    for (uint32_t i = 0; i < w; i++) {
      double lon = (i + 0.5) / w * 2 * M_PI;
      // Both waves fit whole periods around the circle, so column 0 and column w-1 are neighbours;
      // cos(lat) fades the variation to nothing at the poles.
      double a = std::cos(lat) * (60 * std::sin(3 * lon) + 30 * std::cos(7 * lon));
      uint8_t v = static_cast<uint8_t>(120 + a);
      uint8_t u = static_cast<uint8_t>(100 + a / 2 + 40 * std::sin(lat));
      // With w = 720 and nadir 0.12, h is 360 and rows 0 to 43 (j < 43.2) are black.
      if (j < nadir * h)
        setPel(image, i, j, 0, 0, 0);
      else
        setPel(image, i, j, v, u, static_cast<uint8_t>(90 + 40 * std::sin(lat)));
    }
  }
  return image;
}

// A photograph-like picture that does not wrap: brightness climbs left to
// right, with some vertical texture.
Image *makePhoto(uint32_t w, uint32_t h) {
  int rc = 0;
  Image *image = makeImage(nullptr, &rc, TRGB32, w, h);
  for (uint32_t j = 0; j < h; j++)
    for (uint32_t i = 0; i < w; i++) {
      // v climbs from 20 to about 220 from left to right, so the left and right edges never match.
      uint8_t v = static_cast<uint8_t>(20 + 200 * i / w + 10 * std::sin(j * 0.3));
      setPel(image, i, j, v, static_cast<uint8_t>(v * 3 / 4), static_cast<uint8_t>(255 - v));
    }
  return image;
}

} // namespace

TEST(ImageModel, MakeGivesOpaqueWhiteFilledImage) {
  int rc = -1;
  int owner = 0;
  Image *image = makeImage(&owner, &rc, TRGB32, 3, 2);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(image->owner, &owner);
  // TRGB32 is stored as format 1 with 4 bytes per pel.
  EXPECT_EQ(image->format, 1u);
  EXPECT_EQ(image->x, 3u);
  EXPECT_EQ(image->y, 2u);
  EXPECT_EQ(image->bpp, 4);
  EXPECT_EQ(image->jpgbytes, nullptr);
  EXPECT_EQ(image->pngbytes, nullptr);
  EXPECT_EQ(image->filebytes, 0);
  // Every byte of a new image is 0xFF, T included.
  for (int n = 0; n < 3 * 2 * 4; n++) EXPECT_EQ(image->pels[n], 0xFF);
  freeImage(image);
  // Freeing null is allowed.
  freeImage(nullptr);
}

TEST(ImageModel, MakeRefusals) {
  int rc = 1;
  // The largest side passes the size check; with no height there is nothing
  // to allocate, so it succeeds.
  Image *image = makeImage(nullptr, &rc, TRGB32, 8388608, 0);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(image->pels, nullptr);
  freeImage(image);

  testing::internal::CaptureStdout();
  // One past the largest side is refused with -43, and the message names both sides.
  EXPECT_EQ(makeImage(nullptr, &rc, TRGB32, 8388609, 5), nullptr);
  EXPECT_EQ(rc, -43);
  // An unknown format is refused with -40.
  EXPECT_EQ(makeImage(nullptr, &rc, 2, 4, 4), nullptr);
  EXPECT_EQ(rc, -40);
  // Too much for memory: null, and the result code is left alone.
  rc = 77;
  EXPECT_EQ(makeImage(nullptr, &rc, TRGB32, 8388608, 8388608), nullptr);
  EXPECT_EQ(rc, 77);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("makeimage x=8388609 or y=5 is too large\n"), std::string::npos);
  EXPECT_NE(out.find("makeImage format not known: 2\n"), std::string::npos);
#if SKYLUMEN_BITS == 32
  EXPECT_NE(out.find("Image is too large for 32-bit allocate [8388608x8388608x4]\n"),
            std::string::npos);
#else
  EXPECT_NE(out.find("Image is too large to allocate [8388608x8388608x4]\n"), std::string::npos);
#endif
}

#if SKYLUMEN_BITS == 32
TEST(ImageModel, ThirtyTwoBitLimit) {
  int rc = 5;
  testing::internal::CaptureStdout();
  // 32768 × 32768 × 4 is 2^32 bytes, past what a 32-bit build can allocate; rc is left alone.
  EXPECT_EQ(makeImage(nullptr, &rc, TRGB32, 32768, 32768), nullptr);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(rc, 5);
  EXPECT_NE(out.find("Image is too large for 32-bit allocate [32768x32768x4]"), std::string::npos);
}
#endif

TEST(ImageModel, EmptyImageIsValid) {
  int rc = -1;
  Image *image = makeImage(nullptr, &rc, TRGB32, 0, 0);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(image->pels, nullptr);
  // Statistics of an empty image are 0.
  EXPECT_EQ(getImageStat(image, IMS_WHITE), 0);
  EXPECT_EQ(getImageStat(image, IMS_WRAPX), 0);
  Image *copy = copyImage(image);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->pels, nullptr);
  freeImage(copy);
  freeImage(image);
}

TEST(ImageModel, CopyTakesPelsButNoCaches) {
  int owner = 0;
  int rc = 0;
  Image *image = makeImage(&owner, &rc, TRGB32, 4, 3);
  for (int n = 0; n < 4 * 3 * 4; n++) image->pels[n] = static_cast<uint8_t>(n * 7);
  image->jpgbytes = makeBytes(20);
  image->jpglen = 20;
  getImageStat(image, IMS_WHITE);
  getImageStat(image, IMS_WRAPX);
  // The copy keeps the owner and gets its own copy of the pels, but no packed form and no cached
  // statistics.
  Image *copy = copyImage(image);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->owner, &owner);
  EXPECT_EQ(copy->x, 4u);
  EXPECT_EQ(copy->y, 3u);
  EXPECT_NE(copy->pels, image->pels);
  EXPECT_EQ(std::memcmp(copy->pels, image->pels, 4 * 3 * 4), 0);
  EXPECT_EQ(copy->jpgbytes, nullptr);
  EXPECT_EQ(copy->whiteok, 0);
  EXPECT_EQ(copy->borderok, 0);
  EXPECT_EQ(copyImage(nullptr), nullptr);
  freeImage(copy);
  freeImage(image);
}

TEST(ImageModel, PackType) {
  const uint8_t png[12] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13};
  const uint8_t pngish[10] = {0, 'P', 'N', 'G', 0, 0, 0, 0x0A, 0, 0}; // bytes 0 and 4-6 unread
  const uint8_t jpg[10] = {0xFF, 0xD8, 0xFF, 0xE0, 0, 0, 0, 0, 0, 0};
  const uint8_t other[10] = {'G', 'I', 'F', '8', '9', 'a', 1, 2, 0, 0};
  EXPECT_EQ(getImagePackType(png, 12), 2);
  EXPECT_EQ(getImagePackType(pngish, 10), 2);
  EXPECT_EQ(getImagePackType(jpg, 10), 3);
  // Fewer than ten bytes are never recognised, even when they begin with a valid signature.
  EXPECT_EQ(getImagePackType(jpg, 9), 0);
  EXPECT_EQ(getImagePackType(png, 9), 0);
  FlagGuard diag(Diag);
  testing::internal::CaptureStdout();
  EXPECT_EQ(getImagePackType(other, 10), 0);
  std::string out = testing::internal::GetCapturedStdout();
  diag.restore();
  EXPECT_NE(out, ""); // the first bytes are shown with Diag
}

TEST(ImageModel, SizeStatistics) {
  int rc = 0;
  Image *image = makeImage(nullptr, &rc, TRGB32, 1024, 512);
  EXPECT_EQ(getImageStat(image, IMS_X), 1024);
  EXPECT_EQ(getImageStat(image, IMS_Y), 512);
  // The aspect is x over y: 1024 / 512 = 2.
  EXPECT_EQ(getImageStat(image, IMS_ASPECT), 2);
  // With no packed form, the size is the pels: 1024 × 512 × 4 bytes = 2 MiB.
  EXPECT_EQ(getImageStat(image, IMS_MBYTES), 2.0); // the pels
  image->pngbytes = makeBytes(1048576);
  image->pnglen = 1048576;
  EXPECT_EQ(getImageStat(image, IMS_MBYTES), 1.0); // only PNG
  image->jpgbytes = makeBytes(524288);
  image->jpglen = 524288;
  EXPECT_EQ(getImageStat(image, IMS_MBYTES), 0.5); // the smaller packed form
  image->filebytes = 3 * 1048576;
  EXPECT_EQ(getImageStat(image, IMS_MBYTES), 3.0); // the file read
  testing::internal::CaptureStdout();
  // An unknown statistic gives 0 and prints a report.
  EXPECT_EQ(getImageStat(image, static_cast<ImageStat>(7)), 0);
  EXPECT_NE(testing::internal::GetCapturedStdout(), ""); // reported
  freeImage(image);
}

TEST(ImageModel, WhiteAndBrightness) {
  Image *image = makeGrey(10, 4, 0);
  for (uint32_t i = 0; i < 10; i++) setPel(image, i, 0, 255, 255, 255);
  for (uint32_t i = 0; i < 10; i++) setPel(image, i, 1, 212, 212, 212);
  for (uint32_t i = 0; i < 10; i++) setPel(image, i, 2, 211, 255, 255); // one channel short
  // Rows 0 and 1 have every channel at 212 or more and count as white, while row 2 has R at 211
  // and does not, so 20 of 40 pels gives 50.
  EXPECT_DOUBLE_EQ(getImageStat(image, IMS_WHITE), 50);
  // Brightness is each pel's R + G + B over 765, as a percentage, averaged over the four rows.
  EXPECT_DOUBLE_EQ(getImageStat(image, IMS_BRIGHT), (765 + 636 + 721) / 765.0 * 100 / 4);
  freeImage(image);
}

TEST(ImageModel, StatisticsAreCachedUntilInvalidated) {
  Image *image = makeGrey(20, 10, 0);
  image->jpgbytes = makeBytes(8);
  image->jpglen = 8;
  image->pngbytes = makeBytes(8);
  image->pnglen = 8;
  EXPECT_EQ(getImageStat(image, IMS_WHITE), 0);
  EXPECT_EQ(getImageStat(image, IMS_SOUTH), 100);
  std::memset(image->pels, 0xFF, 20 * 10 * 4);
  // The pels have changed, but the cached 0 is still returned because nothing invalidated it.
  EXPECT_EQ(getImageStat(image, IMS_WHITE), 0);
  invalidateImage(image);
  EXPECT_EQ(image->jpgbytes, nullptr);
  EXPECT_EQ(image->pngbytes, nullptr);
  EXPECT_EQ(image->jpglen, 0);
  // After invalidation the statistic is computed again from the now white pels.
  EXPECT_EQ(getImageStat(image, IMS_WHITE), 100);
  freeImage(image);
}

TEST(ImageBorder, UniformImageTrimsFrameToLimits) {
  Image *image = makeGrey(10, 10, 0);
  EXPECT_EQ(getImageStat(image, IMS_WRAPX), 100);
  EXPECT_EQ(getImageStat(image, IMS_NORTH), 100);
  EXPECT_EQ(getImageStat(image, IMS_SOUTH), 100);
  freeImage(image);
}

TEST(ImageBorder, NarrowImagesHaveNoBorderStatistics) {
  // Images one or two columns wide give 0 for every border statistic.
  for (uint32_t x : {1u, 2u}) {
    Image *image = makePhoto(x, 40);
    EXPECT_EQ(getImageStat(image, IMS_WRAPX), 0) << x;
    EXPECT_EQ(getImageStat(image, IMS_NORTH), 0) << x;
    EXPECT_EQ(getImageStat(image, IMS_SOUTH), 0) << x;
    freeImage(image);
  }
  Image *one = makeGrey(1, 1, 50);
  EXPECT_EQ(getImageStat(one, IMS_WRAPX), 0);
  freeImage(one);
}

TEST(ImageBorder, WrapCountsMismatchedRowsInsideTheFrame) {
  // Grey 100 everywhere but the top half of the last column, which is 200.
  // Frame: left stops at the limit 3, right at 19, bottom at 1, top at 9.
  Image *image = makeGrey(20, 10, 100);
  for (uint32_t j = 5; j < 10; j++) setPel(image, 19, j, 200, 200, 200);
  // Rows 1 to 9 are compared across the seam and rows 5 to 9 differ, so wrap is 100 × (1 − 5/9).
  EXPECT_NEAR(getImageStat(image, IMS_WRAPX), 100 - 500.0 / 9, 1e-9);
  // Row 9 from column 3 to 19: sixteen pels of 100 and one of 200.
  EXPECT_NEAR(getImageStat(image, IMS_NORTH), 100 - 400.0 / 17 / 255 * 100, 1e-9);
  EXPECT_EQ(getImageStat(image, IMS_SOUTH), 100);
  freeImage(image);
}

TEST(ImageBorder, DecidesPanoramaOrNot) {
  // The loader takes a picture for a sphere at wrap >= 85 and south >= 80.
  Image *sphere = makeSphere(720, 0);
  EXPECT_GE(getImageStat(sphere, IMS_WRAPX), 85);
  EXPECT_GE(getImageStat(sphere, IMS_SOUTH), 80);
  EXPECT_GE(getImageStat(sphere, IMS_NORTH), 80);
  freeImage(sphere);

  // Making the first 12% of rows black, like a tripod mask, still leaves a sphere.
  Image *masked = makeSphere(720, 0.12);
  EXPECT_GE(getImageStat(masked, IMS_WRAPX), 85);
  EXPECT_GE(getImageStat(masked, IMS_SOUTH), 80);
  freeImage(masked);

  Image *photo = makePhoto(720, 360);
  // The photograph's edges differ, so it falls short of the sphere threshold.
  EXPECT_LT(getImageStat(photo, IMS_WRAPX), 85);
  freeImage(photo);
}
