/*
 * Turns what a view shows into a new still. The view's inset is rendered into a fresh 32-bit
 * image. Exif is built from the source still's Exif at that image's size, with focal length and
 * resolution set. Image and Exif then go into a new still, whose bearing, tilt and roll follow the
 * view's direction. The image is rendered first because its size feeds makeExif, and each failure
 * frees what was made so far.
 */
#include "view/Snapshot.h"

#include "foundation/Diag.h"
#include "foundation/Memory.h"
#include "geo/Earth.h"
#include "image/Image.h"
#include "still/Exif.h"
#include "still/StillLoad.h"
#include "view/PanView.h"
#include "view/Render.h"
#include "view/ViewGeometry.h"

#include <cmath>
#include <cstdio>

namespace {

// The rendered picture of the view; null after printing why.
Image *renderSnapImage(PanView *view, bool at100) {
  // With at100 the inset is divided by the zoom, 10 to the stance power, and rounded: insetx 1000
  // at power 0.3 (zoom 1.995) gives 501.
  uint32_t x = view->insetx, y = view->insety;
  if (at100) {
    double zoom = std::pow(10.0, view->stance.power);
    x = static_cast<uint32_t>(view->insetx / zoom + 0.5);
    y = static_cast<uint32_t>(view->insety / zoom + 0.5);
  }
  int rc = 0;
  Image *image = makeImage(view, &rc, TRGB32, x, y);
  if (!image) {
    std::printf("Skylumen getPanViewInset could not allocate image for draw\n");
    return nullptr;
  }
  if (Diag) std::printf("Skylumen getPanViewInset new Image %d x %d\n", x, y);
  // The view is drawn at offset 0, 0 of the new image; a nonzero rc frees the image and gives
  // null.
  rc = drawPanViewInset(view, image, 0, 0);
  if (rc != 0) {
    std::printf("Skylumen getPanViewInset failed to draw; rc=%d\n", rc);
    freeImage(image);
    return nullptr;
  }
  return image;
}

// The focal length worth keeping: a sphere's view, or a photograph seen
// straight on; NaN otherwise.
double getSnapFocal35(PanView *view) {
  // Anything but a sphere, or a photograph turned off centre, gets NaN rather than a measured
  // focal length.
  bool straight = view->stance.yaw == 0 && view->stance.pitch == 0;
  if (!isStillSphere(view->still) && !(isStillPhoto(view->still) && straight)) return NAN;
  noteCaller("getPanViewSnapStill", "PanView", __LINE__);
  return getPanViewFocal35(view);
}

void setSnapExif(PanView *view, Exif *exif) {
  double f = getSnapFocal35(view);
  if (Diag) std::printf("getPanViewSnapStill focal35=%g \n", f);
  // Both focal tags get the same value; a failure here is only printed and the snapshot goes on.
  int rc1 = setExifNumber(exif, META_FOCAL, f);
  int rc2 = setExifNumber(exif, META_FOCAL35, f);
  if (rc1 < 0 || rc2 < 0)
    std::printf("getPanViewSnapStill: setExifNumber rc1=%d rc2=%d\n", rc1, rc2);
  // Resolution unit 2 with 300 per unit, which Exif reads as 300 pels per inch.
  setExifNumber(exif, META_RESOLUTION_UNIT, 2);
  setExifNumber(exif, META_X_RESOLUTION, 300);
  setExifNumber(exif, META_Y_RESOLUTION, 300);
}

// The camera attitude of the view's direction.
void setSnapAttitude(PanView *view, Still *snap) {
  // An unknown (NaN) bearing is passed through unchanged; a known one has the view's yaw added
  // before normalising, as does tilt with the view's pitch below.
  double b = getStillNumber(view->still, STN_BEAR);
  if (!std::isnan(b)) {
    b = normaliseBearing(b + view->stance.yaw);
  }
  setStillNumber(snap, STN_BEAR, b);
  double t = getStillNumber(view->still, STN_TILT);
  if (!std::isnan(t)) {
    t = normPitch(t + view->stance.pitch);
  }
  setStillNumber(snap, STN_TILT, t);
  // Roll is always written as 0.
  setStillNumber(snap, STN_ROLL, 0);
  if (DiagTest) std::printf("getPanViewSnapStill bearing=%g tilt=%g\n", b, t);
}

} // namespace

Still *getPanViewSnapStill(PanView *view, bool at100) {
  // Null view or still gives null before anything is allocated.
  if (!view || !view->still) return nullptr;
  Image *image = renderSnapImage(view, at100);
  if (!image) return nullptr;
  Exif *exif =
      makeExif(view, static_cast<int>(image->x), static_cast<int>(image->y), view->still->exif);
  if (!exif) {
    std::printf("getPanViewSnapStill could not makeExif\n");
    freeImage(image);
    return nullptr;
  }
  setSnapExif(view, exif);
  Still *snap = makeStill(view);
  if (!snap) {
    freeImage(image);
    freeExif(exif);
    return nullptr;
  }
  if (initStillFromImage(snap, image, exif, nullptr) < 0) {
    freeStill(snap);
    return nullptr;
  }
  setSnapAttitude(view, snap);
  return snap;
}
