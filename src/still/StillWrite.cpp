#include "still/StillWrite.h"

#include "foundation/Diag.h"
#include "foundation/File.h"
#include "foundation/Memory.h"
#include "foundation/Replacement.h"
#include "foundation/Utility.h"
#include "image/Codec.h"
#include "still/Afcp.h"
#include "still/Exif.h"
#include "still/Meta.h"
#include "still/Still.h"
#include "still/XMP.h"

#include <cmath>
#include <cstdio>
#include <cstring>

// Sets one Exif number; a negative result prints what and is returned.
static int setStillExifValue(Exif *exif, int id, double value, const char *what) {
  int rc = setExifNumber(exif, id, value);
  if (rc < 0) std::printf("updateStillExif %s setExifNumber rc=%d\n", what, rc);
  return rc;
}

int updateStillExif(Still *still) {
  if (!still) return -1;
  if (!still->exif) return 1;
  Exif *exif = still->exif;
  std::printf("!! updateStillExif ...\n");
  int rc = setExifNumber(exif, META_LATITUDE, still->LatLon.lat);
  if (rc >= 0) rc = setExifNumber(exif, META_LONGITUDE, still->LatLon.lon);
  if (rc < 0) {
    std::printf("updateStillExif LatLon setExifNumber rc=%d\n", rc);
    return rc;
  }
  // Stored to hundredths, a bearing this close to a full turn would read 360.
  double b = still->bear;
  if (!std::isnan(b) && b >= 359.995) b = 0;
  bool hadBearing = !std::isnan(getExifNumber(exif, META_BEARING));
  if ((rc = setStillExifValue(exif, META_BEARING, b, "bearing")) < 0) return rc;
  std::printf("updateStillExif bearing=%g setExifNumber rc=%d\n", b, rc);
  // The reference goes with the bearing: stored with a known one, removed
  // with the one removed, and left alone where the file had no bearing.
  if (!std::isnan(b) || hadBearing) {
    double ref = std::isnan(b) ? NAN : still->beartrue;
    if ((rc = setStillExifValue(exif, META_BEARING_TRUE, ref, "beartrue")) < 0) return rc;
  }
  std::printf("updateStillExif beartrue=%g setExifNumber rc=%d\n", still->beartrue, rc);
  if (DiagTest) {
    std::printf("updateStillExif bearing setExifNumber rc=%d\n", rc);
    double t = getExifNumber(exif, META_BEARING_TRUE);
    std::printf("  New Still Exif bearing %f [T=%d]\n", getExifNumber(exif, META_BEARING),
                std::isnan(t) ? 0 : static_cast<int>(t));
  }
  if ((rc = setStillExifValue(exif, META_ALTITUDE, still->elevation, "elevation")) < 0) return rc;
  if ((rc = setStillExifValue(exif, META_TILT, still->tilt, "tilt")) < 0) return rc;
  return 0;
}

// ---- The temporary file the still is written to ----

// Starts the replacement of the file at path (written to a temporary file
// beside it, then renamed over it). Returns 0 or openReplacement's code.
static int openStillTarget(Still *still, const char *path, Replacement *target) {
  int rc = openReplacement(still, path, target);
  if (rc != 0) std::printf("writeStillFile could not open file '%s'\n", path);
  return rc;
}

// Puts the file in place. Returns 0, -15 when the bytes cannot be put on the
// disk, or -13 when the rename fails.
static int commitStillTarget(Replacement *target) {
  int rc = commitReplacement(target);
  if (rc == -15) std::printf("writeStillFile failed; write rc=%d\n", rc);
  if (rc == -13) std::printf("writeStillFile could not replace '%s'\n", target->path);
  return rc;
}

// ---- The segments written ----

