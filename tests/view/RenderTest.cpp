#include "view/Render.h"

#include "TestSupport.h"
#include "ViewFixtures.h"
#include "foundation/Diag.h"
#include "image/Levels.h"
#include "view/Projection.h"
#include "view/ViewGeometry.h"
#include "view/ViewLUT.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>

namespace {

// Each pel carries its own column and row, modulo 256, in R and G.
uint32_t encodePosition(uint32_t i, uint32_t j) {
  return (i & 255) << 16 | (j & 255) << 8 | 0x40;
}

Still *makeEncodedStill(uint32_t x, uint32_t y, uint32_t proj, double focal35 = NAN) {
  return makeTestStill(x, y, proj, encodePosition, focal35);
}

// The still point (in pels) that getPanViewXYangles gives for a canvas point.
struct StillPoint {
  double fsx, fsy;
};

StillPoint getExpectedPoint(PanView *view, double yaw, double pitch) {
  Still *still = view->still;
  double sd, sw, sh, rd, ravx, ravy;
  getStillDims(still, &sd, &sw, &sh);
  getStillRAVs(still, &rd, &ravx, &ravy);
  double b = std::isnan(still->bear) ? 0 : still->bear;
  double t = std::isnan(still->tilt) ? 0 : still->tilt;
  if (b > 180) b -= 360;
  if (isStillSphere(still)) return {(normYaw(yaw - b) + 180) * sw / 360, (pitch + 90) * sh / ravy};
  if (isStillPlain(still))
    return {(normYaw(yaw - b) + ravx / 2) * sw / ravx, (pitch - t + ravy / 2) * sh / ravy};
  // A photograph seen straight (no bearing or tilt): invert the pinhole camera.
  double k = 43.26662 / sd, f = getStillFocal35(still);
  double px = f * std::tan(yaw / 57.29577951308232);
  double py = std::tan(pitch / 57.29577951308232) * std::sqrt(f * f + px * px);
  return {px / k + sw / 2, py / k + sh / 2};
}

// Distance of an encoded channel from a coordinate, modulo 256.
double getEncodedError(uint8_t channel, double coordinate) {
  double d = channel - std::fmod(coordinate, 256.0);
  return std::fabs(d - 256 * std::round(d / 256));
}

// Within a tenth of a pel of pel 255 of the encoding (modulo 256), whose
// interpolation with the next pel, 0, means nothing.
bool isNearEncodingWrap(double coordinate) {
  double m = std::fmod(coordinate, 256.0);
  return m > 254.9 || m < 0.1;
}

// Checks every step-th inset pel against the direction getPanViewXYangles
// gives for it: the rendered pel must be within half a still pel of it, or
// within the tolerance given. Returns the number of pels checked.
int expectRenderMatchesGeometry(PanView *view, int step, double tolerance = 0.55) {
  ImageGuard rendered{renderTestInset(view)};
  EXPECT_NE(rendered.image, nullptr);
  if (!rendered.image) return 0;
  double sd, sw, sh;
  getStillDims(view->still, &sd, &sw, &sh);
  bool wrap = isStillSphere(view->still);
  int checked = 0;
  for (uint32_t j = 0; j < view->insety; j += step)
    for (uint32_t i = 0; i < view->insetx; i += step) {
      double yaw, pitch;
      int rc = getPanViewXYangles(view, view->inoffx + i, view->inoffy + j, &yaw, &pitch);
      EXPECT_EQ(rc, 0) << i << "," << j;
      if (rc != 0) continue;
      StillPoint p = getExpectedPoint(view, yaw, pitch);
      double fx = wrap ? p.fsx : std::min(std::max(p.fsx, 0.0), sw - 1);
      double fy = std::min(std::max(p.fsy, 0.0), sh - 1);
      // Interpolation across a wrap of the encoding (or the seam) says nothing.
      if (isNearEncodingWrap(fx) || isNearEncodingWrap(fy) || fx > sw - 1.1) continue;
      const uint8_t *pel = getImagePel(rendered.image, i, j);
      SCOPED_TRACE("inset pel " + std::to_string(i) + "," + std::to_string(j));
      EXPECT_LE(getEncodedError(pel[1], fx), tolerance) << "fsx=" << p.fsx;
      EXPECT_LE(getEncodedError(pel[2], fy), tolerance) << "fsy=" << p.fsy;
      EXPECT_EQ(pel[0], 0);
      checked++;
    }
  return checked;
}

// The same for a smooth view whose averaged copies are not made yet: the
// still's own pels, sampled in blocks whose still points are interpolated
// to within a sixteenth of a pel.
int expectBlocksMatchGeometry(PanView *view, int step) {
  view->smooth = 1;
  view->smoothlater = 1;
  int checked = expectRenderMatchesGeometry(view, step, 0.55 + 1.0 / 16);
  view->smooth = 0;
  view->smoothlater = 0;
  return checked;
}

double zoomForWidth(double degrees, PanView *view, double sw) {
  return std::log10(view->canvasx / sw * 360 / degrees);
}

// With and without the wider vector units.
class RenderPaths : public testing::TestWithParam<bool> {
protected:
  void SetUp() override { allowRenderVectorUnits(GetParam()); }
  void TearDown() override { allowRenderVectorUnits(true); }
};

INSTANTIATE_TEST_SUITE_P(Render, RenderPaths, testing::Bool());

TEST_P(RenderPaths, SphereAgreesWithGeometry) {
  Still *still = makeEncodedStill(4096, 2048, STJ_EQUIR);
  setStillNumber(still, STN_BEAR, 250); // directions come out as compass bearings
  ViewGuard g{makeTestView(still, 200, 150)};
  double across90 = zoomForWidth(90, g.view, 4096);
  struct {
    double yaw, pitch, power;
  } stances[] = {
      {0, 0, across90},   // horizon, 90 degrees across
      {30, 45, across90}, // 45 degrees up
      {180, 0, across90}, // the seam straight ahead
      {-179.5, 10, 0.3},  // a narrow view across the seam
      {0, 90, -2},        // the zenith, as wide as the limits allow
      {45, -85, -2},      // near the nadir, wide
      {-90, -90, across90},
  };
  for (auto s : stances) {
    SCOPED_TRACE("stance " + std::to_string(s.yaw) + "," + std::to_string(s.pitch));
    setPanViewStance(g.view, {s.yaw, s.pitch, 0, s.power});
    EXPECT_GT(expectRenderMatchesGeometry(g.view, 7), 400);
    EXPECT_EQ(g.view->fillercount, 0);
    EXPECT_GT(expectBlocksMatchGeometry(g.view, 7), 400);
    EXPECT_EQ(g.view->fillercount, 0);
  }
}

TEST_P(RenderPaths, PartialSphereAgreesWithGeometry) {
  // 140.625 degrees high: from the nadir up to +50.625.
  ViewGuard g{makeTestView(makeEncodedStill(4096, 1600, STJ_EQUIR), 240, 160)};
  struct {
    double yaw, pitch, power;
  } stances[] = {{0, 0, -0.7}, {100, 60, -0.7}, {-120, -60, -0.2}, {179, 45, -2}};
  for (auto s : stances) {
    SCOPED_TRACE("stance " + std::to_string(s.yaw) + "," + std::to_string(s.pitch));
    setPanViewStance(g.view, {s.yaw, s.pitch, 0, s.power});
    EXPECT_GT(expectRenderMatchesGeometry(g.view, 5), 400);
    EXPECT_GT(expectBlocksMatchGeometry(g.view, 5), 400);
  }
}

// The direction of inset pel (i, j) by the projection's published formula,
// relative to the still (no bearing): f canvas pels per radian at the centre,
// a pel r pels from the centre lies theta = 2 atan(r / 2f) (stereographic) or
// r / f (fisheye) from the view direction; Panini (d = 1) has x = 2 f tan(phi
// / 2) and y = 2 f tan(lat) / (1 + cos phi). False outside the fisheye's circle.
bool getFormulaDirection(PanView *view, int projection, double i, double j, double *yaw,
                         double *pitch) {
  double paov, paovx, paovy;
  getPanViewPAOVs(view, &paov, &paovx, &paovy);
  double f = view->insetx / (paovx / 57.29577951308232);
  double x = i - view->insetx / 2.0, y = j - view->insety / 2.0, r = std::hypot(x, y);
  double d[3]; // right, up, forward
  if (projection == VIEW_PANINI) {
    double phi = 2 * std::atan(x / (2 * f)), lat = std::atan(y * (1 + std::cos(phi)) / (2 * f));
    d[0] = std::cos(lat) * std::sin(phi);
    d[1] = std::sin(lat);
    d[2] = std::cos(lat) * std::cos(phi);
  } else {
    double theta = projection == VIEW_FISHEYE ? r / f : 2 * std::atan(r / (2 * f));
    if (theta > 3.141592653589793) return false;
    double a = std::atan2(y, x);
    d[0] = std::sin(theta) * std::cos(a);
    d[1] = std::sin(theta) * std::sin(a);
    d[2] = std::cos(theta);
  }
  double p = view->stance.pitch / 57.29577951308232, c = std::cos(p), s = std::sin(p);
  *pitch = std::asin(std::max(-1.0, std::min(1.0, d[1] * c + d[2] * s))) * 57.29577951308232;
  *yaw = normYaw(std::atan2(d[0], d[2] * c - d[1] * s) * 57.29577951308232 + view->stance.yaw);
  return true;
}

// Each wide projection's rendering of the position-encoding sphere, checked
// pel by pel against the projection's formula (and the view geometry against
// the same formula, so that a click picks the direction shown).
TEST_P(RenderPaths, ProjectionsFollowTheirFormulas) {
  ViewGuard g{makeTestView(makeEncodedStill(4096, 2048, STJ_EQUIR), 240, 160)};
  struct {
    int projection;
    double yaw, pitch, across; // degrees of plane across the inset; 0 the widest
  } cases[] = {
      {VIEW_STEREOGRAPHIC, 20, -90, 0}, // the little planet
      {VIEW_STEREOGRAPHIC, -150, 30, 200}, {VIEW_PANINI, 40, 0, 170},
      {VIEW_PANINI, 100, -25, 120},        {VIEW_FISHEYE, 0, 10, 0}, // the whole sphere in a circle
      {VIEW_FISHEYE, 170, -60, 150},
  };
  for (auto c : cases) {
    SCOPED_TRACE(std::string(getViewProjectionName(c.projection)) + " " + std::to_string(c.yaw) +
                 "," + std::to_string(c.pitch));
    g.view->projection = c.projection;
    double power = c.across > 0 ? zoomForWidth(c.across, g.view, 4096) : -2;
    setPanViewStance(g.view, {c.yaw, c.pitch, 0, power});
    // Every pel mapped; then a smooth view whose averaged copies are not
    // made yet, its blocks interpolated to within a sixteenth of a pel.
    for (int smooth : {0, 1}) {
      g.view->smooth = g.view->smoothlater = static_cast<unsigned char>(smooth);
      double tolerance = 0.6 + smooth / 16.0;
      ImageGuard rendered{renderTestInset(g.view)};
      ASSERT_NE(rendered.image, nullptr);
      int checked = 0, outside = 0;
      for (uint32_t j = 0; j < g.view->insety; j += 3)
        for (uint32_t i = 0; i < g.view->insetx; i += 3) {
          double yaw, pitch;
          const uint8_t *pel = getImagePel(rendered.image, i, j);
          if (!getFormulaDirection(g.view, c.projection, i, j, &yaw, &pitch)) {
            EXPECT_EQ(pel[1] << 16 | pel[2] << 8 | pel[3], 0) << i << "," << j; // background
            outside++;
            continue;
          }
          double gy, gp;
          ASSERT_EQ(getPanViewXYangles(g.view, i, j, &gy, &gp), 0) << i << "," << j;
          EXPECT_NEAR(gp, pitch, 1e-6);
          if (std::fabs(pitch) < 89.9) {
            EXPECT_NEAR(normYaw(gy - yaw), 0, 1e-6);
          }
          StillPoint p = getExpectedPoint(g.view, yaw, pitch);
          double fx = p.fsx, fy = std::min(std::max(p.fsy, 0.0), 2047.0);
          if (isNearEncodingWrap(fx) || isNearEncodingWrap(fy) || fx > 4096 - 1.1) continue;
          // Where a pel spans many still pels (the edges of the widest views)
          // a tenth of a pel of the view is more than half a still pel.
          EXPECT_LE(getEncodedError(pel[1], fx), tolerance) << i << "," << j << " fsx=" << fx;
          EXPECT_LE(getEncodedError(pel[2], fy), tolerance) << i << "," << j << " fsy=" << fy;
          checked++;
        }
      EXPECT_GT(checked, 1500);
      EXPECT_EQ(outside > 0, c.projection == VIEW_FISHEYE && c.across == 0);
      EXPECT_EQ(g.view->fillercount, 0);
    }
  }
}

// A smooth view samples a still shown much smaller than it is from its
// averaged copies: a checkerboard of single pels comes out an even grey
// instead of a speckle of black and white. Where the view is not minified
// the smooth view samples the still's own pels, as without the copies.
TEST_P(RenderPaths, SmoothMinifiedViews) {
  auto checker = [](uint32_t i, uint32_t j) { return (i + j) % 2 ? 0xFFFFFFu : 0u; };
  ViewGuard g{makeTestView(makeTestStill(2048, 1024, STJ_EQUIR, checker), 200, 150)};
  setPanViewStance(g.view, {30, 20, 0, -2}); // zoomed out: about 7 still pels to a view pel
  // Pels more than 20 levels from mid grey, in the middle of the view or
  // all over (the edges of so wide a view are stretched to about one still
  // pel a view pel, where the still's own pels are sampled).
  auto spread = [](const Image *im, uint32_t margin) {
    int far = 0;
    for (uint32_t j = margin * 3 / 4; j < im->y - margin * 3 / 4; j++)
      for (uint32_t i = margin; i < im->x - margin; i++)
        far += std::abs(getImagePel(im, i, j)[2] - 128) > 20;
    return far;
  };
  ImageGuard plain{renderTestInset(g.view)};
  g.view->smooth = 1;
  ImageGuard smooth{renderTestInset(g.view)};
  EXPECT_GT(spread(plain.image, 0), 3000);
  EXPECT_GT(spread(plain.image, 50), 1000);
  EXPECT_EQ(spread(smooth.image, 50), 0);

  setPanViewStance(g.view, {-40, 5, 0, 0.2}); // magnified: the still's own pels
  ImageGuard near{renderTestInset(g.view)};
  g.view->smoothlater = 1; // as if the copies were not made
  invalidateImage(g.view->still->image);
  ImageGuard nearOwn{renderTestInset(g.view)};
  EXPECT_EQ(std::memcmp(near.image->pels, nearOwn.image->pels, size_t(200) * 150 * 4), 0);
}

// The copies a pel samples follow its footprint: none up to about 1.4 still
// pels, then by log2 of its size (mostly the longer axis, a quarter the
// shorter) the nearer alone within three eighths of the way of it, and the
// two nearest blended over the middle quarter between them, up to the
// coarsest made.
TEST(Render, CopiesFollowThePelsFootprint) {
  struct Case {
    float ax, ay, ux, uy;
    int count, level, weight;
  } cases[] = {
      {1, 0, 0, 1, 8, 0, 0},          // one still pel
      {1.41f, 0, 0, 1.41f, 8, 0, 0},  // just under 2^0.5
      {2, 0, 0, 2, 8, 0, 128},        // 2: half way to the half size
      {0, 2, -2, 0, 8, 0, 128},       // the same turned
      {2.83f, 0, 0, 2.83f, 8, 1, 0},  // 2^1.5: the half size alone
      {4, 0, 0, 4, 8, 1, 128},        // between the half and the quarter size
      {8, 0, 0, 2, 8, 2, 0},          // stretched across: 0.75 * 3 + 0.25 * 1 - 0.5
      {2, 0, 0, 8, 8, 2, 0},          // and up
      {3.83f, 0, 0, 3.83f, 8, 1, 64}, // 2^1.9375: a quarter into the blend
      {3.6f, 0, 0, 3.6f, 8, 1, 0},    // 2^1.85: the half size alone
      {4, 0, 4, 4, 8, 2, 0},          // sheared (the shorter axis the area over the longer): 1.75
      {4096, 0, 0, 4096, 3, 3, 0},    // beyond the coarsest copy
      {0, 0, 0, 0, 8, 0, 0},          // no footprint
  };
  for (const Case &c : cases) {
    int level = -1, weight = -1;
    chooseRenderLevels(c.ax, c.ay, c.ux, c.uy, c.count, &level, &weight);
    SCOPED_TRACE(std::to_string(c.ax) + " " + std::to_string(c.uy));
    EXPECT_EQ(level, c.level);
    EXPECT_NEAR(weight, c.weight, 1);
  }
}

// A pel of a footprint of two still pels is half its still's bilinear
// sample and half the half-size copy's where the view is drawn in blocks
// (pel by pel, as the block of the recorded centre is, the nearer copy):
// stripes of single black and white columns come out between quarter and
// three-quarter grey wherever they are sampled, where the plain view shows
// black and white.
TEST(Render, TwoNearestCopiesAreBlended) {
#if defined(__x86_64__)
  if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("fma"))
#endif
    GTEST_SKIP() << "blocks are drawn with the AVX2 units of x86-64 processors";
  auto stripes = [](uint32_t i, uint32_t) { return i % 2 ? 0xFFFFFFu : 0u; };
  ViewGuard g{makeTestView(makeTestStill(2048, 1024, STJ_EQUIR, stripes), 200, 150)};
  double across = 200 * 2 * 360 / 2048.0; // degrees for two still pels a view pel
  int low[2] = {255, 255}, high[2] = {0, 0};
  for (int shift = 0; shift < 16; shift++) { // over two columns, by eighths of a pel
    setPanViewStance(g.view,
                     {10 + shift * 360 / 2048.0 / 8, 0, 0, zoomForWidth(across, g.view, 2048)});
    for (int smooth : {0, 1}) {
      g.view->smooth = static_cast<unsigned char>(smooth);
      ImageGuard out{renderTestInset(g.view)};
      for (uint32_t j = 64; j < 80; j++) // blocks 10 and 11 of rows 8 and 9
        for (uint32_t i = 80; i < 96; i++) {
          int v = getImagePel(out.image, i, j)[1];
          low[smooth] = std::min(low[smooth], v);
          high[smooth] = std::max(high[smooth], v);
        }
    }
  }
  EXPECT_LT(low[0], 40);
  EXPECT_GT(high[0], 215);
  EXPECT_GE(low[1], 45);
  EXPECT_LE(high[1], 210);
}

