// Images made from images: resizing by area averaging, quarter turns and
// mirrors, and the sideways roll of a panorama. The source is never changed;
// every pel byte (T, R, G and B alike) is treated the same way.
#pragma once

#include "image/Image.h"

#include <atomic>
#include <cstdint>

// A new image of X by Y pels resized from image by exact 2 x 2 halving while
// that fits, then a separable box filter (area average when reducing, copying
// when enlarging); an image of the same size is a copy. Null when the image is
// null, empty or not TRGB32, X or Y is 0, a side exceeds IMAGE_MAX_SIDE, or
// memory runs out. progress, when not null, goes from 0 to 1 while the box
// filter runs; it may be read from another thread.
Image *presizeImage(const Image *image, uint32_t X, uint32_t Y, std::atomic<double> *progress);

// A new image turned clockwise by rotation degrees (a multiple of 90 from
// -360 to 360; negative turns go counter-clockwise), then mirrored left-right
// and/or top-bottom as flagged. Null for a null image, any other rotation, or
// no memory.
Image *transformImage(const Image *image, double rotation, bool mirrorx, bool mirrory);

// A new image of the same size rolled sideways, wrapping at the edges, so that
// source column a lands in the centre column x/2. Null when the image has no
// pels, a is outside 0..x-1, or memory runs out.
Image *shiftImage(const Image *image, int a);
