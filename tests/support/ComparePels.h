// Comparing two pictures of the same size pel by pel.
#pragma once

#include "image/Image.h"

#include <cmath>
#include <limits>

// The peak signal-to-noise ratio of b against a over R, G and B, in dB;
// infinity for equal pels, 0 for pictures of different sizes.
inline double getImagePsnr(const Image *a, const Image *b) {
  if (!a || !b || a->x != b->x || a->y != b->y || a->x == 0 || a->y == 0) return 0;
  double sum = 0;
  uint64_t count = uint64_t(a->x) * a->y;
  for (uint64_t i = 0; i < count; i++)
    for (int c = 1; c < 4; c++) {
      double d = double(a->pels[4 * i + c]) - b->pels[4 * i + c];
      sum += d * d;
    }
  if (sum == 0) return std::numeric_limits<double>::infinity();
  return 10 * std::log10(255.0 * 255.0 / (sum / (3.0 * count)));
}
