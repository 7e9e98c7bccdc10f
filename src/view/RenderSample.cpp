#include "view/PanView.h"
#include "view/RenderSlice.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Sampling the still for a band of a sphere view: still points to pels of
// the still or of its pre-averaged copies, and the bilinear blends, one pel
// at a time and eight at once.

namespace render {

namespace {

std::atomic<bool> vectorUnitsAllowed{true};

} // namespace

#ifdef RENDER_AVX2

bool hasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return has && vectorUnitsAllowed.load(std::memory_order_relaxed);
}

// The pels of eight still points of a plane w by h pels whose right edge
// wraps (a 360-degree still or its copies), as locatePlaneSpot finds them;
// -1 in sxs for a point off the plane.
__attribute__((target("avx2,fma"))) inline void
locateEightAvx2(__m256 fsx, __m256 fsy, int w, int h, int32_t *sxs, int32_t *sys, int32_t *ws) {
  const __m256 lo = _mm256_set1_ps(-1), zero = _mm256_setzero_ps();
  const __m256 xhi = _mm256_set1_ps(w + 1.0f), yhi = _mm256_set1_ps(h + 1.0f);
  const __m256 scale = _mm256_set1_ps(256), half = _mm256_set1_ps(0.5f);
  const __m256i sw = _mm256_set1_epi32(w), swm = _mm256_set1_epi32(w - 1);
  const __m256i shm = _mm256_set1_epi32(h - 1);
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
  _mm256_storeu_si256(reinterpret_cast<__m256i *>(sxs), ix);
  _mm256_storeu_si256(reinterpret_cast<__m256i *>(sys), iy);
  _mm256_storeu_si256(reinterpret_cast<__m256i *>(ws),
                      _mm256_or_si256(wx, _mm256_slli_epi32(wy, 16)));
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
  int w = static_cast<int>(S.sw), h = static_cast<int>(S.sh);
  for (int i = 0; i < n; i += 8) {
    __m256 fsx = _mm256_mul_ps(_mm256_sub_ps(_mm256_loadu_ps(lon + i), xoff), sppdx);
    __m256 fsy = _mm256_mul_ps(_mm256_sub_ps(_mm256_loadu_ps(lat + i), yoff), sppdy);
    locateEightAvx2(fsx, fsy, w, h, sxs + i, sys + i, ws + i);
  }
}

