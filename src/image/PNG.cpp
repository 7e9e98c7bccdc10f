#include "image/PNG.h"

#include "foundation/Memory.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <libdeflate.h>
#include <lodepng.h>

// Refuses a header whose sides the image model cannot hold (-43), or whose
// pels memory cannot hold (-3): the library's decoded copy and the image's
// own, 8 bytes a pel in all. Both before the library allocates for them.
// 0 otherwise.
static int checkPngSize(const uint8_t *bytes, int64_t length) {
  unsigned w = 0, h = 0;
  LodePNGState state;
  lodepng_state_init(&state);
  unsigned error = lodepng_inspect(&w, &h, &state, bytes, size_t(length));
  lodepng_state_cleanup(&state);
  if (error) return 0;
  if (w > IMAGE_MAX_SIDE || h > IMAGE_MAX_SIDE) {
    std::printf("makeimage x=%d or y=%d is too large\n", int(w), int(h));
    return -43;
  }
  if (!isMemoryAvailable(uint64_t(w) * h * 8)) {
    std::printf("PNG source image is too big (x=%u y=%u pels)\n", w, h);
    return -3;
  }
  return 0;
}

int initImageFromPNG(Image *image, uint8_t *bytes, int64_t length) {
  if (!image || image->format != TRGB32 || image->pels || !bytes || length <= 0) return -2;
  int rc = checkPngSize(bytes, length);
  if (rc != 0) return rc;
  unsigned char *rgba = nullptr;
  unsigned w = 0, h = 0;
  unsigned error = lodepng_decode32(&rgba, &w, &h, bytes, size_t(length));
  if (error) {
    std::printf("Bad PNG decode, rc=%u: %s\n", error, lodepng_error_text(error));
    std::free(rgba);
    return -4;
  }
  uint64_t count = uint64_t(w) * h * 4;
  uint8_t *pels = count <= SIZE_MAX ? static_cast<uint8_t *>(memAlloc(size_t(count))) : nullptr;
  if (!pels) {
    std::free(rgba);
    return -3;
  }
  image->x = w;
  image->y = h;
  image->pels = pels;
  image->pngbytes = bytes;
  image->pnglen = length;
  for (uint32_t r = 0; r < h; r++) {
    const uint8_t *in = rgba + uint64_t(r) * w * 4;
    uint8_t *out = getImagePel(image, 0, h - 1 - r);
    for (uint32_t i = 0; i < w; i++, in += 4, out += 4) {
      out[0] = uint8_t(255 - in[3]);
      out[1] = in[0];
      out[2] = in[1];
      out[3] = in[2];
    }
  }
  std::free(rgba);
  return 0;
}

// The pels as top-down 8-bit RGBA rows; null when there is no memory.
static uint8_t *makeRgbaRows(const Image *image) {
  uint64_t count = uint64_t(image->x) * image->y * image->bpp;
  if (count > SIZE_MAX) return nullptr;
  uint8_t *rgba = static_cast<uint8_t *>(memAlloc(count ? size_t(count) : 1));
  if (!rgba) return nullptr;
  uint8_t *out = rgba;
  for (uint32_t r = 0; r < image->y; r++) {
    const uint8_t *in = getImagePel(image, 0, image->y - 1 - r);
    for (uint32_t i = 0; i < image->x; i++, in += 4, out += 4) {
      out[0] = in[1];
      out[1] = in[2];
      out[2] = in[3];
      out[3] = uint8_t(255 - in[0]);
    }
  }
  return rgba;
}

// The zlib stream LodePNG stores: compressed by libdeflate, several times
// faster than the library's own deflate and as small as common PNG writers'
// files at this level. Called by the library, which frees *out.
static unsigned compressPngData(unsigned char **out, size_t *outsize, const unsigned char *in,
                                size_t insize, const LodePNGCompressSettings *) {
  libdeflate_compressor *c = libdeflate_alloc_compressor(PNG_DEFLATE_LEVEL);
  if (!c) return 83; // the library's "memory allocation failed"
  size_t bound = libdeflate_zlib_compress_bound(c, insize);
  unsigned char *buffer = static_cast<unsigned char *>(std::malloc(bound));
  size_t n = buffer ? libdeflate_zlib_compress(c, in, insize, buffer, bound) : 0;
  libdeflate_free_compressor(c);
  if (n == 0) {
    std::free(buffer);
    return 83;
  }
  *out = buffer;
  *outsize = n;
  return 0;
}

