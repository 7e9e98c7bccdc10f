#include "still/PoleFill.h"

#include "foundation/Diag.h"
#include "foundation/Utility.h"
#include "image/Image.h"
#include "still/Still.h"
#include "still/StillEdit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// The least width a pole may be filled on: narrower pictures give too few
// pels for the smoothing to look like a pole.
const int kFillMinWidth = 300;

// Strengths of the S-curves of the blend towards the pole and of the feather
// into the picture.
const double kBlendCurve = 0.27;
const double kFeatherCurve = 0.17;

// The geometry of one fill.
struct PoleFill {
  Image *image;
  int x, y;
  int ystart;  // the boundary row
  int dir;     // +1 towards the zenith (row y - 1), -1 towards the nadir (row 0)
  int n;       // rows beyond the boundary, the pole row included
  int cap;     // solid rows at the pole
  int feather; // rows inside the picture blended into the smoothed boundary
  uint8_t rgb[3];
};

uint8_t *getRow(const Image *image, int j) {
  return getImagePel(image, 0, uint32_t(j));
}

// The rounded mean R, G and B of row j.
void getRowMean(const Image *image, int j, uint8_t *rgb) {
  int64_t sum[3] = {0, 0, 0};
  const uint8_t *p = getRow(image, j);
  for (uint32_t i = 0; i < image->x; i++, p += 4)
    for (int k = 0; k < 3; k++) sum[k] += p[k + 1];
  for (int k = 0; k < 3; k++) rgb[k] = uint8_t((sum[k] + image->x / 2) / image->x);
}

// Smooths row j into the strip with a box of 2 * spread + 1 columns wrapping
// round the sphere. A running sum keeps the cost at one add and one subtract
// per pel and channel whatever the spread (which stays below x / 2).
void smoothRow(const Image *image, int j, int spread, Image *strip) {
  const int x = int(image->x), width = 2 * spread + 1;
  const uint8_t *row = getRow(image, j);
  int64_t sum[3] = {0, 0, 0};
  for (int c = -spread; c <= spread; c++) {
    const uint8_t *p = row + size_t((c + x) % x) * 4;
    for (int k = 0; k < 3; k++) sum[k] += p[k + 1];
  }
  uint8_t *out = strip->pels;
  for (int c = 0; c < x; c++, out += 4) {
    out[0] = 0;
    for (int k = 0; k < 3; k++) out[k + 1] = uint8_t((sum[k] + spread) / width);
    const uint8_t *in = row + size_t((c + spread + 1) % x) * 4;
    const uint8_t *gone = row + size_t((c - spread + x) % x) * 4;
    for (int k = 0; k < 3; k++) sum[k] += in[k + 1] - gone[k + 1];
  }
}

// Row j becomes, per channel, the integer part of a * (1 - w) + b * w, where
// b is the pole colour when rgb is given, else row j's own pel. Written as
// a + (b - a) * w so that a equal to b stays exact and the result moves
// steadily from a to b as w grows.
void blendRow(uint8_t *row, const uint8_t *a, const uint8_t *rgb, int x, double w) {
  for (int i = 0; i < x; i++, row += 4, a += 4) {
    for (int k = 1; k < 4; k++) {
      double b = rgb ? rgb[k - 1] : row[k];
      row[k] = uint8_t(a[k] + (b - a[k]) * w);
    }
    row[0] = 0;
  }
}

// Paints the solid cap, the blend from the boundary up to it, and the feather
// from the boundary into the picture, around the smoothed boundary strip.
void paintPole(const PoleFill &f, const Image *strip) {
  const size_t rowBytes = size_t(f.x) * 4;
  std::memcpy(getRow(f.image, f.ystart), strip->pels, rowBytes);
  int poleRow = f.dir > 0 ? f.y - 1 : 0;
  uint8_t *pole = getRow(f.image, poleRow);
  for (int i = 0; i < f.x; i++) {
    uint8_t *p = pole + size_t(i) * 4;
    p[0] = 0, p[1] = f.rgb[0], p[2] = f.rgb[1], p[3] = f.rgb[2];
  }
  for (int k = 1; k < f.cap; k++) std::memcpy(getRow(f.image, poleRow - f.dir * k), pole, rowBytes);
  int c = f.n - f.cap + 1;
  for (int j = 1; j < c; j++)
    blendRow(getRow(f.image, f.ystart + f.dir * j), strip->pels, f.rgb, f.x,
             contrastCurve(double(j) / c, kBlendCurve));
  for (int i = 1; i <= f.feather; i++)
    blendRow(getRow(f.image, f.ystart - f.dir * i), strip->pels, nullptr, f.x,
             contrastCurve(double(i) / (f.feather + 1), kFeatherCurve));
}