// Moves the eight entries from e on to the level of the packed choice lv,
// as locateLevelSpot moves each; false, changing nothing, when one of them
// falls off the level.
__attribute__((target("avx2,fma"))) static bool
locateLevelGroupAvx2(const SliceSetup &S, const ColumnTerms &ct, size_t e, int32_t lv) {
  int k = getPackedLevel(lv);
  float scale = 1.0f / static_cast<float>(1 << k);
  __m256 sc = _mm256_set1_ps(scale), shift = _mm256_set1_ps(0.5f * scale - 0.5f);
  __m256 fsx = _mm256_add_ps(_mm256_mul_ps(_mm256_loadu_ps(ct.fsx + e), sc), shift);
  __m256 fsy = _mm256_add_ps(_mm256_mul_ps(_mm256_loadu_ps(ct.fsy + e), sc), shift);
  alignas(32) int32_t sx[8], sy[8], w[8];
  locateEightAvx2(fsx, fsy, static_cast<int>(S.levels->x[k]), static_cast<int>(S.levels->y[k]), sx,
                  sy, w);
  __m256i x = _mm256_load_si256(reinterpret_cast<const __m256i *>(sx));
  if (_mm256_movemask_ps(_mm256_castsi256_ps(x)) != 0) return false; // a -1
  _mm256_storeu_si256(reinterpret_cast<__m256i *>(ct.sx + e), x);
  _mm256_storeu_si256(reinterpret_cast<__m256i *>(ct.sy + e),
                      _mm256_load_si256(reinterpret_cast<const __m256i *>(sy)));
  _mm256_storeu_si256(reinterpret_cast<__m256i *>(ct.w + e),
                      _mm256_load_si256(reinterpret_cast<const __m256i *>(w)));
  _mm256_storeu_si256(reinterpret_cast<__m256i *>(ct.lv + e), _mm256_set1_epi32(lv));
  return true;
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

namespace {

// --- Levels ---

// True when the level of eight entries may be found at once.
bool canLocateGroups() {
#ifdef RENDER_AVX2
  return hasAvx2();
#else
  return false;
#endif
}

// A still step, its x taken the short way round a 360-degree still.
inline float getShortStepX(const SliceSetup &S, float dx) {
  if (S.wrap && std::fabs(dx) > S.sw * 0.5f) dx -= std::copysign(static_cast<float>(S.sw), dx);
  return dx;
}

// The still point of entry e on level k of the copies.
inline void getLevelPoint(const ColumnTerms &ct, size_t e, int k, double *fsx, double *fsy) {
  float scale = 1.0f / static_cast<float>(1 << k), shift = 0.5f * scale - 0.5f;
  *fsx = ct.fsx[e] * scale + shift;
  *fsy = ct.fsy[e] * scale + shift;
}

// Moves entry e to the level of the packed choice lv; false when the point
// is off the level.
inline bool locateLevelSpot(const SliceSetup &S, const ColumnTerms &ct, size_t e, int32_t lv) {
  int k = getPackedLevel(lv);
  double fsx, fsy;
  getLevelPoint(ct, e, k, &fsx, &fsy);
  Spot p;
  if (!locatePlaneSpot(getLevelPlane(S, k), S.wrap, fsx, fsy, &p)) return false;
  ct.sx[e] = p.sx;
  ct.sy[e] = p.sy;
  ct.w[e] = static_cast<int32_t>(p.wx | p.wy << 16);
  ct.lv[e] = lv;
  return true;
}

// The level of entry i of band row b, from its steps to the next entry
// across and to the entry step rows away, within the band's mapped range.
int32_t chooseEntryLevel(const SliceSetup &S, const ColumnTerms &ct, const BandRange &r, int b,
                         int i) {
  int step = S.pelstep, rows = r.rows, nb = b + step < rows ? b + step : b - step;
  size_t e = b * ct.stride + i;
  size_t across = b * ct.stride + (i + step < r.i1 ? i + step : std::max(r.i0, i - step));
  float ax = getShortStepX(S, ct.fsx[across] - ct.fsx[e]), ay = ct.fsy[across] - ct.fsy[e];
  float ux = 0, uy = 0;
  if (nb >= 0 && nb < rows) {
    size_t up = nb * ct.stride + i;
    ux = getShortStepX(S, ct.fsx[up] - ct.fsx[e]);
    uy = ct.fsy[up] - ct.fsy[e];
  } else {
    ux = -ay; // one row: taken as round as it is wide
    uy = ax;
  }
  // Pel by pel (about the poles, the rims, where blocks do not fit) the
  // nearer of the two copies: a blend there cost the plain views' sampling
  // loop its speed.
  int32_t lv = packDetailLevels(getFootprintDetail(ax, ay, ux, uy), S.levels->count);
  return getPackedLevel(lv) + (getPackedWeight(lv) >= 128 ? 1 : 0);
}

// Moves eight entries of a row from e on to the level of the first, which
// stands for them all (the scale changes little over eight pels); false,
// changing nothing, unless all are in the still and the level's points
// found at once.
bool chooseGroupLevel(const SliceSetup &S, const ColumnTerms &ct, const BandRange &r, int b,
                      int i) {
#ifdef RENDER_AVX2
  size_t e = b * ct.stride + i;
  for (int k = 0; k < 8; k++)
    if (ct.sx[e + k] < 0) return false;
  int32_t lv = chooseEntryLevel(S, ct, r, b, i);
  if (getPackedLevel(lv) == 0) {
    std::fill(ct.lv + e, ct.lv + e + 8, lv);
    return true;
  }
  return locateLevelGroupAvx2(S, ct, e, lv);
#else
  (void)S, (void)ct, (void)r, (void)b, (void)i;
  return false;
#endif
}

} // namespace

void chooseBandLevels(const SliceSetup &S, const ColumnTerms &ct, const BandRange &r) {
  int step = S.pelstep;
  bool groups = step == 1 && S.wrap && canLocateGroups();
  for (int b = 0; b < r.rows; b += step)
    for (int i = r.i0; i < r.i1;) {
      if (groups && i + 8 <= r.i1 && chooseGroupLevel(S, ct, r, b, i)) {
        i += 8;
        continue;
      }
      size_t e = b * ct.stride + i;
      ct.lv[e] = 0;
      if (ct.sx[e] >= 0) {
        int32_t lv = chooseEntryLevel(S, ct, r, b, i);
        if (getPackedLevel(lv) == 0)
          ct.lv[e] = lv;
        else
          locateLevelSpot(S, ct, e, lv);
      }
      i++;
    }
}

namespace {

// --- Eight at once ---

#ifdef RENDER_AVX2

// Two pels and their right neighbours, from indices a and b (in 4-byte pels
// from base): K(a) L(a) K(b) L(b).
inline __m128i loadTwoPairs(const int *base, int32_t a, int32_t b) {
  int64_t pa, pb;
  std::memcpy(&pa, base + a, sizeof pa);
  std::memcpy(&pb, base + b, sizeof pb);
  return _mm_set_epi64x(pb, pa);
}

// The pels at the eight indices of at (in 4-byte pels from base) with their
// right neighbours, read as 8-byte pairs (single loads beat the gather
// instruction on the processors measured): *a holds the pairs of spots 0, 1,
// 4 and 5, *b those of 2, 3, 6 and 7, so that packing a's and b's results
// lane by lane puts the spots back in order.
__attribute__((target("avx2"))) inline void gatherPairsAvx2(const int *base, __m256i at, __m256i *a,
                                                            __m256i *b) {
  alignas(32) int32_t i[8];
  _mm256_store_si256(reinterpret_cast<__m256i *>(i), at);
  *a = _mm256_inserti128_si256(_mm256_castsi128_si256(loadTwoPairs(base, i[0], i[1])),
                               loadTwoPairs(base, i[4], i[5]), 1);
  *b = _mm256_inserti128_si256(_mm256_castsi128_si256(loadTwoPairs(base, i[2], i[3])),
                               loadTwoPairs(base, i[6], i[7]), 1);
}

// The horizontal blend of pairs K L (as gatherPairsAvx2 loads them) with
// byte weights 64 - wx and wx: each channel of each spot as a 16-bit value
// 128 times the blend (as blendChannel's rows).
__attribute__((target("avx2"))) inline __m256i blendPairsAvx2(__m256i pairs, __m256i wx) {
  // K0 L0 K1 L1 K2 L2 K3 L3 in each 8 bytes, for the byte multiply-add.
  const __m256i order = _mm256_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15, 0, 4,
                                         1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
  return _mm256_slli_epi16(_mm256_maddubs_epi16(_mm256_shuffle_epi8(pairs, order), wx), 1);
}

// The vertical blend of two rows of 16-bit values (128 times a pel) with wy
// (in 32768ths, below 32768), rounded to bytes' worth in 16 bits.
__attribute__((target("avx2"))) inline __m256i blendRowsAvx2(__m256i top, __m256i bottom,
                                                             __m256i wy) {
  __m256i v = _mm256_add_epi16(top, _mm256_mulhrs_epi16(_mm256_sub_epi16(bottom, top), wy));
  return _mm256_srli_epi16(_mm256_add_epi16(v, _mm256_set1_epi16(64)), 7);
}

// The 32-bit weight lanes of spots 0, 1, 4, 5 (a) or 2, 3, 6, 7 (b), each
// spread over the four 16-bit channels of its spot.
__attribute__((target("avx2"))) inline void spreadWeightsAvx2(__m256i w, __m256i *a, __m256i *b) {
  w = _mm256_or_si256(w, _mm256_slli_epi32(w, 16));
  *a = _mm256_permutevar8x32_epi32(w, _mm256_setr_epi32(0, 0, 1, 1, 4, 4, 5, 5));
  *b = _mm256_permutevar8x32_epi32(w, _mm256_setr_epi32(2, 2, 3, 3, 6, 6, 7, 7));
}

// The indices (in pels from a plane's first) of the pels K at columns x of
// rows y of a plane wid pels wide, and of the pels N one row up (K itself on
// the top row, top).
__attribute__((target("avx2"))) inline void
getBlendIndicesAvx2(__m256i x, __m256i y, __m256i wid, __m256i top, __m256i *k, __m256i *n) {
  *k = _mm256_add_epi32(_mm256_mullo_epi32(y, wid), x);
  *n = _mm256_add_epi32(*k, _mm256_andnot_si256(_mm256_cmpeq_epi32(y, top), wid));
}

// Blends eight spots whose pels K lie at indices k (in 4-byte pels from
// base) and N at n, with their fractions wx | wy << 16 in w (256ths), as
// blendChannel blends each channel: across with a byte multiply-add.
__attribute__((target("avx2"))) __attribute__((always_inline)) inline void
blendGroupAvx2(const int *base, __m256i k, __m256i n, __m256i w, uint32_t *out) {
  __m256i ka, kb, na, nb;
  gatherPairsAvx2(base, k, &ka, &kb);
  gatherPairsAvx2(base, n, &na, &nb);
  const __m256i low = _mm256_set1_epi32(0xFFFF);
  __m256i wx =
      _mm256_srli_epi32(_mm256_add_epi32(_mm256_and_si256(w, low), _mm256_set1_epi32(2)), 2);
  __m256i wxp =
      _mm256_or_si256(_mm256_sub_epi32(_mm256_set1_epi32(64), wx), _mm256_slli_epi32(wx, 8));
  __m256i wy =
      _mm256_slli_epi32(_mm256_min_epi32(_mm256_srli_epi32(w, 16), _mm256_set1_epi32(255)), 7);
  __m256i wxa, wxb, wya, wyb;
  spreadWeightsAvx2(wxp, &wxa, &wxb);
  spreadWeightsAvx2(wy, &wya, &wyb);
  __m256i a = blendRowsAvx2(blendPairsAvx2(ka, wxa), blendPairsAvx2(na, wxa), wya);
  __m256i b = blendRowsAvx2(blendPairsAvx2(kb, wxb), blendPairsAvx2(nb, wxb), wyb);
  __m256i pels = _mm256_packus_epi16(a, b);
  pels = _mm256_and_si256(pels, _mm256_set1_epi32(static_cast<int>(0xFFFFFF00u)));
  _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), pels);
}

