#include "image/Levels.h"

#include <gtest/gtest.h>

namespace {

struct ImageGuard {
  Image *image;
  ~ImageGuard() { freeImage(image); }
};

// Every channel of pel (i, j) from its position, so each mean is known.
Image *makeCountingImage(uint32_t x, uint32_t y) {
  Image *image = makeImage(nullptr, nullptr, TRGB32, x, y);
  for (uint32_t j = 0; j < y; j++)
    for (uint32_t i = 0; i < x; i++) {
      uint8_t *p = getImagePel(image, i, j);
      p[0] = 0;
      p[1] = uint8_t(10 * i);
      p[2] = uint8_t(10 * j);
      p[3] = uint8_t(i + j);
    }
  return image;
}

// Each level's pels are the rounded means of 2 x 2 blocks of the one before;
// an odd side takes its last pel twice. Levels run down to two pels a side.
TEST(Levels, HalvesAveragedDownToTwoPels) {
  ImageGuard g{makeCountingImage(9, 5)};
  const ImageLevels *levels = getImageLevels(g.image);
  ASSERT_NE(levels, nullptr);
  ASSERT_EQ(levels->count, 2); // 5 x 3, 3 x 2
  EXPECT_EQ(levels->x[1], 5u);
  EXPECT_EQ(levels->y[1], 3u);
  EXPECT_EQ(levels->x[2], 3u);
  EXPECT_EQ(levels->y[2], 2u);
  EXPECT_EQ(levels->offset[2], 15u);
  const uint8_t *l1 = levels->pels;
  // Pel (1, 1) of level 1: image pels (2..3, 2..3).
  const uint8_t *p = l1 + (1 * 5 + 1) * 4;
  EXPECT_EQ(p[1], 25); // (20 + 30 + 20 + 30) / 4
  EXPECT_EQ(p[2], 25);
  EXPECT_EQ(p[3], 5);
  // Pel (4, 2) of level 1: image column 8 twice, row 4 twice.
  p = l1 + (2 * 5 + 4) * 4;
  EXPECT_EQ(p[1], 80);
  EXPECT_EQ(p[2], 40);
  EXPECT_EQ(p[3], 12);
  EXPECT_EQ(findImageLevels(g.image), levels);
  EXPECT_EQ(getImageLevels(g.image), levels); // made once
}

TEST(Levels, ChangedPelsDropThemAndTinyImagesHaveNone) {
  ImageGuard g{makeCountingImage(64, 32)};
  ASSERT_NE(getImageLevels(g.image), nullptr);
  invalidateImage(g.image);
  EXPECT_EQ(findImageLevels(g.image), nullptr);
  ImageGuard tiny{makeCountingImage(3, 40)};
  EXPECT_EQ(getImageLevels(tiny.image), nullptr);
  EXPECT_EQ(getImageLevels(nullptr), nullptr);
}

} // namespace