// Checks a fill request and works out its direction. Returns 0, 1 when there
// is nothing to fill, or -2 (printed).
int planPoleFill(Still *still, int ystart, PoleFill *f) {
  if (!isStillSphere(still)) {
    std::printf("fillStillImagePole can only be used on a spherical Still\n");
    return -2;
  }
  f->image = still->image;
  f->x = int(still->image->x), f->y = int(still->image->y), f->ystart = ystart;
  if (f->x < kFillMinWidth) {
    std::printf("fillStillImagePole imgx %d < %d\n", f->x, kFillMinWidth);
    return -2;
  }
  // The boundary row must lie inside the picture: it is read and rewritten.
  if (ystart < 0 || ystart >= f->y) {
    std::printf("fillStillImagePole bad ystart value: %d [Y=%d]\n", ystart, f->y);
    return -2;
  }
  if (ystart == 0 || ystart == f->y - 1) return 1;
  if (Diag) std::printf("fillStillImagePole ystart=%d [Y=%d]\n", ystart, f->y);
  f->dir = ystart < (f->x + 1) / 4 ? -1 : 1;
  if (f->dir < 0 && f->x < 2 * f->y) {
    std::printf("fillStillImagePole nadir fill [%d] on still with X,Y=%d,%d\n", ystart, f->x, f->y);
    return -2;
  }
  if (f->dir > 0 && f->x != 2 * f->y) {
    std::printf("fillStillImagePole zenith fill on partial still [ystart=%d]\n", ystart);
    return -2;
  }
  return 0;
}

// The cap, feather and pole colour of a planned fill.
void sizePoleFill(PoleFill *f) {
  int h = (f->x + 1) / 2;
  f->n = f->dir > 0 ? f->y - 1 - f->ystart : f->ystart;
  f->cap = (23 * f->n + 50) / 100;
  if (f->cap < 1) f->cap = 1;
  f->feather = (4 * h + 50) / 100 - 1;
  if (f->feather < 0) f->feather = 0;
  // A short partial sphere may have fewer picture rows than the feather.
  int inside = f->dir > 0 ? f->ystart : f->y - 1 - f->ystart;
  if (f->feather > inside) f->feather = inside;
  getRowMean(f->image, f->ystart, f->rgb);
  if (Diag)
    std::printf("fillStillPole: polergb=%d %d %d Ys=%d\n", f->rgb[0], f->rgb[1], f->rgb[2],
                f->ystart);
}

// The smoothing half-width: 45 degrees of the circle at the equator widening
// to 90 at a pole, as the rows there shrink.
int getPoleSpread(const PoleFill &f) {
  int h = (f.x + 1) / 2;
  double p = f.ystart * 180.0 / h - 90;
  double a = std::fabs(p) * 45 / 90 + 45;
  if (a < 0) a = 0;
  if (a > 180) a = 180;
  int spread = int(f.x * a / 720);
  if (Diag) std::printf("actual polerange=%g\u00B0 polespread=%d imgx=%d\n", a, spread, f.x);
  return spread;
}

} // namespace

bool isStillPoleBlack(const Still *still, int pole) {
  if (!isStillFullSphere(still) || still->image->x <= 34) return false;
  const Image *image = still->image;
  int y = int(image->y), d = int(y / 180.0 + 0.5);
  int rows[2] = {pole == POLE_NADIR ? 0 : y - 1, pole == POLE_NADIR ? d : y - 1 - d};
  uint32_t cols[3] = {7, image->x / 3 + 7, 2 * image->x / 3 + 7};
  for (int j : rows) {
    if (j < 0 || j >= y) return false;
    for (uint32_t i : cols) {
      const uint8_t *p = getImagePel(image, i, uint32_t(j));
      if (p[1] != 0 || p[2] != 0 || p[3] != 0) return false;
    }
  }
  return true;
}

int fillStillPole(Still *still, int ystart) {
  if (!still) return -2;
  PoleFill f;
  int rc = planPoleFill(still, ystart, &f);
  if (rc != 0) return rc > 0 ? 0 : rc;
  int mrc = 0;
  Image *strip = makeImage(still->owner, &mrc, TRGB32, uint32_t(f.x), 1);
  if (!strip) {
    std::printf("fillStillImagePole could not allocate poledata Image\n");
    return -3;
  }
  double start = getPreciseSeconds();
  sizePoleFill(&f);
  smoothRow(f.image, f.ystart, getPoleSpread(f), strip);
  paintPole(f, strip);
  if (Diag) std::printf("fillStillPole took %0.2fs\n", getPreciseSeconds() - start);
  freeImage(strip);
  setStillPelsChanged(still);
  return 0;
}

