#include "image/Levels.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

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

// A build in the background attaches the same levels as one on the
// caller's thread, once, and tells of them when they are ready.
TEST(Levels, MadeInTheBackground) {
  ImageGuard g{makeCountingImage(1000, 600)};
  ImageGuard same{makeCountingImage(1000, 600)};
  static std::atomic<Image *> ready{nullptr};
  ready = nullptr;
  ASSERT_TRUE(startImageLevels(g.image, [](Image *image) { ready = image; }));
  EXPECT_FALSE(startImageLevels(g.image, nullptr)); // being made or made
  for (int i = 0; i < 3000 && !ready; i++)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(ready.load(), g.image);
  const ImageLevels *levels = findImageLevels(g.image);
  const ImageLevels *expected = getImageLevels(same.image);
  ASSERT_NE(levels, nullptr);
  ASSERT_EQ(levels->count, expected->count);
  uint64_t bytes = (expected->offset[expected->count] +
                    uint64_t(expected->x[expected->count]) * expected->y[expected->count]) *
                   4;
  EXPECT_EQ(std::memcmp(levels->pels, expected->pels, bytes), 0);
  EXPECT_FALSE(startImageLevels(g.image, nullptr)); // made already
  EXPECT_FALSE(startImageLevels(nullptr, nullptr));
}

// Changing or freeing the pels while a build runs stops it first: nothing
// is attached to the changed pels, nothing reads the freed ones.
TEST(Levels, ChangingOrFreeingStopsABuildInTheBackground) {
  for (int round = 0; round < 4; round++) {
    Image *image = makeCountingImage(2000, 1000);
    ASSERT_TRUE(startImageLevels(image, nullptr));
    invalidateImage(image);
    EXPECT_EQ(findImageLevels(image), nullptr);
    ASSERT_TRUE(startImageLevels(image, nullptr));
    freeImage(image);
  }
}

} // namespace
