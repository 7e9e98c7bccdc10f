#include "view/Render.h"

#include "foundation/Angles.h"
#include "foundation/Diag.h"
#include "foundation/Memory.h"
#include "foundation/Mutex.h"
#include "foundation/Utility.h"
#include "image/Image.h"
#include "view/PanView.h"
#include "view/ViewGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <thread>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// --- The fast inverse trigonometry tables ---

const int ASIN_STEPS = 23332;
const int ATAN_STEPS = 18776;

// Above this entry the sine is flat enough that the table is interpolated.
const int ASIN_INTERPOLATE = 21692;

struct FastTables {
  float asinv[ASIN_STEPS + 2]; // entry i = asin(i / 23332) in degrees
  float atanv[ATAN_STEPS + 2]; // entry i = atan(i / 18776) in degrees
};

FastTables fastTables;

std::atomic<bool> vectorUnitsAllowed{true};

bool fillFastTables() {
  for (int i = 0; i <= ASIN_STEPS; i++)
    fastTables.asinv[i] =
        static_cast<float>(std::asin(static_cast<double>(i) / ASIN_STEPS) * DEG_PER_RAD);
  fastTables.asinv[ASIN_STEPS + 1] = 90;
  for (int i = 0; i <= ATAN_STEPS; i++)
    fastTables.atanv[i] =
        static_cast<float>(std::atan(static_cast<float>(i) / ATAN_STEPS) * DEG_PER_RAD);
  fastTables.atanv[ATAN_STEPS + 1] = 45;
  return true;
}

// The tables, filled once by the first caller (the others wait for it).
const FastTables &getFastTables() {
  static const bool filled = fillFastTables();
  (void)filled;
  return fastTables;
}

// Entry lookup with linear interpolation, for a near 0.
inline float lookAsinLerp(const FastTables &t, float a) {
  int k = std::min(static_cast<int>(a), ASIN_STEPS - 1);
  return t.asinv[k] + (t.asinv[k + 1] - t.asinv[k]) * (a - k);
}

// Near 90 degrees, where the sine is flat, asin x = 90 - 2 asin(sqrt((1 - x) / 2)),
// whose argument is small, keeps the table within a few thousandths of a degree
// right up to the pole.
inline float lookAsin(const FastTables &t, float x) {
  float ax = std::fabs(x), a = ax * ASIN_STEPS;
  int k = static_cast<int>(a);
  if (k == 0) return static_cast<float>(std::asin(x) * DEG_PER_RAD);
  float e;
  if (k > ASIN_INTERPOLATE) {
    float w = std::sqrt(std::max(0.0f, (1 - ax) * 0.5f));
    e = 90 - 2 * lookAsinLerp(t, w * ASIN_STEPS);
  } else {
    e = t.asinv[k];
  }
  return std::copysign(e, x);
}

inline float lookAtan2(const FastTables &t, float y, float x) {
  if (y == 0) return std::copysign(std::signbit(x) ? 180.0f : 0.0f, y);
  if (x == 0) return std::signbit(y) ? -90.0f : 90.0f;
  float ay = std::fabs(y), ax = std::fabs(x);
  bool steep = ay > ax;
  float r = steep ? ax / ay : ay / ax;
  int k = static_cast<int>(r * ATAN_STEPS);
  if (k == 0) return static_cast<float>(std::atan2(y, x) * DEG_PER_RAD);
  float e = t.atanv[k];
  if (steep) e = 90 - e;
  if (x < 0) e = 180 - e;
  return y < 0 ? -e : e;
}

// --- One slice's constants ---

// A sphere is rendered in bands of this many rows (even, so a band never
// begins on a row that half resolution copies), in runs of this many columns.
const int BAND_ROWS = 8;
const int RUN_COLUMNS = 64;

enum { MODE_SPHERE, MODE_PHOTO, MODE_LINEAR };

struct SliceSetup {
  int W, H;
  int mode;
  int pelstep;
  double yaw, pitch;
  uint32_t sw, sh;
  const uint8_t *spels;
  bool wrap; // the still is 360 degrees across: its right edge meets its left
  double mm, t, trad, b, f35, ravx, ravy, xoff, yoff, sppdx, sppdy, lw1;
  double paovx, paovy, c, s, lo, hi, dx, dy;
  int latsp, lonsp;
  bool grid;
  bool spread;     // neighbouring view pels sample still pels a pel or more apart
  bool gather;     // every still pel has an int index (the vector sampling needs one)
  uint32_t filler; // as stored: bytes T 0, R, G, B
  const FastTables *tables;
};

// Per-slice results, combined by drawPanViewInset after the threads end.
struct SliceTally {
  int32_t fillers;
  std::atomic<unsigned char> *report;
};

inline uint32_t packPel(uint32_t r, uint32_t g, uint32_t b) {
  return r << 8 | g << 16 | b << 24;
}

// A colour given as 0xRRGGBB, as stored.
inline uint32_t packColour(uint32_t rgb) {
  return packPel(rgb >> 16, rgb >> 8 & 0xFF, rgb & 0xFF);
}

inline uint32_t getPelR(uint32_t p) {
  return p >> 8 & 0xFF;
}
inline uint32_t getPelG(uint32_t p) {
  return p >> 16 & 0xFF;
}
inline uint32_t getPelB(uint32_t p) {
  return p >> 24;
}

// True once per rendering: the caller may print the first-filler report.
bool takeReport(std::atomic<unsigned char> *report) {
  return report && report->exchange(1) == 0;
}

// --- Sampling ---

// The still pel of a still point, with 8-bit fractions towards its right and
// upper neighbours. Points on the far edges are clamped to the edge pel (a
// 360-degree still wraps its right edge to its left); false outside.
struct Spot {
  int sx, sy;
  uint32_t wx, wy;
};

// The still pel at (sx, sy), and the step from a pel to the one above it (0
// on the top row, which is blended with itself).
inline const uint8_t *getStillPel(const SliceSetup &S, int sx, int sy) {
  return S.spels + (static_cast<size_t>(sy) * S.sw + sx) * 4;
}

inline ptrdiff_t getRowUp(const SliceSetup &S, int sy) {
  return static_cast<uint32_t>(sy) + 1 < S.sh ? 4 * static_cast<ptrdiff_t>(S.sw) : 0;
}