// True when some pel of row j has R, G and B all at most 4.
static bool hasDarkPel(const Image *image, int j) {
  const uint8_t *p = getImagePel(image, 0, uint32_t(j));
  for (uint32_t i = 0; i < image->x; i++, p += 4)
    if (p[1] <= 4 && p[2] <= 4 && p[3] <= 4) return true;
  return false;
}

// Scans the black cap at one pole and fills beyond it. Returns true when the
// pole was filled.
static bool fillStillBlackCap(Still *still, int pole) {
  int y = int(still->image->y), quarter = y * 45 / 180;
  int start = pole == POLE_NADIR ? 0 : y - 1;
  int dir = pole == POLE_NADIR ? 1 : -1;
  int limit = pole == POLE_NADIR ? quarter : y - 1 - quarter;
  if (Diag)
    std::printf("fillStillAuto check pole=%d (rows %d -> %d [%d])\n", pole, start, limit, dir);
  int row = start;
  for (; row != limit && hasDarkPel(still->image, row); row += dir)
    if (Diag && (row - start) % 200 == 0) std::printf("   y=%d...\n", row);
  if (row == limit) {
    std::printf("fillStillAuto too many %d pole rows with black\n", pole);
    return false;
  }
  if (Diag) {
    std::printf("fillStillAuto dofill row=%d\n", row);
    std::printf("fillStillAuto scan: pole=%d (blacks %d -> %d [%g degrees])\n", pole, start, row,
                std::abs(start - row) * 180.0 / y);
  }
  int rc = fillStillPole(still, row + dir);
  if (rc != 0) std::printf("fillStillAuto fillStillImagePole rc=%d\n", rc);
  return rc == 0;
}

int fillStillAuto(Still *still) {
  if (!still) return -2;
  if (!isStillFullSphere(still)) {
    std::printf("fillStillAuto Still is not sphere\n");
    return -2;
  }
  int filled = 0;
  if (isStillPoleBlack(still, POLE_ZENITH) && fillStillBlackCap(still, POLE_ZENITH))
    filled |= POLE_FILLED_ZENITH;
  if (isStillPoleBlack(still, POLE_NADIR) && fillStillBlackCap(still, POLE_NADIR))
    filled |= POLE_FILLED_NADIR;
  still->autofilled = filled;
  if (Diag && (filled & POLE_FILLED_ZENITH)) std::printf("fillStillAuto filled Zenith\n");
  if (Diag && (filled & POLE_FILLED_NADIR)) std::printf("fillStillAuto filled Nadir\n");
  return 0;
}

// Copies the old picture into the bottom rows of the new one; an odd width
// gets a last column that closes the seam with the mean of both edges. With
// repeatTop the top row is copied once more above the picture.
static void copySphereRows(const Image *from, Image *to, bool repeatTop) {
  uint32_t x = from->x;
  for (uint32_t j = 0; j < from->y; j++) {
    const uint8_t *src = getImagePel(from, 0, j);
    uint8_t *dst = getImagePel(to, 0, j);
    std::memcpy(dst, src, size_t(x) * 4);
    if (to->x == x) continue;
    const uint8_t *last = src + size_t(x - 1) * 4;
    for (int k = 0; k < 4; k++) dst[size_t(x) * 4 + k] = uint8_t((src[k] + last[k] + 1) / 2);
  }
  if (repeatTop)
    std::memcpy(getImagePel(to, 0, from->y), getImagePel(to, 0, from->y - 1), size_t(to->x) * 4);
}

// The new still of x' by y' pels, initialised as spherical and holding the
// old geography. Returns 0, -3 or initStillFromImage's code.
static int makeSphereStill(Still *still, uint32_t nx, uint32_t ny, Still **out) {
  *out = nullptr;
  int rc = 0;
  Image *image = makeImage(still->owner, &rc, still->image->format, nx, ny);
  if (!image) return -3;
  return makeStillFromImage(still, image, "copyStillSphere", out);
}

// The row of a full sphere h rows high at a pitch, at most the top row.
static int getSphereRow(double pitch, int h) {
  int row = int((pitch + 90) * h / 180 + 0.5);
  return row < h - 1 ? row : h - 1;
}

// Copies row from over the rows from + step, from + 2 step, ... up to and
// including row to: a band's edge drawn out.
static void drawRowOut(Image *image, int from, int to, int step) {
  for (int j = from + step; step * (to - j) >= 0; j += step)
    std::memcpy(getRow(image, j), getRow(image, from), size_t(image->x) * 4);
}

