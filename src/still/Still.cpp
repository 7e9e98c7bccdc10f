/*
 * Keeps the record of one still (pels, packed JPEG, metadata, geography) with a count of holders,
 * some of them keeps. Shapes come from the full picture's width and height. The angle helpers turn
 * a shape or a 35 mm focal length into fields of view cached on the still, which getStillXYangles
 * uses to map a pel to a direction. Numbers are read and set by kind, and a set value is clamped
 * and marks the still changed. Changing the pels drops the packed bytes together with the Meta
 * view into them.
 */
#include "still/Still.h"

#include "foundation/Diag.h"
#include "foundation/Memory.h"
#include "image/Codec.h"
#include "still/Exif.h"
#include "still/Meta.h"
#include "still/XMP.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// The still's own bearing rule, kept apart from normaliseBearing on purpose:
// one turn is added to a negative bearing, and anything still outside
// [0, 360) (more than one turn out, or exactly 360) is taken as North.
double normBearingOrNorth(double b) {
  // For example -30 becomes 330, while -400 (still negative after one turn) and 360 both become 0.
  if (b < 0) b += 360;
  if (b < 0 || b >= 360) b = 0;
  return b;
}

bool isSameValue(double a, double b) {
  // NaN equals NaN here, so writing NaN over an unset field is no change.
  return (std::isnan(a) && std::isnan(b)) || a == b;
}

bool hasImage(const Still *still) {
  return still && still->image && still->image->y > 0;
}

// The width and height of the picture the still's pels stand for: the
// image's own, or for a reduced preview the full picture's.
uint32_t getStillWidth(const Still *still) {
  return still->fullwidth ? still->fullwidth : still->image->x;
}
uint32_t getStillHeight(const Still *still) {
  return still->fullheight ? still->fullheight : still->image->y;
}

} // namespace

double getLensDiagonalAngle(double f) {
  if (f <= 0) return 180;
  // The full diagonal angle of a pinhole lens over the 35 mm frame diagonal; a focal length of
  // zero or less gives the whole 180 degrees.
  return 2 * std::atan(FRAME35_DIAGONAL / (2 * f)) * DEG_PER_RAD;
}

double getLensHorizontalAngle(double f, double a) {
  if (f <= 0) return 180;
  // An aspect of 0 is taken as 3:2. The frame width is the diagonal times a / sqrt(a * a + 1), so
  // at 3:2 it is about 0.83 of the diagonal and the height about 0.55.
  if (a == 0) a = 1.5;
  return 2 * std::atan((a * FRAME35_DIAGONAL / std::sqrt(a * a + 1)) / (2 * f)) * DEG_PER_RAD;
}

double getLensVerticalAngle(double f, double a) {
  if (f <= 0) return 180;
  if (a == 0) a = 1.5;
  return 2 * std::atan((FRAME35_DIAGONAL / std::sqrt(a * a + 1)) / (2 * f)) * DEG_PER_RAD;
}

Still *makeStill(void *owner) {
  Still *still = static_cast<Still *>(memAlloc(sizeof(Still)));
  if (!still) {
    std::printf("makeStill could not malloc for Still\n");
    return nullptr;
  }
  // Zeroing leaves holders at 0, which already counts the maker as the one holder; geography
  // fields then start as NaN, meaning unset.
  std::memset(still, 0, sizeof(Still));
  still->owner = owner;
  still->LatLon.lat = still->LatLon.lon = NAN;
  still->elevation = still->bear = still->tilt = still->roll = still->beartrue = NAN;
  still->initbear = still->inittilt = still->initroll = still->initpower = NAN;
  still->loadorient = NAN;
  return still;
}

// Holds are counted atomically: a job may let go of its hold on its own
// thread while the window's thread takes or drops another.
Still *holdStill(Still *still) {
  if (still) __atomic_add_fetch(&still->holders, 1, __ATOMIC_RELAXED);
  return still;
}

// A keep is also a hold, so letGoStill gives up both and may free the still.
Still *keepStill(Still *still) {
  if (!still) return nullptr;
  __atomic_add_fetch(&still->keeps, 1, __ATOMIC_RELAXED);
  return holdStill(still);
}

