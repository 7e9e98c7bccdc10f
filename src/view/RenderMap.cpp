#include "foundation/Angles.h"
#include "view/Projection.h"
#include "view/RenderSlice.h"

#include <cmath>

// Mapping the pels of a row of a sphere view to directions: the rectilinear
// view with its per-row terms, and the wide projections through the rays of
// view/Projection.h, each as a plain loop and eight columns at a time.

namespace render {

namespace {

const float PI_F = static_cast<float>(ANGLE_PI);

// The latitude of a ray (right a, up, forward fwd, of length r) in degrees.
inline float lookRayLatitude(const FastTables &T, float a, float up, float fwd, float r) {
  float v = up / r;
  if (static_cast<int>(std::fabs(v) * ASIN_STEPS) <= ASIN_INTERPOLATE) return lookAsin(T, v);
  // Near a pole 1 - |v| = (a^2 + fwd^2) / (r (r + |up|)), free of cancellation.
  float w = std::sqrt((a * a + fwd * fwd) / (2 * r * (r + std::fabs(up))));
  return std::copysign(90 - 2 * lookAsinLerp(T, w * ASIN_STEPS), v);
}

// The longitude of a ray plus the view's yaw, in [-180, 180).
inline float lookRayLongitude(const FastTables &T, float a, float fwd, float yaw) {
  float l = lookAtan2(T, a, fwd) + yaw;
  if (l < -180) return l + 360;
  return l >= 180 ? l - 360 : l;
}

// The directions (lon, lat) of one row of a sphere view: the rectilinear
// view of the still's sphere. xs and x2 hold each column's plane x and
// x^2 + 1; y2, yc and yf are the row's y^2, y cos(pitch) + sin(pitch) and
// cos(pitch) - y sin(pitch).
void mapSphereRow(const FastTables &T, const float *xs, const float *x2, float y2, float yc,
                  float yf, float yaw, int n, float *lon, float *lat) {
  for (int i = 0; i < n; i++) {
    lat[i] = lookRayLatitude(T, xs[i], yc, yf, std::sqrt(x2[i] + y2));
    lon[i] = lookRayLongitude(T, xs[i], yf, yaw);
  }
}

// The directions of one row of rays (right a, up b, forward w, of length n)
// turned up by the pitch (cosine c, sine s): the general form of
// mapSphereRow. A ray of length 0 shows no direction: latitude NaN.
void mapRayRow(const FastTables &T, const float *ra, const float *rb, const float *rw,
               const float *rn, float c, float s, float yaw, int n, float *lon, float *lat) {
  for (int i = 0; i < n; i++) {
    float up = rb[i] * c + rw[i] * s, fwd = rw[i] * c - rb[i] * s;
    bool none = !(rn[i] > 0);
    lat[i] = none ? NAN : lookRayLatitude(T, ra[i], up, fwd, rn[i]);
    lon[i] = none ? 0 : lookRayLongitude(T, ra[i], fwd, yaw);
  }
}

#ifdef RENDER_AVX2

// atan2(y, x) in degrees of eight pairs, in (-180, 180]: the arc tangent of
// the smaller part over the larger by Abramowitz and Stegun's polynomial
// 4.4.49 (within 2e-8 radians), then turned into its octant. Arithmetic
// alone: faster here than gathering from the tables.
__attribute__((target("avx2,fma"))) inline __m256 getAtan2DegAvx2(__m256 y, __m256 x) {
  const __m256 sign = _mm256_set1_ps(-0.0f);
  __m256 ay = _mm256_andnot_ps(sign, y), ax = _mm256_andnot_ps(sign, x);
  __m256 r = _mm256_div_ps(_mm256_min_ps(ay, ax),
                           _mm256_max_ps(_mm256_max_ps(ay, ax), _mm256_set1_ps(1e-30f)));
  __m256 q = _mm256_mul_ps(r, r);
  __m256 p = _mm256_fmadd_ps(q, _mm256_set1_ps(-0.0040540580f), _mm256_set1_ps(0.0218612288f));
  p = _mm256_fmadd_ps(q, p, _mm256_set1_ps(-0.0559098861f));
  p = _mm256_fmadd_ps(q, p, _mm256_set1_ps(0.0964200441f));
  p = _mm256_fmadd_ps(q, p, _mm256_set1_ps(-0.1390853351f));
  p = _mm256_fmadd_ps(q, p, _mm256_set1_ps(0.1994653599f));
  p = _mm256_fmadd_ps(q, p, _mm256_set1_ps(-0.3332985605f));
  p = _mm256_fmadd_ps(q, p, _mm256_set1_ps(0.9999993329f));
  __m256 t = _mm256_mul_ps(_mm256_mul_ps(p, r), _mm256_set1_ps(static_cast<float>(DEG_PER_RAD)));
  t = _mm256_blendv_ps(t, _mm256_sub_ps(_mm256_set1_ps(90), t), _mm256_cmp_ps(ay, ax, _CMP_GT_OQ));
  t = _mm256_blendv_ps(t, _mm256_sub_ps(_mm256_set1_ps(180), t), x); // x below 0
  return _mm256_or_ps(t, _mm256_and_ps(y, sign));
}

// The longitudes of eight rays (right a, forward fwd) plus the yaw, in
// [-180, 180).
__attribute__((target("avx2,fma"))) inline __m256 lookLongitudeAvx2(__m256 a, __m256 fwd,
                                                                    __m256 yaw) {
  const __m256 n180 = _mm256_set1_ps(180), n360 = _mm256_set1_ps(360);
  __m256 l = _mm256_add_ps(getAtan2DegAvx2(a, fwd), yaw);
  l = _mm256_add_ps(l, _mm256_and_ps(_mm256_cmp_ps(l, _mm256_set1_ps(-180), _CMP_LT_OQ), n360));
  return _mm256_sub_ps(l, _mm256_and_ps(_mm256_cmp_ps(l, n180, _CMP_GE_OQ), n360));
}

// The latitudes of eight rays whose up part is up and whose right and
// forward parts square to across: atan2 of up over the horizontal, free of
// the cancellation asin has near a pole.
__attribute__((target("avx2,fma"))) inline __m256 lookLatitudeAvx2(__m256 up, __m256 across) {
  return getAtan2DegAvx2(up, _mm256_sqrt_ps(across));
}

// mapSphereRow eight columns at a time; n is rounded up to a multiple of 8
// (the column arrays are padded).
__attribute__((target("avx2,fma"))) void
mapSphereRowAvx2(const float *xs, float yc, float yf, float yaw, int n, float *lon, float *lat) {
  const __m256 vyc = _mm256_set1_ps(yc), vyaw = _mm256_set1_ps(yaw);
  const __m256 vyf = _mm256_set1_ps(yf), yf2 = _mm256_set1_ps(yf * yf);
  for (int i = 0; i < n; i += 8) {
    __m256 x = _mm256_loadu_ps(xs + i);
    _mm256_storeu_ps(lat + i, lookLatitudeAvx2(vyc, _mm256_fmadd_ps(x, x, yf2)));
    _mm256_storeu_ps(lon + i, lookLongitudeAvx2(x, vyf, vyaw));
  }
}

// mapRayRow eight columns at a time; n is rounded up to a multiple of 8.
__attribute__((target("avx2,fma"))) void mapRayRowAvx2(const float *ra, const float *rb,
                                                       const float *rw, const float *rn, float c,
                                                       float s, float yaw, int n, float *lon,
                                                       float *lat) {
  const __m256 vc = _mm256_set1_ps(c), vs = _mm256_set1_ps(s), vyaw = _mm256_set1_ps(yaw);
  for (int i = 0; i < n; i += 8) {
    __m256 a = _mm256_loadu_ps(ra + i), b = _mm256_loadu_ps(rb + i), w = _mm256_loadu_ps(rw + i);
    __m256 up = _mm256_fmadd_ps(b, vc, _mm256_mul_ps(w, vs));
    __m256 fwd = _mm256_fmsub_ps(w, vc, _mm256_mul_ps(b, vs));
    __m256 none = _mm256_cmp_ps(_mm256_loadu_ps(rn + i), _mm256_setzero_ps(),
                                _CMP_NGT_UQ); // shows no direction
    __m256 la = lookLatitudeAvx2(up, _mm256_fmadd_ps(a, a, _mm256_mul_ps(fwd, fwd)));
    _mm256_storeu_ps(lat + i, _mm256_blendv_ps(la, _mm256_set1_ps(NAN), none));
    _mm256_storeu_ps(lon + i, _mm256_andnot_ps(none, lookLongitudeAvx2(a, fwd, vyaw)));
  }
}

#endif

// sin h and cos h for h in [0, pi / 2], to a few units of float precision
// (their Taylor series to h^11 and h^12).
inline void getHalfSinCos(float h, float *sh, float *ch) {
  float q = h * h;
  *sh = h * (1 + q * (-1.0f / 6 +
                      q * (1.0f / 120 + q * (-1.0f / 5040 + q * (1.0f / 362880 - q / 39916800)))));
  *ch = 1 + q * (-0.5f +
                 q * (1.0f / 24 + q * (-1.0f / 720 + q * (1.0f / 40320 +
                                                          q * (-1.0f / 3628800 + q / 479001600)))));
}

// The rays of row y of a wide projection at columns i0 .. i0 + n - 1, as
// getProjectionRay gives them.
void fillRayRow(const SliceSetup &S, const ColumnTerms &ct, float y, int i0, int n) {
  const float *xs = ct.xs;
  int i1 = i0 + n;
  if (S.projection == VIEW_STEREOGRAPHIC) {
    for (int i = i0; i < i1; i++) {
      float q = (xs[i] * xs[i] + y * y) * 0.25f;
      ct.ra[i] = xs[i];
      ct.rb[i] = y;
      ct.rw[i] = 1 - q;
      ct.rn[i] = 1 + q;
    }
  } else if (S.projection == VIEW_PANINI) {
    for (int i = i0; i < i1; i++) {
      float b = y * (1 + ct.pc[i]) * 0.5f;
      ct.ra[i] = ct.ps[i];
      ct.rb[i] = b;
      ct.rw[i] = ct.pc[i];
      ct.rn[i] = std::sqrt(1 + b * b);
    }
  } else {
    // Equidistant fisheye: sin r and cos r from the half angle.
    for (int i = i0; i < i1; i++) {
      float r = std::sqrt(xs[i] * xs[i] + y * y), sh, ch;
      getHalfSinCos(std::min(r, PI_F) * 0.5f, &sh, &ch);
      float k = r > 0 ? 2 * sh * ch / r : 1;
      ct.ra[i] = xs[i] * k;
      ct.rb[i] = y * k;
      ct.rw[i] = 1 - 2 * sh * sh;
      ct.rn[i] = r <= PI_F ? 1.0f : 0.0f;
    }
  }
}

#ifdef RENDER_AVX2
// The rays of eight points of the plane (x, y) of a fisheye view, as
// fillRayRow makes them: getHalfSinCos's series eight at once.
struct EightRays {
  __m256 a, b, w, r;
};

__attribute__((target("avx2,fma"))) inline EightRays getFisheyeRaysAvx2(__m256 x, __m256 y) {
  const __m256 one = _mm256_set1_ps(1), pi = _mm256_set1_ps(PI_F);
  __m256 d = _mm256_sqrt_ps(_mm256_fmadd_ps(x, x, _mm256_mul_ps(y, y)));
  __m256 h = _mm256_mul_ps(_mm256_min_ps(d, pi), _mm256_set1_ps(0.5f)), q = _mm256_mul_ps(h, h);
  __m256 sp = _mm256_fmadd_ps(q, _mm256_set1_ps(-1.0f / 39916800), _mm256_set1_ps(1.0f / 362880));
  sp = _mm256_fmadd_ps(q, sp, _mm256_set1_ps(-1.0f / 5040));
  sp = _mm256_fmadd_ps(q, sp, _mm256_set1_ps(1.0f / 120));
  sp = _mm256_fmadd_ps(q, sp, _mm256_set1_ps(-1.0f / 6));
  __m256 sh = _mm256_mul_ps(h, _mm256_fmadd_ps(q, sp, one));
  __m256 cp = _mm256_fmadd_ps(q, _mm256_set1_ps(1.0f / 479001600), _mm256_set1_ps(-1.0f / 3628800));
  cp = _mm256_fmadd_ps(q, cp, _mm256_set1_ps(1.0f / 40320));
  cp = _mm256_fmadd_ps(q, cp, _mm256_set1_ps(-1.0f / 720));
  cp = _mm256_fmadd_ps(q, cp, _mm256_set1_ps(1.0f / 24));
  cp = _mm256_fmadd_ps(q, cp, _mm256_set1_ps(-0.5f));
  __m256 ch = _mm256_fmadd_ps(q, cp, one);
  __m256 s2 = _mm256_mul_ps(_mm256_add_ps(sh, sh), ch);
  __m256 k = _mm256_blendv_ps(one, _mm256_div_ps(s2, d),
                              _mm256_cmp_ps(d, _mm256_setzero_ps(), _CMP_GT_OQ));
  return {_mm256_mul_ps(x, k), _mm256_mul_ps(y, k),
          _mm256_fnmadd_ps(_mm256_add_ps(sh, sh), sh, one),
          _mm256_and_ps(one, _mm256_cmp_ps(d, pi, _CMP_LE_OQ))};
}

// The rays of eight columns from i of a stereographic or Panini view's row
// at plane y.
__attribute__((target("avx2,fma"))) inline EightRays
getPlaneRaysAvx2(const SliceSetup &S, const ColumnTerms &ct, __m256 x, __m256 y, int i) {
  const __m256 one = _mm256_set1_ps(1);
  if (S.projection == VIEW_STEREOGRAPHIC) {
    __m256 q = _mm256_mul_ps(_mm256_fmadd_ps(x, x, _mm256_mul_ps(y, y)), _mm256_set1_ps(0.25f));
    return {x, y, _mm256_sub_ps(one, q), _mm256_add_ps(one, q)};
  }
  __m256 pc = _mm256_loadu_ps(ct.pc + i);
  __m256 b = _mm256_mul_ps(_mm256_mul_ps(y, _mm256_add_ps(one, pc)), _mm256_set1_ps(0.5f));
  return {_mm256_loadu_ps(ct.ps + i), b, pc, _mm256_sqrt_ps(_mm256_fmadd_ps(b, b, one))};
}

// fillRayRow eight columns at a time; n a multiple of 8.
__attribute__((target("avx2,fma"))) void fillRayRowAvx2(const SliceSetup &S, const ColumnTerms &ct,
                                                        float y, int i0, int n) {
  const __m256 vy = _mm256_set1_ps(y);
  bool fisheye = S.projection != VIEW_STEREOGRAPHIC && S.projection != VIEW_PANINI;
  for (int i = i0; i < i0 + n; i += 8) {
    __m256 x = _mm256_loadu_ps(ct.xs + i);
    EightRays e = fisheye ? getFisheyeRaysAvx2(x, vy) : getPlaneRaysAvx2(S, ct, x, vy, i);
    _mm256_storeu_ps(ct.ra + i, e.a);
    _mm256_storeu_ps(ct.rb + i, e.b);
    _mm256_storeu_ps(ct.rw + i, e.w);
    _mm256_storeu_ps(ct.rn + i, e.r);
  }
}

// mirrorDirections eight columns at a time from h while eight remain;
// returns the first column left.
__attribute__((target("avx2,fma"))) int mirrorDirectionsAvx2(float yaw2, int h, int w, float *lon,
                                                             float *lat) {
  const __m256i reverse = _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0);
  const __m256 turn = _mm256_set1_ps(360), half = _mm256_set1_ps(180);
  const __m256 per = _mm256_set1_ps(1.0f / 360), vyaw2 = _mm256_set1_ps(yaw2);
  int i = h;
  for (; i + 8 <= w; i += 8) {
    int from = w - i - 7; // columns w - i - 7 .. w - i, reversed
    __m256 l = _mm256_sub_ps(vyaw2, _mm256_permutevar8x32_ps(_mm256_loadu_ps(lon + from), reverse));
    __m256 k = _mm256_floor_ps(_mm256_mul_ps(_mm256_add_ps(l, half), per));
    _mm256_storeu_ps(lon + i, _mm256_fnmadd_ps(k, turn, l));
    _mm256_storeu_ps(lat + i, _mm256_permutevar8x32_ps(_mm256_loadu_ps(lat + from), reverse));
  }
  return i;
}
#endif

// Marks the entries of a row that show no direction (latitude NaN).
void markNoRays(const float *lat, int n, int32_t *sxs) {
  for (int i = 0; i < n; i++)
    if (std::isnan(lat[i])) sxs[i] = SPOT_NO_RAY;
}

// The still points of a row of directions, for choosing the levels.
void fillStillPoints(const SliceSetup &S, const float *lon, const float *lat, int n, float *fsx,
                     float *fsy) {
  float xoff = static_cast<float>(S.xoff), yoff = static_cast<float>(S.yoff);
  float sppdx = static_cast<float>(S.sppdx), sppdy = static_cast<float>(S.sppdy);
  for (int i = 0; i < n; i++) {
    fsx[i] = (lon[i] - xoff) * sppdx;
    fsy[i] = (lat[i] - yoff) * sppdy;
  }
}

// The directions of columns i0 .. i0 + n - 1 of the view's row at plane y
// (n a multiple of 8 where the vector units map them) into lon and lat.
void mapDirections(const SliceSetup &S, const ColumnTerms &ct, float y, int i0, int n, float *lon,
                   float *lat) {
  float yaw = static_cast<float>(S.yaw), c = static_cast<float>(S.c), s = static_cast<float>(S.s);
  bool rect = S.projection == VIEW_RECTILINEAR;
  float y2 = y * y, yc = static_cast<float>(y * S.c + S.s), yf = static_cast<float>(S.c - y * S.s);
  const float *xs = ct.xs + i0, *x2 = ct.x2 + i0;
  const float *ra = ct.ra + i0, *rb = ct.rb + i0, *rw = ct.rw + i0, *rn = ct.rn + i0;
#ifdef RENDER_AVX2
  if (hasAvx2()) {
    if (!rect) fillRayRowAvx2(S, ct, y, i0, n);
    if (rect)
      mapSphereRowAvx2(xs, yc, yf, yaw, n, lon, lat);
    else
      mapRayRowAvx2(ra, rb, rw, rn, c, s, yaw, n, lon, lat);
    return;
  }
#endif
  if (!rect) fillRayRow(S, ct, y, i0, n);
  if (rect)
    mapSphereRow(*S.tables, xs, x2, y2, yc, yf, yaw, n, lon, lat);
  else
    mapRayRow(*S.tables, ra, rb, rw, rn, c, s, yaw, n, lon, lat);
}

// The directions of the columns from h to S.W - 1 of a whole row of a
// sphere view, mirrored from those of the columns S.W - h down to 1: column
// W - i looks as far right of the view's yaw as column i looks left, at the
// same latitude (the view does not roll).
void mirrorDirections(const SliceSetup &S, int h, float *lon, float *lat) {
  float yaw2 = static_cast<float>(2 * S.yaw);
  int i = h;
#ifdef RENDER_AVX2
  if (hasAvx2()) i = mirrorDirectionsAvx2(yaw2, h, S.W, lon, lat);
#endif
  for (; i < S.W; i++) {
    float l = yaw2 - lon[S.W - i];
    lon[i] = l - 360 * std::floor((l + 180) * (1.0f / 360));
    lat[i] = lat[S.W - i];
  }
}

// The directions of a whole row at plane y: the left half and the middle
// column mapped, the right half mirrored.
void mapMirroredRow(const SliceSetup &S, const ColumnTerms &ct, float y, float *lon, float *lat) {
  int h = S.W / 2 + 1;
  mapDirections(S, ct, y, 0, h, lon, lat);
  mirrorDirections(S, h, lon, lat);
}

// The plane y of the view's row j.
inline float getRowPlaneY(const SliceSetup &S, int j) {
  return static_cast<float>(-S.paovy / 2 * RAD_PER_DEG + j * S.dy);
}

} // namespace

