/*
 * Creates, copies, frees and invalidates Image records, converts their pels for the encoders, and
 * computes their statistics. makeImage allocates a zeroed record and a pel buffer filled with
 * 0xFF. freeImage and invalidateImage stop and drop the pre-averaged levels and the packed JPEG
 * and PNG bytes. invalidateImage also clears the whiteok and borderok flags so that getImageStat
 * recomputes them. getImageStat computes the white and brightness group and the border group
 * lazily, caching each result in the record. The border group looks for a frame of the bottom-left
 * pel's colour, then measures how well the left and right content columns match and how uniform
 * the top and bottom content rows are.
 */
#include "image/Image.h"

#include "foundation/Diag.h"
#include "foundation/Memory.h"
#include "image/Levels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static void setRc(int *rc, int value) {
  if (rc) *rc = value;
}

// The pel buffer of x by y pels, all 0xFF, or null (with a message).
static uint8_t *makePels(uint32_t x, uint32_t y) {
  // The product is taken in 64 bits so that large sides cannot wrap before the size checks.
  uint64_t count = static_cast<uint64_t>(x) * y * 4;
#if SKYLUMEN_BITS == 32
  if (count > 0xFFFFFFFFull) {
    std::printf("Image is too large for 32-bit allocate [%dx%dx%d]\n", static_cast<int>(x),
                static_cast<int>(y), 4);
    return nullptr;
  }
#endif
  if (count > SIZE_MAX) return nullptr;
  uint8_t *pels = static_cast<uint8_t *>(memAlloc(static_cast<size_t>(count)));
  if (!pels) {
    std::printf("Image is too large to allocate [%dx%dx%d]\n", static_cast<int>(x),
                static_cast<int>(y), 4);
    return nullptr;
  }
  std::memset(pels, 0xFF, static_cast<size_t>(count));
  return pels;
}

Image *makeImage(void *owner, int *rc, uint32_t format, uint32_t x, uint32_t y) {
  if (x > IMAGE_MAX_SIDE || y > IMAGE_MAX_SIDE) {
    std::printf("makeimage x=%d or y=%d is too large\n", static_cast<int>(x), static_cast<int>(y));
    setRc(rc, -43);
    return nullptr;
  }
  if (format != TRGB32) {
    std::printf("makeImage format not known: %d\n", static_cast<int>(format));
    setRc(rc, -40);
    return nullptr;
  }
  Image *image = static_cast<Image *>(memAlloc(sizeof(Image)));
  if (!image) {
    std::printf("Could not malloc for Image\n");
    setRc(rc, -3);
    return nullptr;
  }
  // Zeroing clears every pointer, length and cached statistic, so a new image holds no packed
  // forms and neither statistics group counts as computed.
  std::memset(image, 0, sizeof(Image));
  image->owner = owner;
  // A side of 0 leaves pels null while x and y are still stored, so a 0 x 5 image is kept with no
  // buffer.
  if (x != 0 && y != 0) {
    image->pels = makePels(x, y);
    // makePels has already printed the reason; the record is freed and rc keeps its previous
    // value.
    if (!image->pels) {
      memFree(image);
      return nullptr;
    }
  }
  image->format = TRGB32;
  image->x = x;
  image->y = y;
  image->bpp = 4;
  setRc(rc, 0);
  return image;
}

void freeImage(Image *image) {
  if (!image) return;
  // This runs first, while the levels and pels still exist; the levels are then freed before the
  // pels they were made from.
  stopImageLevels(image);
  memFree(image->jpgbytes);
  memFree(image->pngbytes);
  freeImageLevels(image->levels);
  memFree(image->pels);
  memFree(image);
}

Image *copyImage(const Image *image) {
  if (!image) return nullptr;
  int rc = 0;
  // A copy with a side of 0 gets no pels, which the null check below covers; a failed pel
  // allocation gives null.
  Image *copy = makeImage(image->owner, &rc, image->format, image->x, image->y);
  if (!copy) return nullptr;
  if (copy->pels && image->pels)
    std::memcpy(copy->pels, image->pels, static_cast<size_t>(image->x) * image->y * 4);
  return copy;
}

void invalidateImage(Image *image) {
  if (!image) return;
  stopImageLevels(image);
  // Clearing the flags makes the next getImageStat recompute from the changed pels; the packed
  // bytes and levels are freed because they would no longer match those pels.
  image->borderok = 0;
  image->whiteok = 0;
  memFree(image->jpgbytes);
  image->jpgbytes = nullptr;
  image->jpglen = 0;
  memFree(image->pngbytes);
  image->pngbytes = nullptr;
  image->pnglen = 0;
  freeImageLevels(image->levels);
  image->levels = nullptr;
}

