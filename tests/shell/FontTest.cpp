#include "shell/Font.h"

#include "ShellTestApp.h"
#include "foundation/Diag.h"
#include "shell/Canvas.h"

#include "TestSupport.h"
#include <QFontDatabase>
#include <QString>

#include <gtest/gtest.h>

namespace {

struct FontFixture : testing::Test {
  Canvas *canvas = nullptr;
  Font *font = nullptr;
  void SetUp() override {
    ensureShellTestApp();
    canvas = makeCanvas(nullptr, 120, 40);
    font = makeFont(nullptr, "DejaVu Sans", 12, FONT_NORMAL);
    ASSERT_TRUE(canvas && font);
  }
  void TearDown() override {
    freeFont(font);
    freeCanvas(canvas);
  }
  // The bounds of the pels that are no longer white; false when none.
  bool findInk(int *left, int *right, int *bottom, int *top) const {
    *left = canvas->width, *right = -1, *bottom = canvas->height, *top = -1;
    for (int j = 0; j < canvas->height; j++)
      for (int i = 0; i < canvas->width; i++) {
        const uint8_t *p = canvas->pels + (j * canvas->width + i) * 4;
        if (p[0] == 255 && p[1] == 255 && p[2] == 255) continue;
        *left = std::min(*left, i), *right = std::max(*right, i);
        *bottom = std::min(*bottom, j), *top = std::max(*top, j);
      }
    return *right >= 0;
  }
  // The number of non-white pels in canvas row j.
  int countInk(int j) const {
    int n = 0;
    for (int i = 0; i < canvas->width; i++) {
      const uint8_t *p = canvas->pels + (j * canvas->width + i) * 4;
      n += p[0] != 255 || p[1] != 255 || p[2] != 255;
    }
    return n;
  }
};

} // namespace

TEST_F(FontFixture, MetricsFollowSizeAndKind) {
  int height = getFontMetric(font, canvas, FONT_HEIGHT);
  int ascent = getFontMetric(font, canvas, FONT_ASCENT);
  int descent = getFontMetric(font, canvas, FONT_DESCENT);
  EXPECT_EQ(height, ascent + descent);
  EXPECT_GE(ascent, 12); // 12 points at 96 pels per inch are 16 pels
  EXPECT_GT(descent, 0);
  EXPECT_GT(getFontMetric(font, canvas, FONT_MAXIMUM_WIDTH),
            getFontMetric(font, canvas, FONT_AVERAGE_WIDTH));
  EXPECT_EQ(getFontMetric(font, canvas, 0), -2);
  EXPECT_EQ(getFontMetric(font, canvas, 6), -2);
  EXPECT_EQ(getFontMetric(font, nullptr, FONT_HEIGHT), -1);

  int w1 = 0, w2 = 0, h = 0;
  EXPECT_EQ(getFontTextSize(font, canvas, "W", &w1, &h), 0);
  EXPECT_EQ(getFontTextSize(font, canvas, "WWW", &w2, nullptr), 0);
  EXPECT_EQ(h, height);
  EXPECT_GT(w2, 2 * w1);
  EXPECT_EQ(getFontTextSize(font, canvas, nullptr, &w1, &h), -1);

  Font *big = makeFont(nullptr, "DejaVu Sans", 24, FONT_BOLD | FONT_ITALIC);
  EXPECT_GT(getFontMetric(big, canvas, FONT_HEIGHT), height * 3 / 2);
  freeFont(big);
}

// The platform font is made for a canvas and made again for another one.
TEST_F(FontFixture, MatchesPerCanvas) {
  EXPECT_EQ(matchFont(font, canvas), 0);
  EXPECT_EQ(font->canvas, canvas);
  Canvas *other = makeCanvas(nullptr, 10, 10);
  EXPECT_EQ(matchFont(font, other), 0);
  EXPECT_EQ(font->canvas, other);
  freeCanvas(other);
  EXPECT_EQ(matchFont(nullptr, canvas), -1);
}

