/*
 * Tests the canvas, a 32-bit pel buffer whose rows are stored from the bottom, and drawCanIm,
 * which blends a TRGB32 image onto it at a position and an opacity from 0 to 100. Image pels carry
 * a transparency byte where 0 is opaque; those at 255 leave the canvas as it was, others are mixed
 * with it. Drawing returns 0 when something lands, 1 when the image falls wholly outside and -2
 * for bad arguments, and stamps a nonzero 64-bit value into an optional hit array for each pel it
 * draws. paintCanvas then copies a rectangle to a QPainter the right way up.
 */
#include "shell/Canvas.h"

#include "foundation/Diag.h"
#include "image/Image.h"

#include "TestSupport.h"
#include <QImage>
#include <QPainter>
#include <cmath>

#include <gtest/gtest.h>

namespace {

// The bytes (blue, green, red, unused) of canvas pel (i, j), j from the bottom.
const uint8_t *canvasPel(const Canvas *c, int i, int j) {
  // Four bytes per pel and rows of width pels: pel (2, 1) of a 4-wide canvas starts at byte
  // (1*4+2)*4 = 24.
  return c->pels + (j * c->width + i) * 4;
}

void setPel(Image *image, uint32_t i, uint32_t j, uint8_t t, uint8_t r, uint8_t g, uint8_t b) {
  uint8_t *p = getImagePel(image, i, j);
  // Image pel bytes are transparency, red, green, blue, the reverse of the canvas's blue, green,
  // red order.
  p[0] = t, p[1] = r, p[2] = g, p[3] = b;
}

void expectBgr(const Canvas *c, int i, int j, int b, int g, int r) {
  const uint8_t *p = canvasPel(c, i, j);
  EXPECT_EQ(p[0], b) << "blue at " << i << "," << j;
  EXPECT_EQ(p[1], g) << "green at " << i << "," << j;
  EXPECT_EQ(p[2], r) << "red at " << i << "," << j;
}

struct CanvasFixture : testing::Test {
  Canvas *canvas = nullptr;
  Image *image = nullptr;
  void TearDown() override {
    freeCanvas(canvas);
    freeImage(image);
  }
};

} // namespace

TEST(Canvas, MadeWhiteAndFilled) {
  // A zero width or a negative depth is refused with null.
  EXPECT_EQ(makeCanvas(nullptr, 0, 5), nullptr);
  EXPECT_EQ(makeCanvas(nullptr, 5, -1), nullptr);
  Canvas *c = makeCanvas(nullptr, 3, 2);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->bpp, 32u);
  EXPECT_EQ(c->hit, nullptr);
  for (int k = 0; k < 6; k++) {
    const uint8_t *p = c->pels + k * 4;
    // The bytes are packed in memory order, so a new canvas reads FF FF FF 00, white.
    EXPECT_EQ(p[0] << 24 | p[1] << 16 | p[2] << 8 | p[3], 0xFFFFFF00u);
  }
  fillCanvas(c, 0x123456);
  for (int k = 0; k < 6; k++) {
    const uint8_t *p = c->pels + k * 4;
    // Colour 0x123456 is stored low byte first: blue 0x56, green 0x34, red 0x12, then 0.
    EXPECT_EQ(p[0] << 24 | p[1] << 16 | p[2] << 8 | p[3], 0x56341200u);
  }
  // Both fillCanvas and freeCanvas take a null canvas without failing.
  fillCanvas(nullptr, 0);
  freeCanvas(c);
  freeCanvas(nullptr);
}