inline bool locateSpot(const SliceSetup &S, double fsx, double fsy, Spot *p) {
  if (!(fsx > -1 && fsy > -1 && fsx < S.sw + 1.0 && fsy < S.sh + 1.0)) return false;
  int sx = static_cast<int>(fsx), sy = static_cast<int>(fsy);
  double fx = fsx - sx, fy = fsy - sy;
  if (sx >= static_cast<int>(S.sw)) {
    if (S.wrap) {
      sx = 0;
    } else {
      sx = S.sw - 1;
      fx = 0;
    }
  }
  if (sy >= static_cast<int>(S.sh)) {
    sy = S.sh - 1;
    fy = 0;
  }
  p->sx = sx;
  p->sy = sy;
  p->wx = fx > 0 ? static_cast<uint32_t>(fx * 256 + 0.5) : 0;
  p->wy = fy > 0 ? static_cast<uint32_t>(fy * 256 + 0.5) : 0;
  return true;
}

#if defined(__x86_64__)
// The bilinear blend of a pel K, its right neighbour L (the next 4 bytes), N
// one row up and M beside N, in SSE2 (present on every x86-64 processor).
// The rows are blended first into 16-bit values, halved to fit the signed
// multiply-add that blends K and L; the result is rounded.
inline uint32_t blendSpotSse2(const uint8_t *k, ptrdiff_t oy, uint32_t wx, uint32_t wy) {
  const __m128i zero = _mm_setzero_si128();
  __m128i kl = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(k)), zero);
  __m128i nm = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(k + oy)), zero);
  __m128i v = _mm_add_epi16(_mm_mullo_epi16(kl, _mm_set1_epi16(static_cast<short>(256 - wy))),
                            _mm_mullo_epi16(nm, _mm_set1_epi16(static_cast<short>(wy))));
  v = _mm_srli_epi16(v, 1);
  __m128i pairs = _mm_unpacklo_epi16(v, _mm_srli_si128(v, 8));
  __m128i w = _mm_set1_epi32(static_cast<int>((256 - wx) | wx << 16));
  __m128i r = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(pairs, w), _mm_set1_epi32(1 << 14)), 15);
  r = _mm_packs_epi32(r, r);
  return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(r, r))) & 0xFFFFFF00u;
}
#endif

// Bilinear sample of R, G and B at the spot, T 0.
inline uint32_t sampleSpot(const SliceSetup &S, const Spot &p) {
  const uint8_t *k = getStillPel(S, p.sx, p.sy);
  ptrdiff_t oy = getRowUp(S, p.sy);
#if defined(__x86_64__)
  if (p.sx + 1 < static_cast<int>(S.sw)) return blendSpotSse2(k, oy, p.wx, p.wy);
#endif
  ptrdiff_t ox = p.sx + 1 < static_cast<int>(S.sw) ? 4 : (S.wrap ? -4 * p.sx : 0);
  uint32_t wx = p.wx, wy = p.wy, vx = 256 - wx, vy = 256 - wy;
  uint32_t out = 0;
  for (int c = 1; c < 4; c++) {
    uint32_t top = k[c] * vx + k[ox + c] * wx;
    uint32_t bottom = k[oy + c] * vx + k[oy + ox + c] * wx;
    out |= ((top * vy + bottom * wy + 32768) >> 16) << (8 * c);
  }
  return out;
}

// --- Grid lines ---

// The weight of the pel's own colour across a line of half width hw.
inline double getLineWeight(double frac, double hw) {
  return frac < hw ? 1 - frac / hw : (frac - hw) / hw;
}

// Blends a grid line into a sampled pel at direction (lon, lat), in degrees
// relative to the still.
uint32_t drawGridPel(const SliceSetup &S, uint32_t pel, double lon, double lat) {
  double lw = 1.91 * S.lw1, hw = lw / 2, lonw = lw;
  if (S.mode == MODE_LINEAR)
    lat += S.t;
  else
    lonw = lw / std::max(std::cos(lat * RAD_PER_DEG), 0.0001);
  double lonhw = lonw / 2;
  double Y = normPitch(lat + hw) + 90;
  int Z = static_cast<int>(Y);
  double latfrac = Y - Z;
  bool latHit = S.latsp != 0 && Z % S.latsp == 0 && latfrac < lw;
  double V = normYaw(lon + S.b + lonhw) + 180;
  int Sx = static_cast<int>(V);
  double lonfrac = V - Sx;
  bool lonHit = S.lonsp != 0 && (Sx + 180) % S.lonsp == 0 && lonfrac < lonw;
  if (!(latHit || lonHit) || !(S.lo < Y && Y < S.hi)) return pel;
  bool major = (latHit && Z % 90 == 0) || (lonHit && Sx % 90 == 0);
  double w = std::min(latHit ? getLineWeight(latfrac, hw) : 1.0,
                      lonHit ? getLineWeight(lonfrac, lonhw) : 1.0);
  uint32_t line = major ? RENDER_GRID_MAJOR : RENDER_GRID;
  uint32_t r = static_cast<uint32_t>(w * getPelR(pel) + (1 - w) * (line >> 16) + 0.5);
  uint32_t g = static_cast<uint32_t>(w * getPelG(pel) + (1 - w) * (line >> 8 & 0xFF) + 0.5);
  uint32_t b = static_cast<uint32_t>(w * getPelB(pel) + (1 - w) * (line & 0xFF) + 0.5);
  return packPel(r, g, b);
}

// The true direction of a point of a photograph shown flat at (X, Y).
void getPhotoDirection(const SliceSetup &S, double X, double Y, double *lon, double *lat) {
  double px = ((X + S.ravx / 2) * S.sppdx - static_cast<double>(S.sw / 2)) * S.mm;
  double py = ((S.ravy / 2 + Y) * S.sppdy - static_cast<double>(S.sh / 2)) * S.mm;
  double up = py * std::cos(S.trad) + S.f35 * std::sin(S.trad);
  double fwd = S.f35 * std::cos(S.trad) - py * std::sin(S.trad);
  *lon = normYaw(atan2Deg(px, fwd));
  *lat = normPitch(atan2Deg(up, std::sqrt(px * px + fwd * fwd)));
}

// --- Rows ---

// Per-column terms of a slice: for a sphere the plane x and x^2 + 1, for a
// flat still the yaw and the still x.
struct ColumnTerms {
  float *xs, *x2;   // sphere: plane x, x^2 + 1
  size_t stride;    // entries per row of the band arrays below
  float *lon, *lat; // sphere: the directions of a band of rows
  int32_t *sx, *sy; // sphere: their still pels (sx -1 outside the still)
  int32_t *w;       // sphere: their fractions wx | wy << 16
  double *X, *fsx;  // flat: yaw and still x
};

