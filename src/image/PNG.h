// PNG decoding into an Image and encoding an Image to PNG, with LodePNG.
#pragma once

#include "image/Image.h"

#include <cstdint>

// Decodes the PNG bytes into an empty image as 8-bit RGBA, T = 255 - A. On
// success the image adopts bytes as its pngbytes. Returns 0; -2 for an image
// that is not empty; -43 for a side above IMAGE_MAX_SIDE (refused before
// decoding); -3 no memory; -4 when the library reports an error ("Bad PNG
// decode, rc=%d: %s" names it). On failure bytes stay the caller's.
int initImageFromPNG(Image *image, uint8_t *bytes, int64_t length);

// The compression level (libdeflate's 1 to 12) of the PNG files written:
// on photographs within a few percent of the size of common writers' default
// files (zlib's level 6 or 7), at several times their speed.
#define PNG_DEFLATE_LEVEL 1

// The image's PNG bytes, owned by the image, with their count in *length:
// the held pngbytes, or a new 8-bit RGBA encoding with the library's default
// settings (colour type chosen by the pels, adaptive row filters) but its
// compressor, libdeflate at PNG_DEFLATE_LEVEL, which the image then holds. Null when the image is
// not TRGB32 or encoding fails.
uint8_t *getImagePNG(Image *image, int64_t *length);