void letGoStill(Still *still) {
  if (!still) return;
  __atomic_sub_fetch(&still->keeps, 1, __ATOMIC_RELAXED);
  freeStill(still);
}

void freeStill(Still *still) {
  if (!still) return;
  // holders starts at 0 for the single first holder, so the still is freed only when the count
  // falls below zero; acquire-release ordering makes the other threads' writes visible before the
  // frees.
  if (__atomic_sub_fetch(&still->holders, 1, __ATOMIC_ACQ_REL) >= 0) return;
  freeMeta(still->meta);
  memFree(still->packed);
  freeImage(still->image);
  freeExif(still->exif);
  freeXMP(still->xmp);
  freeString(still->name);
  memFree(still);
}

void copyStillGeog(Still *to, const Still *from) {
  if (!to || !from) return;
  to->LatLon = from->LatLon;
  to->elevation = from->elevation;
  to->bear = from->bear;
  to->tilt = from->tilt;
  to->roll = from->roll;
  to->beartrue = from->beartrue;
  to->initbear = from->initbear;
  to->inittilt = from->inittilt;
  to->initroll = from->initroll;
  to->initpower = from->initpower;
}

String *getStillName(const Still *still) {
  return still ? copyString(still->name) : nullptr;
}

uint32_t getStillProj(const Still *still) {
  return still ? still->proj : 0;
}

bool isStillPlain(const Still *still) {
  return hasImage(still) && still->proj == STJ_PLAIN;
}

bool isStillPhoto(const Still *still) {
  return hasImage(still) && still->proj == STJ_PHOTO;
}

bool isStill360(const Still *still) {
  return getStillProj(still) == STJ_EQUIR;
}

bool isStillSphere(const Still *still) {
  int form = getStillForm(still);
  return hasImage(still) && still->proj == STJ_EQUIR && (form == 2 || form == 3);
}

bool isStillFullSphere(const Still *still) {
  return hasImage(still) && still->proj == STJ_EQUIR && getStillForm(still) == 2;
}

bool isStillPartSphere(const Still *still) {
  if (!hasImage(still) || still->proj != STJ_EQUIR) return false;
  double a = double(getStillWidth(still)) / double(getStillHeight(still));
  return a > 2 && a <= 4;
}

// Forms are 0 for no height, 4 for wider than 4:1, 3 for wider than 2:1 up to 4:1, 2 for exactly
// 2:1 or one pel short of it (3999 x 2000), and 1 for anything narrower. The 64-bit sum keeps 2 *
// y from overflowing.
int getImageForm(uint32_t x, uint32_t y) {
  if (y == 0) return 0;
  double a = double(x) / double(y);
  if (a > 4) return 4;
  if (a > 2) return 3;
  if (a == 2 || uint64_t(x) + 1 == 2 * uint64_t(y)) return 2;
  return 1;
}

int getStillForm(const Still *still) {
  if (!still || !still->image) return 0;
  return getImageForm(getStillWidth(still), getStillHeight(still));
}

const char *getStillProjName(const Still *still) {
  if (!still) return "Unknown";
  switch (still->proj) {
  case STJ_DEFAULT:
    return "Default";
  case STJ_PLAIN:
    return "Plain";
  case STJ_PHOTO:
    return "Photo";
  case STJ_EQUIR:
    return getStillForm(still) == 2 ? "Sphere" : "Spherical";
  default:
    std::printf("getStillProjName bad still->proj %d\n", int(still->proj));
    return "Unknown";
  }
}

bool isStillChanged(const Still *still) {
  if (!still) return false;
  // holders runs one below the number of holds and keeps counts the keeps, so others is the plain
  // holds beyond the first. With the maker's hold and one keep it is 0 and a change shows; one
  // more plain hold hides it.
  int32_t others = __atomic_load_n(&still->holders, __ATOMIC_ACQUIRE) -
                   __atomic_load_n(&still->keeps, __ATOMIC_ACQUIRE);
  return others <= 0 && still->changed != 0;
}