// Samples eight spots of a plane at once (the pels of blendSpotSse2). False,
// writing nothing, when a spot is outside the plane or on its last column
// (those take the single-pel path).
__attribute__((target("avx2"))) bool samplePlaneGroupAvx2(const Plane &P, const int32_t *sxs,
                                                          const int32_t *sys, const int32_t *ws,
                                                          uint32_t *out) {
  const __m256i zero = _mm256_setzero_si256(), sw = _mm256_set1_epi32(static_cast<int>(P.w));
  __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(sxs));
  __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(sys));
  __m256i odd =
      _mm256_or_si256(_mm256_cmpgt_epi32(zero, x),
                      _mm256_cmpeq_epi32(x, _mm256_set1_epi32(static_cast<int>(P.w) - 1)));
  if (!_mm256_testz_si256(odd, odd)) return false;
  __m256i k, n;
  getBlendIndicesAvx2(x, y, sw, _mm256_set1_epi32(static_cast<int>(P.h) - 1), &k, &n);
  blendGroupAvx2(reinterpret_cast<const int *>(P.pels), k, n,
                 _mm256_loadu_si256(reinterpret_cast<const __m256i *>(ws)), out);
  return true;
}

// Samples eight points of a plane known to lie on it (x and y at least 0,
// x below the width, y below the height): the pels of blendSpotSse2.
__attribute__((target("avx2,fma"))) inline void sampleEightAvx2(const Plane &P, __m256 fsx,
                                                                __m256 fsy, uint32_t *out) {
  const __m256 zero = _mm256_setzero_ps(), scale = _mm256_set1_ps(256), half = _mm256_set1_ps(0.5f);
  const __m256i pw = _mm256_set1_epi32(static_cast<int>(P.w));
  const __m256i top = _mm256_set1_epi32(static_cast<int>(P.h) - 1);
  __m256i ix = _mm256_cvttps_epi32(fsx), iy = _mm256_cvttps_epi32(fsy);
  __m256 fx = _mm256_max_ps(_mm256_sub_ps(fsx, _mm256_cvtepi32_ps(ix)), zero);
  __m256 fy = _mm256_max_ps(_mm256_sub_ps(fsy, _mm256_cvtepi32_ps(iy)), zero);
  __m256i wx = _mm256_cvttps_epi32(_mm256_fmadd_ps(fx, scale, half));
  __m256i wy = _mm256_cvttps_epi32(_mm256_fmadd_ps(fy, scale, half));
  wy = _mm256_andnot_si256(_mm256_cmpeq_epi32(iy, top), wy);
  __m256i w = _mm256_or_si256(wx, _mm256_slli_epi32(wy, 16));
  __m256i edge = _mm256_cmpeq_epi32(ix, _mm256_sub_epi32(pw, _mm256_set1_epi32(1)));
  if (_mm256_testz_si256(edge, edge)) {
    __m256i k, n;
    getBlendIndicesAvx2(ix, iy, pw, top, &k, &n);
    blendGroupAvx2(reinterpret_cast<const int *>(P.pels), k, n, w, out);
    return;
  }
  alignas(32) int32_t sx[8], sy[8], ws[8];
  _mm256_store_si256(reinterpret_cast<__m256i *>(sx), ix);
  _mm256_store_si256(reinterpret_cast<__m256i *>(sy), iy);
  _mm256_store_si256(reinterpret_cast<__m256i *>(ws), w);
  for (int q = 0; q < 8; q++) {
    Spot p = {sx[q], sy[q], static_cast<uint32_t>(ws[q]) & 0xFFFF,
              static_cast<uint32_t>(ws[q]) >> 16};
    out[q] = samplePlaneSpot(P, true, p);
  }
}

} // namespace

