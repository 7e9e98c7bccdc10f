/*
 * Checks filling, one-pel lines and outlined thick lines on freshly made white images. Each test
 * makes an image, sometimes gives it a packed form and cached statistics through addCaches, draws,
 * then reads pels back through getPel or counts them with countPels. Drawing that changes pels
 * must drop the packed form and clear whiteok. Drawing that lands wholly outside the image must
 * keep both, so several tests check jpgbytes and whiteok after the call.
 */
#include "image/Draw.h"

#include "foundation/Memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const uint32_t BLANK = 0xFFFFFFFF; // a new image's pels
// Colours are written as T, R, G, B bytes from high to low, the same order getPel reads them in.
const uint32_t RED = 0x00FF0000;
const uint32_t BLUE = 0x000000FF;

// Reads the pel at column i, row j with byte 0 highest, so the result compares directly with the
// constants above.
uint32_t getPel(const Image *image, uint32_t i, uint32_t j) {
  const uint8_t *p = getImagePel(image, i, j);
  // The first byte is widened before the shift by 24, so a value of 0x80 or more cannot shift into
  // the sign bit of int.
  return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}

Image *makeBlank(uint32_t x, uint32_t y) {
  int rc = 0;
  // The result code is not checked; tests rely on the image coming back.
  return makeImage(nullptr, &rc, TRGB32, x, y);
}

// Gives the image a packed form and computed statistics, so a test can see
// whether drawing invalidated them.
void addCaches(Image *image) {
  // Only the presence of a non-null jpgbytes is checked, so four bytes are enough.
  image->jpgbytes = static_cast<uint8_t *>(memAlloc(4));
  image->jpglen = 4;
  // Computing IMS_WHITE sets whiteok, which the tests read as the sign that statistics are cached.
  getImageStat(image, IMS_WHITE);
}

int countPels(const Image *image, uint32_t colour) {
  int n = 0;
  for (uint32_t j = 0; j < image->y; j++)
    for (uint32_t i = 0; i < image->x; i++) n += getPel(image, i, j) == colour;
  return n;
}

} // namespace

TEST(FillImage, FillsEveryPelAndInvalidates) {
  Image *image = makeBlank(5, 3);
  addCaches(image);
  // For this 5 by 3 image the expected return matches the height, 3, while a null or empty image
  // gives 0.
  EXPECT_EQ(fillImage(image, 0x80123456), 3);
  EXPECT_EQ(countPels(image, 0x80123456), 15);
  const uint8_t *p = image->pels;
  EXPECT_EQ(p[0], 0x80); // T first, then R, G, B
  EXPECT_EQ(p[1], 0x12);
  EXPECT_EQ(p[3], 0x56);
  EXPECT_EQ(image->jpgbytes, nullptr);
  EXPECT_EQ(image->whiteok, 0);
  EXPECT_EQ(fillImage(nullptr, RED), 0);
  Image *empty = makeBlank(0, 0);
  EXPECT_EQ(fillImage(empty, RED), 0);
  freeImage(empty);
  freeImage(image);
}

TEST(DrawImageLine, OutsideDrawsNothingAndKeepsCaches) {
  Image *image = makeBlank(30, 30);
  addCaches(image);
  // Both lines lie wholly left of the image, and the next lies wholly past its last row, so each
  // returns 1 and invalidates nothing.
  EXPECT_EQ(drawImageLine(image, -10, 5, -1, 20, RED), 1);
  EXPECT_EQ(drawImageLine(image, 0, 30, 29, 40, RED), 1);
  EXPECT_NE(image->jpgbytes, nullptr);
  EXPECT_EQ(image->whiteok, 1);
  // The box meets the image but the line itself passes the corner outside.
  EXPECT_EQ(drawImageLine(image, -4, 2, 2, -4, RED), 1);
  EXPECT_EQ(countPels(image, RED), 0);
  EXPECT_EQ(drawImageLine(nullptr, 0, 0, 1, 1, RED), 1);
  freeImage(image);
}

TEST(DrawImageLine, ZeroLengthPaintsOnePel) {
  Image *image = makeBlank(10, 10);
  addCaches(image);
  // A line whose two ends are the same point paints that one pel, returns 0 and drops the packed
  // form.
  EXPECT_EQ(drawImageLine(image, 4, 6, 4, 6, RED), 0);
  EXPECT_EQ(countPels(image, RED), 1);
  EXPECT_EQ(getPel(image, 4, 6), RED);
  EXPECT_EQ(image->jpgbytes, nullptr);
  freeImage(image);
}

TEST(DrawImageLine, OnePelPerMajorStepEndsIncluded) {
  struct Case {
    int x0, y0, x1, y1;
  } cases[] = {{0, 0, 9, 3},    {9, 3, 0, 0},  {2, 1, 4, 15},  {15, 15, 0, 0},
               {3, 12, 17, 12}, {5, 0, 5, 19}, {19, 0, 0, 19}, {0, 19, 7, 2}};
  for (const Case &c : cases) {
    Image *image = makeBlank(20, 20);
    // The cases cover both directions, shallow and steep slopes, both diagonals, and horizontal
    // and vertical lines.
    EXPECT_EQ(drawImageLine(image, c.x0, c.y0, c.x1, c.y1, RED), 0);
    int dx = std::abs(c.x1 - c.x0), dy = std::abs(c.y1 - c.y0);
    // A line whose longer extent is n steps paints n + 1 pels; for example, (0,0) to (9,3) gives
    // max(9, 3) + 1 = 10.
    EXPECT_EQ(countPels(image, RED), std::max(dx, dy) + 1) << c.x0 << "," << c.y0;
    EXPECT_EQ(getPel(image, c.x0, c.y0), RED);
    EXPECT_EQ(getPel(image, c.x1, c.y1), RED);
    // Exactly one pel on each line across the major axis.
    for (int m = 0; m <= std::max(dx, dy); m++) {
      int n = 0;
      for (int k = 0; k < 20; k++) {
        // For a shallow line, m picks a column and k runs down it; for a steep one, m picks a row
        // and k runs across it.
        uint32_t i = dx >= dy ? std::min(c.x0, c.x1) + m : k;
        uint32_t j = dx >= dy ? k : std::min(c.y0, c.y1) + m;
        n += getPel(image, i, j) == RED;
      }
      EXPECT_EQ(n, 1) << c.x0 << "," << c.y0 << " step " << m;
    }
    freeImage(image);
  }
}

