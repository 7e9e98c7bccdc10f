// The platform image service: decodes every picture format the installed
// readers know (GIF, BMP, TIFF, ICO, SVG, WebP, ...) into 32-bit pels with
// alpha, bottom-up, with the file's embedded colour profile applied.
#pragma once

#include <cstdint>

// Status numbers of the service; the values are those the Windows imaging
// service reports, so messages that print them read the same everywhere.
enum {
  PIS_OK = 0,
  PIS_GENERIC = 1, // any other failure
  PIS_BADARG = 2,  // null or unusable argument
  PIS_MEMORY = 3,  // out of memory
  PIS_NOFILE = 10, // no such file
  PIS_ACCESS = 12, // the file cannot be opened
  PIS_FORMAT = 13, // unknown format or undecodable data
};

// A decoded picture: width * height pels of bytes B, G, R, A (straight, not
// premultiplied alpha), rows bottom-up with no padding.
struct PlatformBitmap {
  void *owner; // opaque, may be null
  int width;
  int height;
  int bitsPerPel; // always 32
  uint8_t *bits;  // width * height * 4 bytes, owned
};

// A new bitmap of that size with unset pels, or null when either side is not
// positive or the pels would take more than nine tenths of the memory
// available.
PlatformBitmap *makePlatformBitmap(void *owner, int width, int height);

// Frees the pels and the record; null is ignored.
void freePlatformBitmap(PlatformBitmap *bitmap);

// Decodes the file at path. Returns the decoding status (PIS_OK when the file
// was read); when it was read, *bitmapStatus is the status of making the
// 32-bit bitmap, and *out is that bitmap (owned by the caller) when it is
// PIS_OK. *out is null on every failure.
int readPlatformImageFile(const char *path, PlatformBitmap **out, int *bitmapStatus);