namespace {

// Samples rows of an 8-pel wide block on one level of the copies (0 the
// still itself) into out, rows stride pels apart.
__attribute__((target("avx2,fma"))) void sampleBlockLevelAvx2(const SliceSetup &S,
                                                              const BlockCorners &k, int level,
                                                              int rows, uint32_t *out,
                                                              size_t stride) {
  Plane P = getSampledPlane(S, level);
  float scale = 1.0f / static_cast<float>(1 << level), w = static_cast<float>(S.sw);
  const __m256 u = _mm256_setr_ps(0, 0.125f, 0.25f, 0.375f, 0.5f, 0.625f, 0.75f, 0.875f);
  const __m256 zero = _mm256_setzero_ps(), eighth = _mm256_set1_ps(0.125f);
  // The top and bottom rows of points in the plane, and the step between rows.
  const __m256 vs = _mm256_set1_ps(scale), vh = _mm256_set1_ps(0.5f * scale - 0.5f);
  __m256 tx = _mm256_fmadd_ps(_mm256_set1_ps(k.x[1] - k.x[0]), u, _mm256_set1_ps(k.x[0]));
  __m256 bx = _mm256_fmadd_ps(_mm256_set1_ps(k.x[3] - k.x[2]), u, _mm256_set1_ps(k.x[2]));
  __m256 ty = _mm256_fmadd_ps(_mm256_set1_ps(k.y[1] - k.y[0]), u, _mm256_set1_ps(k.y[0]));
  __m256 by = _mm256_fmadd_ps(_mm256_set1_ps(k.y[3] - k.y[2]), u, _mm256_set1_ps(k.y[2]));
  tx = _mm256_fmadd_ps(tx, vs, vh);
  ty = _mm256_fmadd_ps(ty, vs, vh);
  __m256 dx = _mm256_mul_ps(_mm256_sub_ps(_mm256_fmadd_ps(bx, vs, vh), tx), eighth);
  __m256 dy = _mm256_mul_ps(_mm256_sub_ps(_mm256_fmadd_ps(by, vs, vh), ty), eighth);
  // A block across the still's seam: its points beyond the seam go round
  // (the still's x below 0 or from its width on).
  float lo = std::min(std::min(k.x[0], k.x[1]), std::min(k.x[2], k.x[3]));
  float hi = std::max(std::max(k.x[0], k.x[1]), std::max(k.x[2], k.x[3]));
  bool seam = lo < 0 || hi >= w;
  const __m256 turn = _mm256_set1_ps(w * scale), vlo = vh, vhi = _mm256_add_ps(turn, vh);
  for (int r = 0; r < rows; r += S.pelstep) { // at half resolution the odd rows are copies
    __m256 vr = _mm256_set1_ps(static_cast<float>(r));
    __m256 fsx = _mm256_fmadd_ps(dx, vr, tx), fsy = _mm256_fmadd_ps(dy, vr, ty);
    if (seam) {
      fsx = _mm256_sub_ps(fsx, _mm256_and_ps(_mm256_cmp_ps(fsx, vhi, _CMP_GE_OQ), turn));
      fsx = _mm256_add_ps(fsx, _mm256_and_ps(_mm256_cmp_ps(fsx, vlo, _CMP_LT_OQ), turn));
    }
    sampleEightAvx2(P, _mm256_max_ps(fsx, zero), _mm256_max_ps(fsy, zero), out + r * stride);
  }
}

// Eight pels of a a weight w/256 of the way to those of b, as mixPels.
__attribute__((target("avx2"))) inline void mixEightAvx2(uint32_t *a, const uint32_t *b,
                                                         uint32_t w) {
  const __m256i zero = _mm256_setzero_si256(), half = _mm256_set1_epi16(128);
  const __m256i vw = _mm256_set1_epi16(static_cast<short>(w));
  const __m256i vv = _mm256_set1_epi16(static_cast<short>(256 - w));
  __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(a));
  __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(b));
  __m256i lo = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(x, zero), vv),
                                _mm256_mullo_epi16(_mm256_unpacklo_epi8(y, zero), vw));
  __m256i hi = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(x, zero), vv),
                                _mm256_mullo_epi16(_mm256_unpackhi_epi8(y, zero), vw));
  lo = _mm256_srli_epi16(_mm256_add_epi16(lo, half), 8);
  hi = _mm256_srli_epi16(_mm256_add_epi16(hi, half), 8);
  _mm256_storeu_si256(reinterpret_cast<__m256i *>(a), _mm256_packus_epi16(lo, hi));
}

} // namespace