const uint8_t *getStillPacked(Still *still, int64_t *length) {
  if (length) *length = 0;
  if (!still || !still->image || !still->image->pels) return nullptr;
  // Without cached bytes the image is encoded as JPEG on each call; the result is not stored in
  // packed.
  if (!still->packed) return getImagePacked(still->image, length, PT_JPG);
  if (length) *length = still->packedlen;
  return still->packed;
}

void setStillPelsChanged(Still *still) {
  if (!still) return;
  // The Meta points into the packed bytes, so both go together; changed is set so that
  // isStillChanged can report the edit.
  memFree(still->packed);
  still->packed = nullptr;
  still->packedlen = 0;
  invalidateImage(still->image);
  freeMeta(still->meta);
  still->meta = nullptr;
  still->cropped = 0;
  still->changed = 1;
}

int getStillDims(const Still *still, double *diagonal, double *x, double *y) {
  if (!still || !still->image) return -2;
  double sx = getStillWidth(still), sy = getStillHeight(still);
  if (diagonal) *diagonal = std::sqrt(sx * sx + sy * sy);
  if (x) *x = sx;
  if (y) *y = sy;
  return 0;
}

double getStillFocal35(const Still *still) {
  // Plain stills and spheres have no lens and so no focal length; a photo without Exif has none
  // either.
  if (!still || still->proj == STJ_PLAIN || isStillSphere(still)) return NAN;
  return still->exif ? getExifNumber(still->exif, META_FOCAL35) : NAN;
}

int getStillRAVs(Still *still, double *diagonal, double *horizontal, double *vertical) {
  if (!hasImage(still)) return -2;
  int code = 0;
  // A ravdiag of 0 marks the angles as not yet worked out; with DiagTest they are worked out on
  // every call.
  if (DiagTest || still->ravdiag == 0) {
    double x = getStillWidth(still), y = getStillHeight(still), a = x / y;
    double d, h, v;
    if (still->proj == STJ_EQUIR) {
      // A spherical still always spans 360 degrees across; one wider than 2:1 spans less than 180
      // up, so 4000 x 1000 gives 360 * 1000 / 4000 = 90.
      v = x / 2 > y ? 360 * y / x : 180;
      d = v, h = 360;
    } else if (still->proj == STJ_PHOTO || still->proj == STJ_PLAIN) {
      double f = still->proj == STJ_PHOTO ? getStillFocal35(still) : STILL_PLAIN_FOCAL35;
      d = getLensDiagonalAngle(f);
      h = getLensHorizontalAngle(f, a);
      v = getLensVerticalAngle(f, a);
      // A plain still's angles rest on an assumed focal length, which the code 1 tells the caller.
      if (still->proj == STJ_PLAIN) code = 1;
    } else {
      if (DiagTest) std::printf("getStillRAVs unexpected projection=%d\n", int(still->proj));
      return -1;
    }
    still->ravdiag = d;
    still->ravx = h;
    still->ravy = v;
    // The mean degrees per pel of both axes: a 4000 x 2000 sphere gives (180 / 2000 + 360 / 4000)
    // / 2 = 0.09.
    still->dpp = 0.5 * (v / y + h / x);
  }
  if (diagonal) *diagonal = still->ravdiag;
  if (horizontal) *horizontal = still->ravx;
  if (vertical) *vertical = still->ravy;
  return code;
}

namespace {

// The direction of a pel of a rectilinear still: a pinhole camera on the
// 35 mm-equivalent frame, turned up by tilt t and round by bearing b.
void getPinholeAngles(double f, double x, double y, int sx, int sy, double t, double b, double *yaw,
                      double *pitch) {
  // k turns pels into millimetres on the 35 mm frame diagonal, and px and py are offsets from the
  // picture centre.
  double k = FRAME35_DIAGONAL / std::sqrt(x * x + y * y);
  double px = (sx - x / 2) * k, py = (sy - y / 2) * k;
  double c = std::cos(t / DEG_PER_RAD), s = std::sin(t / DEG_PER_RAD);
  // Tilting by t rotates the ray about the horizontal axis, giving its forward part z and upward
  // part up; pitch is up against the horizontal length.
  double z = f * c - py * s, up = py * c + f * s;
  *yaw = b + std::atan2(px, z) * DEG_PER_RAD;
  *pitch = std::atan2(up, std::sqrt(z * z + px * px)) * DEG_PER_RAD;
}

} // namespace