void fillColumnsAt(const SliceSetup &S, ColumnTerms *ct, double first, double step, int count) {
  for (int i = 0; i < count; i++) {
    double x = -S.paovx / 2 * RAD_PER_DEG + (first + i * step) * S.dx;
    ct->xs[i] = static_cast<float>(x);
    ct->x2[i] = static_cast<float>(x * x + 1);
    if (S.projection != VIEW_PANINI) continue;
    double phi = 2 * std::atan(x / 2);
    ct->ps[i] = static_cast<float>(std::sin(phi));
    ct->pc[i] = static_cast<float>(std::cos(phi));
  }
}

void fillProjectionColumns(const SliceSetup &S, ColumnTerms *ct) {
  fillColumnsAt(S, ct, 0, 1, S.W);
}

void mapSphereSpots(const SliceSetup &S, const ColumnTerms &ct, int j, int b, int i0, int i1) {
  size_t o = b * ct.stride + i0;
  int n = i1 - i0;
  float *lon = ct.lon + o, *lat = ct.lat + o;
  if (i0 == 0 && i1 == S.W)
    mapMirroredRow(S, ct, getRowPlaneY(S, j), lon, lat);
  else
    mapDirections(S, ct, getRowPlaneY(S, j), i0, n, lon, lat);
#ifdef RENDER_AVX2
  if (hasAvx2())
    locateSphereRowAvx2(S, lon, lat, n, ct.sx + o, ct.sy + o, ct.w + o);
  else
#endif
    locateSphereRow(S, lon, lat, n, ct.sx + o, ct.sy + o, ct.w + o);
  if (S.projection == VIEW_FISHEYE) markNoRays(lat, n, ct.sx + o);
  if (S.levels) fillStillPoints(S, lon, lat, n, ct.fsx + o, ct.fsy + o);
}

void mapGridRow(const SliceSetup &S, const ColumnTerms &g, int j, float *fsx, float *fsy) {
  int n = static_cast<int>(g.stride);
  mapDirections(S, g, getRowPlaneY(S, j), 0, n, g.lon, g.lat);
  fillStillPoints(S, g.lon, g.lat, n, fsx, fsy);
}

} // namespace render