// A view whose copies are made in the background samples the full pels
// until they are ready, and never makes them itself; then it is smooth.
TEST(Render, SmoothViewWaitsForCopiesMadeInTheBackground) {
  auto checker = [](uint32_t i, uint32_t j) { return (i + j) % 2 ? 0xFFFFFFu : 0u; };
  ViewGuard g{makeTestView(makeTestStill(2048, 1024, STJ_EQUIR, checker), 200, 150)};
  setPanViewStance(g.view, {30, 20, 0, -2});
  ImageGuard plain{renderTestInset(g.view)};
  g.view->smooth = 1;
  g.view->smoothlater = 1;
  ImageGuard before{renderTestInset(g.view)};
  EXPECT_EQ(std::memcmp(before.image->pels, plain.image->pels, size_t(200) * 150 * 4), 0);
  Image *still = g.view->still->image;
  EXPECT_EQ(findImageLevels(still), nullptr);

  static std::atomic<Image *> ready{nullptr};
  ASSERT_TRUE(startImageLevels(still, [](Image *image) { ready = image; }));
  for (int i = 0; i < 3000 && !ready; i++)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(ready.load(), still);
  ImageGuard after{renderTestInset(g.view)};
  g.view->smoothlater = 0;
  ImageGuard smooth{renderTestInset(g.view)};
  EXPECT_EQ(std::memcmp(after.image->pels, smooth.image->pels, size_t(200) * 150 * 4), 0);
  EXPECT_NE(std::memcmp(after.image->pels, plain.image->pels, size_t(200) * 150 * 4), 0);
}

