/*
 * Turns decoded pels and their Exif and XMP records into a set-up still. loadStillFromFile and
 * loadStillPreview decode a file, either whole or reduced with the full size kept in fullwidth and
 * fullheight. They read the file's records and hand all three to initStillFromImage, which takes
 * them over and runs setUpStill. That step infers the projection, makes an Exif when none came and
 * copies its geography, turns the pels upright, places a cropped sphere piece, reads the XMP pose
 * and initial view, and clears the changed flag. Full spheres may then have their poles filled,
 * and the file's name and size are recorded only on success.
 */
#include "still/StillLoad.h"

#include "foundation/Diag.h"
#include "foundation/File.h"
#include "foundation/Memory.h"
#include "foundation/Utility.h"
#include "image/Codec.h"
#include "image/Resample.h"
#include "still/PoleFill.h"
#include "still/StillCrop.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {

// Percent of rows whose edges must continue into each other, and uniformity
// of the bottom (nadir) row, for a picture of sphere shape to be taken as an
// equirectangular panorama.
const double kSphereWrap = 85;
const double kSphereSouth = 80;

// The result is Plain unless Exif gives a positive 35 mm focal length, which a NaN fails.
// Equirectangular overrides both when the shape is 2:1 or up to 4:1 and both image statistics
// reach their thresholds.
uint32_t inferStillProj(Still *still, int form) {
  uint32_t proj = STJ_PLAIN;
  double focal35 = getExifNumber(still->exif, META_FOCAL35);
  if (focal35 > 0) proj = STJ_PHOTO;
  if ((form == 2 || form == 3) && getImageStat(still->image, IMS_WRAPX) >= kSphereWrap &&
      getImageStat(still->image, IMS_SOUTH) >= kSphereSouth)
    proj = STJ_EQUIR;
  return proj;
}

void setStillGeogFromExif(Still *still) {
  const Exif *exif = still->exif;
  still->LatLon.lat = getExifNumber(exif, META_LATITUDE);
  still->LatLon.lon = getExifNumber(exif, META_LONGITUDE);
  still->elevation = getExifNumber(exif, META_ALTITUDE);
  still->bear = getExifNumber(exif, META_BEARING);
  still->tilt = getExifNumber(exif, META_TILT);
  still->roll = getExifNumber(exif, META_ROLL);
  // Only an Exif value of exactly 1 marks true North; NaN or any other value gives 0.
  still->beartrue = getExifNumber(exif, META_BEARING_TRUE) == 1 ? 1 : 0;
}

struct OrientTransform {
  double rotation; // degrees clockwise
  bool mirror;     // left-right, after the rotation
};

// Rotation and mirror that make pels stored with Exif orientation o upright;
// false when none is needed (1, or a value outside 2 to 8).
bool getOrientTransform(double o, OrientTransform *t) {
  // The table is indexed by the orientation value, and entries 0 and 1 are never read. For
  // example, 6 gives a 90-degree clockwise turn, and 5 gives the same turn followed by a
  // left-right mirror.
  static const OrientTransform table[9] = {{0, false},   {0, false},  {0, true},
                                           {180, false}, {180, true}, {90, true},
                                           {90, false},  {270, true}, {270, false}};
  // Non-integers and NaN are rejected too.
  if (!(o >= 2 && o <= 8) || o != std::floor(o)) return false;
  *t = table[int(o)];
  return true;
}

void orientStill(Still *still) {
  double o = getExifNumber(still->exif, META_ORIENTATION);
  // This is recorded before the default below, so a NaN still tells that the file gave no
  // orientation.
  still->loadorient = o;
  if (std::isnan(o)) {
    // A missing orientation is stored as 1, so the Exif describes the pels as they stand.
    setExifNumber(still->exif, META_ORIENTATION, 1);
    o = 1;
  }
  // This reads proj, which setUpStill sets beforehand. Sphere pels are never turned, only
  // reported.
  if (isStillSphere(still)) {
    if (o != 1) std::printf("initStillFromImage orient=%g for spherical Still\n", o);
    return;
  }
  if (Diag && o != 1) std::printf("initStillFromImage orient=%g transform\n", o);
  OrientTransform t;
  if (!getOrientTransform(o, &t)) return;
  Image *upright = transformImage(still->image, t.rotation, t.mirror, false);
  // If the transform fails, the pels stay as stored and the Exif keeps its orientation.
  if (!upright) return;
  std::printf("initStillFromImage orient=%g rot=%g mirx=%d miry=%d Image=%d,%d\n", o, t.rotation,
              int(t.mirror), 0, int(upright->x), int(upright->y));
  // The replacing image keeps the file's byte count.
  upright->filebytes = still->image->filebytes;
  freeImage(still->image);
  still->image = upright;
  // A quarter turn swaps the sides, so a preview's full size is swapped to keep matching its pels.
  // For a full load both values stay 0.
  if (t.rotation == 90 || t.rotation == 270) std::swap(still->fullwidth, still->fullheight);
  setExifNumber(still->exif, META_ORIENTATION, 1);
}