// One image pel over one canvas colour at one opacity, byte for byte.
TEST_F(CanvasFixture, BlendsOnePel) {
  // Worked case with transparency 100 over 0x336699: blue is about 30*155/255 + 153*100/255 = 18 +
  // 60 = 78, the image weighted by 255 minus its transparency and the canvas by the transparency;
  // opacity 80 acts as transparency 255*20/100 = 51, so red 200 becomes 160.
  struct Case {
    uint8_t t, r, g, b;
    uint32_t canvasColour;
    int opacity;
    int blue, green, red;
  } cases[] = {
      {0, 10, 20, 30, 0xFFFFFF, 100, 30, 20, 10},  // opaque: taken as it is
      {0, 10, 20, 30, 0xFFFFFF, 0, 255, 255, 255}, // opacity 0: unchanged
      {128, 255, 255, 255, 0x000000, 100, 127, 127, 127},
      {255, 255, 255, 255, 0x000000, 100, 0, 0, 0}, // fresh image pel: skipped
      {255, 255, 255, 255, 0x000000, 0, 0, 0, 0},
      {0, 200, 100, 0, 0x000000, 80, 0, 80, 160}, // 80 %: transparency 51
      {100, 10, 20, 30, 0x336699, 100, 78, 52, 26},
      {255, 0, 0, 0, 0x336699, 100, 0x99, 0x66, 0x33}, // fully transparent black
  };
  canvas = makeCanvas(nullptr, 1, 1);
  image = makeImage(nullptr, nullptr, TRGB32, 1, 1);
  ASSERT_TRUE(canvas && image);
  for (const Case &c : cases) {
    fillCanvas(canvas, c.canvasColour);
    setPel(image, 0, 0, c.t, c.r, c.g, c.b);
    EXPECT_EQ(drawCanIm(canvas, image, 0, 0, c.opacity, 0), 0);
    expectBgr(canvas, 0, 0, c.blue, c.green, c.red);
  }
}

// A row long enough for the opaque fast path, with a skipped pel and a
// half-transparent pel inside a block of eight: each pel keeps its own rule.
TEST_F(CanvasFixture, MixedRowKeepsEachPelsRule) {
  canvas = makeCanvas(nullptr, 19, 1);
  image = makeImage(nullptr, nullptr, TRGB32, 19, 1);
  ASSERT_TRUE(canvas && image);
  fillCanvas(canvas, 0x000000);
  for (uint32_t i = 0; i < 19; i++) setPel(image, i, 0, 0, static_cast<uint8_t>(i), 7, 200);
  setPel(image, 9, 0, 255, 255, 255, 255);
  setPel(image, 12, 0, 128, 255, 255, 255);
  // Pel 9, at transparency 255, leaves the black canvas as it was; pel 12, at 128, mixes white
  // with black to 127.
  ASSERT_EQ(drawCanIm(canvas, image, 0, 0, 100, 0), 0);
  for (int i = 0; i < 19; i++) {
    if (i == 9)
      expectBgr(canvas, i, 0, 0, 0, 0);
    else if (i == 12)
      expectBgr(canvas, i, 0, 127, 127, 127);
    else
      expectBgr(canvas, i, 0, 200, 7, i);
  }
}