int getStillXYangles(Still *still, int sx, int sy, double *yaw, double *pitch) {
  if (!hasImage(still) || !yaw || !pitch) return -2;
  double x = getStillWidth(still), y = getStillHeight(still);
  if (sx < 0 || sx > x || sy < 0 || sy > y) {
    std::printf("getStillXYAngles <0 or too big SX=%d or SY=%d (dimx=%g dimy=%g)\n", sx, sy, x, y);
    printCallers("getStillXYangles", "Still.c", 900);
    return -5;
  }
  double ravd = 0, ravx = 0, ravy = 0;
  getStillRAVs(still, &ravd, &ravx, &ravy);
  double t = std::isnan(still->tilt) ? 0 : still->tilt;
  double b = std::isnan(still->bear) ? 0 : still->bear;
  if (b < -180)
    b += 360;
  else if (b > 180)
    b -= 360;
  double yw, pt;
  if (still->proj == STJ_PLAIN || still->proj == STJ_PHOTO) {
    double f = still->proj == STJ_PLAIN ? STILL_PLAIN_FOCAL35 : getStillFocal35(still);
    getPinholeAngles(f, x, y, sx, sy, t, b, &yw, &pt);
  } else if (still->proj == STJ_EQUIR) {
    if (t != 0) std::printf("getStillXYangles STJ_EQUIR stilltilt=%g (s/b 0)\n", t);
    // A still wider than 2:1 is placed with its bottom row at the nadir: 4000 x 1000 gives ravy 90
    // and d = -45, so sy 0 is pitch -90 and sy 1000 is pitch 0.
    double d = x / 2 <= y ? 0 : -(180 - ravy) / 2;
    // sx 0 looks half the horizontal span left of the bearing, and sx equal to x looks half of it
    // right.
    yw = b + sx * ravx / x - ravx / 2;
    pt = sy * ravy / y - ravy / 2 + t + d;
  } else {
    std::printf("getStillXYangles unknown/NYI projection=%d\n", int(still->proj));
    *yaw = *pitch = 0;
    return -1;
  }
  *yaw = normYaw(yw);
  *pitch = normPitch(pt);
  return 0;
}

namespace {

// The panorama numbers (kinds 17 to 20) of a spherical still of sphere shape.
double getSphereNumber(const Still *still, int kind) {
  if (!isStillSphere(still)) return NAN;
  // h rounds up, so a 3999-wide sphere, which form 2 accepts, counts as 2000 high and 4000 wide;
  // the remaining kinds in the range give 0.
  double h = (uint64_t(getStillWidth(still)) + 1) / 2;
  if (kind == STN_FULLX) return 2 * h;
  if (kind == STN_FULLY) return h;
  return 0;
}

double getAngleNumber(Still *still, int kind) {
  double d = 0, h = 0, v = 0;
  if (getStillRAVs(still, &d, &h, &v) < 0) return NAN;
  double value = kind == STN_RAVX ? h : kind == STN_RAVY ? v : kind == STN_RAVDIAG ? d : still->dpp;
  return value == 0 ? NAN : value;
}

// The stored field of a settable kind, or null.
double *getStillField(Still *still, int kind) {
  switch (kind) {
  case STN_LAT:
    return &still->LatLon.lat;
  case STN_LON:
    return &still->LatLon.lon;
  case STN_ELEVATION:
    return &still->elevation;
  case STN_BEAR:
    return &still->bear;
  case STN_BEARTRUE:
    return &still->beartrue;
  case STN_TILT:
    return &still->tilt;
  case STN_ROLL:
    return &still->roll;
  case STN_INITBEAR:
    return &still->initbear;
  case STN_INITTILT:
    return &still->inittilt;
  case STN_INITROLL:
    return &still->initroll;
  case STN_INITPOWER:
    return &still->initpower;
  default:
    return nullptr;
  }
}

// The value brought into the range of its kind; NaN stays NaN except for
// beartrue, which is 1 or 0.
double clampStillNumber(int kind, double v) {
  switch (kind) {
  case STN_LAT:
    return normPitch(v);
  case STN_LON:
    return normYaw(v);
  case STN_ELEVATION:
    return std::clamp(v, STILL_ELEVATION_MIN, STILL_ELEVATION_MAX);
  case STN_BEAR:
  case STN_INITBEAR:
    return normBearingOrNorth(v);
  case STN_BEARTRUE:
    return v == 1 ? 1 : 0;
  case STN_TILT:
  case STN_INITTILT:
    return std::clamp(v, -90.0, 90.0);
  case STN_ROLL:
  case STN_INITROLL:
    return std::clamp(v, -180.0, 180.0);
  case STN_INITPOWER:
    return std::clamp(v, -2.0, 2.0);
  default:
    return v;
  }
}

} // namespace