void reportFirstFill(const SliceSetup &S, const Spot &p, float fsx, SliceTally *tally) {
  if (!DiagTest || !takeReport(tally->report)) return;
  std::printf("** drawPV firstFill sx=%u sy=%u sdimx=%u sdimy=%u\n", static_cast<unsigned>(p.sx),
              static_cast<unsigned>(p.sy), S.sw, S.sh);
  std::printf("   fsx=%g oravx=%g sravoffx=%g sppdx=%g viewyaw=%g\n", fsx, S.ravx, S.xoff, S.sppdx,
              S.yaw);
}

// Records the still pel shown at the centre of the image; a point off the
// still leaves the centre unknown.
void recordCentre(PanView *view, const SliceSetup &S, double fsx, double fsy) {
  double rx = fsx + 0.5, ry = fsy + 0.5;
  bool on = rx >= 0 && rx < S.sw && ry >= 0 && ry < S.sh;
  view->centrepelx = on ? static_cast<int32_t>(rx) : PANVIEW_UNKNOWN_PEL;
  view->centrepely = on ? static_cast<int32_t>(ry) : PANVIEW_UNKNOWN_PEL;
}

// The column whose still point is the centre's when rendering row j, or -1:
// the pel at the middle of the image, or at half resolution the pel whose
// value the middle one copies.
int getCentreColumn(const SliceSetup &S, int j) {
  int row = S.H / 2 - (S.H / 2) % S.pelstep;
  return j == row ? S.W / 2 - (S.W / 2) % S.pelstep : -1;
}

// A still coordinate for the reports, 0 when it is no number.
int truncForReport(double v) {
  return (v > -2e9 && v < 2e9) ? static_cast<int>(v) : 0;
}

// The directions (lon, lat) of one row of a sphere view: the rectilinear
// view of the still's sphere. xs and x2 hold each column's plane x and
// x^2 + 1; y2, yc and yf are the row's y^2, y cos(pitch) + sin(pitch) and
// cos(pitch) - y sin(pitch).
void mapSphereRow(const FastTables &T, const float *xs, const float *x2, float y2, float yc,
                  float yf, float yaw, int n, float *lon, float *lat) {
  for (int i = 0; i < n; i++) {
    float r = std::sqrt(x2[i] + y2), v = yc / r;
    if (static_cast<int>(std::fabs(v) * ASIN_STEPS) > ASIN_INTERPOLATE) {
      // Near a pole 1 - |v| = (x^2 + yf^2) / (r (r + |yc|)), free of cancellation.
      float w = std::sqrt((xs[i] * xs[i] + yf * yf) / (2 * r * (r + std::fabs(yc))));
      lat[i] = std::copysign(90 - 2 * lookAsinLerp(T, w * ASIN_STEPS), v);
    } else {
      lat[i] = lookAsin(T, v);
    }
    float l = lookAtan2(T, xs[i], yf) + yaw;
    if (l < -180)
      l += 360;
    else if (l >= 180)
      l -= 360;
    lon[i] = l;
  }
}

#if defined(__x86_64__)
#define RENDER_AVX2 1

// mapSphereRow eight columns at a time; n is rounded up to a multiple of 8
// (the column arrays are padded).
__attribute__((target("avx2,fma"))) void mapSphereRowAvx2(const FastTables &T, const float *xs,
                                                          const float *x2, float y2, float yc,
                                                          float yf, float yaw, int n, float *lon,
                                                          float *lat) {
  const __m256 sign = _mm256_set1_ps(-0.0f), deg = _mm256_set1_ps(static_cast<float>(DEG_PER_RAD));
  const __m256 vy2 = _mm256_set1_ps(y2), vyc = _mm256_set1_ps(yc), vyaw = _mm256_set1_ps(yaw);
  const __m256 ax = _mm256_set1_ps(std::fabs(yf)), tiny = _mm256_set1_ps(1e-30f);
  const __m256 n90 = _mm256_set1_ps(90), n180 = _mm256_set1_ps(180), n360 = _mm256_set1_ps(360);
  const __m256 sasin = _mm256_set1_ps(ASIN_STEPS), satan = _mm256_set1_ps(ATAN_STEPS);
  const __m256i zero = _mm256_setzero_si256(), one = _mm256_set1_epi32(1);
  const __m256i kasin = _mm256_set1_epi32(ASIN_STEPS), klerp = _mm256_set1_epi32(ASIN_STEPS - 1);
  const __m256i katan = _mm256_set1_epi32(ATAN_STEPS), kflat = _mm256_set1_epi32(ASIN_INTERPOLATE);
  const bool back = yf < 0;
  for (int i = 0; i < n; i += 8) {
    // Latitude.
    __m256 x = _mm256_loadu_ps(xs + i);
    __m256 rr = _mm256_sqrt_ps(_mm256_add_ps(_mm256_loadu_ps(x2 + i), vy2));
    __m256 v = _mm256_div_ps(vyc, rr);
    __m256 av = _mm256_andnot_ps(sign, v);
    __m256i k = _mm256_cvttps_epi32(_mm256_mul_ps(av, sasin));
    k = _mm256_max_epi32(_mm256_min_epi32(k, kasin), zero);
    __m256 e = _mm256_i32gather_ps(T.asinv, k, 4);
    __m256i flat = _mm256_cmpgt_epi32(k, kflat);
    if (!_mm256_testz_si256(flat, flat)) {
      // Near a pole 1 - |v| = (x^2 + yf^2) / (r (r + |yc|)), free of cancellation.
      __m256 num = _mm256_fmadd_ps(x, x, _mm256_set1_ps(yf * yf));
      __m256 den =
          _mm256_mul_ps(_mm256_add_ps(rr, rr), _mm256_add_ps(rr, _mm256_set1_ps(std::fabs(yc))));
      __m256 w = _mm256_sqrt_ps(_mm256_div_ps(num, den));
      __m256 a = _mm256_mul_ps(w, sasin);
      __m256i kw = _mm256_max_epi32(_mm256_min_epi32(_mm256_cvttps_epi32(a), klerp), zero);
      __m256 t0 = _mm256_i32gather_ps(T.asinv, kw, 4);
      __m256 t1 = _mm256_i32gather_ps(T.asinv, _mm256_add_epi32(kw, one), 4);
      __m256 ew =
          _mm256_fmadd_ps(_mm256_sub_ps(t1, t0), _mm256_sub_ps(a, _mm256_cvtepi32_ps(kw)), t0);
      __m256 near90 = _mm256_fnmadd_ps(_mm256_set1_ps(2), ew, n90);
      e = _mm256_blendv_ps(e, near90, _mm256_castsi256_ps(flat));
    }
    e = _mm256_blendv_ps(e, _mm256_mul_ps(av, deg),
                         _mm256_castsi256_ps(_mm256_cmpeq_epi32(k, zero)));
    _mm256_storeu_ps(lat + i, _mm256_or_ps(e, _mm256_and_ps(v, sign)));
    // Longitude.
    __m256 ay = _mm256_andnot_ps(sign, x);
    __m256 steep = _mm256_cmp_ps(ay, ax, _CMP_GT_OQ);
    __m256 r = _mm256_div_ps(_mm256_min_ps(ay, ax), _mm256_max_ps(_mm256_max_ps(ay, ax), tiny));
    __m256i kr = _mm256_max_epi32(
        _mm256_min_epi32(_mm256_cvttps_epi32(_mm256_mul_ps(r, satan)), katan), zero);
    __m256 t = _mm256_i32gather_ps(T.atanv, kr, 4);
    t = _mm256_blendv_ps(t, _mm256_mul_ps(r, deg),
                         _mm256_castsi256_ps(_mm256_cmpeq_epi32(kr, zero)));
    t = _mm256_blendv_ps(t, _mm256_sub_ps(n90, t), steep);
    if (back) t = _mm256_sub_ps(n180, t);
    __m256 l = _mm256_add_ps(_mm256_or_ps(t, _mm256_and_ps(x, sign)), vyaw);
    l = _mm256_add_ps(l, _mm256_and_ps(_mm256_cmp_ps(l, _mm256_set1_ps(-180), _CMP_LT_OQ), n360));
    l = _mm256_sub_ps(l, _mm256_and_ps(_mm256_cmp_ps(l, n180, _CMP_GE_OQ), n360));
    _mm256_storeu_ps(lon + i, l);
  }
}

