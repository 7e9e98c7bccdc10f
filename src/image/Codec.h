// Loading images from files, packed bytes, program resources and hexadecimal
// text, and writing them as JPEG or PNG files. The decoder is chosen here: the
// JPEG library, the PNG library, the HEIF library (HEIC and AVIF), or the
// platform image service (every other format, and JPEGs whose colour profile
// asks for colour management).
//
// Progress, where asked for, is the fraction of rows decoded (0 to 1), stored
// as decoding goes on; it may be read from another thread. Null: none wanted.
//
// Result codes: -1 platform decode failed; -2 bad argument; -3 memory; -4
// library decode failure or resource not found; -6 bad hexadecimal; -12 no
// such file; -13 cannot open, or bad file size; -14 cannot read, or file too
// long; -20 unexpected pack type; -21 path too long; -25 file extension not
// usable; -40 bytes are neither PNG nor JPEG, or fewer than 10; -42 JPEG side
// above 65535; -43 image too large; -44 packed bytes could not be decoded.
#pragma once

#include "foundation/String.h"
#include "image/Image.h"
#include "image/JPG.h"
#include "image/PNG.h"
#include "platform/PlatformImage.h"

#include <atomic>
#include <cstdint>

// Loads the image file at path into a new image in *out (null on failure).
// "jpg"/"jpeg" files (any case) go to the JPEG library unless they carry an
// ICC profile that is not sRGB, or any profile while useSRGB is set: those go
// to the platform service, falling back to the JPEG library when it fails.
// "png" files go to the PNG library, "heic", "heif" and "avif" files to the
// HEIF library (image/HEIF.h), every other extension to the platform.
// Returns 0 or a negative code (-12 no file, -25 no extension, -1 platform
// failure, or the decoders' codes).
int loadImageFromFile(Image **out, const char *path, bool useSRGB, std::atomic<double> *progress);

// A quick reduced picture of a large JPEG file, for showing while the full
// one decodes or for a thumbnail: the file's pels decoded by the JPEG library
// at 1/8, 1/4 or 1/2 of their size (the smallest keeping at least width pels
// across; a picture still twice as wide then averaged down to less than
// twice width, initImageFromJPGReduced), into a new image in *out, with the
// picture's own size in *fullx and *fully.
// Only for the files loadImageFromFile gives to the JPEG library, so that
// the colours are the same, and of at least minpels pels (0: any size), as
// the frame header states before anything is decoded. Returns 0; 1 (nothing
// made or decoded) for another kind of file or a picture too small; -12 no
// file; or the reader's and initImageFromJPGReduced's codes.
int loadImageReduced(Image **out, const char *path, bool useSRGB, uint32_t width, double minpels,
                     uint32_t *fullx, uint32_t *fully);

// Reads the whole file and decodes it as JPEG or PNG by its content into a
// new image in *out (null on failure), which then holds the file's bytes.
// Returns 0, -21, -13, -14, -3 or initImageFromPacked's code.
int loadImagePartFile(Image **out, const char *path, std::atomic<double> *progress);

// Decodes the file with the platform image service, colour-managed, into a
// new 32-bit bitmap in *out for the caller to free. 0, or -1 with *out null.
int loadImageGDIFile(PlatformBitmap **out, const char *path);

// Decodes packed PNG or JPEG bytes into an empty image (TRGB32, no pels),
// which adopts the bytes on success; on failure they stay the caller's.
// Returns 0, -2 for an image that is not empty, -40 for bytes that are
// neither or fewer than 10, or the decoder's code.
int initImageFromPacked(Image *image, uint8_t *bytes, int64_t length,
                        std::atomic<double> *progress);

// As initImageFromPacked into a new image of that owner; the bytes are taken
// in every case (freed on failure). The image, or null with the code in *rc
// (rc may be null).
Image *makeImageFromPacked(void *owner, int *rc, uint8_t *bytes, int64_t length,
                           std::atomic<double> *progress);

// The image's packed bytes of that pack type (PT_ASIS: the held PNG bytes,
// else JPEG), owned by the image, with their count in *length; null on
// failure or for an unknown type.
uint8_t *getImagePacked(Image *image, int64_t *length, int packType);

// Writes the image's PT_PNG or PT_JPG bytes to path, whose extension must be
// "png", or "jpg"/"jpeg" (any case), as a Replacement (a failed write leaves
// the old file whole). 0; -25 for the wrong extension; -20 for another pack
// type; -3 when there are no bytes; or replaceFileBytes's code.
int writeImageFile(Image *image, int packType, const char *path);

// Loads the program's "IMAGE" resource of that name into a new image in *out.
// 0; -4 when there is no such resource or it is empty; -3; -44 when its bytes
// cannot be decoded.
int loadImageR(Image **out, const char *name, std::atomic<double> *progress);

// Loads an image from its packed bytes written as hexadecimal text (either
// case) into a new image in *out; name is used in messages. 0; -2 for an odd
// number of digits; -6 for a bad digit; -3; -44 when the bytes cannot be
// decoded.
int loadImageHS(Image **out, const String *hex, const char *name, std::atomic<double> *progress);