void printExifText(const Exif *exif, int id, const char *format) {
  String *s = getExifString(exif, id);
  if (s) std::printf(format, s->chars);
  freeString(s);
}

bool isXMPText(const XMP *xmp, int id, const char *text) {
  String *s = getXMPString(xmp, id);
  bool same = s && std::strcmp(s->chars, text) == 0;
  freeString(s);
  return same;
}

// Replaces value by the XMP number of id when that is a number.
void takeXMPNumber(const XMP *xmp, int id, double *value) {
  double v = getXMPNumber(xmp, id);
  if (!std::isnan(v)) *value = v;
}

// The pose (from other programs' packets) and the initial view.
void setStillPoseFromXMP(Still *still) {
  const XMP *xmp = still->xmp;
  // A NaN version marks a packet from another program. Only then is its pose read, and an XMP
  // bearing is then taken as relative to true North.
  double version = getXMPVersion(xmp);
  // equir and usepv are only printed.
  bool equir = isXMPText(xmp, META_PROJECTION, "equirectangular");
  bool usepv = isXMPText(xmp, META_USE_PANO_VIEWER, "True");
  if (DiagTest)
    std::printf("initStillFromImage XMP version: %g; equir=%d usepv=%d\n", version, int(equir),
                int(usepv));
  if (std::isnan(version)) {
    double bear = getXMPNumber(xmp, META_BEARING);
    if (!std::isnan(bear)) {
      still->bear = bear;
      still->beartrue = 1;
    }
    takeXMPNumber(xmp, META_TILT, &still->tilt);
    takeXMPNumber(xmp, META_ROLL, &still->roll);
  }
  // Each initial-view angle is taken only when the matching pose angle is known; the power is
  // always taken.
  if (!std::isnan(still->bear)) takeXMPNumber(xmp, META_VIEW_BEARING, &still->initbear);
  if (!std::isnan(still->tilt)) takeXMPNumber(xmp, META_VIEW_TILT, &still->inittilt);
  if (!std::isnan(still->roll)) takeXMPNumber(xmp, META_VIEW_ROLL, &still->initroll);
  takeXMPNumber(xmp, META_VIEW_POWER, &still->initpower);
  if (DiagTest) {
    std::printf("initStillFromImage spherical pose: bear=%g [T=%d] tilt=%g roll=%g\n", still->bear,
                int(still->beartrue == 1), still->tilt, still->roll);
    std::printf("               initviews: bear=%g tilt=%g roll=%g power=%g\n", still->initbear,
                still->inittilt, still->initroll, still->initpower);
  }
}

// A placed piece of a sphere with no initial view of its own is first seen
// from the centre of the piece rather than from the empty sphere around it.
void aimStillAtCrop(Still *still) {
  // This returns early when the initial bearing is already known or no placed piece's centre can
  // be read. For example, a centre at yaw 30, pitch -10 with bear 100 gives initbear 130 and, when
  // still unknown, inittilt -10.
  double yaw = 0, pitch = 0;
  if (!std::isnan(still->initbear) || getStillCropCentre(still, &yaw, &pitch) != 0) return;
  still->initbear = normaliseBearing((std::isnan(still->bear) ? 0 : still->bear) + yaw);
  if (std::isnan(still->inittilt)) still->inittilt = pitch;
}

void checkLoadedStill(const Still *still) {
  int rc = checkStillData(still);
  if (rc != 0) std::printf("initStillFromImage checkStillData rc=%d\n", rc);
  // Exactly one of Plain, Photo and sphere should hold. Anything else is reported but left as it
  // is.
  int plain = still->proj == STJ_PLAIN, photo = still->proj == STJ_PHOTO;
  int sphere = isStillSphere(still);
  if (plain + photo + sphere != 1)
    std::printf("initStillFromImage invalid States %d%d%d proj=%d\n", plain, photo, sphere,
                int(still->proj));
}