uint8_t *makeImageRgbRows(const Image *image) {
  uint64_t count = uint64_t(image->x) * image->y * 3;
  if (count > SIZE_MAX) return nullptr;
  // An image of 0 pels still gets a 1-byte buffer, so null means only a failed allocation.
  uint8_t *rgb = static_cast<uint8_t *>(memAlloc(count ? size_t(count) : 1));
  if (!rgb) return nullptr;
  uint8_t *out = rgb;
  for (uint32_t r = 0; r < image->y; r++) {
    // Output row r is image row y-1-r, which turns bottom-up storage into top-down rows: for y =
    // 3, output row 0 reads image row 2.
    const uint8_t *in = getImagePel(image, 0, image->y - 1 - r);
    for (uint32_t i = 0; i < image->x; i++, in += 4, out += 3) {
      out[0] = in[1];
      out[1] = in[2];
      out[2] = in[3];
    }
  }
  return rgb;
}

int getImagePackType(const uint8_t *bytes, int64_t length) {
  if (!bytes || length < 10) return 0;
  // Only bytes 1-3 and 7 of the PNG signature are checked, not byte 0. The results 2 and 3 equal
  // PT_PNG and PT_JPG.
  if (bytes[1] == 'P' && bytes[2] == 'N' && bytes[3] == 'G' && bytes[7] == 0x0A) return 2;
  if (bytes[0] == 0xFF && bytes[1] == 0xD8) return 3;
  if (Diag)
    std::printf("getImagePackType data: %02x%02x%02x%02x %02x%02x\n", bytes[0], bytes[1], bytes[2],
                bytes[3], bytes[6], bytes[7]);
  return 0;
}

// --- Statistics ---

static double getImageMbytes(const Image *image) {
  // A file size takes precedence. Next comes the smaller of the held packed forms, so a 3 MB JPEG
  // and a 5 MB PNG give 3. Last come the raw pel bytes.
  if (image->filebytes != 0) return static_cast<double>(image->filebytes) / 1048576;
  int64_t jpg = image->jpgbytes ? image->jpglen : 0;
  int64_t png = image->pngbytes ? image->pnglen : 0;
  int64_t size = 0;
  if (jpg != 0 && png != 0)
    size = jpg < png ? jpg : png;
  else
    size = jpg != 0 ? jpg : png;
  if (size == 0) size = static_cast<int64_t>(image->x) * image->y * image->bpp;
  return static_cast<double>(size) / 1048576;
}

// The white share and mean brightness, over every pel.
static void analyseWhite(Image *image) {
  image->white = 0;
  image->bright = 0;
  uint64_t count = static_cast<uint64_t>(image->x) * image->y;
  if (image->pels && count != 0) {
    uint64_t whites = 0;
    uint64_t sum = 0; // of R + G + B, exact in integers
    const uint8_t *p = image->pels;
    for (uint64_t n = 0; n < count; n++, p += 4) {
      // Only R, G and B are read; T is ignored.
      if (p[1] >= 212 && p[2] >= 212 && p[3] >= 212) whites++;
      sum += static_cast<uint64_t>(p[1]) + p[2] + p[3];
    }
    image->white = static_cast<double>(whites) * 100 / static_cast<double>(count);
    // 765 is 3 x 255, the largest R+G+B, so all-white pels give 100 and pels averaging 127.5 per
    // channel give 50.
    image->bright = static_cast<double>(sum) / 765 * 100 / static_cast<double>(count);
  }
  // This is set even without pels, so an empty image keeps 0 and 0 and is not scanned again.
  image->whiteok = 1;
  if (Diag) std::printf("analysewhite done white %%: %g\n", image->white);
}

// The frame a picture may have of the bottom-left pel's colour: the first
// column, row, ... from each side that differs from it, looked for within a
// fifth of the size.
struct Frame {
  int64_t left, right, bottom, top;
};

static bool isPelNear(const uint8_t *p, const uint8_t *ref) {
  return std::abs(p[1] - ref[1]) <= 11 && std::abs(p[2] - ref[2]) <= 11 &&
         std::abs(p[3] - ref[3]) <= 11;
}

static bool isRowNear(const Image *image, int64_t r, const uint8_t *ref) {
  const uint8_t *p = getImagePel(image, 0, static_cast<uint32_t>(r));
  for (uint32_t c = 0; c < image->x; c++, p += 4)
    if (!isPelNear(p, ref)) return false;
  return true;
}

// Scans rows 0, 1, ... below n/5, then n-1, n-2, ... above n - n/5, for the
// first row that differs from the reference.
static void scanFrameRows(const Image *image, int64_t *low, int64_t *high) {
  // The reference is the first stored pel, (0, 0), which is the bottom-left pel.
  const uint8_t *ref = image->pels;
  int64_t n = image->y, fifth = n / 5;
  *low = fifth == 0 ? 0 : fifth - 1;
  for (int64_t r = 0; r < fifth; r++)
    if (!isRowNear(image, r, ref)) {
      *low = r;
      break;
    }
  int64_t last = n - fifth;
  *high = n - 1 > last ? last + 1 : n - 1;
  for (int64_t r = n - 1; r > last; r--)
    if (!isRowNear(image, r, ref)) {
      *high = r;
      break;
    }
}