// The still pels of a row of directions, as locateSpot finds them (a
// 360-degree still: the right edge wraps).
__attribute__((target("avx2,fma"))) void locateSphereRowAvx2(const SliceSetup &S, const float *lon,
                                                             const float *lat, int n, int32_t *sxs,
                                                             int32_t *sys, int32_t *ws) {
  const __m256 xoff = _mm256_set1_ps(static_cast<float>(S.xoff));
  const __m256 yoff = _mm256_set1_ps(static_cast<float>(S.yoff));
  const __m256 sppdx = _mm256_set1_ps(static_cast<float>(S.sppdx));
  const __m256 sppdy = _mm256_set1_ps(static_cast<float>(S.sppdy));
  const __m256 lo = _mm256_set1_ps(-1), zero = _mm256_setzero_ps();
  const __m256 xhi = _mm256_set1_ps(S.sw + 1.0f), yhi = _mm256_set1_ps(S.sh + 1.0f);
  const __m256 scale = _mm256_set1_ps(256), half = _mm256_set1_ps(0.5f);
  const __m256i sw = _mm256_set1_epi32(static_cast<int>(S.sw));
  const __m256i swm = _mm256_set1_epi32(static_cast<int>(S.sw) - 1);
  const __m256i shm = _mm256_set1_epi32(static_cast<int>(S.sh) - 1);
  for (int i = 0; i < n; i += 8) {
    __m256 fsx = _mm256_mul_ps(_mm256_sub_ps(_mm256_loadu_ps(lon + i), xoff), sppdx);
    __m256 fsy = _mm256_mul_ps(_mm256_sub_ps(_mm256_loadu_ps(lat + i), yoff), sppdy);
    __m256 inside = _mm256_and_ps(
        _mm256_and_ps(_mm256_cmp_ps(fsx, lo, _CMP_GT_OQ), _mm256_cmp_ps(fsy, lo, _CMP_GT_OQ)),
        _mm256_and_ps(_mm256_cmp_ps(fsx, xhi, _CMP_LT_OQ), _mm256_cmp_ps(fsy, yhi, _CMP_LT_OQ)));
    fsx = _mm256_and_ps(fsx, inside); // no number outside: keeps the conversions tame
    fsy = _mm256_and_ps(fsy, inside);
    __m256i ix = _mm256_cvttps_epi32(fsx), iy = _mm256_cvttps_epi32(fsy);
    __m256 fx = _mm256_max_ps(_mm256_sub_ps(fsx, _mm256_cvtepi32_ps(ix)), zero);
    __m256 fy = _mm256_max_ps(_mm256_sub_ps(fsy, _mm256_cvtepi32_ps(iy)), zero);
    ix = _mm256_sub_epi32(ix, _mm256_and_si256(_mm256_cmpgt_epi32(ix, swm), sw));
    __m256i top = _mm256_cmpgt_epi32(iy, shm);
    iy = _mm256_blendv_epi8(iy, shm, top);
    fy = _mm256_andnot_ps(_mm256_castsi256_ps(top), fy);
    __m256i wx = _mm256_cvttps_epi32(_mm256_fmadd_ps(fx, scale, half));
    __m256i wy = _mm256_cvttps_epi32(_mm256_fmadd_ps(fy, scale, half));
    ix = _mm256_blendv_epi8(_mm256_set1_epi32(-1), ix, _mm256_castps_si256(inside));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(sxs + i), ix);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(sys + i), iy);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(ws + i),
                        _mm256_or_si256(wx, _mm256_slli_epi32(wy, 16)));
  }
}

// The 16-bit bilinear rows of four gathered pels (4 channels each) and their
// vertical neighbours, as blendSpotSse2 blends them: weights 256 - wy and wy
// are repeated over each pel's channels.
__attribute__((target("avx2"))) inline __m256i blendRowsAvx2(__m256i k, __m256i n, __m256i vy,
                                                             __m256i wy) {
  return _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(k, vy), _mm256_mullo_epi16(n, wy)),
                           1);
}

// The horizontal blend of one pel's channels per 128-bit lane, rounded.
__attribute__((target("avx2"))) inline __m256i blendColumnsAvx2(__m256i pairs, __m256i w) {
  return _mm256_srai_epi32(
      _mm256_add_epi32(_mm256_madd_epi16(pairs, w), _mm256_set1_epi32(1 << 14)), 15);
}

