// What the renderer's modules share about one slice (one band of rows on one
// thread): the slice's constants, the per-column and per-band scratch arrays,
// the spots of still pels, and the sampling that the row loops inline.
// Private to the renderer (Render*.cpp).
#pragma once

#include "image/Levels.h"
#include "view/Render.h"
#include "view/RenderTables.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#define RENDER_AVX2 1
#endif

struct PanView;

namespace render {

// A sphere is rendered in bands of this many rows (even, so a band never
// begins on a row that half resolution copies), in runs of this many columns.
const int BAND_ROWS = 8;
const int RUN_COLUMNS = 64;

enum { MODE_SPHERE, MODE_PHOTO, MODE_LINEAR };

// log2(1 + t) for t in [0, 1) within 0.0013, least squares.
const float LOG2_C1 = 1.42348532f, LOG2_C2 = -0.58773377f, LOG2_C3 = 0.16555885f;

// How a footprint's two axes make its level of detail (getFootprintDetail):
// mostly the longer axis, so that a stretched footprint is not sampled
// sharper than it spans, a quarter the shorter; and the copies start when a
// footprint passes 2^LOD_BIAS (about 1.4) still pels. Against views rendered
// eight times larger and box-averaged, these gave the best PSNR on
// photographs and photograph-like scenes: starting at one still pel blurs
// more than bilinear sampling of the still aliases there.
const float LOD_MAJOR = 0.75f, LOD_MINOR = 0.25f, LOD_BIAS = 0.5f;
// Between two levels only the middle quarter of the way is blended, the
// weight rising from 0 to 256 over it; within LOD_SNAP 256ths of a level of
// detail of either level, that level alone. A blended pel costs two
// samples, and views turned to a pole or wide enough to minify most of
// their pels blended most of them: blending only the middle quarter took a
// third off their time, for 1.5 dB less PSNR on photographs (40.1 dB) and
// no step in sharpness between blocks.
const int LOD_SNAP = 96;

// A band entry's still x for a point that shows no direction (outside the
// fisheye's circle): painted with the view's background, not counted as
// filler. Points outside the still have -1.
const int32_t SPOT_NO_RAY = -2;

struct SliceSetup {
  int W, H;       // image width and height
  int mode;       // MODE_...
  int projection; // a sphere's view projection (view/Projection.h)
  int pelstep;    // 1, or 2 at half resolution
  double yaw, pitch;
  uint32_t sw, sh; // still width and height in pels
  const uint8_t *spels;
  bool wrap;         // the still is 360 degrees across: its right edge meets its left
  double mm;         // 35 mm-equivalent millimetres per still pel
  double t, trad, b; // the still's tilt (degrees, radians) and bearing
  double f35, ravx, ravy;
  double xoff, yoff;   // the still's first pel's direction
  double sppdx, sppdy; // still pels per degree
  double lw1;          // degrees of 1.61 canvas pels
  double paovx, paovy, c, s, lo, hi, dx, dy;
  int latsp, lonsp;
  bool grid;
  bool spread;     // neighbouring view pels sample still pels a pel or more apart
  bool gather;     // every still pel has an int index (the vector sampling needs one)
  uint32_t filler; // as stored: bytes T 0, R, G, B
  uint32_t background;
  bool smooth;               // the view is smooth: it may interpolate blocks
  const ImageLevels *levels; // pre-averaged copies for minified pels, or null
  // Levels 0 to 7 for sampling eight at once: each one's first pel, width
  // and top row (level 0 unused).
  alignas(32) int32_t levelgather[3][8];
  const FastTables *tables;
};

// Per-slice results, combined by drawPanViewInset after the threads end.
struct SliceTally {
  int32_t fillers;
  std::atomic<unsigned char> *report;
};

// The part of a band mapped and sampled as a whole: its rows (from the
// band's first) and columns i0 .. i1 - 1.
struct BandRange {
  int rows, i0, i1;
};

// The still points of a block's corners (top left, top right, bottom left,
// bottom right; x not wrapped, so they interpolate), the level sampled
// (-1 for a block not interpolated) and the weight of the next level blended
// in (0 to 255).
struct BlockCorners {
  float x[4], y[4];
  int level;
  uint32_t weight;
};

// Per-column terms of a slice and the arrays of one band of rows.
struct ColumnTerms {
  float *xs, *x2;           // sphere: plane x, x^2 + 1
  float *ps, *pc;           // Panini: sin and cos of each column's angle across
  size_t stride;            // entries per row of the band arrays below
  float *lon, *lat;         // sphere: the directions of a band of rows
  float *fsx, *fsy;         // sphere, smoothing: their still points
  int32_t *sx, *sy;         // sphere: their still pels (sx -1 outside the still)
  int32_t *w;               // sphere: their fractions wx | wy << 16
  int32_t *lv;              // sphere, smoothing: the level sampled (0 the still itself)
  float *ra, *rb, *rw, *rn; // one row's rays: right, up, forward, length
  double *X, *fsxflat;      // flat: yaw and still x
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

// --- Levels of detail ---

// log2 x for x > 0, within 0.0013: the exponent and a cubic in the mantissa
// (0 or less gives about -127).
inline float getFastLog2(float x) {
  uint32_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  float e = static_cast<float>(static_cast<int>(bits >> 23) - 127);
  uint32_t mbits = (bits & 0x7FFFFFu) | 0x3F800000u;
  float t;
  std::memcpy(&t, &mbits, sizeof t);
  t -= 1;
  return e + t * (LOG2_C1 + t * (LOG2_C2 + t * LOG2_C3));
}

// The level of detail of a view pel whose neighbours across and up lie
// (ax, ay) and (ux, uy) still pels away: log2 of its footprint's size, the
// footprint's longer axis weighted LOD_MAJOR and its shorter (the area over
// the longer) LOD_MINOR. 0 for one still pel per view pel.
inline float getFootprintDetail(float ax, float ay, float ux, float uy) {
  float a2 = ax * ax + ay * ay, u2 = ux * ux + uy * uy, area = ax * uy - ay * ux;
  float major = std::max(a2, u2), minor = area * area / major;
  return 0.5f * (LOD_MAJOR * getFastLog2(major) + LOD_MINOR * getFastLog2(minor)) - LOD_BIAS;
}

// A level of detail as the copies sampled, packed: the level (0 the still
// itself) in the low byte, the weight of the next coarser level blended in
// (1 to 255, in 256ths, as LOD_SNAP spreads it) above it; count is the
// coarsest level made.
inline int32_t packDetailLevels(float lod, int count) {
  if (!(lod > 0)) return 0;
  if (!(lod < count)) return count;
  int k = static_cast<int>(lod);
  float t = (lod - k) * 256 - LOD_SNAP;
  int w = static_cast<int>(t * (256.0f / (256 - 2 * LOD_SNAP)) + 0.5f);
  if (w <= 0) return k;
  if (w >= 256) return k + 1;
  return k | w << 8;
}

inline int getPackedLevel(int32_t lv) {
  return lv & 0xFF;
}

inline uint32_t getPackedWeight(int32_t lv) {
  return static_cast<uint32_t>(lv) >> 8;
}

// The pel a + w/256 of the way to b, channel by channel, rounded.
inline uint32_t mixPels(uint32_t a, uint32_t b, uint32_t w) {
  uint32_t v = 256 - w;
  uint32_t rb = ((a & 0xFF00FF00u) >> 8) * v + ((b & 0xFF00FF00u) >> 8) * w + 0x00800080u;
  uint32_t g = ((a >> 16) & 0xFF) * v + ((b >> 16) & 0xFF) * w + 0x80;
  return (rb & 0xFF00FF00u) | ((g & 0xFF00u) << 8);
}

// --- Spots ---

// The still pel of a still point, with 8-bit fractions towards its right and
// upper neighbours. Points on the far edges are clamped to the edge pel (a
// 360-degree still wraps its right edge to its left); false outside.
struct Spot {
  int sx, sy;
  uint32_t wx, wy;
};

// The pels sampled: the still's own, or one level of its copies.
struct Plane {
  const uint8_t *pels;
  uint32_t w, h;
};

inline Plane getStillPlane(const SliceSetup &S) {
  return {S.spels, S.sw, S.sh};
}

inline Plane getLevelPlane(const SliceSetup &S, int k) {
  return {S.levels->pels + S.levels->offset[k] * 4, S.levels->x[k], S.levels->y[k]};
}

// The plane of level k of the copies, or for 0 the still itself.
inline Plane getSampledPlane(const SliceSetup &S, int k) {
  return k > 0 ? getLevelPlane(S, k) : getStillPlane(S);
}

inline const uint8_t *getPlanePel(const Plane &P, int sx, int sy) {
  return P.pels + (static_cast<size_t>(sy) * P.w + sx) * 4;
}

// The step from a pel to the one above it (0 on the top row, which is
// blended with itself).
inline ptrdiff_t getPlaneRowUp(const Plane &P, int sy) {
  return static_cast<uint32_t>(sy) + 1 < P.h ? 4 * static_cast<ptrdiff_t>(P.w) : 0;
}

inline bool locatePlaneSpot(const Plane &P, bool wrap, double fsx, double fsy, Spot *p) {
  if (!(fsx > -1 && fsy > -1 && fsx < P.w + 1.0 && fsy < P.h + 1.0)) return false;
  int sx = static_cast<int>(fsx), sy = static_cast<int>(fsy);
  double fx = fsx - sx, fy = fsy - sy;
  if (sx >= static_cast<int>(P.w)) {
    if (wrap) {
      sx = 0;
    } else {
      sx = P.w - 1;
      fx = 0;
    }
  }
  if (sy >= static_cast<int>(P.h)) {
    sy = P.h - 1;
    fy = 0;
  }
  p->sx = sx;
  p->sy = sy;
  p->wx = fx > 0 ? static_cast<uint32_t>(fx * 256 + 0.5) : 0;
  p->wy = fy > 0 ? static_cast<uint32_t>(fy * 256 + 0.5) : 0;
  return true;
}

inline bool locateSpot(const SliceSetup &S, double fsx, double fsy, Spot *p) {
  return locatePlaneSpot(getStillPlane(S), S.wrap, fsx, fsy, p);
}

// The bilinear blend's weights, from a spot's fractions in 256ths: across
// in 64ths (the vector units' byte multiply-add takes signed byte weights,
// and 64ths keep a point on a pel exact), up in 32768ths (below 32768).
inline int getAcrossWeight(uint32_t wx) {
  return static_cast<int>(wx + 2) >> 2;
}
inline int getUpWeight(uint32_t wy) {
  return static_cast<int>(std::min(wy, 255u)) << 7;
}

// One channel of the bilinear blend of K, its right neighbour L, N above K
// and M beside N, with weights as getAcrossWeight and getUpWeight give: the
// rows across in 128ths of a level, then up, then rounded. Every path of the
// renderer computes exactly this, one pel or many at a time.
inline uint32_t blendChannel(int k, int l, int n, int m, int wx, int wy) {
  int top = 2 * (k * (64 - wx) + l * wx), bottom = 2 * (n * (64 - wx) + m * wx);
  int v = top + (((bottom - top) * wy + 16384) >> 15);
  return static_cast<uint32_t>(v + 64) >> 7;
}

#if defined(__x86_64__)
// blendChannel for the R, G and B of a pel K, its right neighbour L (the
// next 4 bytes), N one row up and M beside N, in SSE2 (present on every
// x86-64 processor).
inline uint32_t blendSpotSse2(const uint8_t *k, ptrdiff_t oy, uint32_t wx, uint32_t wy) {
  const __m128i zero = _mm_setzero_si128();
  int ax = getAcrossWeight(wx);
  __m128i across = _mm_set_epi16(static_cast<short>(ax), static_cast<short>(ax),
                                 static_cast<short>(ax), static_cast<short>(ax),
                                 static_cast<short>(64 - ax), static_cast<short>(64 - ax),
                                 static_cast<short>(64 - ax), static_cast<short>(64 - ax));
  __m128i kl = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(k)), zero);
  __m128i nm = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(k + oy)), zero);
  kl = _mm_mullo_epi16(kl, across);
  nm = _mm_mullo_epi16(nm, across);
  __m128i top = _mm_slli_epi16(_mm_add_epi16(kl, _mm_srli_si128(kl, 8)), 1);
  __m128i bottom = _mm_slli_epi16(_mm_add_epi16(nm, _mm_srli_si128(nm, 8)), 1);
  __m128i pairs = _mm_unpacklo_epi16(_mm_sub_epi16(bottom, top), _mm_set1_epi16(1));
  __m128i up = _mm_madd_epi16(pairs, _mm_set1_epi32(getUpWeight(wy) | 16384 << 16));
  __m128i v = _mm_add_epi32(_mm_srai_epi32(up, 15), _mm_unpacklo_epi16(top, zero));
  __m128i r = _mm_srai_epi32(_mm_add_epi32(v, _mm_set1_epi32(64)), 7);
  r = _mm_packs_epi32(r, r);
  return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(r, r))) & 0xFFFFFF00u;
}
#endif

