// JPEG decoding into an Image and encoding an Image to JPEG, with the JPEG
// library (libjpeg, version 62 interface).
#pragma once

#include "image/Image.h"

#include <atomic>
#include <cstdint>

// Decodes the JPEG bytes into an empty image (format TRGB32, no pels): pels
// written straight into the image one scanline at a time, T = 0. The fraction
// of rows done is stored in *progress (may be null) as decoding goes on. On
// success the image adopts bytes as its jpgbytes. Colour and grey data are
// written as T = 0 and R, G, B (grey repeated); other data give their first
// three components. The memory the decode needs in all is asked for before
// any of it is allocated. Data that end early leave image->truncated set and
// the rows they miss grey; data that end in the first eighth of the picture's
// first scan give no picture. The library's warnings about damaged data are
// not printed. Returns 0; -2 for an image that is not empty; -42 for a side
// the library cannot decode (above 65500); -43 beyond the 32-bit build's
// limit; -3 no memory; -4 when the library gives up on the data;
// RESULT_TRUNCATED (foundation/Result.h) when the data end too soon. On
// failure the image is left empty and bytes stay the caller's.
int initImageFromJPG(Image *image, uint8_t *bytes, int64_t length, std::atomic<double> *progress);

// Decodes the JPEG bytes reduced by the library's DCT scaling (1/8, 1/4 or
// 1/2: the smallest that keeps at least width pels across) into an empty
// image, much faster than the full picture. A picture still twice as wide as
// width or more at 1/8 is reduced further, each pel the mean of a square of
// the scaled pels, to less than twice width across; those are read a band of
// rows at a time, so the memory the pels take is that of the reduced picture
// however large the full one is. The bytes stay the caller's and are not
// adopted. *fullx and *fully (may be null) get the picture's own
// size once the header is read. Returns 0; 1 (nothing decoded) for a picture
// that would be narrower than width even at 1/2; -2 for a width of 0; else
// the codes of initImageFromJPG.
int initImageFromJPGReduced(Image *image, const uint8_t *bytes, int64_t length, uint32_t width,
                            uint32_t *fullx, uint32_t *fully);

// The picture size (*x by *y) that the frame header of the JPEG file at path
// states, read without decoding: only the bytes up to that header are read.
// Returns 0; -13 when the file cannot be opened; -4 when it holds no
// readable JPEG header.
int readJPGFileSize(const char *path, uint32_t *x, uint32_t *y);

// The number of JPEG decodes this process has started (full pictures and
// reduced ones alike, counted once the header is read and the pels are about
// to be decoded); for tests and diagnostics that check how often a picture
// is decoded.
uint64_t getJpgDecodeCount();

// The image's JPEG bytes, owned by the image, with their count in *length:
// the held jpgbytes, or a new encoding at quality 90 (baseline tables, 2 x 2
// chroma subsampling, JFIF header) which the image then holds. Null when the
// image is not TRGB32 or encoding fails.
uint8_t *getImageJPG(Image *image, int64_t *length);