TEST(Render, FlatStillsAgreeWithGeometry) {
  Still *plain = makeEncodedStill(600, 400, STJ_PLAIN);
  setStillNumber(plain, STN_BEAR, 200);
  setStillNumber(plain, STN_TILT, 10);
  ViewGuard p{makeTestView(plain, 300, 200)};
  setPanViewStance(p.view, {5, -3, 0, 0});
  EXPECT_GT(expectRenderMatchesGeometry(p.view, 3), 1000);

  ViewGuard photo{makeTestView(makeEncodedStill(600, 400, STJ_PHOTO, 28), 300, 200)};
  setPanViewStance(photo.view, {6, 4, 0, 0});
  EXPECT_GT(expectRenderMatchesGeometry(photo.view, 3), 1000);
}

TEST(Render, LetterboxedPhotoNeedsNoFiller) {
  ViewGuard g{makeTestView(makeEncodedStill(600, 400, STJ_PHOTO, 28), 500, 500, 2)};
  setPanViewStance(g.view, {0, 0, 0, -2});
  ASSERT_EQ(g.view->insetx, 500u);
  ASSERT_LT(g.view->insety, 500u); // letterboxed top and bottom
  EXPECT_GT(expectRenderMatchesGeometry(g.view, 4), 1000);
  EXPECT_EQ(g.view->fillercount, 0);

  ViewGuard plain{makeTestView(makeEncodedStill(600, 400, STJ_PLAIN), 500, 300)};
  setPanViewStance(plain.view, {40, -30, 0, -2});
  EXPECT_GT(expectRenderMatchesGeometry(plain.view, 4), 1000); // the pels were drawn
  EXPECT_EQ(plain.view->fillercount, 0);
}