// Bilinear sample of R, G and B at the spot of the plane, T 0.
inline uint32_t samplePlaneSpot(const Plane &P, bool wrap, const Spot &p) {
  const uint8_t *k = getPlanePel(P, p.sx, p.sy);
  ptrdiff_t oy = getPlaneRowUp(P, p.sy);
#if defined(__x86_64__)
  if (p.sx + 1 < static_cast<int>(P.w)) return blendSpotSse2(k, oy, p.wx, p.wy);
#endif
  ptrdiff_t ox = p.sx + 1 < static_cast<int>(P.w) ? 4 : (wrap ? -4 * p.sx : 0);
  int wx = getAcrossWeight(p.wx), wy = getUpWeight(p.wy);
  uint32_t out = 0;
  for (int c = 1; c < 4; c++)
    out |= blendChannel(k[c], k[ox + c], k[oy + c], k[oy + ox + c], wx, wy) << (8 * c);
  return out;
}

inline uint32_t sampleSpot(const SliceSetup &S, const Spot &p) {
  return samplePlaneSpot(getStillPlane(S), S.wrap, p);
}

// --- Mapping (RenderMap.cpp) ---

// Fills the per-column terms of the slice's projection.
void fillProjectionColumns(const SliceSetup &S, ColumnTerms *ct);

