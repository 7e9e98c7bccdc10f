#include "image/PNG.h"

#include "foundation/Memory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <libdeflate.h>
#include <lodepng.h>

// Refuses a header whose sides the image model cannot hold, before the
// library allocates for them. 0 or -43.
static int checkPngSize(const uint8_t *bytes, int64_t length) {
  unsigned w = 0, h = 0;
  LodePNGState state;
  lodepng_state_init(&state);
  unsigned error = lodepng_inspect(&w, &h, &state, bytes, size_t(length));
  lodepng_state_cleanup(&state);
  if (error || (w <= IMAGE_MAX_SIDE && h <= IMAGE_MAX_SIDE)) return 0;
  std::printf("makeimage x=%d or y=%d is too large\n", int(w), int(h));
  return -43;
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

// Encodes the image with the library's default settings (colour type
// chosen by the pels, adaptive row filters) but for the compressor. A
// picture the library would write as 8-bit RGB anyway is given to it as
// such, which spares it the colour count and the conversion; the file is
// the same.
static unsigned encodePng(unsigned char **png, size_t *size, const Image *image) {
  bool rgb = isPlainRgbImage(image);
  uint8_t *rows = rgb ? makeImageRgbRows(image) : makeRgbaRows(image);
  if (!rows) return 83; // the library's "memory allocation failed"
  LodePNGState state;
  lodepng_state_init(&state);
  state.encoder.zlibsettings.custom_zlib = compressPngData;
  if (rgb) {
    state.encoder.auto_convert = 0;
    state.info_raw.colortype = LCT_RGB;
    state.info_png.color.colortype = LCT_RGB;
  }
  unsigned error = lodepng_encode(png, size, rows, image->x, image->y, &state);
  lodepng_state_cleanup(&state);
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