TEST(Render, SliceCounts) {
  struct Case {
    int rows, cores, pelstep, n, firstRows, lastRows;
  } cases[] = {
      {1, 8, 1, 1, 1, 1},    {5, 8, 1, 5, 1, 1}, {100, 8, 1, 8, 12, 16}, {1080, 2, 1, 2, 540, 540},
      {40, 64, 1, 32, 1, 9}, {5, 8, 2, 3, 2, 1}, {90, 8, 2, 8, 10, 20},  {1, 8, 2, 1, 1, 1},
  };
  for (const Case &c : cases) {
    int32_t first[RENDER_MAX_SLICES], count[RENDER_MAX_SLICES];
    int n = getPanViewSlices(c.rows, c.cores, c.pelstep, first, count);
    SCOPED_TRACE(std::to_string(c.rows) + " rows, " + std::to_string(c.cores) + " cores, step " +
                 std::to_string(c.pelstep));
    ASSERT_EQ(n, c.n);
    EXPECT_EQ(count[0], c.firstRows);
    EXPECT_EQ(count[n - 1], c.lastRows);
    int next = 0;
    for (int i = 0; i < n; i++) {
      EXPECT_EQ(first[i], next);
      if (c.pelstep > 1) {
        EXPECT_EQ(first[i] % c.pelstep, 0);
      }
      next += count[i];
    }
    EXPECT_EQ(next, c.rows);
  }
}