// The still's Meta over its packed JPEG (getStillPacked), made (and kept)
// when missing or when the still no longer holds the bytes it was made over.
// Returns 0, -3 or -29.
static int getStillMeta(Still *still, Meta **out) {
  *out = nullptr;
  int64_t length = 0;
  const uint8_t *bytes = getStillPacked(still, &length);
  Meta *meta = still->meta;
  if (meta && (meta->bytes != bytes || meta->length != length)) {
    freeMeta(meta);
    still->meta = meta = nullptr;
  }
  if (!meta) {
    if (!bytes) {
      std::printf("writeStillFile could not get image\n");
      return -3;
    }
    if (length < 4 || length > INT32_MAX) return -29;
    if (!(meta = makeMeta(still, bytes, static_cast<int32_t>(length)))) {
      std::printf("writeStillFile could not makeMeta for still\n");
      return -3;
    }
    still->meta = meta;
  }
  *out = meta;
  return 0;
}

// Writes the scan data and whatever follows them from position to the end.
// An AFCP trailer there counts its offsets from the start of the file, so
// they move by as much as the file before the scan grew or shrank.
static int writeStillScan(const Meta *meta, File *file, int32_t position) {
  int64_t shift = fileSize(file) - position;
  int64_t trailer = shift ? findAfcpTrailer(meta->bytes, meta->length, position) : -1;
  uint8_t *moved =
      trailer >= 0 ? makeShiftedAfcpTrailer(meta->bytes, meta->length, trailer, shift) : nullptr;
  int64_t end = moved ? trailer : meta->length;
  int rc = writeFile(file, meta->bytes + position, end - position);
  if (rc == 0 && moved) rc = writeFile(file, moved, meta->length - trailer);
  memFree(moved);
  if (rc != 0) std::printf("writeStillFile: write_remainder wrc=%d\n", rc);
  return rc;
}

// Writes the source's segments from position on, less the first Exif and
// the first XMP segment when the still's records replace them, then the
// scan data to the end. Returns 0, -1 when the bytes end before the scan, or
// the write's code.
static int writeStillSegments(Still *still, const Meta *meta, File *file, int32_t position) {
  bool exifDue = still->exif != nullptr, xmpDue = still->xmp != nullptr;
  for (;;) {
    const uint8_t *start = nullptr;
    int32_t length = 0;
    int kind = getMetaSegment(meta, position, &start, &length);
    if (kind == MSEG_NONE) return -1;
    if (kind == MSEG_SOS) return writeStillScan(meta, file, position);
    bool replaced = (kind == MSEG_EXIF && exifDue) || (kind == MSEG_XMP && xmpDue);
    if (kind == MSEG_EXIF) exifDue = false;
    if (kind == MSEG_XMP) xmpDue = false;
    int rc = 0;
    if (!replaced && (rc = writeFile(file, start, length + 2)) != 0) {
      std::printf("writeStillFile: write_segment wrc=%d\n", rc);
      return rc;
    }
    position += length + 2;
  }
}

// ---- Writing in two steps ----

struct StillWriteParts {
  uint8_t *exif; // the still's Exif APP1 segment, or null
  int64_t exifLength;
  uint8_t *xmp; // the still's XMP APP1 segment, or null
  int64_t xmpLength;
  int rc; // the first failure in making them, or 0
};

// The still's Exif segment. With the file's own picture data it keeps the
// file's Orientation: the pels were turned upright only to show them.
static int makeStillExifSegment(Still *still, StillWriteParts *parts) {
  Exif *exif = still->exif;
  double shown = getExifNumber(exif, META_ORIENTATION);
  bool keep = still->packed &&
              !(shown == still->loadorient || (std::isnan(shown) && std::isnan(still->loadorient)));
  if (keep) setExifNumber(exif, META_ORIENTATION, still->loadorient);
  int rc = makeExifSegment(exif, &parts->exif, &parts->exifLength);
  if (keep) setExifNumber(exif, META_ORIENTATION, shown);
  return rc;
}

// Brings the still's Exif and (for spheres) XMP up to date; failures are
// reported and the write goes on with what the still has.
static void updateStillRecords(Still *still) {
  int rc = updateStillExif(still);
  if (rc != 0 && Diag) std::printf("writeStillFile updateStillExif rc=%d\n", rc);
  if (isStillSphere(still)) {
    rc = updateStillXMP(still, "updateStillXMP for writeStillFile");
    if (rc != 0) std::printf("writeStillFile updateStillXMP rc=%d\n", rc);
  }
}