// Fills the sphere above row zenith and below row nadir (the edges of what is
// kept of the band). A zenith fill starts at the horizon or above it and a
// nadir fill below it, so an edge on the other side is drawn out first.
static int fillBandPoles(Still *sphere, int zenith, int nadir) {
  Image *image = sphere->image;
  int h = int(image->y), horizon = int(image->x + 1) / 4, rc = 0;
  if (zenith < h - 1) {
    if (zenith < horizon) drawRowOut(image, zenith, horizon, 1);
    rc = fillStillPole(sphere, zenith < horizon ? horizon : zenith);
  }
  if (rc == 0 && nadir > 0) {
    if (nadir >= horizon) drawRowOut(image, nadir, horizon - 1, -1);
    rc = fillStillPole(sphere, nadir >= horizon ? horizon - 1 : nadir);
  }
  return rc;
}

int copyStillSphereBand(Still *still, int top, double pitch, Still **out) {
  if (out) *out = nullptr;
  if (!still || !out || !still->image || !still->image->pels || !(pitch >= -90 && pitch <= 90))
    return -2;
  int x = int(still->image->x), y = int(still->image->y), h = x / 2;
  if (!isStillSphere(still) || x < 2 * y || x % 2 != 0 || x < kFillMinWidth || top < 0 ||
      top > h - y) {
    std::printf("copyStillSphereBand cannot place a %d x %d band %d rows below the zenith\n", x, y,
                top);
    return -2;
  }
  int bottom = h - top - y, zenith = std::min(h - top - 1, getSphereRow(pitch, h));
  if (zenith <= bottom) {
    std::printf("copyStillSphereBand pitch %g leaves nothing of the picture\n", pitch);
    return -2;
  }
  Still *sphere = nullptr;
  int rc = makeSphereStill(still, uint32_t(x), uint32_t(h), &sphere);
  if (rc != 0) return rc;
  for (int j = 0; j < y; j++)
    std::memcpy(getRow(sphere->image, bottom + j), getRow(still->image, j), size_t(x) * 4);
  if ((rc = fillBandPoles(sphere, zenith, bottom)) != 0) {
    freeStill(sphere);
    return rc;
  }
  // The statistics were taken from the blank picture the still was made on.
  invalidateImage(sphere->image);
  *out = sphere;
  return 0;
}

int copyStillSphere(Still *still, double pitch, Still **out) {
  if (out) *out = nullptr;
  if (!still || !out || !still->image || !still->image->pels || !(pitch >= -90 && pitch <= 90))
    return -2;
  int x = int(still->image->x), y = int(still->image->y);
  if (!isStillSphere(still) || x < 2 * y) {
    std::printf("fillStillSphere can only be used on a spherical Still\n");
    return -2;
  }
  if (x < kFillMinWidth) {
    std::printf("fillStillSphere image too narrow for safe fill\n");
    return -2;
  }
  double v = 0;
  getStillRAVs(still, nullptr, nullptr, &v);
  int top = int(std::fmin(pitch + 90, v) * (y / v) + 0.5);
  int r = top > y - 1 ? y - 1 : top;
  if ((r == 0 || r == y - 1) && x == 2 * y) {
    *out = holdStill(still);
    return 0;
  }
  // A picture reaching up to the equator (4:1) expands too: its top row is
  // the last row below the equator, which a fill would take for the nadir
  // side, so the fill starts from a copy of it one row higher.
  int expand = (x + 1) / 4 <= top;
  int ystart = expand && r < (x + 1) / 4 ? r + 1 : r;
  if (Diag) std::printf("copyStillSphere STS req=%d\n", expand);
  uint32_t nx = uint32_t(x + 1) & ~1u, ny = expand ? uint32_t(x + 1) / 2 : uint32_t(y);
  Still *sphere = nullptr;
  int rc = makeSphereStill(still, nx, ny, &sphere);
  if (rc == 0) {
    if (Diag)
      std::printf("copyStillSphere; %s X: %d -> %d [newy=%d]\n", x & 1 ? "odd" : "even", x, int(nx),
                  int(ny));
    copySphereRows(still->image, sphere->image, ystart > r);
    if ((rc = fillStillPole(sphere, ystart)) != 0) {
      if (Diag) std::printf("fillStillPole image rc=%d\n", rc);
      freeStill(sphere);
    }
  }
  if (rc != 0) {
    std::printf("fillStillSphere could not copyStillSphere; X,Y: %d,%d, request=%d rc=%d\n", x, y,
                expand, rc);
    return rc;
  }
  // The statistics were taken from the blank picture the still was made on.
  invalidateImage(sphere->image);
  *out = sphere;
  return 0;
}