double getStillNumber(Still *still, int kind) {
  if (!still) {
    if (Diag) std::printf("getStillNumber still is NULL\n");
    return NAN;
  }
  if (!hasImage(still)) {
    if (Diag) std::printf("getStillNumber image is NULL\n");
    return NAN;
  }
  if (kind == STN_X) return getStillWidth(still);
  if (kind == STN_Y) return getStillHeight(still);
  // Kinds are taken in this order: sizes, then the angle range, then the sphere range, and only
  // then the stored fields; a kind in none of these gives NaN.
  if (kind >= STN_RAVX && kind <= STN_DPP) return getAngleNumber(still, kind);
  if (kind >= STN_FULLX && kind <= STN_CROPTOP) return getSphereNumber(still, kind);
  double *field = getStillField(still, kind);
  return field ? *field : NAN;
}

int setStillNumber(Still *still, int kind, double value) {
  // Infinity is refused before clamping; NaN passes and unsets the field (for beartrue it becomes
  // 0).
  if (std::isinf(value)) return -7;
  double *field = still ? getStillField(still, kind) : nullptr;
  if (!field) return -2;
  value = clampStillNumber(kind, value);
  // changed is set only when the value differs, so setting a field to what it already holds is no
  // edit.
  if (!isSameValue(*field, value)) {
    *field = value;
    still->changed = 1;
  }
  return 0;
}

int checkStillData(const Still *still) {
  if (!still) return -2;
  double b = still->bear, bt = still->beartrue, t = still->tilt, r = still->roll;
  double lat = still->LatLon.lat, lon = still->LatLon.lon, e = still->elevation;
  bool diag = Diag != 0;
  // Only the first failing check is printed. A NaN fails no comparison, so unset fields pass;
  // beartrue and elevation are tested so that NaN passes for them too.
  if (b < 0 || b >= 360) {
    if (diag) std::printf("Still->bear is out of bearing range: %g\n", b);
  } else if (!std::isnan(bt) && bt != 0 && bt != 1) {
    if (diag) std::printf("Still->beartrue is not 0 or 1: %g\n", bt);
  } else if (t < -90 || t > 90) {
    if (diag) std::printf("Still->tilt is out of pitch range: %g\n", t);
  } else if (r < -180 || r > 180) {
    if (diag) std::printf("Still->roll is out of roll range: %g\n", r);
  } else if (lat > 90 || lat < -90) {
    if (diag) std::printf("Still LatLon.lat is out of range\n");
  } else if (lon > 180 || lon < -180) {
    if (diag) std::printf("Still LatLon.lon is out of range\n");
  } else if (!isSameValue(e, std::clamp(e, STILL_ELEVATION_MIN, STILL_ELEVATION_MAX))) {
    if (diag) std::printf("Still elevation is out of range\n");
  } else {
    return 0;
  }
  return -5;
}
