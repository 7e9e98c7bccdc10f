// Drawing into an image: filling it with one colour and straight lines, one
// pel wide or thick with an outline. Colours are 0xTTRRGGBB (T = 0 opaque,
// 255 transparent); coordinates are columns and rows counted from the bottom.
#pragma once

#include "image/Image.h"

#include <cstdint>

// Sets every pel to colour. Returns the image height, or 0 for a null image
// or one without pels.
int fillImage(Image *image, uint32_t colour);

// Draws a one-pel line from (x0, y0) to (x1, y1), both ends included, clipped
// pel by pel to the image. Returns 0 when at least one pel was drawn, 1 when
// none was.
int drawImageLine(Image *image, int x0, int y0, int x1, int y1, uint32_t colour);

// Draws a line of the given width in fill colour with an outline in edge
// colour, by painting a disc at every step; pels that already hold the fill
// colour are kept, so crossing lines of one fill never outline each other's
// core. Below width 2 it is drawImageLine in fill colour. Returns 0 when at
// least one pel was drawn, 1 when none was.
int drawImageThickLine(Image *image, int x0, int y0, int x1, int y1, int width, uint32_t fill,
                       uint32_t edge);