// True when the library's own choice of colour type for the pels is 8-bit
// RGB: every pel opaque, not all grey, and more than a palette's 256
// colours (found in the first rows of a photograph).
static bool isPlainRgbImage(const Image *image) {
  const uint32_t *pels = reinterpret_cast<const uint32_t *>(image->pels);
  uint64_t n = uint64_t(image->x) * image->y;
  uint32_t opaque = 0;
  for (uint64_t k = 0; k < n; k++) opaque |= pels[k] & 0xFF;
  if (opaque != 0) return false;
  // Colours seen, in an open table twice a palette's size (pels hold T 0,
  // so no colour is 0xFFFFFFFF, which marks a free slot).
  uint32_t seen[512];
  std::memset(seen, 0xFF, sizeof seen);
  int colours = 0;
  bool grey = true;
  for (uint64_t k = 0; k < n && (grey || colours <= 256); k++) {
    uint32_t p = pels[k];
    grey = grey && (p >> 8 & 0xFF) == (p >> 16 & 0xFF) && (p >> 16 & 0xFF) == p >> 24;
    if (colours > 256) continue;
    uint32_t h = (p * 2654435761u) >> 23;
    while (seen[h] != 0xFFFFFFFFu && seen[h] != p) h = (h + 1) & 511;
    if (seen[h] == 0xFFFFFFFFu) {
      seen[h] = p;
      colours++;
    }
  }
  return !grey && colours > 256;
}

// The Paeth predictor of a (left), b (up) and c (up left).
static inline unsigned getPaeth(int a, int b, int c) {
  int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - c - c);
  if (pc < pa && pc < pb) return unsigned(c);
  return pb < pa ? unsigned(b) : unsigned(a);
}

// A filtered byte's part of its row's sum: the byte read as signed, made
// positive (127 for -128 and -127 alike, as the library counts).
static inline unsigned getFilteredCost(uint8_t s) {
  return s < 128 ? s : 255u - s;
}

// Adds the five filters' sums over bytes i0 .. i1 - 1 of row s above row p.
static void addFilterSums(const uint8_t *s, const uint8_t *p, size_t i0, size_t i1, size_t *sum) {
  for (size_t i = i0; i < i1; i++) {
    unsigned x = s[i], a = i >= 3 ? s[i - 3] : 0, b = p[i], c = i >= 3 ? p[i - 3] : 0;
    sum[0] += x;
    sum[1] += getFilteredCost(uint8_t(x - a));
    sum[2] += getFilteredCost(uint8_t(x - b));
    sum[3] += getFilteredCost(uint8_t(x - ((a + b) >> 1)));
    sum[4] += getFilteredCost(uint8_t(x - getPaeth(int(a), int(b), int(c))));
  }
}

#if defined(__SSE2__)
// The sum of the costs of sixteen filtered bytes, in two 64-bit halves.
static inline __m128i getCostSums(__m128i d) {
  return _mm_sad_epu8(_mm_min_epu8(d, _mm_xor_si128(d, _mm_set1_epi8(-1))), _mm_setzero_si128());
}

// The Paeth predictors of eight 16-bit lanes.
static inline __m128i getPaethEight(__m128i a, __m128i b, __m128i c) {
  auto absolute = [](__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v)); };
  __m128i pa = absolute(_mm_sub_epi16(b, c)), pb = absolute(_mm_sub_epi16(a, c));
  __m128i pc = absolute(_mm_sub_epi16(_mm_add_epi16(a, b), _mm_add_epi16(c, c)));
  __m128i useC = _mm_and_si128(_mm_cmpgt_epi16(pa, pc), _mm_cmpgt_epi16(pb, pc));
  __m128i useB = _mm_andnot_si128(useC, _mm_cmpgt_epi16(pa, pb));
  __m128i useA = _mm_andnot_si128(_mm_or_si128(useC, useB), _mm_set1_epi16(-1));
  return _mm_or_si128(_mm_or_si128(_mm_and_si128(useC, c), _mm_and_si128(useB, b)),
                      _mm_and_si128(useA, a));
}