// Fills the per-column terms of count columns of the view, first, first +
// step, ... (in pels, fractions allowed); the angles across only for a
// Panini view, which alone uses them.
void fillColumnsAt(const SliceSetup &S, ColumnTerms *ct, double first, double step, int count);

// Maps columns i0 .. i1 - 1 of row j of a sphere to directions and still
// pels, into row b of the band.
void mapSphereSpots(const SliceSetup &S, const ColumnTerms &ct, int j, int b, int i0, int i1);

// The still points (x not wrapped; NaN y for no direction) of row j at the
// g.stride columns g holds, using g's lon and lat as scratch.
void mapGridRow(const SliceSetup &S, const ColumnTerms &g, int j, float *fsx, float *fsy);

// --- Sampling (RenderSample.cpp) ---

// The still pels of a row of directions, as locateSpot finds them.
void locateSphereRow(const SliceSetup &S, const float *lon, const float *lat, int n, int32_t *sxs,
                     int32_t *sys, int32_t *ws);

// Moves the minified entries of the band's range (more than two still pels
// per view pel) to the level of the still's copies nearest their size.
void chooseBandLevels(const SliceSetup &S, const ColumnTerms &ct, const BandRange &r);

// Samples columns i0 .. i1 - 1 (within the range r) of row j of a sphere,
// mapped into row b of the band.
void sampleSphereRun(const SliceSetup &S, PanView *view, const ColumnTerms &ct, const BandRange &r,
                     int b, int j, int i0, int i1, uint32_t *out, SliceTally *tally);