// Slices that share their rows take the bands from both ends, in an order
// that varies from run to run; the picture must not: every row rendered
// once, by either, as one slice renders it (heights whose slices start on
// the band boundaries one slice has; 91 rows end in a part band).
TEST(Render, SlicesSharingTheirRowsRenderWhatOneSliceRenders) {
  struct Case {
    uint32_t rows;
    int cores;
  } cases[] = {{96, 2}, {96, 3}, {96, 4}, {91, 2}};
  for (bool sphere : {true, false})
    for (Case c : cases) {
      Still *still = sphere ? makeEncodedStill(2048, 1024, STJ_EQUIR)
                            : makeEncodedStill(600, 400, STJ_PHOTO, 28);
      ViewGuard g{makeTestView(still, 200, c.rows)};
      setPanViewStance(g.view, {30, 50, 0, sphere ? -1.0 : 0.0}); // minified, about a pole
      for (int smooth : {0, 1})
        for (double drawtime : {0.0, 0.2}) { // full and half resolution
          SCOPED_TRACE(std::to_string(c.rows) + " rows, " + std::to_string(c.cores) + " cores" +
                       (smooth ? ", smooth" : "") + (drawtime > 0 ? ", half" : ""));
          g.view->smooth = static_cast<unsigned char>(smooth);
          g.view->dragging = drawtime > 0;
          g.view->drawtime = drawtime;
          g.view->cores = 1;
          ImageGuard one{renderTestInset(g.view)};
          g.view->drawtime = drawtime;
          g.view->cores = c.cores;
          ImageGuard shared{renderTestInset(g.view)};
          ASSERT_TRUE(one.image && shared.image);
          EXPECT_EQ(std::memcmp(one.image->pels, shared.image->pels, size_t(200) * c.rows * 4), 0);
        }
    }
}