// Image pel (i, j) lands on canvas pel (x + i, y + j), rows from the bottom;
// everything outside is clipped.
TEST_F(CanvasFixture, ClipsAtEveryEdge) {
  canvas = makeCanvas(nullptr, 30, 20);
  image = makeImage(nullptr, nullptr, TRGB32, 23, 23);
  ASSERT_TRUE(canvas && image);
  for (uint32_t j = 0; j < 23; j++)
    for (uint32_t i = 0; i < 23; i++)
      setPel(image, i, j, 0, static_cast<uint8_t>(i), static_cast<uint8_t>(j), 1);
  ASSERT_EQ(drawCanIm(canvas, image, -5, -5, 100, 0), 0);
  for (int j = 0; j < 20; j++)
    for (int i = 0; i < 30; i++) {
      // With the image at (-5, -5), canvas pel (i, j) shows image pel (i+5, j+5), which exists
      // only up to 22, so both i and j stop at 17.
      if (i <= 17 && j <= 17)
        expectBgr(canvas, i, j, 1, j + 5, i + 5);
      else
        expectBgr(canvas, i, j, 255, 255, 255);
    }
  fillCanvas(canvas, 0xFFFFFF);
  ASSERT_EQ(drawCanIm(canvas, image, 20, 10, 100, 0), 0);
  expectBgr(canvas, 20, 10, 1, 0, 0);
  // At (20, 10) the image's corner lands on canvas pel (20, 10) and its pel (9, 9) on the last
  // canvas pel (29, 19); the rest is clipped off the right and the top.
  expectBgr(canvas, 29, 19, 1, 9, 9);
  expectBgr(canvas, 19, 10, 255, 255, 255);
  expectBgr(canvas, 20, 9, 255, 255, 255);

  struct Place {
    int x, y;
  } outside[] = {{30, 0}, {0, 20}, {-23, 0}, {0, -23}, {2147483647, 0}, {-2147483647, 0}};
  fillCanvas(canvas, 0x000000);
  for (const Place &p : outside) EXPECT_EQ(drawCanIm(canvas, image, p.x, p.y, 100, 0), 1);
  // Only the blue byte of each pel is checked; it stays 0 because nothing was drawn.
  for (int k = 0; k < 30 * 20; k++) EXPECT_EQ(canvas->pels[k * 4], 0);
}

TEST_F(CanvasFixture, RefusesBadArguments) {
  canvas = makeCanvas(nullptr, 4, 4);
  image = makeImage(nullptr, nullptr, TRGB32, 2, 2);
  ASSERT_TRUE(canvas && image);
  EXPECT_EQ(drawCanIm(nullptr, image, 0, 0, 100, 0), -2);
  EXPECT_EQ(drawCanIm(canvas, nullptr, 0, 0, 100, 0), -2);
  EXPECT_EQ(drawCanIm(canvas, image, 0, 0, 101, 0), -2);
  EXPECT_EQ(drawCanIm(canvas, image, 0, 0, -1, 0), -2);
  image->format = 2;
  EXPECT_EQ(drawCanIm(canvas, image, 0, 0, 100, 0), -2);
  image->format = TRGB32;
  image->bpp = 3;
  EXPECT_EQ(drawCanIm(canvas, image, 0, 0, 100, 0), -2);
  // The fields are put back so TearDown frees the image as it was made.
  image->bpp = 4;
}

// The hit value marks exactly the pels drawn, and only when one is given.
TEST_F(CanvasFixture, HitArrayMarksPelsDrawn) {
  canvas = makeCanvas(nullptr, 12, 3);
  image = makeImage(nullptr, nullptr, TRGB32, 10, 1);
  ASSERT_TRUE(canvas && image);
  EXPECT_EQ(addCanvasHitArray(nullptr), -2);
  ASSERT_EQ(addCanvasHitArray(canvas), 0);
  EXPECT_EQ(addCanvasHitArray(canvas), -4);
  for (uint32_t i = 0; i < 10; i++) setPel(image, i, 0, 0, 1, 2, 3);
  setPel(image, 4, 0, 255, 255, 255, 255);
  setPel(image, 5, 0, 200, 0, 0, 0);
  ASSERT_EQ(drawCanIm(canvas, image, 1, 1, 100, 0), 0);
  // A hit value of 0 marks nothing, and the new hit array starts at zero.
  for (int k = 0; k < 36; k++) EXPECT_EQ(canvas->hit[k], 0u);
  ASSERT_EQ(drawCanIm(canvas, image, 1, 1, 100, 0xABCDEF0123ull), 0);
  for (int j = 0; j < 3; j++)
    for (int i = 0; i < 12; i++) {
      // The image at (1, 1) covers canvas pels 1 to 10 of row 1; canvas pel 5 is image pel 4,
      // fully transparent, so it stays unmarked, while pel 6, image pel 5 at transparency 200, is
      // marked.
      bool drawn = j == 1 && i >= 1 && i <= 10 && i != 5;
      EXPECT_EQ(canvas->hit[j * 12 + i], drawn ? 0xABCDEF0123ull : 0u) << i << "," << j;
    }
}

