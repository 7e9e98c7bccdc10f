/*
 * Tests setPanViewLUT, which fills the 256-entry lut from the view's enhance settings, packing
 * each entry as 0xRRGGBB. It sets jewel when an enhancement is active and clears drawn so the view
 * is drawn again. The red, green and blue helpers unpack one channel from an entry.
 */
#include "view/ViewLUT.h"

#include "ViewFixtures.h"

#include <gtest/gtest.h>

namespace {

uint32_t red(uint32_t e) {
  return e >> 16 & 0xFF;
}
uint32_t green(uint32_t e) {
  return e >> 8 & 0xFF;
}
uint32_t blue(uint32_t e) {
  return e & 0xFF;
}

TEST(ViewLUT, NoEnhancementLeavesJewelOff) {
  ViewGuard g{makePanView(getTestAppBase())};
  g.view->drawn = 1;
  // Only the fourth enhancement member is set here, and that alone leaves jewel off.
  g.view->enhance = {0, 0, 0, 0.5};
  setPanViewLUT(g.view);
  EXPECT_EQ(g.view->jewel, 0);
  EXPECT_EQ(g.view->drawn, 0);
  // The start values are not an exact identity: 255 * 256 / 257 truncates to 254.
  EXPECT_EQ(g.view->lut[0], 0u);
  EXPECT_EQ(g.view->lut[255], 0xFEFEFEu);
}

TEST(ViewLUT, EnhancementTables) {
  struct Case {
    enhancement e;
    int v;
    uint32_t r, g, b;
  } cases[] = {
      {{1, 0, 0, 0}, 1, 96, 96, 96}, // (2/257)^(1/5) * 255
      {{1, 0, 0, 0}, 0, 0, 0, 0},    // the ends are not raised
      {{1, 0, 0, 0}, 255, 254, 254, 254},
      {{0, -1, 0, 0}, 17, 127, 127, 127}, // flat grey
      {{0, -1, 0, 0}, 240, 127, 127, 127},
      {{0, 0, 1, 0}, 1, 96, 1, 0},      // red lifts as bright 1, green stays
      {{0, 0, 1, 0}, 128, 222, 127, 8}, // blue (129/257)^5 * 255
  };
  for (const Case &c : cases) {
    ViewGuard g{makePanView(getTestAppBase())};
    g.view->enhance = c.e;
    setPanViewLUT(g.view);
    SCOPED_TRACE(c.v);
    // Every case sets one of the first three members, so each one turns jewel on.
    EXPECT_EQ(g.view->jewel, 1);
    uint32_t e = g.view->lut[c.v];
    EXPECT_EQ(red(e), c.r);
    EXPECT_EQ(green(e), c.g);
    EXPECT_EQ(blue(e), c.b);
  }
}

TEST(ViewLUT, NaNCountsAsSet) {
  ViewGuard g{makePanView(getTestAppBase())};
  // A NaN in the first member counts as set, and a null view is accepted without effect on any
  // view.
  g.view->enhance = {NAN, 0, 0, 0};
  setPanViewLUT(g.view);
  EXPECT_EQ(g.view->jewel, 1);
  setPanViewLUT(nullptr);
}

} // namespace
