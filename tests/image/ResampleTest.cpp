/*
 * Tests the resize, turn and mirror, and column-roll operations on TRGB32 images built in memory.
 * The helpers pack a pel's four bytes into one word so colours compare whole, fill images with one
 * colour or with a different value in each pel, and compare two images byte for byte. The
 * presizeImage tests check that constant and gradient images keep their values and that 2 x 2
 * halving rounds. They also check which path ran, read from the Diag trace captured on stdout and
 * from the progress value, and which requests are refused. The transformImage tests check where
 * pels move and that turns and mirrors combine as expected; the shiftImage test checks the column
 * roll.
 */
#include "image/Resample.h"

#include "foundation/Diag.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Byte 0 goes to the top eight bits, so bytes 0x10, 0xA0, 0xB0, 0xFF read as 0x10A0B0FF; setPel
// below writes the same order, so a colour set and then read compares equal.
uint32_t getPel(const Image *image, uint32_t i, uint32_t j) {
  const uint8_t *p = getImagePel(image, i, j);
  return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}

void setPel(Image *image, uint32_t i, uint32_t j, uint32_t colour) {
  uint8_t *p = getImagePel(image, i, j);
  p[0] = static_cast<uint8_t>(colour >> 24);
  p[1] = static_cast<uint8_t>(colour >> 16);
  p[2] = static_cast<uint8_t>(colour >> 8);
  p[3] = static_cast<uint8_t>(colour);
}

Image *makeFilled(uint32_t x, uint32_t y, uint32_t colour) {
  int rc = 0;
  Image *image = makeImage(nullptr, &rc, TRGB32, x, y);
  for (uint32_t j = 0; j < y; j++)
    for (uint32_t i = 0; i < x; i++) setPel(image, i, j, colour);
  return image;
}

// Every pel different: its column and row in the colour.
Image *makeNumbered(uint32_t x, uint32_t y) {
  Image *image = makeFilled(x, y, 0);
  for (uint32_t j = 0; j < y; j++)
    for (uint32_t i = 0; i < x; i++) setPel(image, i, j, 0x01000000u | i << 12 | j);
  return image;
}

// A null on either side counts as different; the size_t cast keeps x * y * 4 from wrapping in 32
// bits.
bool isSameImage(const Image *a, const Image *b) {
  return a && b && a->x == b->x && a->y == b->y &&
         std::memcmp(a->pels, b->pels, static_cast<size_t>(a->x) * a->y * 4) == 0;
}

} // namespace

// --- presizeImage ---

TEST(PresizeImage, ConstantStaysConstant) {
  struct Case {
    uint32_t x, y, X, Y;
  } cases[] = {{7, 5, 3, 2},     {100, 50, 33, 17}, {10, 10, 31, 29}, {1, 1, 5, 3},
               {8, 8, 1, 1},     {5, 3, 1, 1},      {3, 7, 3, 2},     {640, 480, 211, 97},
               {97, 89, 300, 7}, {12, 8, 5, 4}};
  // Any weighted mean of equal values is that value, so whichever path presizeImage takes, any pel
  // that differs counts as wrong.
  const uint32_t colour = 0x10A0B0FF; // all four bytes resampled alike
  for (const Case &c : cases) {
    Image *image = makeFilled(c.x, c.y, colour);
    Image *out = presizeImage(image, c.X, c.Y, nullptr);
    ASSERT_NE(out, nullptr) << c.x << "x" << c.y << "->" << c.X << "x" << c.Y;
    ASSERT_EQ(out->x, c.X);
    ASSERT_EQ(out->y, c.Y);
    int wrong = 0;
    for (uint32_t j = 0; j < c.Y; j++)
      for (uint32_t i = 0; i < c.X; i++) wrong += getPel(out, i, j) != colour;
    EXPECT_EQ(wrong, 0) << c.x << "x" << c.y << "->" << c.X << "x" << c.Y;
    freeImage(out);
    freeImage(image);
  }
}

TEST(PresizeImage, GradientStaysGradient) {
  // R is the column, G the row: a resized pel must hold the gradient's value
  // at its centre within one level, in both directions and at the edges.
  struct Case {
    uint32_t x, y, X, Y;
  } cases[] = {{256, 128, 85, 40}, {255, 101, 100, 49}, {64, 32, 192, 97}, {200, 200, 77, 230}};
  for (const Case &c : cases) {
    Image *image = makeFilled(c.x, c.y, 0);
    for (uint32_t j = 0; j < c.y; j++)
      for (uint32_t i = 0; i < c.x; i++) setPel(image, i, j, i << 16 | j << 8);
    Image *out = presizeImage(image, c.X, c.Y, nullptr);
    ASSERT_NE(out, nullptr);
    double worst = 0;
    for (uint32_t j = 0; j < c.Y; j++)
      for (uint32_t i = 0; i < c.X; i++) {
        // Output pel i is centred at source coordinate (i + 0.5) * x / X - 0.5, clamped to the
        // edge pels: for 256 -> 85, i = 0 gives about 1.006.
        double r = std::clamp((i + 0.5) * c.x / c.X - 0.5, 0.0, c.x - 1.0);
        double g = std::clamp((j + 0.5) * c.y / c.Y - 0.5, 0.0, c.y - 1.0);
        const uint8_t *p = getImagePel(out, i, j);
        worst = std::max({worst, std::fabs(p[1] - r), std::fabs(p[2] - g)});
      }
    // One level of slack allows for the rounding of each byte.
    EXPECT_LE(worst, 1) << c.x << "x" << c.y << "->" << c.X << "x" << c.Y;
    freeImage(out);
    freeImage(image);
  }
}