TEST(Canvas, DimsAndRatio) {
  Canvas *c = makeCanvas(nullptr, 1920, 1080);
  ASSERT_NE(c, nullptr);
  double d = 0, w = 0, h = 0;
  EXPECT_EQ(getCanvasDims(c, &d, &w, &h), 0);
  EXPECT_EQ(w, 1920.0);
  EXPECT_EQ(h, 1080.0);
  EXPECT_DOUBLE_EQ(d, std::sqrt(1920.0 * 1920.0 + 1080.0 * 1080.0));
  int x = 0, y = 0;
  EXPECT_EQ(getCanvasRatio(c, &x, &y), 0);
  // 1920:1080 is reduced by their common divisor 120 to 16:9; 7 and 5 share none, so 7:5 stays.
  EXPECT_EQ(x, 16);
  EXPECT_EQ(y, 9);
  freeCanvas(c);
  c = makeCanvas(nullptr, 7, 5);
  EXPECT_EQ(getCanvasRatio(c, &x, &y), 0);
  EXPECT_EQ(x, 7);
  EXPECT_EQ(y, 5);
  freeCanvas(c);
  EXPECT_EQ(getCanvasDims(nullptr, &d, &w, &h), -2);
  EXPECT_EQ(getCanvasRatio(nullptr, &x, &y), -2);
}

// In test mode the write positions are checked; a correct draw prints nothing.
TEST_F(CanvasFixture, TestModeDrawIsQuiet) {
  canvas = makeCanvas(nullptr, 8, 8);
  image = makeImage(nullptr, nullptr, TRGB32, 8, 8);
  ASSERT_TRUE(canvas && image);
  FlagGuard test(DiagTest);
  testing::internal::CaptureStdout();
  // The draw at (-3, 4) is clipped on the left and the top, so the position checks of test mode
  // meet the clipped paths.
  EXPECT_EQ(drawCanIm(canvas, image, -3, 4, 50, 0), 0);
  std::string out = testing::internal::GetCapturedStdout();
  test.restore();
  EXPECT_EQ(out, "");
}

// Painting turns the bottom-up rows the right way up: the canvas's top row is
// the window's row 0; only the rectangle asked for is painted.
TEST_F(CanvasFixture, PaintsRowsTopDown) {
  canvas = makeCanvas(nullptr, 4, 3);
  ASSERT_NE(canvas, nullptr);
  fillCanvas(canvas, 0x0000FF);
  uint8_t *top = canvas->pels + 2 * 4 * 4; // row 2, the top row
  // Byte 2 is red and byte 0 blue, so the top row turns from blue to pure red.
  for (int i = 0; i < 4; i++) top[i * 4 + 2] = 0xFF, top[i * 4] = 0;
  QImage screen(4, 3, QImage::Format_RGB32);
  screen.fill(QColor(0, 255, 0));
  QPainter painter(&screen);
  // Rectangle (0, 0, 4, 2) covers window rows 0 and 1, the canvas's top and middle rows; window
  // row 2 stays green.
  EXPECT_EQ(paintCanvas(canvas, &painter, 0, 0, 4, 2), 0);
  EXPECT_EQ(paintCanvas(canvas, nullptr, 0, 0, 4, 2), -2);
  painter.end();
  // A painter that has ended is refused with -1, unlike the -2 for a null painter.
  EXPECT_EQ(paintCanvas(canvas, &painter, 0, 0, 4, 2), -1);
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(screen.pixel(i, 0), 0xFFFF0000u);
    EXPECT_EQ(screen.pixel(i, 1), 0xFF0000FFu);
    EXPECT_EQ(screen.pixel(i, 2), 0xFF00FF00u);
  }
}