StillWriteParts *prepareStillWrite(Still *still) {
  StillWriteParts *parts = static_cast<StillWriteParts *>(memAlloc(sizeof(StillWriteParts)));
  if (!parts) return nullptr;
  std::memset(parts, 0, sizeof *parts);
  if (!still) {
    parts->rc = -2;
    return parts;
  }
  updateStillRecords(still);
  int rc = still->exif ? makeStillExifSegment(still, parts) : 0;
  if (rc != 0) std::printf("writeStillFile: writeExifMetaFile wrc=%d\n", rc);
  if (rc == 0 && still->xmp && (rc = makeXMPSegment(still->xmp, &parts->xmp, &parts->xmpLength)))
    std::printf("writeStillFile: writeXMPMetaFile wrc=%d\n", rc);
  parts->rc = rc;
  return parts;
}

void freeStillWriteParts(StillWriteParts *parts) {
  if (!parts) return;
  memFree(parts->exif);
  memFree(parts->xmp);
  memFree(parts);
}

// Writes the whole file: SOI, the source's leading JFIF segment, the still's
// Exif and XMP, then the rest of the source. Returns 0 or the failing code.
static int writeStillBody(Still *still, const StillWriteParts *parts, const Meta *meta, File *file,
                          const char *path) {
  int rc = writeFile(file, meta->bytes, 2);
  if (rc != 0) {
    std::printf("writeStillFile could not write to '%s', rc=%d\n", path, rc);
    return rc;
  }
  int32_t position = 2, length = 0;
  const uint8_t *start = nullptr;
  if (getMetaSegment(meta, position, &start, &length) == MSEG_JFIF) {
    if ((rc = writeFile(file, start, length + 2)) != 0) {
      std::printf("writeStillFile failed; write rc=%d\n", rc);
      return rc;
    }
    position += length + 2;
  }
  rc = parts->rc;
  if (rc == 0 && parts->exif && (rc = writeFile(file, parts->exif, parts->exifLength)) != 0)
    std::printf("writeStillFile: writeExifMetaFile wrc=%d\n", rc);
  if (rc == 0 && parts->xmp && (rc = writeFile(file, parts->xmp, parts->xmpLength)) != 0)
    std::printf("writeStillFile: writeXMPMetaFile wrc=%d\n", rc);
  if (rc == 0) rc = writeStillSegments(still, meta, file, position);
  if (rc != 0) std::printf("writeStillFile failed; write rc=%d\n", rc == -1 ? 0 : rc);
  return rc;
}

int writeStillParts(Still *still, const StillWriteParts *parts, const char *path) {
  if (!still || !parts || !path) return -2;
  const char *ext = getPathExt(path);
  if (!isEqualNoCase(ext, "jpg") && !isEqualNoCase(ext, "jpeg")) return -25;
  Meta *meta = nullptr;
  int rc = getStillMeta(still, &meta);
  if (rc != 0) return rc;
  if (getMetaSegment(meta, 0, nullptr, nullptr) != MSEG_SOI) return -29;
  Replacement target;
  if ((rc = openStillTarget(still, path, &target)) != 0) return rc;
  rc = writeStillBody(still, parts, meta, target.file, path);
  if (rc != 0) {
    abandonReplacement(&target);
    return rc;
  }
  return commitStillTarget(&target);
}

int writeStillFile(Still *still, const char *path) {
  if (!still || !path) return -2;
  const char *ext = getPathExt(path);
  if (!isEqualNoCase(ext, "jpg") && !isEqualNoCase(ext, "jpeg")) return -25;
  StillWriteParts *parts = prepareStillWrite(still);
  if (!parts) return -3;
  int rc = writeStillParts(still, parts, path);
  freeStillWriteParts(parts);
  if (rc == 0) {
    still->changed = 0;
    still->filesize = getFileSizeByName(path);
  }
  return rc;
}