// Steps after the records are attached; 0 or -3 (records detached and freed).
int setUpStill(Still *still) {
  int form = getStillForm(still);
  // The projection is set first, because isStillSphere, used by orientStill and below, reads it.
  still->proj = inferStillProj(still, form);
  if (DiagTest || still->proj == 0)
    std::printf("initStillFromImage getStillForm=%d, proj=%d\n", form, int(still->proj));
  if (!still->exif) {
    // An Exif is made only when the caller gave none. If that fails, the image and XMP are freed
    // and detached, leaving the still empty.
    still->exif = makeExif(still->owner, int(still->image->x), int(still->image->y), nullptr);
    if (!still->exif) {
      std::printf("initStillFromImage could not malloc for makeExif\n");
      freeImage(still->image);
      freeXMP(still->xmp);
      still->image = nullptr;
      still->xmp = nullptr;
      return -3;
    }
  }
  int rc = setExifString(still->exif, META_SOFTWARE, STILL_SOFTWARE);
  if (rc != 0 && Diag) std::printf("initStillFromImage getPanViewStill _SOFTWARE rc=%d\n", rc);
  setStillGeogFromExif(still);
  // A sphere's Exif tilt and roll are dropped, so spheres count as level.
  if (isStillSphere(still)) still->tilt = still->roll = 0;
  if (Diag) {
    double space = getExifNumber(still->exif, META_COLOUR_SPACE);
    std::printf("initStillFromImage Bear=%f True=%g Exif_sRGB=%d tilt=%g roll=%g\n", still->bear,
                still->beartrue, std::isfinite(space) ? int(space) : -1, still->tilt, still->roll);
  }
  // The initial view starts unknown; only the XMP or a placed crop sets it below.
  still->initbear = still->inittilt = still->initroll = still->initpower = NAN;
  orientStill(still);
  // Placing a piece turns the image into a 2:1 sphere, so its form is read again and it is
  // levelled.
  if (placeStillCrop(still) == 1) {
    form = getStillForm(still);
    still->tilt = still->roll = 0;
  }
  if (DiagTest) {
    printExifText(still->exif, META_LENS_MAKE, "initStillFromImage LensMake=%s\n");
    printExifText(still->exif, META_LENS_MODEL, "initStillFromImage LensModel=%s\n");
  }
  // Otherwise form is that of the pels as stored. The XMP pose is read only for sphere shapes.
  if ((form == 2 || form == 3) && still->xmp) setStillPoseFromXMP(still);
  // This comes after the XMP, so an initial view from the file wins over the crop's centre.
  if (still->cropped) aimStillAtCrop(still);
  if (Diag) checkLoadedStill(still);
  // The setup edits above do not count as a change from what was loaded.
  still->changed = 0;
  return 0;
}

// The JPEG file the pels were decoded from, for the still to keep: the
// bytes the image holds (the image then counts the file's size only), else,
// for a JPEG decoded by the platform, the file read again. Null when there
// is none or it cannot be read.
uint8_t *takeLoadedJpeg(Image *image, const char *path, int64_t *length) {
  // The bytes move to the caller, and the image keeps only their count in filebytes.
  uint8_t *bytes = image->jpgbytes;
  *length = image->jpglen;
  if (bytes) {
    image->jpgbytes = nullptr;
    image->jpglen = 0;
    image->filebytes = *length;
    return bytes;
  }
  const char *ext = getPathExt(path);
  // Only files with a JPEG extension are read again.
  if (!isEqualNoCase(ext, "jpg") && !isEqualNoCase(ext, "jpeg")) return nullptr;
  File *file = makeFile(nullptr, path, FILE_READSHARED);
  *length = file ? fileSize(file) : 0;
  // A failed open gives length 0. Lengths outside 4 to FILE_MAX_TRANSFER allocate nothing.
  if (*length >= 4 && *length <= FILE_MAX_TRANSFER)
    bytes = static_cast<uint8_t *>(memAlloc(size_t(*length)));
  int64_t got = 0;
  // A read error, a short read or a missing FF D8 start-of-image marker drops the bytes.
  if (bytes && (readFileInto(file, bytes, 0, *length, &got) != 0 || got != *length ||
                bytes[0] != 0xFF || bytes[1] != 0xD8)) {
    memFree(bytes);
    bytes = nullptr;
  }
  freeFile(file);
  if (!bytes) *length = 0;
  return bytes;
}

} // namespace

int initStillFromImage(Still *still, Image *image, Exif *exif, XMP *xmp) {
  // A still is initialised only once, except with the image it already holds. On refusal all three
  // records are freed, because the call takes them over either way.
  if (!still || !image || (still->image && still->image != image)) {
    std::printf("initStillFromImage NULL still or image, or not first use\n");
    freeImage(image);
    freeExif(exif);
    freeXMP(xmp);
    return -2;
  }
  still->image = image;
  still->exif = exif;
  still->xmp = xmp;
  return setUpStill(still);
}