__attribute__((target("avx2,fma"))) void sampleBlockAvx2(const SliceSetup &S, const BlockCorners &k,
                                                         int rows, uint32_t *out) {
  sampleBlockLevelAvx2(S, k, k.level, rows, out, static_cast<size_t>(S.W));
  if (k.weight == 0) return;
  alignas(32) uint32_t coarse[8 * 8];
  sampleBlockLevelAvx2(S, k, k.level + 1, rows, coarse, 8);
  for (int r = 0; r < rows; r += S.pelstep)
    mixEightAvx2(out + static_cast<size_t>(r) * S.W, coarse + 8 * r, k.weight);
}

namespace {

// Samples eight spots on levels 1 to 7 of the copies at once, as
// samplePlaneGroupAvx2 samples a plane (lv holds each one's level); false
// for a spot on level 0 or above 7, or on the last column of its level.
__attribute__((target("avx2"))) bool sampleLevelGroupAvx2(const SliceSetup &S, const int32_t *sxs,
                                                          const int32_t *sys, const int32_t *lvs,
                                                          const int32_t *ws, uint32_t *out) {
  __m256i lv = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(lvs));
  __m256i bad = _mm256_or_si256(_mm256_cmpgt_epi32(_mm256_set1_epi32(1), lv),
                                _mm256_cmpgt_epi32(lv, _mm256_set1_epi32(7)));
  if (!_mm256_testz_si256(bad, bad)) return false;
  const __m256i *tables = reinterpret_cast<const __m256i *>(S.levelgather);
  __m256i off = _mm256_permutevar8x32_epi32(_mm256_load_si256(tables), lv);
  __m256i wid = _mm256_permutevar8x32_epi32(_mm256_load_si256(tables + 1), lv);
  __m256i tp = _mm256_permutevar8x32_epi32(_mm256_load_si256(tables + 2), lv);
  __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(sxs));
  __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(sys));
  __m256i edge = _mm256_cmpeq_epi32(x, _mm256_sub_epi32(wid, _mm256_set1_epi32(1)));
  if (!_mm256_testz_si256(edge, edge)) return false;
  __m256i k, n;
  getBlendIndicesAvx2(_mm256_add_epi32(x, off), y, wid, tp, &k, &n);
  blendGroupAvx2(reinterpret_cast<const int *>(S.levels->pels), k, n,
                 _mm256_loadu_si256(reinterpret_cast<const __m256i *>(ws)), out);
  return true;
}