// Samples eight spots at once with the arithmetic of blendSpotSse2 (so the
// pels are the same). False, writing nothing, when a spot is outside the
// still or on its last column (those take the single-pel path).
__attribute__((target("avx2"))) bool sampleGroupAvx2(const SliceSetup &S, const int32_t *sxs,
                                                     const int32_t *sys, const int32_t *ws,
                                                     uint32_t *out) {
  const __m256i zero = _mm256_setzero_si256(), sw = _mm256_set1_epi32(static_cast<int>(S.sw));
  __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(sxs));
  __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(sys));
  __m256i odd =
      _mm256_or_si256(_mm256_cmpgt_epi32(zero, x),
                      _mm256_cmpeq_epi32(x, _mm256_set1_epi32(static_cast<int>(S.sw) - 1)));
  if (!_mm256_testz_si256(odd, odd)) return false;
  const int *base = reinterpret_cast<const int *>(S.spels);
  __m256i k = _mm256_add_epi32(_mm256_mullo_epi32(y, sw), x);
  __m256i top = _mm256_cmpeq_epi32(y, _mm256_set1_epi32(static_cast<int>(S.sh) - 1));
  __m256i n = _mm256_add_epi32(k, _mm256_andnot_si256(top, sw));
  const __m256i one = _mm256_set1_epi32(1);
  __m256i K = _mm256_i32gather_epi32(base, k, 4),
          L = _mm256_i32gather_epi32(base, _mm256_add_epi32(k, one), 4);
  __m256i N = _mm256_i32gather_epi32(base, n, 4),
          M = _mm256_i32gather_epi32(base, _mm256_add_epi32(n, one), 4);
  __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(ws));
  __m256i wy = _mm256_srli_epi32(w, 16), wx = _mm256_and_si256(w, _mm256_set1_epi32(0xFFFF));
  __m256i wyp = _mm256_or_si256(wy, _mm256_slli_epi32(wy, 16));
  __m256i vyp = _mm256_sub_epi16(_mm256_set1_epi16(256), wyp);
  __m256i wyLo = _mm256_unpacklo_epi32(wyp, wyp), wyHi = _mm256_unpackhi_epi32(wyp, wyp);
  __m256i vyLo = _mm256_unpacklo_epi32(vyp, vyp), vyHi = _mm256_unpackhi_epi32(vyp, vyp);
  __m256i kLo =
      blendRowsAvx2(_mm256_unpacklo_epi8(K, zero), _mm256_unpacklo_epi8(N, zero), vyLo, wyLo);
  __m256i kHi =
      blendRowsAvx2(_mm256_unpackhi_epi8(K, zero), _mm256_unpackhi_epi8(N, zero), vyHi, wyHi);
  __m256i lLo =
      blendRowsAvx2(_mm256_unpacklo_epi8(L, zero), _mm256_unpacklo_epi8(M, zero), vyLo, wyLo);
  __m256i lHi =
      blendRowsAvx2(_mm256_unpackhi_epi8(L, zero), _mm256_unpackhi_epi8(M, zero), vyHi, wyHi);
  __m256i wxp =
      _mm256_or_si256(_mm256_sub_epi32(_mm256_set1_epi32(256), wx), _mm256_slli_epi32(wx, 16));
  __m256i r0 = blendColumnsAvx2(_mm256_unpacklo_epi16(kLo, lLo), _mm256_shuffle_epi32(wxp, 0x00));
  __m256i r1 = blendColumnsAvx2(_mm256_unpackhi_epi16(kLo, lLo), _mm256_shuffle_epi32(wxp, 0x55));
  __m256i r2 = blendColumnsAvx2(_mm256_unpacklo_epi16(kHi, lHi), _mm256_shuffle_epi32(wxp, 0xAA));
  __m256i r3 = blendColumnsAvx2(_mm256_unpackhi_epi16(kHi, lHi), _mm256_shuffle_epi32(wxp, 0xFF));
  __m256i pels = _mm256_packus_epi16(_mm256_packs_epi32(r0, r1), _mm256_packs_epi32(r2, r3));
  pels = _mm256_and_si256(pels, _mm256_set1_epi32(static_cast<int>(0xFFFFFF00u)));
  _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), pels);
  return true;
}

bool hasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return has && vectorUnitsAllowed.load(std::memory_order_relaxed);
}
#endif

// The still pels of a row of directions, one at a time.
void locateSphereRow(const SliceSetup &S, const float *lon, const float *lat, int n, int32_t *sxs,
                     int32_t *sys, int32_t *ws) {
  float xoff = static_cast<float>(S.xoff), yoff = static_cast<float>(S.yoff);
  float sppdx = static_cast<float>(S.sppdx), sppdy = static_cast<float>(S.sppdy);
  for (int i = 0; i < n; i++) {
    Spot p;
    if (locateSpot(S, (lon[i] - xoff) * sppdx, (lat[i] - yoff) * sppdy, &p)) {
      sxs[i] = p.sx;
      sys[i] = p.sy;
      ws[i] = static_cast<int32_t>(p.wx | p.wy << 16);
    } else {
      sxs[i] = -1;
    }
  }
}

// Maps row j of a sphere to directions and still pels, into row b of the band.
void mapSphereSpots(const SliceSetup &S, const ColumnTerms &ct, int j, int b) {
  float y = static_cast<float>(-S.paovy / 2 * RAD_PER_DEG + j * S.dy);
  float y2 = y * y, yc = static_cast<float>(y * S.c + S.s), yf = static_cast<float>(S.c - y * S.s);
  float yaw = static_cast<float>(S.yaw);
  size_t o = b * ct.stride;
#ifdef RENDER_AVX2
  if (hasAvx2()) {
    mapSphereRowAvx2(*S.tables, ct.xs, ct.x2, y2, yc, yf, yaw, S.W, ct.lon + o, ct.lat + o);
    locateSphereRowAvx2(S, ct.lon + o, ct.lat + o, S.W, ct.sx + o, ct.sy + o, ct.w + o);
    return;
  }
#endif
  mapSphereRow(*S.tables, ct.xs, ct.x2, y2, yc, yf, yaw, S.W, ct.lon + o, ct.lat + o);
  locateSphereRow(S, ct.lon + o, ct.lat + o, S.W, ct.sx + o, ct.sy + o, ct.w + o);
}

// Asks for the two still rows a spot blends, ahead of their use.
inline void prefetchSpot(const SliceSetup &S, int32_t sx, int32_t sy) {
  if (sx < 0) return;
  const uint8_t *k = getStillPel(S, sx, sy);
  __builtin_prefetch(k);
  __builtin_prefetch(k + getRowUp(S, sy));
}

// Where a band is sampled after its row b: the same columns of the next row
// sampled (at half resolution the odd rows are copies), or after its last
// row, the next run of its first row.
struct Ahead {
  ptrdiff_t offset; // from an entry of row b to the entry sampled a run later
  int end;          // columns of row b from here on have no such entry
};

Ahead getAhead(const SliceSetup &S, const ColumnTerms &ct, int b, int rows, int i1) {
  if (!S.spread) return {0, 0};
  ptrdiff_t next = b + S.pelstep;
  if (next < rows) return {(next - b) * static_cast<ptrdiff_t>(ct.stride), i1};
  return {RUN_COLUMNS - static_cast<ptrdiff_t>(b) * static_cast<ptrdiff_t>(ct.stride),
          std::min(i1, S.W - RUN_COLUMNS)};
}

