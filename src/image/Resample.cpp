#include "image/Resample.h"

#include "foundation/Diag.h"
#include "foundation/Memory.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

// Processor time in seconds, for the trace lines.
static double getCpuSeconds() {
  return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

// --- Halving ---

// The rounded mean (a + b + c + d + 2) / 4 of four pels, byte by byte. Bytes
// 0 and 2 and bytes 1 and 3 are summed in pairs of 16-bit lanes, which hold
// four bytes' sum without carrying into the next.
static uint32_t getMeanPel(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  const uint32_t mask = 0x00FF00FF, two = 0x00020002;
  uint32_t even = (a & mask) + (b & mask) + (c & mask) + (d & mask) + two;
  uint32_t odd =
      ((a >> 8) & mask) + ((b >> 8) & mask) + ((c >> 8) & mask) + ((d >> 8) & mask) + two;
  return ((even >> 2) & mask) | (((odd >> 2) & mask) << 8);
}

static uint32_t loadPel(const uint8_t *p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// The image halved both ways; each byte is the rounded mean of its 2 x 2 block.
static Image *makeHalfImage(const Image *src) {
  int rc = 0;
  uint32_t hx = src->x / 2, hy = src->y / 2;
  Image *half = makeImage(src->owner, &rc, TRGB32, hx, hy);
  if (!half) return nullptr;
  size_t srow = static_cast<size_t>(src->x) * 4;
  for (uint32_t j = 0; j < hy; j++) {
    const uint8_t *a = src->pels + 2 * j * srow;
    const uint8_t *b = a + srow;
    uint8_t *d = getImagePel(half, 0, j);
    for (uint32_t i = 0; i < hx; i++, a += 8, b += 8, d += 4) {
      uint32_t m = getMeanPel(loadPel(a), loadPel(a + 4), loadPel(b), loadPel(b + 4));
      std::memcpy(d, &m, 4);
    }
  }
  return half;
}

// Halves image while X by Y still fits in half of it and both sides are even.
// The result is the last halved image (owned by the caller), or null when no
// halving was done.
static Image *halveImage(const Image *image, uint32_t X, uint32_t Y) {
  Image *halved = nullptr;
  double start = getCpuSeconds();
  for (;;) {
    const Image *cur = halved ? halved : image;
    if (X > cur->x / 2 || Y > cur->y / 2 || cur->x % 2 != 0 || cur->y % 2 != 0) break;
    if (Diag)
      std::printf("presizeImage: X %d->%d, Y %d->%d\n", static_cast<int>(cur->x),
                  static_cast<int>(cur->x / 2), static_cast<int>(cur->y),
                  static_cast<int>(cur->y / 2));
    Image *half = makeHalfImage(cur);
    if (!half) break;
    freeImage(halved);
    halved = half;
  }
  if (halved && Diag) std::printf("sizeImage prescale took %0.2fs\n", getCpuSeconds() - start);
  return halved;
}

// --- Box filter ---

// Where one output pel of a pass takes its value from: input pel first with
// weight wfirst, the whole pels strictly between first and end, and input pel
// last with weight wlast (0 when the span runs to the end of the input). The
// weights are already divided by the span's width. A copy takes pel first.
struct Span {
  uint32_t first, end, last;
  bool copy;
  double wfirst, wlast;
};

// Values a hair below a whole number come from rounding in the weights, not
// from the picture: a constant input must give the same constant back.
static const double ROUNDING_SLACK = 1e-6;

static uint8_t toByte(double v) {
  v += ROUNDING_SLACK;
  return v >= 255 ? 255 : static_cast<uint8_t>(v);
}

// The spans of n output pels over m input pels (m, n at least 1), or null.
static Span *makeSpans(uint32_t m, uint32_t n) {
  Span *spans = static_cast<Span *>(memAlloc(sizeof(Span) * n));
  if (!spans) return nullptr;
  double r = static_cast<double>(m) / n;
  for (uint32_t l = 0; l < n; l++) {
    double left = r * l, right = left + r;
    uint64_t i = static_cast<uint64_t>(left), k = static_cast<uint64_t>(right);
    if (i > m - 1) i = m - 1;
    if (k > m) k = m;
    Span &s = spans[l];
    s.first = static_cast<uint32_t>(i);
    s.end = static_cast<uint32_t>(k);
    s.copy = i == k;
    s.last = k < m ? static_cast<uint32_t>(k) : m - 1;
    s.wfirst = (1 - (left - static_cast<double>(i))) / r;
    s.wlast = k < m ? (right - static_cast<double>(k)) / r : 0;
    // A span that ends on (or a hair past) a pel boundary of the pel it
    // starts in takes that pel whole: the sum would come out the same.
    if (s.end == s.first + 1 && s.wlast < 1e-9 && std::fabs(s.wfirst - 1) < 1e-9) s.copy = true;
  }
  return spans;
}

// One row of the horizontal pass: n output pels from a row of input pels.
static void scaleRow(const uint8_t *src, uint8_t *dst, const Span *spans, uint32_t n, double inv) {
  for (uint32_t l = 0; l < n; l++, dst += 4) {
    const Span &s = spans[l];
    const uint8_t *p = src + static_cast<size_t>(s.first) * 4;
    if (s.copy) {
      std::memcpy(dst, p, 4);
      continue;
    }
    uint32_t mid[4] = {0, 0, 0, 0};
    const uint8_t *stop = src + static_cast<size_t>(s.end) * 4;
    for (const uint8_t *q = p + 4; q < stop; q += 4)
      for (int b = 0; b < 4; b++) mid[b] += q[b];
    const uint8_t *z = src + static_cast<size_t>(s.last) * 4;
    for (int b = 0; b < 4; b++) dst[b] = toByte(s.wfirst * p[b] + inv * mid[b] + s.wlast * z[b]);
  }
}

// One row of the vertical pass: the output row from the input rows of span s,
// each width bytes long; acc holds width counters.
static void scaleColumns(const uint8_t *src, size_t width, const Span &s, double inv, uint32_t *acc,
                         uint8_t *dst) {
  const uint8_t *p = src + s.first * width;
  if (s.copy) {
    std::memcpy(dst, p, width);
    return;
  }
  std::memset(acc, 0, width * sizeof(uint32_t));
  for (uint32_t j = s.first + 1; j < s.end; j++) {
    const uint8_t *q = src + j * width;
    for (size_t b = 0; b < width; b++) acc[b] += q[b];
  }
  const uint8_t *z = src + s.last * width;
  for (size_t b = 0; b < width; b++)
    dst[b] = toByte(s.wfirst * p[b] + inv * acc[b] + s.wlast * z[b]);
}

// The state of one resize: its progress count and where it reports.
struct Progress {
  std::atomic<double> *value;
  uint64_t done, total;
};

static void addProgress(Progress *pr, uint64_t pels) {
  if (!pr->value) return;
  pr->done += pels;
  pr->value->store(static_cast<double>(pr->done) / static_cast<double>(pr->total));
}

// True when the pass is about to run between images of the expected sizes.
static bool isPassSized(const Image *si, uint32_t sx, uint32_t sy, const Image *ti, uint32_t tx,
                        uint32_t ty, bool horizontal) {
  if (si->x == sx && si->y == sy && ti->x == tx && ti->y == ty) return true;
  std::printf(horizontal ? "sizeImage x-argggh intermediate" : "sizeImage y-arggh");
  std::printf(" si: %d %d s/b: %d %d\n", static_cast<int>(si->x), static_cast<int>(si->y),
              static_cast<int>(sx), static_cast<int>(sy));
  std::printf(" ti: %d %d s/b: %d %d\n", static_cast<int>(ti->x), static_cast<int>(ti->y),
              static_cast<int>(tx), static_cast<int>(ty));
  return false;
}

// In test mode: false, with a message, when a row written at dst would end
// beyond the target's pels.
static bool isRowInside(const Image *ti, const uint8_t *dst, uint32_t j, bool horizontal) {
  if (!DiagTest) return true;
  const uint8_t *end = ti->pels + static_cast<size_t>(ti->x) * ti->y * 4;
  if (dst + static_cast<size_t>(ti->x) * 4 <= end) return true;
  const char *axis = horizontal ? "X" : "Y";
  std::printf("*** sizeImage %s dimension overrun -- abandon\n", axis);
  std::printf("    Change image %s: ti: %dx%d i=%d j=%d\n", axis, static_cast<int>(ti->x),
              static_cast<int>(ti->y), static_cast<int>(ti->x), static_cast<int>(j));
  return false;
}

// The horizontal pass from si (x by y) to ti (X by y). False on a fault.
static bool scaleX(const Image *si, Image *ti, Progress *pr) {
  uint32_t x = si->x, y = si->y, X = ti->x;
  if (!isPassSized(si, x, y, ti, X, y, true)) return false;
  if (Diag)
    std::printf("sizeImage scale X from %d to %d\n", static_cast<int>(x), static_cast<int>(X));
  double start = getCpuSeconds();
  Span *spans = makeSpans(x, X);
  if (!spans) return false;
  double inv = static_cast<double>(X) / x;
  for (uint32_t j = 0; j < y; j++) {
    uint8_t *dst = getImagePel(ti, 0, j);
    if (!isRowInside(ti, dst, j, true)) {
      memFree(spans);
      return false;
    }
    scaleRow(getImagePel(si, 0, j), dst, spans, X, inv);
    addProgress(pr, X);
  }
  memFree(spans);
  if (Diag) std::printf("sizeImage X took %0.2fs\n", getCpuSeconds() - start);
  return true;
}

// The vertical pass from si (X by y) to ti (X by Y), an output row at a time.
static bool scaleY(const Image *si, Image *ti, Progress *pr) {
  uint32_t X = si->x, y = si->y, Y = ti->y;
  if (!isPassSized(si, X, y, ti, X, Y, false)) return false;
  if (Diag)
    std::printf("sizeImage scale Y from %d to %d\n", static_cast<int>(y), static_cast<int>(Y));
  double start = getCpuSeconds();
  size_t width = static_cast<size_t>(X) * 4;
  Span *spans = makeSpans(y, Y);
  uint32_t *acc = static_cast<uint32_t *>(memAlloc(width * sizeof(uint32_t)));
  bool ok = spans && acc;
  for (uint32_t l = 0; ok && l < Y; l++) {
    uint8_t *dst = getImagePel(ti, 0, l);
    ok = isRowInside(ti, dst, l, false);
    if (ok) scaleColumns(si->pels, width, spans[l], static_cast<double>(Y) / y, acc, dst);
    addProgress(pr, X);
  }
  memFree(spans);
  memFree(acc);
  if (ok && Diag) std::printf("sizeImage Y took %0.2fs\n", getCpuSeconds() - start);
  return ok;
}

// The box-filter stage from src (x by y) to a new X by Y image, or null.
static Image *scaleImage(const Image *src, uint32_t X, uint32_t Y, std::atomic<double> *progress,
                         double start) {
  int rc = 0;
  uint32_t x = src->x, y = src->y;
  Image *result = makeImage(src->owner, &rc, TRGB32, X, Y);
  if (!result) return nullptr;
  if (Diag)
    std::printf("sizeImage: X %d->%d, Y %d->%d\n", static_cast<int>(x), static_cast<int>(X),
                static_cast<int>(y), static_cast<int>(Y));
  bool wide = X != x, high = Y != y;
  Image *mid = nullptr;
  if (wide && high) {
    mid = makeImage(src->owner, &rc, TRGB32, X, y);
    if (!mid) {
      freeImage(result);
      return nullptr;
    }
    if (Diag)
      std::printf("sizeImage intermediate image made, %dx%d\n", static_cast<int>(X),
                  static_cast<int>(y));
  }
  Progress pr = {progress, 0, 0};
  if (progress) {
    pr.total =
        (wide ? static_cast<uint64_t>(X) * y : 0) + (high ? static_cast<uint64_t>(Y) * X : 0);
    if (Diag) std::printf("sizeImage totalpels=%lld\n", static_cast<long long>(pr.total));
    progress->store(0);
  }
  bool ok = true;
  if (wide) ok = scaleX(src, high ? mid : result, &pr);
  if (ok && high) ok = scaleY(wide ? mid : src, result, &pr);
  freeImage(mid);
  if (!ok) {
    freeImage(result);
    return nullptr;
  }
  if (Diag)
    std::printf("sizeImage complete: %d,%d -> %d,%d took %0.2fs total\n", static_cast<int>(x),
                static_cast<int>(y), static_cast<int>(X), static_cast<int>(Y),
                getCpuSeconds() - start);
  if (progress) {
    if (DiagTest || pr.done != pr.total)
      std::printf("sizeImage totalpels=%lld progpels=%lld\n", static_cast<long long>(pr.total),
                  static_cast<long long>(pr.done));
    progress->store(1.0);
  }
  return result;
}

Image *presizeImage(const Image *image, uint32_t X, uint32_t Y, std::atomic<double> *progress) {
  if (!image || image->format != TRGB32 || !image->pels || X == 0 || Y == 0) return nullptr;
  if (image->x > IMAGE_MAX_SIDE || image->y > IMAGE_MAX_SIDE || X > IMAGE_MAX_SIDE ||
      Y > IMAGE_MAX_SIDE)
    return nullptr;
  if (X == image->x && Y == image->y) return copyImage(image);
  double start = getCpuSeconds();
  if (Diag) std::printf("presizeImage to %d %d ...\n", static_cast<int>(X), static_cast<int>(Y));
  Image *halved = halveImage(image, X, Y);
  if (halved && halved->x == X && halved->y == Y) return halved;
  Image *result = scaleImage(halved ? halved : image, X, Y, progress, start);
  freeImage(halved);
  return result;
}

// --- Quarter turns and mirrors ---

// The byte offset in the source of the pel that starts a new row, for source
// line s of q quarter turns, and the pel step along the new row.
static int64_t getTurnStart(int q, int64_t x, int64_t y, int64_t s, int64_t *step) {
  switch (q) {
  case 0:
    *step = 1;
    return (s * x) * 4; // (k, s)
  case 1:
    *step = x;
    return (x - 1 - s) * 4; // (x - 1 - s, k)
  case 2:
    *step = -1;
    return ((y - 1 - s) * x + x - 1) * 4; // (x - 1 - k, y - 1 - s)
  default:
    *step = -x;
    return ((y - 1) * x + s) * 4; // (s, y - 1 - k)
  }
}

// New rows are filled a band at a time, pel by pel across the band, so that a
// quarter turn reads each source row in runs rather than one pel per row.
static const int TURN_BAND = 16;

static void turnPels(const Image *src, Image *t, int q, bool mirrorx, bool mirrory) {
  int64_t x = src->x, y = src->y, nx = t->x, ny = t->y, step = 0;
  int64_t dstep = mirrorx ? -4 : 4;
  int64_t from[TURN_BAND], to[TURN_BAND];
  for (int64_t r0 = 0; r0 < ny; r0 += TURN_BAND) {
    int64_t n = std::min<int64_t>(TURN_BAND, ny - r0);
    for (int64_t b = 0; b < n; b++) {
      int64_t r = r0 + b;
      from[b] = getTurnStart(q, x, y, mirrory ? ny - 1 - r : r, &step);
      to[b] = (r * nx + (mirrorx ? nx - 1 : 0)) * 4;
    }
    for (int64_t k = 0; k < nx; k++)
      for (int64_t b = 0; b < n; b++)
        std::memcpy(t->pels + to[b] + k * dstep, src->pels + from[b] + k * step * 4, 4);
  }
}

Image *transformImage(const Image *image, double rotation, bool mirrorx, bool mirrory) {
  if (!image) return nullptr;
  double turns = std::trunc(rotation / 90);
  if (!(turns >= -4 && turns <= 4) || turns * 90 != rotation) return nullptr;
  int q = static_cast<int>(turns);
  if (q == 4) q = 0;
  if (q < 0) q += 4;
  std::printf("transformImage rotate=%g [%d] mirrorx=%d mirrory=%d\n", rotation, q, mirrorx ? 1 : 0,
              mirrory ? 1 : 0);
  if (q == 0 && !mirrorx && !mirrory) return copyImage(image);
  uint32_t nx = q % 2 ? image->y : image->x, ny = q % 2 ? image->x : image->y;
  int rc = 0;
  Image *t = makeImage(image->owner, &rc, TRGB32, nx, ny);
  if (!t) {
    std::printf("transformImage could not makeImage\n");
    return nullptr;
  }
  if (t->pels && image->pels) turnPels(image, t, q, mirrorx, mirrory);
  return t;
}

// --- Sideways roll ---

Image *shiftImage(const Image *image, int a) {
  if (!image || !image->pels || a < 0 || static_cast<uint32_t>(a) >= image->x) return nullptr;
  uint32_t x = image->x;
  if (static_cast<uint32_t>(a) == x / 2) return copyImage(image);
  if (Diag) std::printf("shiftImage x=%d\n", a);
  int rc = 0;
  Image *t = makeImage(image->owner, &rc, TRGB32, x, image->y);
  if (!t) {
    std::printf("shiftImage could not makeImage; mrc=%d\n", rc);
    return nullptr;
  }
  // New column j takes source column (start + j) mod x: two runs per row.
  size_t start = (static_cast<size_t>(a) + x / 2) % x;
  size_t tail = (x - start) * 4, head = start * 4;
  for (uint32_t j = 0; j < image->y; j++) {
    const uint8_t *p = getImagePel(image, 0, j);
    uint8_t *d = getImagePel(t, 0, j);
    std::memcpy(d, p + head, tail);
    std::memcpy(d + tail, p, head);
  }
  return t;
}