TEST(Render, BadArgumentsAndSlices) {
  ViewGuard g{makeTestView(makeFlatStill(400, 200, STJ_EQUIR), 100, 50)};
  int rc = 0;
  ImageGuard im{makeImage(nullptr, &rc, TRGB32, 100, 50)};
  EXPECT_EQ(drawPanViewInset(nullptr, im.image, 0, 0), -2);
  EXPECT_EQ(drawPanViewInset(g.view, im.image, 1.5, 0), -2);
  EXPECT_EQ(drawPanViewInset(g.view, im.image, 0, NAN), -2);
  EXPECT_EQ(drawPanViewInset(g.view, im.image, 1e12, 0), -2);
  g.view->appbase = nullptr;
  EXPECT_EQ(drawPanViewInset(g.view, im.image, 0, 0), -1);
  g.view->appbase = getTestAppBase();
  Still *still = g.view->still;
  g.view->still = nullptr;
  testing::internal::CaptureStdout();
  EXPECT_EQ(drawPanViewInset(g.view, im.image, 0, 0), -2);
  EXPECT_NE(testing::internal::GetCapturedStdout(), ""); // reported
  g.view->still = still;

  PanViewSlice slice = {0, g.view, im.image, 0, 0, 0, 0, 0, nullptr, nullptr, 0, nullptr, false};
  testing::internal::CaptureStdout();
  drawPanViewInsetSlice(&slice);
  slice.first = 40;
  slice.rows = 11;
  drawPanViewInsetSlice(&slice);
  EXPECT_EQ(countLines(testing::internal::GetCapturedStdout()), 2); // each bad band reported
  EXPECT_EQ(getImagePel(im.image, 0, 45)[0], 0xFF);                 // nothing rendered
}

TEST(Render, FillerAndTestModeReports) {
  ViewGuard g{makeTestView(makeFlatStill(400, 300, STJ_PLAIN), 400, 300)};
  setPanViewStance(g.view, {0, 0, 0, 0});
  g.view->stance.yaw = 20; // past the picture's right edge, unchecked
  ImageGuard plain{renderTestInset(g.view)};
  const uint8_t *right = getImagePel(plain.image, 399, 150);
  EXPECT_EQ(right[1], 144);
  EXPECT_EQ(right[3], 144);
  int fillers = g.view->fillercount;
  EXPECT_GT(fillers, 0);

  FlagGuard test(DiagTest);
  testing::internal::CaptureStdout();
  ImageGuard yellow{renderTestInset(g.view)};
  std::string out = testing::internal::GetCapturedStdout();
  test.restore();
  const uint8_t *p = getImagePel(yellow.image, 399, 150);
  EXPECT_EQ(p[1], 255);
  EXPECT_EQ(p[2], 255);
  EXPECT_EQ(p[3], 0);
  EXPECT_EQ(g.view->fillercount, fillers);
  EXPECT_EQ(g.view->firstfill, 1);
  EXPECT_NE(out.find("Filler count=" + std::to_string(fillers) + " pels\n"), std::string::npos);
  size_t first = out.find("** drawPV firstFill");
  EXPECT_NE(first, std::string::npos);
  EXPECT_EQ(out.find("** drawPV firstFill", first + 1), std::string::npos);
}

// In test mode the angle warning and the first-filler report are each made
// once; firstfill tells that a filler pel was reported, and only then.
TEST(Render, FirstFillIsTheFillersOwn) {
  ViewGuard g{makeTestView(makeFlatStill(400, 300, STJ_PLAIN), 400, 300)};
  setPanViewStance(g.view, {0, 0, 0, 0});
  FlagGuard test(DiagTest);
  struct Case {
    double power; // unchecked: views a little, or much, wider than the picture
    bool fillers;
  } cases[] = {{-std::log10(1.001), false}, {-0.3, true}};
  for (const Case &c : cases) {
    g.view->stance.power = c.power;
    testing::internal::CaptureStdout();
    ImageGuard im{renderTestInset(g.view)};
    std::string out = testing::internal::GetCapturedStdout();
    SCOPED_TRACE(out);
    EXPECT_EQ(g.view->fillercount > 0, c.fillers);
    EXPECT_EQ(g.view->firstfill, c.fillers ? 1 : 0);
    EXPECT_NE(out.find("AOVs suspect"), std::string::npos);
    EXPECT_EQ(out.find("firstFill") != std::string::npos, c.fillers);
  }
}