TEST(DrawImageLine, ClipsPelByPel) {
  Image *image = makeBlank(10, 10);
  // Only the ten diagonal pels inside the image are painted, so clipping keeps the line on its
  // true path instead of shifting it.
  EXPECT_EQ(drawImageLine(image, -5, -5, 14, 14, RED), 0);
  EXPECT_EQ(countPels(image, RED), 10);
  for (uint32_t k = 0; k < 10; k++) EXPECT_EQ(getPel(image, k, k), RED);
  freeImage(image);
  Image *one = makeBlank(1, 1);
  // On a 1 by 1 image, a line passing through its only pel still paints it.
  EXPECT_EQ(drawImageLine(one, -3, 0, 3, 0, RED), 0);
  EXPECT_EQ(getPel(one, 0, 0), RED);
  freeImage(one);
}

TEST(DrawImageThickLine, DotIsOutlinedDisc) {
  for (int width : {4, 5}) { // both have radius 2
    Image *image = makeBlank(21, 21);
    EXPECT_EQ(drawImageThickLine(image, 10, 10, 10, 10, width, RED, BLUE), 0);
    EXPECT_EQ(countPels(image, RED) + countPels(image, BLUE), 21);
    for (int j = -2; j <= 2; j++)
      for (int i = -2; i <= 2; i++) {
        int d = i * i + j * j;
        // Inside the 5 by 5 square, a squared distance up to 1 is the red core (5 pels), 2 to 6 is
        // the blue rim (16 pels), and the corners at 8 stay blank; 5 + 16 = 21 matches the count
        // above.
        uint32_t want = d > 6 ? BLANK : d > 1 ? BLUE : RED;
        EXPECT_EQ(getPel(image, 10 + i, 10 + j), want) << width << ": " << i << "," << j;
      }
    freeImage(image);
  }
}

TEST(DrawImageThickLine, ThinWidthsAreOnePelLines) {
  // Widths of 1 or less give a plain red line with no rim: ten pels for a line ten columns long.
  for (int width : {-3, 0, 1}) {
    Image *image = makeBlank(10, 10);
    EXPECT_EQ(drawImageThickLine(image, 0, 0, 9, 3, width, RED, BLUE), 0);
    EXPECT_EQ(countPels(image, RED), 10);
    EXPECT_EQ(countPels(image, BLUE), 0);
    freeImage(image);
  }
}

TEST(DrawImageThickLine, CrossingLinesKeepTheirCores) {
  Image *image = makeBlank(40, 40);
  drawImageThickLine(image, 5, 20, 35, 20, 5, RED, BLUE);
  // The second line's rim must not paint over the first line's core where the two cross.
  drawImageThickLine(image, 20, 5, 20, 35, 5, RED, BLUE);
  // Both cores run unbroken through the crossing.
  for (uint32_t k = 5; k <= 35; k++) {
    EXPECT_EQ(getPel(image, k, 20), RED) << k;
    EXPECT_EQ(getPel(image, 20, k), RED) << k;
  }
  // A straight line of width 5 has a core three pels wide and a blue rim.
  EXPECT_EQ(getPel(image, 10, 21), RED);
  EXPECT_EQ(getPel(image, 10, 22), BLUE);
  EXPECT_EQ(getPel(image, 10, 23), BLANK);
  freeImage(image);
}

TEST(DrawImageThickLine, WidenedBoxDecidesOutside) {
  Image *image = makeBlank(10, 10);
  addCaches(image);
  // A dot at column -3 with radius 2 reaches only column -1, so the call returns 1 and the packed
  // form survives.
  EXPECT_EQ(drawImageThickLine(image, -3, 5, -3, 5, 5, RED, BLUE), 1);
  EXPECT_NE(image->jpgbytes, nullptr);
  EXPECT_EQ(drawImageThickLine(image, -2, 5, -2, 5, 5, RED, BLUE), 0); // the rim reaches column 0
  EXPECT_EQ(countPels(image, BLUE), 3);                                // (0, 4), (0, 5), (0, 6)
  EXPECT_EQ(image->jpgbytes, nullptr);
  // Wide lines use a thinner rim: width 26 has radius 13 and inner limit 121.
  Image *big = makeBlank(40, 40);
  drawImageThickLine(big, 20, 20, 20, 20, 26, RED, BLUE);
  // Column 31 is 11 from the centre, and 11 squared is 121, which is still within the inner limit,
  // so it is red; column 32 is at 144, past the limit but inside the radius, so it is blue.
  EXPECT_EQ(getPel(big, 31, 20), RED);
  EXPECT_EQ(getPel(big, 32, 20), BLUE);
  freeImage(big);
  freeImage(image);
}
