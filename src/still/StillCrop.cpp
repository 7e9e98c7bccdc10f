#include "still/StillCrop.h"

#include "foundation/Angles.h"
#include "foundation/Diag.h"
#include "image/Image.h"
#include "still/Exif.h"
#include "still/Still.h"
#include "still/XMP.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// The GPano cropped area, in the pels of the panorama it was made for.
struct CropArea {
  double fullx, fully; // the full panorama
  double left, top;    // the cropped area's place in it
  double x, y;         // the cropped area's size
};

// How far the picture's shape may stray from its cropped area's, as a
// fraction of the aspect: rounding when a phone stores a scaled copy.
const double CROP_ASPECT_SLACK = 0.01;

bool isEquirectangular(const XMP *xmp) {
  String *projection = getXMPString(xmp, META_PROJECTION);
  bool equir = projection && std::strcmp(projection->chars, "equirectangular") == 0;
  freeString(projection);
  return equir;
}

// Reads the cropped area of an equirectangular packet; false when one of
// its numbers is missing or it does not describe a piece of a full sphere
// that is smaller than the sphere.
bool readCropArea(const XMP *xmp, CropArea *a) {
  if (!xmp || !isEquirectangular(xmp)) return false;
  a->fullx = getXMPNumber(xmp, META_FULL_PANO_X);
  a->fully = getXMPNumber(xmp, META_FULL_PANO_Y);
  a->left = getXMPNumber(xmp, META_CROP_LEFT);
  a->top = getXMPNumber(xmp, META_CROP_TOP);
  a->x = getXMPNumber(xmp, META_XMP_IMAGE_X);
  a->y = getXMPNumber(xmp, META_XMP_IMAGE_Y);
  // NaN fails every comparison below.
  bool sphere = a->fully >= 1 && std::fabs(a->fullx - 2 * a->fully) <= 1;
  bool inside = a->x >= 1 && a->y >= 1 && a->x <= a->fullx && a->left >= 0 && a->left < a->fullx &&
                a->top >= 0 && a->top + a->y <= a->fully;
  return sphere && inside && (a->x < a->fullx || a->y < a->fully);
}

// True when an x by y picture has the cropped area's shape.
bool isCropShape(const CropArea &a, double x, double y) {
  double aspect = a.x / a.y;
  return std::fabs(x / y - aspect) <= CROP_ASPECT_SLACK * aspect;
}

// The height of the full sphere for a picture x pels wide.
uint32_t getSphereHeight(const CropArea &a, double x) {
  double h = std::floor(a.fullx * x / a.x / 2 + 0.5);
  return h < 1 ? 1 : h > IMAGE_MAX_SIDE / 2 ? 0 : uint32_t(h);
}

// Copies the picture into the sphere with its top left corner at (left,
// top) counted from the sphere's top left, wrapping round in longitude.
void copyCropPels(const Image *crop, Image *sphere, uint32_t left, uint32_t top) {
  for (uint32_t r = 0; r < crop->y; r++) {
    uint32_t row = sphere->y - 1 - (top + r);
    const uint8_t *in = getImagePel(crop, 0, crop->y - 1 - r);
    uint32_t first = sphere->x - left < crop->x ? sphere->x - left : crop->x;
    std::memcpy(getImagePel(sphere, left, row), in, size_t(first) * 4);
    if (first < crop->x)
      std::memcpy(getImagePel(sphere, 0, row), in + size_t(first) * 4, size_t(crop->x - first) * 4);
  }
}

// The picture placed on a new sphere image of that height, which holds it;
// null when memory fails.
Image *makeCropSphere(const Image *crop, const CropArea &a, uint32_t height) {
  double scale = crop->x / a.x;
  uint32_t width = 2 * height;
  uint32_t top = uint32_t(std::floor(a.top * scale + 0.5));
  uint32_t left = uint32_t(std::floor(a.left * scale + 0.5)) % width;
  if (top > height - crop->y) top = height - crop->y; // rounded past the bottom
  Image *sphere = makeImage(crop->owner, nullptr, TRGB32, width, height);
  if (sphere) copyCropPels(crop, sphere, left, top);
  return sphere;
}

} // namespace

int placeStillCrop(Still *still) {
  CropArea a;
  if (!still || !still->image || still->proj == STJ_EQUIR || !readCropArea(still->xmp, &a))
    return 0;
  Image *crop = still->image;
  if (!isCropShape(a, crop->x, crop->y)) {
    if (Diag) std::printf("placeStillCrop: the GPano cropped area does not fit the picture\n");
    return 0;
  }
  uint32_t height = getSphereHeight(a, crop->x);
  uint32_t fullheight = still->fullwidth ? getSphereHeight(a, still->fullwidth) : height;
  if (height == 0 || fullheight == 0 || crop->x > 2 * height || crop->y > height) {
    if (Diag) std::printf("placeStillCrop: no sphere of this size holds the picture\n");
    return 0;
  }
  Image *sphere = makeCropSphere(crop, a, height);
  if (!sphere) {
    std::printf("placeStillCrop could not make the %ux%u sphere\n", 2 * height, height);
    freeImage(sphere);
    return -3;
  }
  if (Diag)
    std::printf("placeStillCrop %ux%u at (%g, %g) of %gx%g\n", crop->x, crop->y, a.left, a.top,
                a.fullx, a.fully);
  sphere->filebytes = crop->filebytes;
  freeImage(crop);
  still->image = sphere;
  if (still->fullwidth) {
    still->fullwidth = 2 * fullheight;
    still->fullheight = fullheight;
  }
  still->proj = STJ_EQUIR;
  still->cropped = 1;
  return 1;
}

int getStillCropCentre(const Still *still, double *yaw, double *pitch) {
  CropArea a;
  if (!still || !still->cropped || !yaw || !pitch || !readCropArea(still->xmp, &a)) return -2;
  *yaw = normYaw((a.left + a.x / 2) * 360 / a.fullx - 180);
  *pitch = 90 - (a.top + a.y / 2) * 180 / a.fully;
  return 0;
}