// The five sums over bytes 3 .. of row s above row p, sixteen at a time;
// returns the first byte not counted.
static size_t addFilterSumsSse2(const uint8_t *s, const uint8_t *p, size_t n, size_t *sum) {
  __m128i t[5] = {_mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128(),
                  _mm_setzero_si128(), _mm_setzero_si128()};
  const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi8(1);
  size_t i = 3;
  for (; i + 16 <= n; i += 16) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i));
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i - 3));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
    __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i - 3));
    t[0] = _mm_add_epi64(t[0], _mm_sad_epu8(x, zero));
    t[1] = _mm_add_epi64(t[1], getCostSums(_mm_sub_epi8(x, a)));
    t[2] = _mm_add_epi64(t[2], getCostSums(_mm_sub_epi8(x, b)));
    __m128i average = _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), one));
    t[3] = _mm_add_epi64(t[3], getCostSums(_mm_sub_epi8(x, average)));
    __m128i lo = getPaethEight(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero),
                               _mm_unpacklo_epi8(c, zero));
    __m128i hi = getPaethEight(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero),
                               _mm_unpackhi_epi8(c, zero));
    t[4] = _mm_add_epi64(t[4], getCostSums(_mm_sub_epi8(x, _mm_packus_epi16(lo, hi))));
  }
  for (int k = 0; k < 5; k++) {
    uint64_t half[2];
    std::memcpy(half, &t[k], sizeof half);
    sum[k] += size_t(half[0] + half[1]);
  }
  return i;
}
#endif

// The filter of each row of 8-bit RGB rows that the library's adaptive
// rule picks (the least sum of the filtered bytes, read as signed; None's
// bytes unsigned; the first such on a tie), found in one pass over a row
// instead of its five: given to it as the rows' filters, the file is the
// same. The row above the first is taken as zeros, as the filters take it.
// False when there is no memory.
static bool choosePngFilters(const uint8_t *rgb, uint32_t w, uint32_t h, uint8_t *types) {
  size_t n = size_t(w) * 3;
  uint8_t *zeros = static_cast<uint8_t *>(memAlloc(n + 1));
  if (!zeros) return false;
  std::memset(zeros, 0, n + 1);
  for (uint32_t y = 0; y < h; y++) {
    const uint8_t *s = rgb + y * n, *p = y ? s - n : zeros;
    size_t sum[5] = {0, 0, 0, 0, 0}, done = 0;
    addFilterSums(s, p, 0, std::min<size_t>(3, n), sum);
#if defined(__SSE2__)
    if (n >= 3) done = addFilterSumsSse2(s, p, n, sum);
#endif
    addFilterSums(s, p, std::max<size_t>(done, 3), n, sum);
    uint8_t best = 0;
    for (uint8_t t = 1; t < 5; t++)
      if (sum[t] < sum[best]) best = t;
    types[y] = best;
  }
  memFree(zeros);
  return true;
}

// Encodes the image with the library's default settings (colour type
// chosen by the pels, adaptive row filters) but for the compressor. A
// picture the library would write as 8-bit RGB anyway is given to it as
// such, with the filters its rule would choose, which spares it the colour
// count, the conversion and four of its five filterings of each row; the
// file is the same.
static unsigned encodePng(unsigned char **png, size_t *size, const Image *image) {
  bool rgb = isPlainRgbImage(image);
  uint8_t *rows = rgb ? makeImageRgbRows(image) : makeRgbaRows(image);
  if (!rows) return 83; // the library's "memory allocation failed"
  LodePNGState state;
  lodepng_state_init(&state);
  state.encoder.zlibsettings.custom_zlib = compressPngData;
  uint8_t *filters = rgb ? static_cast<uint8_t *>(memAlloc(image->y)) : nullptr;
  if (rgb) {
    state.encoder.auto_convert = 0;
    state.info_raw.colortype = LCT_RGB;
    state.info_png.color.colortype = LCT_RGB;
    if (filters && choosePngFilters(rows, image->x, image->y, filters)) {
      state.encoder.filter_strategy = LFS_PREDEFINED;
      state.encoder.predefined_filters = filters;
    }
  }
  unsigned error = lodepng_encode(png, size, rows, image->x, image->y, &state);
  lodepng_state_cleanup(&state);
  memFree(filters);
  memFree(rows);
  return error;
}

uint8_t *getImagePNG(Image *image, int64_t *length) {
  if (!image || image->format != TRGB32) return nullptr;
  if (image->pngbytes) {
    if (length) *length = image->pnglen;
    return image->pngbytes;
  }
  unsigned char *png = nullptr;
  size_t pngSize = 0;
  unsigned error = encodePng(&png, &pngSize, image);
  if (error) {
    std::printf("Bad PNG encode/write, rc=%u: %s\n", error, lodepng_error_text(error));
    std::free(png);
    return nullptr;
  }
  image->pngbytes = static_cast<uint8_t *>(memAlloc(pngSize));
  if (image->pngbytes) {
    std::memcpy(image->pngbytes, png, pngSize);
    image->pnglen = int64_t(pngSize);
    if (length) *length = image->pnglen;
  }
  std::free(png);
  return image->pngbytes;
}