TEST(PresizeImage, HalvingRoundsEachByte) {
  Image *image = makeFilled(4, 2, 0);
  // Block of columns 0-1: bytes 1, 2, 2, 2 in every channel: (7 + 2) / 4 = 2.
  setPel(image, 0, 0, 0x01010101);
  setPel(image, 1, 0, 0x02020202);
  setPel(image, 0, 1, 0x02020202);
  setPel(image, 1, 1, 0x02020202);
  // Block of columns 2-3: T 0,0,0,1 -> 0; R 255 x 4 -> 255; G 0,1,1,1 -> 1.
  setPel(image, 2, 0, 0x00FF0000);
  setPel(image, 3, 0, 0x00FF0100);
  setPel(image, 2, 1, 0x00FF0100);
  setPel(image, 3, 1, 0x01FF0100);
  // 4 x 2 to 2 x 1 is one exact halving each way, so each output pel is the rounded mean of a
  // single 2 x 2 block.
  Image *out = presizeImage(image, 2, 1, nullptr);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(getPel(out, 0, 0), 0x02020202u);
  EXPECT_EQ(getPel(out, 1, 0), 0x00FF0100u);
  freeImage(out);
  freeImage(image);
}

TEST(PresizeImage, HalvesWhileSidesAreEven) {
  // Three halvings reach the size exactly: no box filter, no progress.
  Image *image = makeFilled(80, 40, 0x00406080);
  // Starting at -1 shows below whether presizeImage wrote any progress at all.
  std::atomic<double> progress(-1);
  // Diag governs whether presizeImage writes the trace lines that are captured from stdout and
  // searched below.
  FlagGuard diag(Diag);
  testing::internal::CaptureStdout();
  Image *out = presizeImage(image, 10, 5, &progress);
  std::string trace = testing::internal::GetCapturedStdout();
  diag.restore();
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->x, 10u);
  // Only halvings ran, so the box filter that writes progress never started.
  EXPECT_EQ(progress.load(), -1);
  EXPECT_NE(trace.find("presizeImage: X 80->40, Y 40->20\n"), std::string::npos);
  EXPECT_NE(trace.find("presizeImage: X 20->10, Y 10->5\n"), std::string::npos);
  EXPECT_EQ(trace.find("sizeImage scale"), std::string::npos);
  freeImage(out);
  freeImage(image);

  // An odd width stops halving at once: both passes run.
  image = makeFilled(81, 40, 0x00406080);
  FlagGuard diag2(Diag);
  testing::internal::CaptureStdout();
  out = presizeImage(image, 10, 5, &progress);
  trace = testing::internal::GetCapturedStdout();
  diag2.restore();
  ASSERT_NE(out, nullptr);
  // With 81 columns no halving line appears; the two scale lines show the box filter did the whole
  // resize.
  EXPECT_EQ(trace.find("presizeImage: X"), std::string::npos);
  EXPECT_NE(trace.find("sizeImage scale X from 81 to 10\n"), std::string::npos);
  EXPECT_NE(trace.find("sizeImage scale Y from 40 to 5\n"), std::string::npos);
  EXPECT_NE(trace.find("sizeImage totalpels=450\n"), std::string::npos); // 10*40 + 5*10
  // After both box passes, progress ends at exactly 1.0.
  EXPECT_EQ(progress.load(), 1.0);
  freeImage(out);
  freeImage(image);
}

