// HEIF: pictures in the High Efficiency Image File Format as phones store
// them, HEVC-coded (".heic", ".heif") or AV1-coded (".avif"), decoded with
// libheif, and the Exif and XMP blocks and colour profile they carry.
//
// The file's own rotation, mirror and crop properties are applied by the
// decoder: the pels come out as the picture is meant to be seen, so an Exif
// Orientation the file also carries describes them already.
#pragma once

#include "image/Image.h"

#include <atomic>
#include <cstdint>

// Kinds of metadata block readHEIFMetadata gives.
enum {
  HEIF_EXIF = 1, // "Exif", two NULs, then the TIFF structure, as in a JPEG's APP1 payload
  HEIF_XMP = 2,  // the XMP packet text
};

// True when the path's extension is "heic", "heif" or "avif" (any case).
bool isHEIFFileName(const char *path);

// True when the bytes open with a file-type box naming a HEIF or AVIF brand.
bool isHEIFBytes(const uint8_t *bytes, int64_t length);

// Decodes the primary picture of HEIF bytes into an empty image (TRGB32, no
// pels): T = 255 - alpha (0 without alpha), R, G, B, rows bottom-up, deeper
// samples brought to 8 bits, and pels converted to sRGB from an embedded
// ICC profile (issrgb set when the profile is sRGB's own) or, without one,
// from the primaries and transfer an nclx colour description names. The bytes stay the
// caller's and are not adopted. progress (may be null) gets the fraction
// done. Returns 0; -2 for an image that is not empty or null bytes; -40 for
// bytes that are not HEIF; -43 beyond the 32-bit build's limit; -3 when
// memory fails or would not suffice; -4 when the library cannot decode them
// (its reason printed).
int initImageFromHEIF(Image *image, const uint8_t *bytes, int64_t length,
                      std::atomic<double> *progress);

// The HEIF_EXIF or HEIF_XMP block of the primary picture of the HEIF file at
// path, in a new buffer (memAlloc) for the caller to free, with its byte
// count in *length; null when the file cannot be read as HEIF or has no such
// block.
uint8_t *readHEIFMetadata(const char *path, int kind, int64_t *length);
