// Pre-averaged copies of an image's pels: the half, quarter, eighth ... size
// pictures, each pel the mean of a 2 x 2 block of the one before, kept one
// after another in one buffer (about a third of the image's own size). A
// view that shows a picture much smaller than it is samples the copy whose
// pels are nearest its own size instead of the full pels, which would
// speckle and read memory all over.
//
// Pel (i, j) of level k stands for the 2^k by 2^k block of image pels from
// (2^k i, 2^k j): its centre lies at image coordinate 2^k i + (2^k - 1) / 2.
// A side of odd length takes its last pel into the last block twice.
#pragma once

#include "image/Image.h"

#include <cstddef>
#include <cstdint>

// The most levels kept (level 1 is the half size).
#define IMAGE_LEVELS_MAX 12

struct ImageLevels {
  int count;                             // levels 1 .. count are made
  uint32_t x[IMAGE_LEVELS_MAX + 1];      // width of level k; x[0] the image's
  uint32_t y[IMAGE_LEVELS_MAX + 1];      // height of level k; y[0] the image's
  uint64_t offset[IMAGE_LEVELS_MAX + 1]; // first pel of level k in pels, from pels
  uint8_t *pels;                         // every level, bytes T, R, G, B, rows bottom-up
};

// The levels of the image, made on first request (on the caller's thread)
// and kept by the image until its pels change (invalidateImage) or it is
// freed. Null for an image below 4 pels on a side, or when memory fails.
const ImageLevels *getImageLevels(Image *image);

// The levels already made for the image, or null; makes nothing. Safe while
// a background build (startImageLevels) may attach them.
const ImageLevels *findImageLevels(const Image *image);

// Makes the levels of the image as a background job (platform/Worker.h),
// unless they are made, being made, or the image is below 4 pels on a side.
// The job attaches them to the image; then done(image) (null: nothing) is
// called on the window's thread (on the job's own thread in a program
// without windows). Changing or freeing the pels (invalidateImage,
// freeImage) stops a running build and waits for it first; a stopped build
// never calls done. Returns true when a build was started.
bool startImageLevels(Image *image, void (*done)(Image *image));

// Stops the background build of the image's levels, if one runs, and waits
// until its thread is done with the image.
void stopImageLevels(const Image *image);

// Frees the levels; null is ignored. (freeImage and invalidateImage do it.)
void freeImageLevels(ImageLevels *levels);