#ifdef RENDER_AVX2
// True when the processor has AVX2 and FMA and the vector paths are allowed.
bool hasAvx2();

// Samples rows of an 8-pel wide block from its corners' interpolated still
// points into out (rows of S.W pels).
__attribute__((target("avx2,fma"))) void sampleBlockAvx2(const SliceSetup &S, const BlockCorners &k,
                                                         int rows, uint32_t *out);

// locateSphereRow eight entries at a time; n is rounded up to a multiple of 8.
__attribute__((target("avx2,fma"))) void locateSphereRowAvx2(const SliceSetup &S, const float *lon,
                                                             const float *lat, int n, int32_t *sxs,
                                                             int32_t *sys, int32_t *ws);
#endif

// --- Interpolated blocks (RenderBlocks.cpp) ---

// True when a sphere may be rendered in interpolated blocks: a smooth view
// without grid lines (a plain view maps every pel). At half resolution the
// blocks are sampled whole and their odd rows and columns then copied: as
// fast as mapping the even pels alone.
bool canRenderBlocks(const SliceSetup &S);

// Renders the sphere rows of a slice in bands, each in blocks of 8 x 8 pels
// whose still points are interpolated where that is exact enough, the rest
// by renderSphereBand; false, rendering nothing, when its memory could not
// be had.
bool renderSphereBlocks(const PanViewSlice *slice, const SliceSetup &S, const ColumnTerms &ct,
                        SliceTally *tally);