// One row of a band's entries, as sampleSphereRun reads them.
struct BandRow {
  const float *lon, *lat;
  const int32_t *sx, *sy, *w;
  int centre; // the column whose still point is recorded, or -1
};

// Samples entry i of a band row: the still pels bilinearly, or the filler.
void sampleSpherePel(const SliceSetup &S, PanView *view, const BandRow &R, int i, uint32_t *out,
                     SliceTally *tally) {
  float lon = R.lon[i], lat = R.lat[i];
  if (i == R.centre) recordCentre(view, S, (lon - S.xoff) * S.sppdx, (lat - S.yoff) * S.sppdy);
  if (R.sx[i] >= 0) {
    Spot p = {R.sx[i], R.sy[i], static_cast<uint32_t>(R.w[i]) & 0xFFFF,
              static_cast<uint32_t>(R.w[i]) >> 16};
    uint32_t pel = sampleSpot(S, p);
    out[i] = S.grid ? drawGridPel(S, pel, lon, lat) : pel;
  } else {
    out[i] = S.filler;
    tally->fillers++;
    float fsx = static_cast<float>((lon - S.xoff) * S.sppdx);
    Spot p = {truncForReport(fsx), truncForReport((lat - S.yoff) * S.sppdy), 0, 0};
    reportFirstFill(S, p, fsx, tally);
  }
}

// True when a band row may be sampled eight entries at a time: nothing
// about it needs the single-pel path (a grid, half resolution).
bool canSampleGroups(const SliceSetup &S) {
#ifdef RENDER_AVX2
  return !S.grid && S.pelstep == 1 && S.gather && hasAvx2();
#else
  (void)S;
  return false;
#endif
}

// Samples entries i .. i + n - 1, eight at once where none of them is the
// recorded centre, outside the still or on its last column.
void sampleSphereGroup(const SliceSetup &S, PanView *view, const BandRow &R, int i, int n,
                       uint32_t *out, SliceTally *tally) {
#ifdef RENDER_AVX2
  if (n == 8 && !(R.centre >= i && R.centre < i + 8) &&
      sampleGroupAvx2(S, R.sx + i, R.sy + i, R.w + i, out + i))
    return;
#endif
  for (int k = i; k < i + n; k++) sampleSpherePel(S, view, R, k, out, tally);
}

// Samples columns i0 .. i1 - 1 of row j of a sphere, mapped into row b of a
// band of the given rows. A minified view reads the still faster than the
// processor's own prefetching follows, so each spot asks for the still pels
// of the spot sampled a run later.
void sampleSphereRun(const SliceSetup &S, PanView *view, const ColumnTerms &ct, int b, int rows,
                     int j, int i0, int i1, uint32_t *out, SliceTally *tally) {
  size_t o = b * ct.stride;
  BandRow R = {ct.lon + o, ct.lat + o, ct.sx + o, ct.sy + o, ct.w + o, getCentreColumn(S, j)};
  int step = S.pelstep, group = canSampleGroups(S) ? 8 : 1;
  Ahead ahead = getAhead(S, ct, b, rows, i1);
  for (int i = i0; i < i1;) {
    if (step > 1 && (i % step) != 0) {
      out[i] = out[i - i % step];
      i++;
      continue;
    }
    int n = std::min(group, i1 - i);
    for (int k = i; k < i + n && k < ahead.end; k++)
      prefetchSpot(S, R.sx[k + ahead.offset], R.sy[k + ahead.offset]);
    sampleSphereGroup(S, view, R, i, n, out, tally);
    i += n;
  }
}

// Renders row j of a still shown flat (a photograph or a plain picture). X
// holds each column's yaw and fsx its still x.
void renderFlatRow(const SliceSetup &S, PanView *view, const double *X, const double *fsxs, int j,
                   uint32_t *out, SliceTally *tally) {
  double Y = normPitch((-S.paovy / 2 * RAD_PER_DEG + j * S.dy) * DEG_PER_RAD + S.pitch);
  double fsy = (Y - S.yoff) * S.sppdy;
  int centre = getCentreColumn(S, j);
  int step = S.pelstep;
  for (int i = 0; i < S.W; i++) {
    if (step > 1 && (i % step) != 0) {
      out[i] = out[i - i % step];
      continue;
    }
    if (i == centre) recordCentre(view, S, fsxs[i], fsy);
    Spot p;
    if (locateSpot(S, fsxs[i], fsy, &p)) {
      uint32_t pel = sampleSpot(S, p);
      if (S.grid) {
        double lon = X[i], lat = Y;
        if (S.mode == MODE_PHOTO) getPhotoDirection(S, X[i], Y, &lon, &lat);
        pel = drawGridPel(S, pel, lon, lat);
      }
      out[i] = pel;
    } else {
      out[i] = S.filler;
      tally->fillers++;
      p.sx = truncForReport(fsxs[i]);
      p.sy = truncForReport(fsy);
      reportFirstFill(S, p, static_cast<float>(fsxs[i]), tally);
    }
  }
}

// The colour table, or else the saturation, over one rendered row.
void enhanceRow(const PanView *view, uint32_t *out, int W) {
  if (view->jewel) {
    const uint32_t *lut = view->lut;
    for (int i = 0; i < W; i++) {
      uint32_t p = out[i];
      out[i] = packPel(lut[getPelR(p)] >> 16 & 0xFF, lut[getPelG(p)] >> 8 & 0xFF,
                       lut[getPelB(p)] & 0xFF);
    }
    return;
  }
  double satur = view->enhance.satur;
  if (satur == 0 || std::isnan(satur)) return;
  for (int i = 0; i < W; i++) {
    uint32_t p = out[i];
    double c[3] = {static_cast<double>(getPelR(p)), static_cast<double>(getPelG(p)),
                   static_cast<double>(getPelB(p))};
    double n = 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2];
    uint32_t v[3];
    for (int k = 0; k < 3; k++) {
      double e = c[k] - satur * (n - c[k]);
      v[k] = e < 0 ? 0 : (e > 255 ? 255 : static_cast<uint32_t>(e));
    }
    out[i] = packPel(v[0], v[1], v[2]);
  }
}

// --- Slice set-up ---

// The values every slice needs from the still and the view. Returns 0, or
// the negative code of getStillRAVs (-1 too when the angles are not above 0)
// or getPanViewPAOVs.
int findRenderBasis(const PanView *view, RenderBasis *basis) {
  double rd, paov;
  int rc = getStillRAVs(view->still, &rd, &basis->ravx, &basis->ravy);
  if (rc < 0) return rc;
  if (!(basis->ravx > 0) || !(basis->ravy > 0)) return -1;
  rc = getPanViewPAOVs(view, &paov, &basis->paovx, &basis->paovy);
  if (rc < 0) return rc;
  basis->focal35 = getStillFocal35(view->still);
  return 0;
}