#endif

// Asks for the two rows of pels a spot blends, ahead of their use.
inline void prefetchSpot(const SliceSetup &S, int32_t sx, int32_t sy, int32_t level) {
  if (sx < 0) return;
  Plane P = getSampledPlane(S, level);
  const uint8_t *k = getPlanePel(P, sx, sy);
  __builtin_prefetch(k);
  __builtin_prefetch(k + getPlaneRowUp(P, sy));
}

// Where a band is sampled after its row b: the same columns of the next row
// sampled (at half resolution the odd rows are copies), or after its last
// row, the next run of its first row.
struct Ahead {
  ptrdiff_t offset; // from an entry of row b to the entry sampled a run later
  int end;          // columns of row b from here on have no such entry
};

Ahead getAhead(const SliceSetup &S, const ColumnTerms &ct, const BandRange &r, int b, int i1) {
  if (!S.spread) return {0, 0};
  ptrdiff_t next = b + S.pelstep;
  if (next < r.rows) return {(next - b) * static_cast<ptrdiff_t>(ct.stride), i1};
  return {RUN_COLUMNS - static_cast<ptrdiff_t>(b) * static_cast<ptrdiff_t>(ct.stride),
          std::min(i1, r.i1 - RUN_COLUMNS)};
}

// One row of a band's entries, as sampleSphereRun reads them.
struct BandRow {
  const float *lon, *lat;
  const int32_t *sx, *sy, *w, *lv; // lv null without the copies
  int centre;                      // the column whose still point is recorded, or -1
};

