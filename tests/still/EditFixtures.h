// Stills made by code for the editing, pole-fill and writing tests.
#pragma once

#include "StillFixtures.h"
#include "still/Exif.h"
#include "still/Still.h"
#include "still/StillLoad.h"

#include <cmath>
#include <string>

namespace fixtures {

// A still of x by y pels with an empty Exif, projection proj.
inline Still *makeTestStill(uint32_t x, uint32_t y, uint32_t proj) {
  Still *still = makeStill(nullptr);
  int rc = 0;
  still->image = makeImage(nullptr, &rc, TRGB32, x, y);
  still->exif = makeExif(nullptr, int(x), int(y), nullptr);
  still->proj = proj;
  return still;
}

// An image of x by y opaque pels coloured by pel.
inline Image *makePelImage(int x, int y, const PelFunction &pel) {
  int rc = 0;
  Image *image = makeImage(nullptr, &rc, TRGB32, uint32_t(x), uint32_t(y));
  for (int j = 0; j < y; j++) {
    uint8_t *p = getImagePel(image, 0, uint32_t(j));
    for (int i = 0; i < x; i++, p += 4) {
      p[0] = 0;
      pel(i, j, p + 1);
    }
  }
  return image;
}

// A still initialised from the image as a load would; focal35 > 0 makes it
// a photograph.
inline Still *makeStillOfImage(Image *image, double focal35 = NAN) {
  Still *still = makeStill(nullptr);
  Exif *exif = makeExif(nullptr, int(image->x), int(image->y), nullptr);
  if (!std::isnan(focal35)) setExifNumber(exif, META_FOCAL35, focal35);
  initStillFromImage(still, image, exif, nullptr);
  return still;
}

// A spherical still of the smooth panorama of spherePel.
inline Still *makeSphereStill(int x, int y) {
  return makeStillOfImage(
      makePelImage(x, y, [=](int i, int j, unsigned char *rgb) { spherePel(i, j, x, y, rgb); }));
}

// exiftool's numeric value of one tag, or "" when absent.
inline std::string readExiftoolTag(const std::string &path, const std::string &tag) {
  std::string out;
  runProgram({"exiftool", "-n", "-s3", "-" + tag, path}, &out);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

} // namespace fixtures