int getMode(Still *still) {
  if (isStillSphere(still)) return MODE_SPHERE;
  return isStillPhoto(still) ? MODE_PHOTO : MODE_LINEAR;
}

// Sets up a slice; 0, or findRenderBasis's code.
int prepareSlice(const PanViewSlice *slice, SliceSetup *S) {
  PanView *view = slice->view;
  Still *still = view->still;
  Image *image = slice->image;
  std::memset(static_cast<void *>(S), 0, sizeof(*S));
  S->W = static_cast<int>(image->x);
  S->H = static_cast<int>(image->y);
  S->pelstep = std::max(1, static_cast<int>(view->pelstep));
  S->yaw = view->stance.yaw;
  S->pitch = view->stance.pitch;
  S->sw = still->image->x;
  S->sh = still->image->y;
  S->spels = still->image->pels;
  S->mm = FRAME35_DIAGONAL /
          std::sqrt(static_cast<double>(S->sw) * S->sw + static_cast<double>(S->sh) * S->sh);
  S->t = std::isnan(still->tilt) ? 0 : still->tilt;
  S->trad = S->t * RAD_PER_DEG;
  S->b = std::isnan(still->bear) ? 0 : still->bear;
  RenderBasis own;
  const RenderBasis *basis = slice->basis;
  if (!basis) {
    int rc = findRenderBasis(view, &own);
    if (rc != 0) return rc;
    basis = &own;
  }
  S->f35 = basis->focal35;
  S->ravx = basis->ravx;
  S->ravy = basis->ravy;
  S->paovx = basis->paovx;
  S->paovy = basis->paovy;
  S->mode = getMode(still);
  S->wrap = S->mode == MODE_SPHERE;
  S->xoff = -S->ravx / 2;
  S->yoff = isStillSphere(still) ? -90 : -S->ravy / 2;
  S->sppdx = S->sw / S->ravx;
  S->sppdy = S->sh / S->ravy;
  double zoom = std::pow(10.0, view->stance.power);
  S->lw1 = 1.61 / (zoom * (S->sppdx + S->sppdy) / 2);
  // Once per rendering, by the first slice; the first-filler report is the
  // filler's alone.
  if (DiagTest && S->mode != MODE_SPHERE && slice->number == 0 &&
      (S->paovx > 1.0001 * S->ravx || S->paovy > 1.0001 * S->ravy))
    std::printf("** drawPV AOVs suspect:  paovx=%g > sravx=%g or paovy=%g > sravy=%g \n", S->paovx,
                S->ravx, S->paovy, S->ravy);
  S->c = std::cos(S->pitch * RAD_PER_DEG);
  S->s = std::sin(S->pitch * RAD_PER_DEG);
  S->lo = S->mode == MODE_SPHERE ? 0.9 : 0;
  S->hi = S->mode == MODE_SPHERE ? 179.1 : 180;
  S->dx = S->paovx * RAD_PER_DEG / S->W;
  S->dy = S->paovy * RAD_PER_DEG / S->H;
  S->spread = S->dx * DEG_PER_RAD * S->sppdx >= 1;
  S->gather = static_cast<uint64_t>(S->sw) * S->sh < (uint64_t(1) << 31);
  if (DiagTest && static_cast<int>(S->dx - S->dy) != 0)
    std::printf("drawPVISlice steps: %g %g\n", S->dx, S->dy);
  S->latsp = slice->latspacing;
  S->lonsp = slice->lonspacing;
  S->grid = S->latsp != 0 || S->lonsp != 0;
  S->filler = packColour(DiagTest ? RENDER_FILLER_TEST : RENDER_FILLER);
  S->tables = &getFastTables();
  return 0;
}

bool makeColumnTerms(const SliceSetup &S, ColumnTerms *ct) {
  size_t n = (static_cast<size_t>(S.W) + 7) / 8 * 8; // whole vectors of 8 floats
  size_t bytes = n * (2 * sizeof(float) + 2 * sizeof(double)) +
                 n * BAND_ROWS * (2 * sizeof(float) + 3 * sizeof(int32_t));
  void *area = memAlloc(bytes);
  if (!area) return false;
  std::memset(area, 0, bytes);
  ct->X = static_cast<double *>(area);
  ct->fsx = ct->X + n;
  ct->xs = reinterpret_cast<float *>(ct->fsx + n);
  ct->x2 = ct->xs + n;
  ct->lon = ct->x2 + n;
  ct->stride = n;
  ct->lat = ct->lon + n * BAND_ROWS;
  ct->sx = reinterpret_cast<int32_t *>(ct->lat + n * BAND_ROWS);
  ct->sy = ct->sx + n * BAND_ROWS;
  ct->w = ct->sy + n * BAND_ROWS;
  for (int i = 0; i < S.W; i++) {
    double x = -S.paovx / 2 * RAD_PER_DEG + i * S.dx;
    ct->xs[i] = static_cast<float>(x);
    ct->x2[i] = static_cast<float>(x * x + 1);
    ct->X[i] = normYaw(x * DEG_PER_RAD + S.yaw);
    ct->fsx[i] = (ct->X[i] - S.xoff) * S.sppdx;
  }
  return true;
}

bool isCopiedRow(const SliceSetup &S, const PanViewSlice *slice, int j) {
  return S.pelstep > 1 && j % S.pelstep != 0 && j - j % S.pelstep >= slice->first;
}

// Copies a row at half resolution from the one below it, which this thread
// has finished, enhancement included.
void copyRow(const SliceSetup &S, uint32_t *pels, int j) {
  std::memcpy(pels + static_cast<size_t>(j) * S.W,
              pels + static_cast<size_t>(j - j % S.pelstep) * S.W, S.W * 4);
}

// A sphere is rendered a band of rows at a time, in runs of columns across
// the band, so the still pels of neighbouring rows are sampled while they
// are still in the cache.
void renderSphereBand(const PanViewSlice *slice, const SliceSetup &S, const ColumnTerms &ct, int j0,
                      int j1, SliceTally *tally) {
  uint32_t *pels = reinterpret_cast<uint32_t *>(slice->image->pels);
  for (int j = j0; j < j1; j++)
    if (!isCopiedRow(S, slice, j)) mapSphereSpots(S, ct, j, j - j0);
  for (int i0 = 0; i0 < S.W; i0 += RUN_COLUMNS)
    for (int j = j0; j < j1; j++)
      if (!isCopiedRow(S, slice, j))
        sampleSphereRun(S, slice->view, ct, j - j0, j1 - j0, j, i0, std::min(i0 + RUN_COLUMNS, S.W),
                        pels + static_cast<size_t>(j) * S.W, tally);
  for (int j = j0; j < j1; j++)
    if (!isCopiedRow(S, slice, j))
      enhanceRow(slice->view, pels + static_cast<size_t>(j) * S.W, S.W);
  for (int j = j0; j < j1; j++)
    if (isCopiedRow(S, slice, j)) copyRow(S, pels, j);
}

