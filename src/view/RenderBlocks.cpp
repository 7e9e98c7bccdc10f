#include "foundation/Memory.h"
#include "image/Image.h"
#include "view/RenderSlice.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// A smooth view of a sphere changes its still point smoothly from pel to pel
// across most of the view, so a band is rendered in blocks of 8 x 8 pels
// whose still points are interpolated between the exactly mapped corners of
// the block. The exact points at the block's centre and at the middles of
// its edges show whether that is within a sixteenth of a pel of the plane
// sampled; blocks where it is not (about a pole, at a fisheye's rim, at the
// still's top and bottom rows) and the block of the recorded centre are
// rendered pel by pel.

namespace render {

namespace {

const int BLOCK = 8;
static_assert(BLOCK == BAND_ROWS, "a band is one row of blocks");

// The largest error of an interpolated still point, in pels of the plane
// sampled.
const float BLOCK_ERROR = 1.0f / 16;

// Still points of a row of the grid.
struct GridRow {
  float *x, *y;
};

// The grid a slice's bands are fitted on: the columns of the block corners
// (0, 8, 16, ...) and of the block centres (4, 12, ...), and their still
// points on the band's top, middle and bottom rows.
struct GridTerms {
  ColumnTerms corners, centres;
  GridRow edge[2][2];   // [corners, centres][top, bottom]
  GridRow middle[2];    // [corners, centres]
  int held[2];          // the view rows edge[.][0] and edge[.][1] hold, or -1
  int count;            // whole blocks across
  BlockCorners *blocks; // of the band being rendered
  void *area;
};

const int GRID_COLUMN_ARRAYS = 10; // xs, x2, ps, pc, ra, rb, rw, rn, lon, lat
const int GRID_ROWS = 6;           // edge and middle rows of corners and centres

float *takeFloats(float **at, size_t n) {
  float *p = *at;
  *at += n;
  return p;
}

void carveGridColumns(float **at, size_t n, ColumnTerms *g) {
  *g = ColumnTerms{};
  g->stride = n;
  float **fields[] = {&g->xs, &g->x2, &g->ps, &g->pc,  &g->ra,
                      &g->rb, &g->rw, &g->rn, &g->lon, &g->lat};
  for (float **f : fields) *f = takeFloats(at, n);
}

GridRow takeGridRow(float **at, size_t n) {
  float *x = takeFloats(at, n);
  return {x, takeFloats(at, n)};
}

// The blocks are fitted eight at once, so the grid holds points for a
// whole number of eight blocks and one more corner.
bool makeGridTerms(const SliceSetup &S, GridTerms *g) {
  g->count = S.W / BLOCK;
  size_t fitted = (static_cast<size_t>(g->count) + 7) / 8 * 8;
  size_t n = (fitted + 1 + 7) / 8 * 8;
  size_t floats = n * (2 * GRID_COLUMN_ARRAYS + 2 * GRID_ROWS);
  size_t bytes = floats * sizeof(float) + fitted * sizeof(BlockCorners);
  g->area = memAlloc(bytes);
  if (!g->area) return false;
  std::memset(g->area, 0, bytes);
  float *at = static_cast<float *>(g->area);
  carveGridColumns(&at, n, &g->corners);
  carveGridColumns(&at, n, &g->centres);
  fillColumnsAt(S, &g->corners, 0, BLOCK, static_cast<int>(n));
  fillColumnsAt(S, &g->centres, BLOCK / 2, BLOCK, static_cast<int>(n));
  for (int c = 0; c < 2; c++) {
    g->edge[c][0] = takeGridRow(&at, n);
    g->edge[c][1] = takeGridRow(&at, n);
    g->middle[c] = takeGridRow(&at, n);
  }
  g->blocks = reinterpret_cast<BlockCorners *>(at);
  g->held[0] = g->held[1] = -1;
  return true;
}

// Maps the grid rows of the band from view row j0 (edge[.][0] its first
// row, edge[.][1] the row after its last); an edge row the band beside it
// mapped (the one before or the one after) is kept.
void mapBandGrid(const SliceSetup &S, GridTerms *g, int j0) {
  const int want[2] = {j0, j0 + BLOCK};
  if (g->held[0] == want[1] || g->held[1] == want[0]) {
    for (int c = 0; c < 2; c++) std::swap(g->edge[c][0], g->edge[c][1]);
    std::swap(g->held[0], g->held[1]);
  }
  for (int e = 0; e < 2; e++) {
    if (g->held[e] == want[e]) continue;
    mapGridRow(S, g->corners, want[e], g->edge[0][e].x, g->edge[0][e].y);
    mapGridRow(S, g->centres, want[e], g->edge[1][e].x, g->edge[1][e].y);
    g->held[e] = want[e];
  }
  mapGridRow(S, g->corners, j0 + BLOCK / 2, g->middle[0].x, g->middle[0].y);
  mapGridRow(S, g->centres, j0 + BLOCK / 2, g->middle[1].x, g->middle[1].y);
}

#ifdef RENDER_AVX2

// The eight points of a grid row from column b on.
struct EightPoints {
  __m256 x, y;
};

__attribute__((target("avx2,fma"))) inline EightPoints loadEight(const GridRow &r, int b) {
  return {_mm256_loadu_ps(r.x + b), _mm256_loadu_ps(r.y + b)};
}

// True where the mean of a and b lies within tol of p, in x and in y.
__attribute__((target("avx2,fma"))) inline __m256 isNearMeanAvx2(EightPoints p, EightPoints a,
                                                                 EightPoints b, __m256 tol) {
  const __m256 half = _mm256_set1_ps(0.5f), sign = _mm256_set1_ps(-0.0f);
  __m256 ex = _mm256_andnot_ps(sign, _mm256_fmsub_ps(_mm256_add_ps(a.x, b.x), half, p.x));
  __m256 ey = _mm256_andnot_ps(sign, _mm256_fmsub_ps(_mm256_add_ps(a.y, b.y), half, p.y));
  return _mm256_and_ps(_mm256_cmp_ps(ex, tol, _CMP_LE_OQ), _mm256_cmp_ps(ey, tol, _CMP_LE_OQ));
}

__attribute__((target("avx2,fma"))) inline __m256 getSpanSquaredAvx2(EightPoints a, EightPoints b) {
  __m256 dx = _mm256_sub_ps(b.x, a.x), dy = _mm256_sub_ps(b.y, a.y);
  return _mm256_fmadd_ps(dx, dx, _mm256_mul_ps(dy, dy));
}

// The nine points of blocks b to b + 7 (as fitEightBlocks lists them), x
// not wrapped relative to the top left corner; true in the result where
// all nine lie between the still's first and last rows.
__attribute__((target("avx2,fma"))) __m256 loadBlockPoints(const SliceSetup &S, const GridTerms &g,
                                                           int b, EightPoints *p) {
  const GridRow *rows[9] = {&g.edge[0][0], &g.edge[0][0], &g.edge[0][1],
                            &g.edge[0][1], &g.middle[1],  &g.edge[1][0],
                            &g.edge[1][1], &g.middle[0],  &g.middle[0]};
  const int right[9] = {0, 1, 0, 1, 0, 0, 0, 0, 1};
  const __m256 w = _mm256_set1_ps(static_cast<float>(S.sw)), hw = _mm256_set1_ps(S.sw * 0.5f);
  const __m256 zero = _mm256_setzero_ps(), top = _mm256_set1_ps(static_cast<float>(S.sh) - 1);
  __m256 inside = _mm256_castsi256_ps(_mm256_set1_epi32(-1));
  for (int i = 0; i < 9; i++) {
    p[i] = loadEight(*rows[i], b + right[i]);
    inside = _mm256_and_ps(inside, _mm256_and_ps(_mm256_cmp_ps(p[i].y, zero, _CMP_GE_OQ),
                                                 _mm256_cmp_ps(p[i].y, top, _CMP_LT_OQ)));
    __m256 d = _mm256_sub_ps(p[i].x, p[0].x);
    p[i].x = _mm256_sub_ps(p[i].x, _mm256_and_ps(_mm256_cmp_ps(d, hw, _CMP_GT_OQ), w));
    p[i].x = _mm256_add_ps(p[i].x,
                           _mm256_and_ps(_mm256_cmp_ps(d, _mm256_sub_ps(zero, hw), _CMP_LT_OQ), w));
  }
  return inside;
}

// log2 of eight numbers above 0, as getFastLog2.
__attribute__((target("avx2,fma"))) inline __m256 getFastLog2Avx2(__m256 x) {
  __m256i bits = _mm256_castps_si256(x);
  __m256 e =
      _mm256_cvtepi32_ps(_mm256_sub_epi32(_mm256_srli_epi32(bits, 23), _mm256_set1_epi32(127)));
  __m256 t = _mm256_castsi256_ps(_mm256_or_si256(
      _mm256_and_si256(bits, _mm256_set1_epi32(0x7FFFFF)), _mm256_set1_epi32(0x3F800000)));
  t = _mm256_sub_ps(t, _mm256_set1_ps(1));
  __m256 poly = _mm256_fmadd_ps(t, _mm256_set1_ps(LOG2_C3), _mm256_set1_ps(LOG2_C2));
  poly = _mm256_fmadd_ps(t, poly, _mm256_set1_ps(LOG2_C1));
  return _mm256_fmadd_ps(t, poly, e);
}

// The packed level choices (packDetailLevels) of blocks with corners p,
// from the footprint of a pel (getFootprintDetail): the mean of the block's
// two edges across and of its two edges up, over the block's size.
__attribute__((target("avx2,fma"))) __m256i chooseBlockLevels(const SliceSetup &S,
                                                              const EightPoints *p) {
  if (!S.levels) return _mm256_setzero_si256();
  const __m256 scale = _mm256_set1_ps(0.5f / BLOCK);
  __m256 ax = _mm256_mul_ps(
      _mm256_add_ps(_mm256_sub_ps(p[1].x, p[0].x), _mm256_sub_ps(p[3].x, p[2].x)), scale);
  __m256 ay = _mm256_mul_ps(
      _mm256_add_ps(_mm256_sub_ps(p[1].y, p[0].y), _mm256_sub_ps(p[3].y, p[2].y)), scale);
  __m256 ux = _mm256_mul_ps(
      _mm256_add_ps(_mm256_sub_ps(p[2].x, p[0].x), _mm256_sub_ps(p[3].x, p[1].x)), scale);
  __m256 uy = _mm256_mul_ps(
      _mm256_add_ps(_mm256_sub_ps(p[2].y, p[0].y), _mm256_sub_ps(p[3].y, p[1].y)), scale);
  __m256 a2 = _mm256_fmadd_ps(ax, ax, _mm256_mul_ps(ay, ay));
  __m256 u2 = _mm256_fmadd_ps(ux, ux, _mm256_mul_ps(uy, uy));
  __m256 area = _mm256_fmsub_ps(ax, uy, _mm256_mul_ps(ay, ux));
  __m256 major = _mm256_max_ps(a2, u2);
  __m256 minor = _mm256_div_ps(_mm256_mul_ps(area, area), major);
  __m256 lod = _mm256_fmsub_ps(
      _mm256_set1_ps(0.5f),
      _mm256_fmadd_ps(_mm256_set1_ps(LOD_MAJOR), getFastLog2Avx2(major),
                      _mm256_mul_ps(_mm256_set1_ps(LOD_MINOR), getFastLog2Avx2(minor))),
      _mm256_set1_ps(LOD_BIAS));
  alignas(32) float lods[8];
  alignas(32) int32_t lv[8];
  _mm256_store_ps(lods, lod);
  for (int q = 0; q < 8; q++) lv[q] = packDetailLevels(lods[q], S.levels->count);
  return _mm256_load_si256(reinterpret_cast<const __m256i *>(lv));
}

// True where the interpolation between the corners meets the five inner
// points within BLOCK_ERROR pels of the level.
__attribute__((target("avx2,fma"))) __m256 isBlockExact(const EightPoints *p, __m256i level) {
  __m256 tol = _mm256_mul_ps(
      _mm256_set1_ps(BLOCK_ERROR),
      _mm256_castsi256_ps(_mm256_slli_epi32(_mm256_add_epi32(level, _mm256_set1_epi32(127)), 23)));
  const __m256 half = _mm256_set1_ps(0.5f);
  EightPoints above = {_mm256_mul_ps(_mm256_add_ps(p[0].x, p[1].x), half),
                       _mm256_mul_ps(_mm256_add_ps(p[0].y, p[1].y), half)};
  EightPoints below = {_mm256_mul_ps(_mm256_add_ps(p[2].x, p[3].x), half),
                       _mm256_mul_ps(_mm256_add_ps(p[2].y, p[3].y), half)};
  __m256 exact = isNearMeanAvx2(p[4], above, below, tol);
  exact = _mm256_and_ps(exact, isNearMeanAvx2(p[5], p[0], p[1], tol));
  exact = _mm256_and_ps(exact, isNearMeanAvx2(p[6], p[2], p[3], tol));
  exact = _mm256_and_ps(exact, isNearMeanAvx2(p[7], p[0], p[2], tol));
  return _mm256_and_ps(exact, isNearMeanAvx2(p[8], p[1], p[3], tol));
}

// Fits blocks b to b + 7 for interpolation: the corners of each and the
// level its size asks for, or level -1 where the interpolation is not
// exact enough, or one of the block's nine points (the corners 0 to 3 as in
// BlockCorners, the centre, the middles of the top, bottom, left and right edges)
// shows no direction or lies on or beyond the still's top or bottom row.
__attribute__((target("avx2,fma"))) void fitEightBlocks(const SliceSetup &S, const GridTerms &g,
                                                        int b) {
  EightPoints p[9];
  __m256 fit = loadBlockPoints(S, g, b, p);
  __m256i level = chooseBlockLevels(S, p);
  // A blend of two levels is held to the coarser one's tolerance.
  __m256i coarser =
      _mm256_add_epi32(_mm256_and_si256(level, _mm256_set1_epi32(0xFF)),
                       _mm256_min_epi32(_mm256_srli_epi32(level, 8), _mm256_set1_epi32(1)));
  fit = _mm256_and_ps(fit, isBlockExact(p, coarser));
  level = _mm256_blendv_epi8(_mm256_set1_epi32(-1), level, _mm256_castps_si256(fit));
  alignas(32) float x[4][8], y[4][8];
  alignas(32) int32_t lv[8];
  for (int c = 0; c < 4; c++) {
    _mm256_store_ps(x[c], p[c].x);
    _mm256_store_ps(y[c], p[c].y);
  }
  _mm256_store_si256(reinterpret_cast<__m256i *>(lv), level);
  for (int q = 0; q < 8; q++) {
    BlockCorners &k = g.blocks[b + q];
    for (int c = 0; c < 4; c++) {
      k.x[c] = x[c][q];
      k.y[c] = y[c][q];
    }
    k.level = lv[q] < 0 ? -1 : getPackedLevel(lv[q]);
    k.weight = lv[q] < 0 ? 0 : getPackedWeight(lv[q]);
  }
}

#endif

// The most rows and the widest run of pels (a few cache lines) of a
// block's area that prefetchBlockArea asks for.
const int PREFETCH_ROWS = 24, PREFETCH_RUN = 48;

// Asks for the pels of one level (0 the still itself) over the area a
// fitted block samples (the box about its corners and the row above),
// ahead of their use: the processor's own prefetching does not follow the
// rows a block reads, and a turned view reads a block's pels from as many
// rows as it has pels. False, asking for nothing, for a block across the
// seam or too large an area.
bool prefetchBlockArea(const SliceSetup &S, const BlockCorners &k, int level) {
  Plane P = getSampledPlane(S, level);
  float scale = 1.0f / static_cast<float>(1 << level), shift = 0.5f * scale - 0.5f;
  float x0 = std::min(std::min(k.x[0], k.x[1]), std::min(k.x[2], k.x[3])) * scale + shift;
  float x1 = std::max(std::max(k.x[0], k.x[1]), std::max(k.x[2], k.x[3])) * scale + shift;
  float y0 = std::min(std::min(k.y[0], k.y[1]), std::min(k.y[2], k.y[3])) * scale + shift;
  float y1 = std::max(std::max(k.y[0], k.y[1]), std::max(k.y[2], k.y[3])) * scale + shift;
  if (!(x0 >= 0 && x1 + 1 < P.w && x1 - x0 < PREFETCH_RUN && y1 - y0 < PREFETCH_ROWS)) return false;
  int first = std::max(static_cast<int>(y0), 0);
  int last = std::min(static_cast<int>(y1) + 1, static_cast<int>(P.h) - 1);
  int a = static_cast<int>(x0), b = static_cast<int>(x1) + 1;
  for (int y = first; y <= last; y++) {
    const uint8_t *row = getPlanePel(P, 0, y);
    for (int x = a & ~15; x <= b; x += 16) __builtin_prefetch(row + 4 * x); // 16 pels a line
  }
  return true;
}

// Asks for the pels of one level along the left edge of a fitted block.
void prefetchBlockEdge(const SliceSetup &S, const BlockCorners &k, int level) {
  Plane P = getSampledPlane(S, level);
  float scale = 1.0f / static_cast<float>(1 << level), shift = 0.5f * scale - 0.5f;
  float w = static_cast<float>(S.sw);
  for (int r = 0; r < BLOCK; r++) {
    float v = static_cast<float>(r) / BLOCK;
    float x = k.x[0] + (k.x[2] - k.x[0]) * v, y = k.y[0] + (k.y[2] - k.y[0]) * v;
    x = x < 0 ? x + w : (x >= w ? x - w : x);
    int sx = std::clamp(static_cast<int>(x * scale + shift), 0, static_cast<int>(P.w) - 1);
    int sy = std::clamp(static_cast<int>(y * scale + shift), 0, static_cast<int>(P.h) - 1);
    const uint8_t *p = getPlanePel(P, sx, sy);
    __builtin_prefetch(p);
    __builtin_prefetch(p + getPlaneRowUp(P, sy));
  }
}

// Asks for the pels of every level a fitted block samples.
void prefetchBlock(const SliceSetup &S, const BlockCorners &k) {
  for (int level = k.level; level <= k.level + (k.weight > 0 ? 1 : 0); level++)
    if (!prefetchBlockArea(S, k, level)) prefetchBlockEdge(S, k, level);
}

// Fits the blocks of the band from row j0 to j1; the block of the recorded
// centre is rendered exactly.
void fitBand(const SliceSetup &S, GridTerms *g, int j0, int j1) {
#ifdef RENDER_AVX2
  for (int b = 0; b < g->count; b += 8) fitEightBlocks(S, *g, b);
#endif
  int row = S.H / 2;
  if (row >= j0 && row < j1 && S.W / 2 / BLOCK < g->count) g->blocks[S.W / 2 / BLOCK].level = -1;
}

// At half resolution a block's odd columns copy the even ones beside them
// (its odd rows are copied with the band's).
void halveBlockColumns(uint32_t *out, int W, int rows) {
  for (int r = 0; r < rows; r += 2, out += 2 * static_cast<size_t>(W))
    for (int c = 0; c < BLOCK; c += 2) out[c + 1] = out[c];
}

// Renders the band from row j0 to j1: runs of fitted blocks interpolated,
// the rest (and a last part block) exactly.
void renderBlockBand(const PanViewSlice *slice, const SliceSetup &S, const ColumnTerms &ct,
                     const GridTerms &g, int j0, int j1, SliceTally *tally) {
  uint32_t *row = reinterpret_cast<uint32_t *>(slice->image->pels) + static_cast<size_t>(j0) * S.W;
  int across = (S.W + BLOCK - 1) / BLOCK;
  for (int b = 0; b < across;) {
    if (b < g.count && g.blocks[b].level >= 0) {
      if (b + 2 < g.count && g.blocks[b + 2].level >= 0) prefetchBlock(S, g.blocks[b + 2]);
#ifdef RENDER_AVX2
      sampleBlockAvx2(S, g.blocks[b], j1 - j0, row + b * BLOCK);
#endif
      if (S.pelstep > 1) halveBlockColumns(row + b * BLOCK, S.W, j1 - j0);
      b++;
      continue;
    }
    int e = b + 1;
    while (e < across && !(e < g.count && g.blocks[e].level >= 0)) e++;
    renderSphereBand(slice, S, ct, j0, j1, b * BLOCK, std::min(e * BLOCK, S.W), tally);
    b = e;
  }
}

} // namespace

bool canRenderBlocks(const SliceSetup &S) {
#ifdef RENDER_AVX2
  return S.smooth && S.mode == MODE_SPHERE && S.wrap && !S.grid && S.gather && S.W >= BLOCK &&
         hasAvx2();
#else
  (void)S;
  return false;
#endif
}

bool renderSphereBlocks(const PanViewSlice *slice, const SliceSetup &S, const ColumnTerms &ct,
                        SliceTally *tally) {
  GridTerms g;
  if (!makeGridTerms(S, &g)) return false;
  SliceBands bands = startSliceBands(slice);
  for (int j0, j1; takeSliceBand(&bands, &j0, &j1);) {
    mapBandGrid(S, &g, j0);
    fitBand(S, &g, j0, j1);
    renderBlockBand(slice, S, ct, g, j0, j1, tally);
    finishSphereBand(slice, S, j0, j1);
  }
  memFree(g.area);
  return true;
}

} // namespace render