TEST(Render, GridLines) {
  ViewGuard g{makeTestView(makeFlatStill(4096, 2048, STJ_EQUIR), 200, 150)};
  setPanViewStance(g.view, {0, 0, 0, 0});
  // Spacing 90: the horizon, through the middle row, in the major colour.
  ImageGuard horizon{renderTestInset(g.view, 90, 0)};
  for (uint32_t i = 0; i < 200; i += 10) {
    const uint8_t *p = getImagePel(horizon.image, i, 75);
    EXPECT_EQ(p[1] << 16 | p[2] << 8 | p[3], static_cast<int>(RENDER_GRID_MAJOR)) << i;
  }
  EXPECT_EQ(getImagePel(horizon.image, 100, 100)[1], 0x80);

  // Looking straight up: lines of latitude, but none within 0.9 degrees of the pole.
  setPanViewStance(g.view, {0, 90, 0, -0.5});
  ImageGuard up{renderTestInset(g.view, 15, 15)};
  int lines = 0, nearPole = 0;
  for (uint32_t j = 0; j < 150; j++)
    for (uint32_t i = 0; i < 200; i++) {
      if (getImagePel(up.image, i, j)[1] == 0x80) continue;
      lines++;
      double yaw, pitch;
      getPanViewXYangles(g.view, i, j, &yaw, &pitch);
      if (pitch > 89.3) nearPole++;
    }
  EXPECT_GT(lines, 500);
  EXPECT_EQ(nearPole, 0);
}

TEST(Render, ColourTableAndSaturation) {
  auto colour = [](uint32_t, uint32_t) { return 0xC86432u; }; // 200, 100, 50
  ViewGuard g{makeTestView(makeTestStill(400, 200, STJ_EQUIR, colour), 100, 50)};
  setPanViewStance(g.view, {0, 0, 0, 0});
  g.view->enhance.satur = 1;
  ImageGuard sat{renderTestInset(g.view)};
  const uint8_t *p = getImagePel(sat.image, 10, 10);
  EXPECT_EQ(p[1], 255); // 200 + 75.8
  EXPECT_EQ(p[2], 75);
  EXPECT_EQ(p[3], 0);

  g.view->enhance.bright = 1;
  setPanViewLUT(g.view);
  ImageGuard lut{renderTestInset(g.view)};
  p = getImagePel(lut.image, 10, 10);
  EXPECT_EQ(p[1], g.view->lut[200] >> 16 & 0xFF); // saturation has no effect
  EXPECT_EQ(p[2], g.view->lut[100] >> 8 & 0xFF);
  EXPECT_EQ(p[3], g.view->lut[50] & 0xFF);

  // A smooth view (in blocks of 8 pels, the last one part of a block): alike.
  g.view->smooth = 1;
  ImageGuard smooth{renderTestInset(g.view)};
  EXPECT_EQ(std::memcmp(smooth.image->pels, lut.image->pels, size_t(100) * 50 * 4), 0);
}

TEST(Render, HalfResolutionWhileDraggingSlowly) {
  ViewGuard g{makeTestView(makeEncodedStill(1024, 512, STJ_EQUIR), 121, 91)};
  g.view->cores = 4;
  setPanViewStance(g.view, {10, 20, 0, -0.3});
  g.view->enhance.bright = 0.5;
  setPanViewLUT(g.view);
  ImageGuard full{renderTestInset(g.view)};
  EXPECT_EQ(g.view->pelstep, 1);

  struct {
    double drawtime;
    int before, after;
  } steps[] = {{1.0 / 5, 1, 2}, {1.0 / 15, 2, 2}, {1.0 / 15, 1, 1}, {1.0 / 30, 2, 1}};
  g.view->dragging = 1;
  for (auto s : steps) {
    g.view->drawtime = s.drawtime;
    g.view->pelstep = s.before;
    ImageGuard im{renderTestInset(g.view)};
    EXPECT_EQ(g.view->pelstep, s.after) << 1 / s.drawtime << " fps";
  }
  // Each pel of a half-resolution picture is the even pel of full (a plain
  // view: enhanced once), or of itself (a smooth view, in blocks).
  auto expectHalved = [](const Image *half, const Image *full) {
    for (uint32_t j = 0; j < 91; j++)
      for (uint32_t i = 0; i < 121; i++) {
        const uint8_t *p = getImagePel(half, i, j);
        const uint8_t *q = getImagePel(full, i - i % 2, j - j % 2);
        ASSERT_EQ(std::memcmp(p, q, 4), 0) << i << "," << j;
      }
  };
  for (int smooth : {0, 1}) {
    g.view->smooth = static_cast<unsigned char>(smooth);
    g.view->drawtime = 0.2;
    ImageGuard half{renderTestInset(g.view)};
    ASSERT_EQ(g.view->pelstep, 2);
    expectHalved(half.image, smooth ? half.image : full.image);
  }
  g.view->smooth = 0;
  g.view->dragging = 0;
  ImageGuard again{renderTestInset(g.view)};
  EXPECT_EQ(g.view->pelstep, 1);
}