int loadStillFromFile(Still *still, const char *path, bool useSRGB, bool autofill,
                      std::atomic<double> *progress) {
  if (!still || !path) return -2;
  // A still is loaded only once.
  if (still->image) {
    std::printf("loadStillFromFile called after Still initialised\n");
    return -1;
  }
  double start = getPreciseSeconds();
  Image *image = nullptr;
  int rc = loadImageFromFile(&image, path, useSRGB, progress);
  if (rc != 0 || !image) {
    std::printf("loadStillFromFile could not load image for Still [rc=%d]: %s\n", rc, path);
    freeImage(image);
    // A success code with no image still counts as failure (-41).
    return rc != 0 ? rc : -41;
  }
  if (Diag) std::printf("loadImageFromFile took %0.2fs\n", getPreciseSeconds() - start);
  if (!image->pels || image->x == 0 || image->y == 0 || image->bpp == 0) {
    std::printf("loadStillFromFile: Bad image data found\n");
    freeImage(image);
    return -41;
  }
  if (Diag)
    std::printf("loadStillFromFile good; %dx%d:\n %s\n", int(image->x), int(image->y), path);
  Exif *exif = makeExifFromFile(still->owner, path, int(image->x), int(image->y));
  // Exif colour space 1 is sRGB, and it is set when the decoded image is flagged sRGB.
  if (exif && image->issrgb) setExifNumber(exif, META_COLOUR_SPACE, 1);
  XMP *xmp = readXMPFromFile(still->owner, path);
  int64_t packedlen = 0;
  // The JPEG is taken before initialisation, which may free the image and put a turned or placed
  // copy in its place.
  uint8_t *packed = takeLoadedJpeg(image, path, &packedlen);
  rc = initStillFromImage(still, image, exif, xmp);
  // Poles are filled only for a full sphere, and only when asked.
  if (rc == 0 && autofill && isStillFullSphere(still)) {
    rc = fillStillAuto(still);
    if (rc != 0) std::printf("loadStillFromFile fillStillAuto rc=%d\n", rc);
  } else if (rc != 0) {
    std::printf("loadStillFromFile initSFI rc=%d\n", rc);
  }
  if (rc != 0) {
    // On any failure the packed bytes are freed and the name and size are left untouched.
    memFree(packed);
    return rc;
  }
  // The poles filled here are filled only to show them: the file still
  // describes the picture as it is stored, and a save keeps its data.
  still->packed = packed;
  still->packedlen = packedlen;
  freeString(still->name);
  still->name = makeStringc(path);
  // filesize is read from the file system by name.
  still->filesize = getFileSizeByName(path);
  return 0;
}

int loadStillPreview(Still *still, const char *path, bool useSRGB, bool autofill, uint32_t width,
                     double minpels) {
  // A width of 0 is refused, and so is a still that already has pels.
  if (!still || !path || width == 0) return -2;
  if (still->image) return -1;
  Image *image = nullptr;
  uint32_t fullx = 0, fully = 0;
  // fullx and fully receive the size of the whole picture that the preview stands for.
  int rc = loadImageReduced(&image, path, useSRGB, width, minpels, &fullx, &fully);
  if (rc != 0) return rc;
  if (Diag)
    std::printf("loadStillPreview %ux%u of %ux%u: %s\n", image->x, image->y, fullx, fully, path);
  // The Exif is made for the full size, because the preview's angles of view are those of the full
  // picture.
  Exif *exif = makeExifFromFile(still->owner, path, int(fullx), int(fully));
  if (exif && image->issrgb) setExifNumber(exif, META_COLOUR_SPACE, 1);
  XMP *xmp = readXMPFromFile(still->owner, path);
  // These are set before initialisation, so that orientStill swaps them on a quarter turn and
  // placeStillCrop scales them to the full sphere.
  still->fullwidth = fullx;
  still->fullheight = fully;
  // No packed file bytes are kept for a preview.
  rc = initStillFromImage(still, image, exif, xmp);
  if (rc != 0) return rc;
  if (autofill && isStillFullSphere(still)) {
    rc = fillStillAuto(still);
    // A failed fill fails the load before the name and size are set.
    if (rc != 0) return rc;
  }
  freeString(still->name);
  still->name = makeStringc(path);
  still->filesize = getFileSizeByName(path);
  return 0;
}