// --- The slice's own (Render.cpp) ---

// The bands of BAND_ROWS rows a slice renders, in turn: its own rows from
// the first on, or those it takes from the queue it shares.
struct SliceBands {
  const PanViewSlice *slice;
  int next; // alone: the first row not yet rendered
};

// Makes slices a and b (b's rows following a's) share all their rows
// through the queue: a takes the bands from the first on, b from the last
// back.
void shareSliceBands(PanViewSlice *a, PanViewSlice *b, RenderBandQueue *queue);

SliceBands startSliceBands(const PanViewSlice *slice);

// The next band, rows *j0 .. *j1 - 1; false when none is left.
bool takeSliceBand(SliceBands *bands, int *j0, int *j1);

// Renders columns i0 .. i1 - 1 of rows j0 .. j1 - 1 of a sphere exactly:
// each pel mapped, its level chosen and sampled.
void renderSphereBand(const PanViewSlice *slice, const SliceSetup &S, const ColumnTerms &ct, int j0,
                      int j1, int i0, int i1, SliceTally *tally);

// Applies the view's enhancement to the band's rendered rows and fills the
// rows that half resolution copies from the row below.
void finishSphereBand(const PanViewSlice *slice, const SliceSetup &S, int j0, int j1);

// Blends a grid line into a sampled pel at direction (lon, lat), in degrees
// relative to the still.
uint32_t drawGridPel(const SliceSetup &S, uint32_t pel, double lon, double lat);

// Records the still pel shown at the centre of the image.
void recordCentre(PanView *view, const SliceSetup &S, double fsx, double fsy);

// The column whose still point is the centre's when rendering row j, or -1.
int getCentreColumn(const SliceSetup &S, int j);

// The test mode's report of the first filler pel of a rendering.
void reportFirstFill(const SliceSetup &S, const Spot &p, float fsx, SliceTally *tally);

// A still coordinate for the reports, 0 when it is no number.
int truncForReport(double v);

} // namespace render