// A face that is not on the machine falls back to a sans face and says so.
TEST_F(FontFixture, MissingFaceFallsBack) {
  const char *face = "Skylumen No Such Face";
  ASSERT_FALSE(QFontDatabase::hasFamily(QString::fromUtf8(face)));
  Font *missing = makeFont(nullptr, face, 12, FONT_NORMAL);
  FlagGuard diag(Diag);
  testing::internal::CaptureStdout();
  int rc = matchFont(missing, canvas);
  std::string out = testing::internal::GetCapturedStdout();
  diag.restore();
  EXPECT_EQ(rc, 1);
  EXPECT_NE(out, ""); // reported
  EXPECT_GT(getFontMetric(missing, canvas, FONT_HEIGHT), 0);
  EXPECT_EQ(drawFontText(missing, canvas, 2, 20, "Fallback", 0x000000), 0);
  int l, r, b, t;
  EXPECT_TRUE(findInk(&l, &r, &b, &t));
  freeFont(missing);
}

// Text sits on its baseline row counted from the bottom, upright, in the
// colour asked for, from its left end on.
TEST_F(FontFixture, DrawsUprightOnBaseline) {
  ASSERT_EQ(drawFontText(font, canvas, 10, 15, "T", 0xFF0000), 0);
  int l, r, b, t;
  ASSERT_TRUE(findInk(&l, &r, &b, &t));
  EXPECT_GE(l, 9); // edge smoothing may reach one pel to the left
  EXPECT_LE(l, 12);
  EXPECT_EQ(b, 15); // no descender: the stem ends on the baseline row
  EXPECT_GT(t, 15 + 8);
  EXPECT_LE(t, 15 + getFontMetric(font, canvas, FONT_ASCENT));
  // The bar of the T is its widest row, at the top.
  EXPECT_GT(countInk(t - 1), 3 * countInk(b + 2));
  // Ink is the colour asked for, bytes blue, green, red: over white, red stays
  // full and blue and green fall together.
  const uint8_t *darkest = nullptr;
  for (int i = l; i <= r; i++) {
    const uint8_t *p = canvas->pels + ((b + 2) * canvas->width + i) * 4;
    if (!darkest || p[0] < darkest[0]) darkest = p;
  }
  EXPECT_LT(darkest[0], 64);
  EXPECT_EQ(darkest[1], darkest[0]);
  EXPECT_EQ(darkest[2], 255);
}

// On the bottom row, descenders fall off the canvas but the text shows.
TEST_F(FontFixture, DrawsOnBottomRow) {
  ASSERT_EQ(drawFontText(font, canvas, 0, 0, "gjpqy", 0x000000), 0);
  int l, r, b, t;
  ASSERT_TRUE(findInk(&l, &r, &b, &t));
  EXPECT_EQ(b, 0);
  EXPECT_GT(t, 4);
}

// Text that cannot show is not drawn: 1 and the canvas untouched.
TEST_F(FontFixture, SkipsTextOffCanvas) {
  int w = 0, h = 0;
  ASSERT_EQ(getFontTextSize(font, canvas, "Hidden", &w, &h), 0);
  int desc = getFontMetric(font, canvas, FONT_DESCENT);
  struct Place {
    int x, y;
  } places[] = {{canvas->width, 10},
                {-w, 10},
                {5, canvas->height + desc},
                {5, desc - h},
                {-w, -h},
                {2147483647, 2147483647},
                {-2147483647, -2147483647}};
  for (const Place &p : places) EXPECT_EQ(drawFontText(font, canvas, p.x, p.y, "Hidden", 0), 1);
  int l, r, b, t;
  EXPECT_FALSE(findInk(&l, &r, &b, &t));
  // One pel in from each of those edges, some of it shows.
  EXPECT_EQ(drawFontText(font, canvas, canvas->width - 1, 10, "Hidden", 0), 0);
  EXPECT_EQ(drawFontText(font, canvas, 5, desc - h + 1, "Hidden", 0), 0);
  EXPECT_EQ(drawFontText(nullptr, canvas, 5, 5, "x", 0), -1);
  EXPECT_EQ(drawFontText(font, nullptr, 5, 5, "x", 0), -2);
}