TEST(PresizeImage, EnlargementCopiesAndCountsProgress) {
  Image *image = makeNumbered(100, 100);
  std::atomic<double> progress(-1);
  FlagGuard diag(Diag);
  testing::internal::CaptureStdout();
  Image *out = presizeImage(image, 300, 100, &progress);
  std::string trace = testing::internal::GetCapturedStdout();
  diag.restore();
  ASSERT_NE(out, nullptr);
  EXPECT_NE(trace.find("sizeImage totalpels=30000\n"), std::string::npos);
  // Only the width changes, so no Y pass is traced.
  EXPECT_EQ(trace.find("sizeImage scale Y"), std::string::npos);
  EXPECT_EQ(trace.find("progpels"), std::string::npos); // the count came out even
  EXPECT_EQ(progress.load(), 1.0);
  int wrong = 0;
  for (uint32_t j = 0; j < 100; j++)
    for (uint32_t i = 0; i < 300; i++) wrong += getPel(out, i, j) != getPel(image, i / 3, j);
  EXPECT_EQ(wrong, 0);
  freeImage(out);

  // Test mode reports the count even when it comes out even.
  FlagGuard test(DiagTest);
  testing::internal::CaptureStdout();
  out = presizeImage(image, 300, 100, &progress);
  trace = testing::internal::GetCapturedStdout();
  test.restore();
  EXPECT_NE(trace, ""); // reported in test mode
  freeImage(out);
  freeImage(image);
}

TEST(PresizeImage, Refusals) {
  Image *image = makeNumbered(6, 4);
  int rc = 0;
  Image *empty = makeImage(nullptr, &rc, TRGB32, 0, 0);
  // Each of these returns nullptr: no image, a zero width or height asked for, a width of 8388609,
  // or a 0 x 0 source.
  EXPECT_EQ(presizeImage(nullptr, 3, 2, nullptr), nullptr);
  EXPECT_EQ(presizeImage(image, 0, 2, nullptr), nullptr);
  EXPECT_EQ(presizeImage(image, 3, 0, nullptr), nullptr);
  EXPECT_EQ(presizeImage(image, 8388609, 2, nullptr), nullptr);
  EXPECT_EQ(presizeImage(empty, 3, 2, nullptr), nullptr);
  // Asking for the same size still gives a new image, equal byte for byte, that the caller frees
  // separately.
  Image *same = presizeImage(image, 6, 4, nullptr);
  EXPECT_NE(same, image);
  EXPECT_TRUE(isSameImage(same, image));
  freeImage(same);
  freeImage(empty);
  freeImage(image);
}

// --- transformImage ---

TEST(TransformImage, QuarterTurnMovesCorners) {
  // Rows count from the bottom: one quarter turn is clockwise, so the bottom
  // left pel goes to the top left.
  Image *image = makeNumbered(3, 2);
  testing::internal::CaptureStdout();
  // A quarter turn swaps the sides: 3 x 2 becomes 2 x 3.
  Image *t = transformImage(image, 90, false, false);
  testing::internal::GetCapturedStdout();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->x, 2u);
  EXPECT_EQ(t->y, 3u);
  EXPECT_EQ(getPel(t, 0, 2), getPel(image, 0, 0));
  EXPECT_EQ(getPel(t, 1, 2), getPel(image, 0, 1)); // top-left goes top-right
  EXPECT_EQ(getPel(t, 0, 0), getPel(image, 2, 0)); // bottom-right goes bottom-left
  freeImage(t);
  freeImage(image);
}

TEST(TransformImage, QuarterTurnOfLargerImage) {
  // Taller than the bands the turn is filled in, with a part band at the top.
  Image *image = makeNumbered(37, 21);
  testing::internal::CaptureStdout();
  Image *t = transformImage(image, 90, false, false);
  testing::internal::GetCapturedStdout();
  ASSERT_NE(t, nullptr);
  int wrong = 0;
  for (uint32_t r = 0; r < 37; r++)
    for (uint32_t k = 0; k < 21; k++) wrong += getPel(t, k, r) != getPel(image, 36 - r, k);
  EXPECT_EQ(wrong, 0);
  freeImage(t);
  freeImage(image);
}

TEST(TransformImage, RoundTripsAreIdentity) {
  Image *image = makeNumbered(37, 21);
  testing::internal::CaptureStdout();
  // Starting from a copy lets the loop free t on every step, the first included; four quarter
  // turns must return the start.
  Image *t = copyImage(image);
  for (int n = 0; n < 4; n++) {
    Image *next = transformImage(t, 90, false, false);
    freeImage(t);
    t = next;
  }
  EXPECT_TRUE(isSameImage(t, image));
  freeImage(t);

  // The second transform of each pair undoes the first: 180 equals both mirrors, and -180 plus an
  // x mirror is undone by a y mirror.
  struct Pair {
    double r1;
    bool mx1, my1;
    double r2;
    bool mx2, my2;
  } pairs[] = {
      {0, true, false, 0, true, false},      {0, false, true, 0, false, true},
      {90, false, false, -90, false, false}, {180, false, false, 0, true, true},
      {270, false, false, 90, false, false}, {-180, true, false, 0, false, true},
  };
  for (const Pair &p : pairs) {
    Image *a = transformImage(image, p.r1, p.mx1, p.my1);
    Image *b = transformImage(a, p.r2, p.mx2, p.my2);
    EXPECT_TRUE(isSameImage(b, image)) << p.r1 << " then " << p.r2;
    freeImage(a);
    freeImage(b);
  }
  testing::internal::GetCapturedStdout();
  freeImage(image);
}

