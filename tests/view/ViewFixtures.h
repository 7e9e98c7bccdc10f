// Synthetic stills and headless views for the view engine's tests.
#pragma once

#include "image/Image.h"
#include "still/Exif.h"
#include "still/Still.h"
#include "view/PanView.h"
#include "view/Render.h"

#include <cmath>
#include <cstring>
#include <functional>

// Free what the tests make when they go out of scope.
struct ViewGuard {
  PanView *view;
  ~ViewGuard() { freePanView(view); }
};

struct ImageGuard {
  Image *image;
  ~ImageGuard() { freeImage(image); }
};

struct StillGuard {
  Still *still;
  ~StillGuard() { freeStill(still); }
};

// Stands in for the application base, which the engine never looks into.
inline AppBase *getTestAppBase() {
  static int base;
  return reinterpret_cast<AppBase *>(&base);
}

// A still of x by y pels of the projection given, every pel (T 0, R, G, B)
// from colour(i, j) as 0xRRGGBB; a photograph gets the 35 mm focal length.
inline Still *makeTestStill(uint32_t x, uint32_t y, uint32_t proj,
                            const std::function<uint32_t(uint32_t, uint32_t)> &colour,
                            double focal35 = NAN) {
  Still *still = makeStill(nullptr);
  int rc = 0;
  still->image = makeImage(nullptr, &rc, TRGB32, x, y);
  for (uint32_t j = 0; j < y; j++)
    for (uint32_t i = 0; i < x; i++) {
      uint8_t *p = getImagePel(still->image, i, j);
      uint32_t c = colour(i, j);
      p[0] = 0;
      p[1] = static_cast<uint8_t>(c >> 16);
      p[2] = static_cast<uint8_t>(c >> 8);
      p[3] = static_cast<uint8_t>(c);
    }
  still->exif = makeExif(nullptr, static_cast<int>(x), static_cast<int>(y), nullptr);
  if (!std::isnan(focal35)) setExifNumber(still->exif, META_FOCAL35, focal35);
  still->proj = proj;
  return still;
}

// A still of one grey level.
inline Still *makeFlatStill(uint32_t x, uint32_t y, uint32_t proj, double focal35 = NAN) {
  return makeTestStill(
      x, y, proj, [](uint32_t, uint32_t) { return 0x808080u; }, focal35);
}

// A view of the still (taken over) on a canvas of width x height in the
// window state given (0 restored, 2 maximised), on two cores.
inline PanView *makeTestView(Still *still, int width, int height, int state = 0) {
  PanView *view = makePanView(getTestAppBase());
  view->still = still;
  view->cores = 2;
  setPanViewCanvas(view, width, height, state);
  return view;
}

// The view's inset rendered into a new image (the caller frees it).
inline Image *renderTestInset(PanView *view, double latspacing = 0, double lonspacing = 0) {
  int rc = 0;
  Image *image = makeImage(nullptr, &rc, TRGB32, view->insetx, view->insety);
  if (image && drawPanViewInset(view, image, latspacing, lonspacing) != 0) {
    freeImage(image);
    return nullptr;
  }
  return image;
}