// Samples entry i of a band row: the still pels bilinearly, the filler, or
// for no direction at all the background.
void sampleSpherePel(const SliceSetup &S, PanView *view, const BandRow &R, int i, uint32_t *out,
                     SliceTally *tally) {
  float lon = R.lon[i], lat = R.lat[i];
  if (i == R.centre) recordCentre(view, S, (lon - S.xoff) * S.sppdx, (lat - S.yoff) * S.sppdy);
  if (R.sx[i] >= 0) {
    Spot p = {R.sx[i], R.sy[i], static_cast<uint32_t>(R.w[i]) & 0xFFFF,
              static_cast<uint32_t>(R.w[i]) >> 16};
    int32_t level = R.lv ? R.lv[i] : 0;
    uint32_t pel =
        level > 0 ? samplePlaneSpot(getLevelPlane(S, level), S.wrap, p) : sampleSpot(S, p);
    out[i] = S.grid ? drawGridPel(S, pel, lon, lat) : pel;
  } else if (R.sx[i] == SPOT_NO_RAY) {
    out[i] = S.background;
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
  if (n == 8 && !(R.centre >= i && R.centre < i + 8)) {
    if (R.lv && sampleLevelGroupAvx2(S, R.sx + i, R.sy + i, R.lv + i, R.w + i, out + i)) return;
    bool still = true;
    if (R.lv)
      for (int k = i; k < i + 8; k++) still = still && R.lv[k] == 0;
    if (still && samplePlaneGroupAvx2(getStillPlane(S), R.sx + i, R.sy + i, R.w + i, out + i))
      return;
  }
#endif
  for (int k = i; k < i + n; k++) sampleSpherePel(S, view, R, k, out, tally);
}

} // namespace

// A minified view reads the still faster than the processor's own
// prefetching follows, so each spot asks for the pels of the spot sampled a
// run later.
void sampleSphereRun(const SliceSetup &S, PanView *view, const ColumnTerms &ct, const BandRange &r,
                     int b, int j, int i0, int i1, uint32_t *out, SliceTally *tally) {
  size_t o = b * ct.stride;
  BandRow R = {ct.lon + o,
               ct.lat + o,
               ct.sx + o,
               ct.sy + o,
               ct.w + o,
               S.levels ? ct.lv + o : nullptr,
               getCentreColumn(S, j)};
  int step = S.pelstep, group = canSampleGroups(S) ? 8 : 1;
  Ahead ahead = getAhead(S, ct, r, b, i1);
  for (int i = i0; i < i1;) {
    if (step > 1 && (i % step) != 0) {
      out[i] = out[i - i % step];
      i++;
      continue;
    }
    int n = std::min(group, i1 - i);
    for (int k = i; k < i + n && k < ahead.end; k++) {
      ptrdiff_t e = k + ahead.offset;
      prefetchSpot(S, R.sx[e], R.sy[e], R.lv ? R.lv[e] : 0);
    }
    sampleSphereGroup(S, view, R, i, n, out, tally);
    i += n;
  }
}

} // namespace render

void chooseRenderLevels(float ax, float ay, float ux, float uy, int count, int *level,
                        int *weight) {
  int32_t lv = render::packDetailLevels(render::getFootprintDetail(ax, ay, ux, uy), count);
  *level = render::getPackedLevel(lv);
  *weight = static_cast<int>(render::getPackedWeight(lv));
}

void allowRenderVectorUnits(bool allow) {
  render::vectorUnitsAllowed = allow;
}