// A view that cannot be rendered says so: a still whose projection is not
// decided yet, or a view with no canvas, leaves the picture untouched and
// gives the code of what is missing.
TEST(Render, NothingToRenderIsAFailure) {
  int rc = 0;
  ImageGuard im{makeImage(nullptr, &rc, TRGB32, 100, 50)};
  ViewGuard undecided{makeTestView(makeFlatStill(400, 200, STJ_DEFAULT), 100, 50)};
  EXPECT_EQ(drawPanViewInset(undecided.view, im.image, 0, 0), -1);
  ViewGuard bare{makePanView(getTestAppBase())};
  bare.view->still = makeFlatStill(400, 200, STJ_EQUIR);
  EXPECT_EQ(drawPanViewInset(bare.view, im.image, 0, 0), -2);
  EXPECT_EQ(getImagePel(im.image, 50, 25)[0], 0xFF); // untouched
}

// The centre pel is the still pel shown at the middle of the inset: at half
// resolution when the middle pel copies another (odd halves), and unknown
// when the middle shows no part of the still.
TEST(Render, CentrePelAndDrawTime) {
  struct Case {
    int width, height;
    int32_t pelstep;
  } cases[] = {{200, 100, 1}, {202, 102, 2}, {203, 101, 2}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    ViewGuard g{makeTestView(makeEncodedStill(2048, 1024, STJ_EQUIR), c.width, c.height)};
    setPanViewStance(g.view, {20, 10, 0, 0}); // centre near pel 1138, 569: off the encoding's wrap
    g.view->dragging = c.pelstep > 1;
    g.view->drawtime = 1;
    ImageGuard im{renderTestInset(g.view)};
    ASSERT_EQ(g.view->pelstep, c.pelstep);
    // The shown pel's encoded position is the recorded one's.
    const uint8_t *shown = getImagePel(im.image, c.width / 2, c.height / 2);
    ASSERT_NE(g.view->centrepelx, PANVIEW_UNKNOWN_PEL);
    EXPECT_NEAR(g.view->centrepelx % 256, shown[1], 1);
    EXPECT_NEAR(g.view->centrepely % 256, shown[2], 1);
    EXPECT_NEAR(g.view->centrepelx, 1138, 2);
    EXPECT_GT(g.view->drawtime, 0);
  }
  ViewGuard plain{makeTestView(makeFlatStill(400, 300, STJ_PLAIN), 400, 300)};
  setPanViewStance(plain.view, {0, 0, 0, 0});
  plain.view->stance.yaw = 60; // the middle is past the picture's edge, unchecked
  ImageGuard off{renderTestInset(plain.view)};
  EXPECT_EQ(plain.view->centrepelx, PANVIEW_UNKNOWN_PEL);
  EXPECT_EQ(plain.view->centrepely, PANVIEW_UNKNOWN_PEL);
}

TEST(Render, FastInverseTrigonometry) {
  const double DEG = 57.29577951308232;
  for (double x = -1; x <= 1; x += 0.0001237)
    ASSERT_NEAR(asinDegFast(static_cast<float>(x)), std::asin(x) * DEG, 0.007) << x;
  for (double x = 0.9999; x <= 1; x += 0.0000013) // up to the pole
    ASSERT_NEAR(asinDegFast(static_cast<float>(x)), std::asin(static_cast<float>(x)) * DEG, 0.003)
        << x;
  EXPECT_EQ(asinDegFast(1), 90);
  EXPECT_EQ(asinDegFast(-1), -90);
  for (double a = -180; a < 180; a += 0.731) {
    float y = static_cast<float>(std::sin(a / DEG)), x = static_cast<float>(std::cos(a / DEG));
    ASSERT_NEAR(atan2DegFast(y, x), std::atan2(y, x) * DEG, 0.004) << a;
  }
  EXPECT_EQ(atan2DegFast(0.0f, -1), 180);
  EXPECT_EQ(atan2DegFast(-0.0f, -1), -180);
  EXPECT_EQ(atan2DegFast(0.0f, 1), 0);
  EXPECT_EQ(atan2DegFast(2, 0), 90);
  EXPECT_EQ(atan2DegFast(-2, 0), -90);
}

} // namespace
