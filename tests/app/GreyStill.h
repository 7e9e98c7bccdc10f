// A still of plain grey pels for the viewer tests, of any size and
// projection.
#pragma once

#include "image/Draw.h"
#include "image/Image.h"
#include "still/Exif.h"
#include "still/Still.h"

#include <cmath>
#include <cstring>

// A still of x by y grey pels of the projection; a 360 still may have black
// rows at its zenith.
inline Still *makeGreyStill(uint32_t x, uint32_t y, uint32_t proj, int blackTopRows = 0,
                            double focal35 = NAN) {
  Still *still = makeStill(nullptr);
  still->image = makeImage(nullptr, nullptr, TRGB32, x, y);
  fillImage(still->image, 0x808080);
  for (int r = 0; r < blackTopRows; r++)
    std::memset(getImagePel(still->image, 0, y - 1 - r), 0, static_cast<size_t>(x) * 4);
  still->exif = makeExif(nullptr, static_cast<int>(x), static_cast<int>(y), nullptr);
  if (!std::isnan(focal35)) setExifNumber(still->exif, META_FOCAL35, focal35);
  still->proj = proj;
  return still;
}