void renderRows(const PanViewSlice *slice, const SliceSetup &S, const ColumnTerms &ct,
                SliceTally *tally) {
  uint32_t *pels = reinterpret_cast<uint32_t *>(slice->image->pels);
  int end = slice->first + slice->rows;
  if (S.mode == MODE_SPHERE) {
    for (int j0 = slice->first; j0 < end; j0 += BAND_ROWS)
      renderSphereBand(slice, S, ct, j0, std::min(j0 + BAND_ROWS, end), tally);
    return;
  }
  for (int j = slice->first; j < end; j++) {
    if (isCopiedRow(S, slice, j)) {
      copyRow(S, pels, j);
      continue;
    }
    uint32_t *out = pels + static_cast<size_t>(j) * S.W;
    renderFlatRow(S, slice->view, ct.X, ct.fsx, j, out, tally);
    enhanceRow(slice->view, out, S.W);
  }
}

// The resolution of this rendering: half while dragging slowly, with a
// hysteresis between 11 and 23 frames per second.
int32_t choosePelstep(const PanView *view) {
  if (!view->dragging) return 1;
  double f = view->drawtime > 0 ? 1 / view->drawtime : 1e9;
  if (f >= 23) return 1;
  if (f <= 11) return 2;
  return view->pelstep >= 2 ? 2 : 1;
}

void runSlice(PanViewSlice *slice) {
  drawPanViewInsetSlice(slice);
}

// Runs the slices on threads of their own; a slice whose thread cannot be
// started runs on this thread.
void runSlices(PanViewSlice *slices, int n) {
  std::thread threads[RENDER_MAX_SLICES];
  bool started[RENDER_MAX_SLICES] = {};
  for (int i = 0; i < n; i++) {
    try {
      threads[i] = std::thread(runSlice, &slices[i]);
      started[i] = true;
    } catch (const std::system_error &) {
      if (Diag) std::printf("Skylumen drawPanViewInset could not start thread\n");
    }
  }
  for (int i = 0; i < n; i++)
    if (!started[i]) drawPanViewInsetSlice(&slices[i]);
  for (int i = 0; i < n; i++)
    if (started[i]) threads[i].join();
}

// A grid spacing is a whole number of degrees that an int holds.
bool isWholeSpacing(double v) {
  return std::trunc(v) == v && std::fabs(v) <= 2147483647.0;
}

} // namespace

void allowRenderVectorUnits(bool allow) {
  vectorUnitsAllowed = allow;
}

float asinDegFast(float x) {
  return lookAsin(getFastTables(), x);
}

float atan2DegFast(float y, float x) {
  return lookAtan2(getFastTables(), y, x);
}

int getPanViewSlices(int rows, int cores, int pelstep, int32_t *first, int32_t *count) {
  if (rows < 1) return 0;
  int n = std::max(1, std::min({cores, RENDER_MAX_SLICES, rows}));
  int r = rows / n;
  if (pelstep > 1) {
    r -= r % pelstep;
    if (r == 0) r = pelstep;
    n = std::min(n, (rows + r - 1) / r);
  }
  for (int i = 0; i < n; i++) {
    first[i] = i * r;
    count[i] = i < n - 1 ? r : rows - (n - 1) * r;
  }
  return n;
}

void drawPanViewInsetSlice(PanViewSlice *slice) {
  if (!slice || !slice->image || !slice->view) return;
  int height = static_cast<int>(slice->image->y);
  if (slice->first < 0 || slice->first >= height || slice->rows < 1 ||
      slice->rows > height - slice->first) {
    std::printf("drawPanViewInsetSlice bad start, rows: %d, %d\n", slice->first, slice->rows);
    return;
  }
  PanView *view = slice->view;
  if (!view->appbase || !view->still || !view->still->image) return;
  std::atomic<unsigned char> own{0};
  SliceTally tally = {0, slice->report ? slice->report : &own};
  SliceSetup S;
  ColumnTerms ct;
  if ((slice->rc = prepareSlice(slice, &S)) != 0) return;
  if (!makeColumnTerms(S, &ct)) {
    slice->rc = -3;
    return;
  }
  renderRows(slice, S, ct, &tally);
  memFree(ct.X);
  slice->fillers = tally.fillers;
}

int drawPanViewInset(PanView *view, Image *image, double latspacing, double lonspacing) {
  if (!view) return -2;
  if (!isWholeSpacing(latspacing) || !isWholeSpacing(lonspacing)) return -2;
  if (!view->appbase) return -1;
  if (!image || !image->pels || image->x < 1 || image->y < 1) return -2;
  lockMutex(view->mutexstill);
  if (!view->still || !view->still->image) {
    std::printf("drawPanViewInset missing Still\n");
    unlockMutex(view->mutexstill);
    return -2;
  }
  view->pelstep = choosePelstep(view);
  view->firstfill = 0;
  view->fillercount = 0;
  double start = getPreciseSeconds();
  int32_t first[RENDER_MAX_SLICES], count[RENDER_MAX_SLICES];
  int n = getPanViewSlices(static_cast<int>(image->y), view->cores, view->pelstep, first, count);
  std::atomic<unsigned char> report{0};
  RenderBasis basis;
  int rc = findRenderBasis(view, &basis);
  PanViewSlice slices[RENDER_MAX_SLICES];
  for (int i = 0; i < n; i++)
    slices[i] = {i,
                 view,
                 image,
                 first[i],
                 count[i],
                 static_cast<int32_t>(latspacing),
                 static_cast<int32_t>(lonspacing),
                 0,
                 &report,
                 &basis,
                 0};
  if (rc == 0) runSlices(slices, n);
  int32_t fillers = 0;
  for (int i = 0; i < n; i++) {
    fillers += slices[i].fillers;
    if (rc == 0) rc = slices[i].rc;
  }
  view->fillercount = fillers;
  view->firstfill = report.load();
  view->drawtime = getPreciseSeconds() - start;
  if (DiagTest && fillers > 0) std::printf("Filler count=%d pels\n", fillers);
  unlockMutex(view->mutexstill);
  return rc;
}