TEST(TransformImage, MirrorsApplyAfterTheTurn) {
  Image *image = makeNumbered(20, 17);
  testing::internal::CaptureStdout();
  for (double r : {90.0, 180.0, 270.0}) {
    Image *turned = transformImage(image, r, false, false);
    for (int m = 1; m < 4; m++) {
      // m = 1, 2, 3 gives an x mirror, a y mirror, and both.
      bool mx = m & 1, my = m & 2;
      Image *both = transformImage(image, r, mx, my);
      // Mirroring the already turned image must match the combined call, so the mirrors act on the
      // turned pels, not the source.
      Image *after = transformImage(turned, 0, mx, my);
      EXPECT_TRUE(isSameImage(both, after)) << r << " " << m;
      freeImage(both);
      freeImage(after);
    }
    freeImage(turned);
  }
  testing::internal::GetCapturedStdout();
  freeImage(image);
}

TEST(TransformImage, Rotations) {
  Image *image = makeNumbered(3, 2);
  testing::internal::CaptureStdout();
  // Angles that are not a whole multiple of 90 within -360 to 360, NaN and infinity all return
  // nullptr.
  for (double bad : {45.0, 450.0, -450.0, 90.5, 1e300, std::nan(""), HUGE_VAL})
    EXPECT_EQ(transformImage(image, bad, false, false), nullptr) << bad;
  EXPECT_EQ(transformImage(nullptr, 90, false, false), nullptr);
  testing::internal::GetCapturedStdout();

  // Captured on its own so the check below can see that this one call wrote a trace.
  testing::internal::CaptureStdout();
  Image *ccw = transformImage(image, -90, false, false);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out, ""); // traced with Diag
  testing::internal::CaptureStdout();
  Image *three = transformImage(image, 270, false, false);
  Image *full = transformImage(image, 360, false, false);
  Image *back = transformImage(image, -360, false, false);
  testing::internal::GetCapturedStdout();
  // -90 matches 270, and both 360 and -360 leave the image unchanged.
  EXPECT_TRUE(isSameImage(ccw, three));
  EXPECT_EQ(getPel(ccw, 0, 0), getPel(image, 0, 1)); // top-left goes bottom-left
  EXPECT_TRUE(isSameImage(full, image));
  EXPECT_TRUE(isSameImage(back, image));
  freeImage(ccw);
  freeImage(three);
  freeImage(full);
  freeImage(back);
  freeImage(image);
}

TEST(TransformImage, TinyImages) {
  testing::internal::CaptureStdout();
  // Sides of 0, 1 and 2 by 0, 1 and 3 still turn, with the sides swapped.
  for (uint32_t x : {0u, 1u, 2u})
    for (uint32_t y : {0u, 1u, 3u}) {
      Image *image = makeNumbered(x, y);
      Image *t = transformImage(image, 90, true, false);
      ASSERT_NE(t, nullptr);
      EXPECT_EQ(t->x, y);
      EXPECT_EQ(t->y, x);
      freeImage(t);
      freeImage(image);
    }
  testing::internal::GetCapturedStdout();
}

// --- shiftImage ---

TEST(ShiftImage, RollsColumnToCentre) {
  // Odd and even widths, each tried with every column as the one to centre.
  for (uint32_t x : {1u, 2u, 7u, 8u}) {
    Image *image = makeNumbered(x, 3);
    for (int a = 0; a < static_cast<int>(x); a++) {
      Image *t = shiftImage(image, a);
      ASSERT_NE(t, nullptr);
      ASSERT_EQ(t->x, x);
      // The centre column asks for a plain copy, whatever the formula gives
      // for an odd width.
      uint32_t start = static_cast<uint32_t>(a) == x / 2 ? 0 : a + x / 2;
      int wrong = 0;
      for (uint32_t j = 0; j < 3; j++)
        for (uint32_t i = 0; i < x; i++)
          wrong += getPel(t, i, j) != getPel(image, (start + i) % x, j);
      EXPECT_EQ(wrong, 0) << x << " " << a;
      // For an even width, column a lands at the centre: x = 8, a = 1 gives start 5, and output
      // column 4 reads (5 + 4) % 8 = 1.
      if (x % 2 == 0) {
        EXPECT_EQ(getPel(t, x / 2, 1), getPel(image, a, 1));
      }
      freeImage(t);
    }
    // A column outside 0 to x - 1, like a null image, returns nullptr.
    EXPECT_EQ(shiftImage(image, -1), nullptr);
    EXPECT_EQ(shiftImage(image, static_cast<int>(x)), nullptr);
    freeImage(image);
  }
  EXPECT_EQ(shiftImage(nullptr, 0), nullptr);
}