// The same for columns, found row by row so that the pels are read in the
// order they are stored: the first differing column from the left is the
// least, over the rows, of each row's first differing column before the
// best found so far (and the same from the right).
static void scanFrameColumns(const Image *image, int64_t *low, int64_t *high) {
  const uint8_t *ref = image->pels;
  int64_t n = image->x, fifth = n / 5, last = n - fifth;
  // Each row scans only the columns before the best found so far, so later rows cost less.
  int64_t left = fifth, right = last; // no differing column found yet
  for (uint32_t r = 0; r < image->y; r++) {
    const uint8_t *row = getImagePel(image, 0, r);
    for (int64_t c = 0; c < left; c++)
      if (!isPelNear(row + 4 * c, ref)) {
        left = c;
        break;
      }
    for (int64_t c = n - 1; c > right; c--)
      if (!isPelNear(row + 4 * c, ref)) {
        right = c;
        break;
      }
  }
  *low = left < fifth ? left : (fifth == 0 ? 0 : fifth - 1);
  *high = right > last ? right : (n - 1 > last ? last + 1 : n - 1);
}

static double getWrapPercent(const Image *image, const Frame &f) {
  int lo = 255, hi = 0;
  for (int64_t r = f.bottom; r <= f.top; r++) {
    int a = getPelLuma(getImagePel(image, static_cast<uint32_t>(f.left), static_cast<uint32_t>(r)));
    int b =
        getPelLuma(getImagePel(image, static_cast<uint32_t>(f.right), static_cast<uint32_t>(r)));
    lo = std::min(lo, std::min(a, b));
    hi = std::max(hi, std::max(a, b));
  }
  int64_t mismatches = 0;
  for (int64_t r = f.bottom; r <= f.top; r++) {
    const uint8_t *l = getImagePel(image, static_cast<uint32_t>(f.left), static_cast<uint32_t>(r));
    const uint8_t *p = getImagePel(image, static_cast<uint32_t>(f.right), static_cast<uint32_t>(r));
    double d = std::hypot(std::hypot(l[1] - p[1], l[2] - p[2]), l[3] - p[3]);
    // The colour distance is scaled by the luma range of both columns, so in low-contrast content
    // smaller differences count. With a range of 256, a distance above about 55 is a mismatch;
    // with a flat range (hi = lo), any distance above about 0.22 is.
    if (d * 255 / (hi - lo + 1) > 55) mismatches++;
  }
  // The row count here is at least 3, because analyseBorder requires top - bottom > 1.
  return 100 - static_cast<double>(mismatches) * 100 / static_cast<double>(f.top - f.bottom + 1);
}

// 100 less the spread of luma along row r between the frame's columns, as a
// percentage of the full range.
static double getRowUniformity(const Image *image, const Frame &f, int64_t r) {
  const uint8_t *row = getImagePel(image, static_cast<uint32_t>(f.left), static_cast<uint32_t>(r));
  int64_t n = f.right - f.left + 1;
  double sum = 0;
  for (int64_t i = 0; i < n; i++) sum += getPelLuma(row + i * 4);
  double m = sum / static_cast<double>(n);
  double squares = 0;
  for (int64_t i = 0; i < n; i++) {
    double d = getPelLuma(row + i * 4) - m;
    squares += d * d;
  }
  double s = std::sqrt(squares / static_cast<double>(n));
  // This is the standard deviation of luma as a percentage of 255: a row half at 0 and half at 255
  // has a deviation of 127.5 and gives 50.
  return 100 - s / 255 * 100;
}

static void analyseBorder(Image *image) {
  image->wrap = 0;
  image->north = 0;
  image->south = 0;
  // The flag is set first, so the early returns cache 0 for all three statistics and the scan is
  // not repeated.
  image->borderok = 1;
  if (!image->pels || image->x == 0 || image->y == 0) return;
  Frame f;
  scanFrameColumns(image, &f.left, &f.right);
  scanFrameRows(image, &f.bottom, &f.top);
  // A frame at most two pels wide or tall leaves all three statistics at 0.
  if (f.right - f.left <= 1 || f.top - f.bottom <= 1) return;
  image->wrap = getWrapPercent(image, f);
  image->north = getRowUniformity(image, f, f.top);
  image->south = getRowUniformity(image, f, f.bottom);
}

double getImageStat(Image *image, ImageStat kind) {
  switch (kind) {
  case IMS_X:
    return image->x;
  case IMS_Y:
    return image->y;
  case IMS_ASPECT:
    return static_cast<double>(image->x) / static_cast<double>(image->y);
  case IMS_MBYTES:
    return getImageMbytes(image);
  case IMS_WHITE:
  case IMS_BRIGHT:
    // Each group is computed once, until invalidateImage clears its flag. When bpp is not 4, the
    // zeroed cached values are returned.
    if (!image->whiteok && image->bpp == 4) analyseWhite(image);
    return kind == IMS_WHITE ? image->white : image->bright;
  case IMS_WRAPX:
  case IMS_NORTH:
  case IMS_SOUTH:
    if (!image->borderok && image->bpp == 4) analyseBorder(image);
    if (kind == IMS_WRAPX) return image->wrap;
    return kind == IMS_NORTH ? image->north : image->south;
  }
  std::printf("Unknown ImageStat requested: %d\n", static_cast<int>(kind));
  return 0;
}
