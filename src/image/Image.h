// The one pixel-buffer record: 4-byte pels T, R, G, B (T = 255 minus alpha),
// rows stored bottom-up with no padding, optional packed JPEG and PNG bytes of
// the same pels, and cached statistics about the content.
#pragma once

#include <cstdint>

// Pel format: bytes T, R, G, B. The only format known.
#define TRGB32 1

// The largest width or height an image may have (this value is allowed).
#define IMAGE_MAX_SIDE 8388608u

// Pack types, the argument of getImagePacked and writeImageFile.
#define PT_ASIS 1 // the packed form the image came from: PNG if held, else JPEG
#define PT_PNG 2
#define PT_JPG 3

// Statistics kinds, the argument of getImageStat.
enum ImageStat : int {
  IMS_X = 0,      // width
  IMS_Y = 1,      // height
  IMS_ASPECT = 2, // width / height
  IMS_MBYTES = 3, // size in MB: the file, the smaller packed form, or the pels
  IMS_WHITE = 4,  // percent of pels whose R, G and B are all at least 212
  IMS_BRIGHT = 5, // mean brightness in percent
  IMS_WRAPX = 6,  // percent of rows whose left and right content pels match
  IMS_NORTH = 8,  // uniformity of the top content row, percent
  IMS_SOUTH = 9,  // uniformity of the bottom content row, percent
};

// Pel (i, j) lies at byte offset (j * x + i) * 4; row 0 is the bottom row.
// A colour as a number is 0xTTRRGGBB. A new image holds 0xFFFFFFFF pels,
// transparent white, which the canvas skips.
struct Image {
  void *owner;       // passed on to derived images, never dereferenced here
  uint32_t format;   // always TRGB32
  uint32_t x;        // width in pels
  uint32_t y;        // height in pels
  int32_t bpp;       // bytes per pel, always 4
  uint8_t *pels;     // x * y * 4 bytes, or null for a 0 x 0 image
  int64_t filebytes; // size of the file read when the image holds no bytes of it, else 0
  uint8_t issrgb;    // the source JPEG carried an sRGB ICC profile
  uint8_t truncated; // the packed data ended before the picture did: rows
                     // from there on are grey, or blurred for data in scans
  uint8_t borderok;  // wrap, north and south are computed
  double wrap;       // IMS_WRAPX
  double north;      // IMS_NORTH
  double south;      // IMS_SOUTH
  uint8_t whiteok;   // white and bright are computed
  double white;      // IMS_WHITE
  double bright;     // IMS_BRIGHT
  uint8_t *jpgbytes; // packed JPEG of exactly these pels, owned, or null
  int64_t jpglen;
  uint8_t *pngbytes; // packed PNG of exactly these pels, owned, or null
  int64_t pnglen;
  struct ImageLevels *levels; // pre-averaged copies of these pels (image/Levels.h), owned, or null
};

// A new image of x by y pels, every byte 0xFF, with *rc = 0; or null. Sides
// above IMAGE_MAX_SIDE give -43, a format other than TRGB32 -40, no memory for
// the record -3. When the pel buffer cannot be had the result is null and *rc
// is left as it was. rc may be null.
Image *makeImage(void *owner, int *rc, uint32_t format, uint32_t x, uint32_t y);

// Frees the packed forms, the pels and the record; null is ignored.
void freeImage(Image *image);

// A new image with the same owner, size and pels, without packed forms or
// statistics; null for null or when it cannot be made.
Image *copyImage(const Image *image);

// Forgets both statistics groups and frees both packed forms and the
// pre-averaged copies. Call before changing pels. Null is ignored.
void invalidateImage(Image *image);

// The statistic of that kind (see ImageStat); the white and border groups are
// computed on first request and cached. An unknown kind gives 0.
double getImageStat(Image *image, ImageStat kind);

// The pels as a new buffer (memAlloc) of top-down 8-bit R, G, B rows, T
// dropped, for the encoders; null when there is no memory.
uint8_t *makeImageRgbRows(const Image *image);

// 2 for PNG bytes, 3 for JPEG bytes, 0 for neither or fewer than 10 bytes.
int getImagePackType(const uint8_t *bytes, int64_t length);

// Rec. 709 luma of a pel's R, G, B in integers, 0-255.
inline int getPelLuma(const uint8_t *pel) {
  return (2126 * pel[1] + 7152 * pel[2] + 722 * pel[3]) / 10000;
}

// The address of pel (i, j); the caller keeps i < x and j < y.
inline uint8_t *getImagePel(const Image *image, uint32_t i, uint32_t j) {
  return image->pels + (static_cast<uint64_t>(j) * image->x + i) * 4;
}

// Decoding packed bytes into an image (initImageFromPacked,
// makeImageFromPacked) and encoding (getImagePacked, ...) live with the codecs.
