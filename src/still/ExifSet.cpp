// The Exif setters: entries made in the shape a value needs, and the
// conversions from doubles to shorts, rationals and degree-minute-second
// triples.
#include "still/Exif.h"

#include "still/ExifTags.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

// Rationals are kept to six decimals and never beyond this magnitude.
static const double RATIONAL_LIMIT = 1e9;

static void printTagEntryFailure(int tag) {
  std::printf("Exif tagentry: unknown or unsupported tag=%d\n", tag);
  std::printf("  [EXIF_FORMAT_UNDEFINED]\n");
  std::printf("  [entry->data would have been NULL ...]\n");
}

static int prepareEntry(Exif *exif, int ifd, int tag, ExifFormat format, unsigned int count,
                        ExifEntry **out);

// The GPS version a new GPS directory records.
static const unsigned char GPS_VERSION[4] = {2, 3, 0, 0};

// Readers of a GPS directory need its version: one that has none gets it.
static void addGpsVersion(Exif *exif) {
  ExifEntry *e = nullptr;
  if (findExifEntry(exif, EXIF_IFD_GPS, GPSTAG_VERSION_ID)) return;
  if (prepareEntry(exif, EXIF_IFD_GPS, GPSTAG_VERSION_ID, EXIF_FORMAT_BYTE, 4, &e) == 0)
    std::memcpy(e->data, GPS_VERSION, 4);
}

// The Exif version that introduced each EXIF tag written here that is newer
// than version 2.2.
struct TagVersion {
  int tag;
  char version[5];
};
static const TagVersion NEWER_TAGS[] = {
    {37893, "0231"}, // CameraElevationAngle
    {42034, "0230"}, // the lens: focal lengths and f-numbers
    {42035, "0230"}, // LensMake
    {42036, "0230"}, // LensModel
};

// Readers judge a tag by the Exif version the data declare: a tag newer than
// that version raises it.
static void raiseExifVersion(Exif *exif, int tag) {
  for (const TagVersion &t : NEWER_TAGS) {
    if (t.tag != tag) continue;
    ExifEntry *v = findExifEntry(exif, EXIF_IFD_EXIF, getMetaTag(META_EXIF_VERSION)->tag);
    if (v && v->data && v->size == 4 && std::memcmp(v->data, t.version, 4) < 0)
      std::memcpy(v->data, t.version, 4);
  }
}

// Sets *out to the entry of tag in ifd holding count values of format. An
// entry of another format or size is replaced by a new, zeroed one; the old
// one stays when the new one cannot be made. A new GPS entry brings the GPS
// version with it, a new EXIF entry the Exif version it needs. Returns 0 or
// -3.
static int prepareEntry(Exif *exif, int ifd, int tag, ExifFormat format, unsigned int count,
                        ExifEntry **out) {
  ExifContent *c = exif->data->ifd[ifd];
  ExifEntry *old = exif_content_get_entry(c, static_cast<ExifTag>(tag));
  unsigned int size = exif_format_get_size(format) * count;
  if (old && old->data && old->format == format && old->size == size) {
    *out = old;
    return 0;
  }
  if (size == 0) {
    printTagEntryFailure(tag);
    return -3;
  }
  ExifMem *mem = exif_mem_new_default();
  ExifEntry *e = mem ? exif_entry_new_mem(mem) : nullptr;
  unsigned char *data = e ? static_cast<unsigned char *>(exif_mem_alloc(mem, size)) : nullptr;
  exif_mem_unref(mem);
  if (!data) {
    if (e) exif_entry_unref(e);
    printTagEntryFailure(tag);
    return -3;
  }
  e->tag = static_cast<ExifTag>(tag);
  e->format = format;
  e->components = count;
  e->size = size;
  e->data = data;
  if (old) exif_content_remove_entry(c, old);
  exif_content_add_entry(c, e);
  exif_entry_unref(e);
  *out = exif_content_get_entry(c, static_cast<ExifTag>(tag));
  if (*out != e) return -3;
  if (ifd == EXIF_IFD_GPS && tag != GPSTAG_VERSION_ID) addGpsVersion(exif);
  if (ifd == EXIF_IFD_EXIF) raiseExifVersion(exif, tag);
  return 0;
}

static void removeTag(Exif *exif, int ifd, int tag) {
  ExifContent *c = exif->data->ifd[ifd];
  ExifEntry *e = exif_content_get_entry(c, static_cast<ExifTag>(tag));
  if (e) exif_content_remove_entry(c, e);
}

// Turns x into n / d: six decimals, trailing zeros divided away; an infinite
// value gives 0/0. Precision is given up, a decimal at a time, when n would
// not fit the 32-bit field. Returns 0, or -2 for NaN, a magnitude above 1e9
// or a negative value for an unsigned rational.
static int rationalFromDouble(double x, bool isSigned, int64_t *n, int64_t *d) {
  if (std::isnan(x) || (!isSigned && x < 0)) return -2;
  if (std::isinf(x)) {
    *n = *d = 0;
    return 0;
  }
  if (std::fabs(x) > RATIONAL_LIMIT) return -2;
  *n = std::llround(x * 1000000);
  *d = 1000000;
  while (*n % 10 == 0 && *d > 1) *n /= 10, *d /= 10;
  int64_t limit = isSigned ? INT32_MAX : UINT32_MAX;
  while ((*n > limit || *n < -limit) && *d > 1) {
    *n = (*n + (*n < 0 ? -5 : 5)) / 10;
    *d /= 10;
  }
  return 0;
}

// Stores n / d as component index of a tag of count rationals.
static int setRationalAt(Exif *exif, int ifd, int tag, unsigned int count, unsigned int index,
                         int64_t n, int64_t d, bool isSigned) {
  ExifFormat format = isSigned ? EXIF_FORMAT_SRATIONAL : EXIF_FORMAT_RATIONAL;
  ExifEntry *e = nullptr;
  int rc = prepareEntry(exif, ifd, tag, format, count, &e);
  if (rc != 0) return rc;
  unsigned char *p = e->data + 8 * index;
  if (isSigned) {
    ExifSRational r = {static_cast<ExifSLong>(n), static_cast<ExifSLong>(d)};
    exif_set_srational(p, getExifOrder(exif), r);
  } else {
    ExifRational r = {static_cast<ExifLong>(n), static_cast<ExifLong>(d)};
    exif_set_rational(p, getExifOrder(exif), r);
  }
  return 0;
}

static int setRational(Exif *exif, int ifd, int tag, unsigned int count, unsigned int index,
                       double value, bool isSigned) {
  int64_t n, d;
  if (rationalFromDouble(value, isSigned, &n, &d) != 0) return -2;
  return setRationalAt(exif, ifd, tag, count, index, n, d, isSigned);
}

int setExifTagUnsigned(Exif *exif, int ifd, int tag, int format, uint32_t value) {
  if (format == EXIF_FORMAT_SHORT && value > 65535) return -2;
  ExifEntry *e = nullptr;
  int rc = prepareEntry(exif, ifd, tag, static_cast<ExifFormat>(format), 1, &e);
  if (rc != 0) return rc;
  if (format == EXIF_FORMAT_LONG)
    exif_set_long(e->data, getExifOrder(exif), value);
  else
    exif_set_short(e->data, getExifOrder(exif), static_cast<ExifShort>(value));
  return 0;
}

// Shorts hold the value truncated to a whole number.
static int setShort(Exif *exif, int ifd, int tag, double value) {
  if (!std::isfinite(value) || value < 0 || value >= 65536) return -2;
  return setExifTagUnsigned(exif, ifd, tag, EXIF_FORMAT_SHORT, static_cast<uint32_t>(value));
}

static int setByte(Exif *exif, int ifd, int tag, unsigned char value) {
  ExifEntry *e = nullptr;
  int rc = prepareEntry(exif, ifd, tag, EXIF_FORMAT_BYTE, 1, &e);
  if (rc == 0) e->data[0] = value;
  return rc;
}

// Stores count bytes of text in an entry of the given format.
static int setBytes(Exif *exif, int ifd, int tag, ExifFormat format, const char *text,
                    unsigned int count) {
  ExifEntry *e = nullptr;
  int rc = prepareEntry(exif, ifd, tag, format, count, &e);
  if (rc == 0) std::memcpy(e->data, text, count);
  return rc;
}

static int setAscii(Exif *exif, int ifd, int tag, const char *text) {
  return setBytes(exif, ifd, tag, EXIF_FORMAT_ASCII, text,
                  static_cast<unsigned int>(std::strlen(text) + 1));
}

// Bearings are kept to hundredths of a degree, over 100.
static int setBearing(Exif *exif, double value) {
  if (!std::isfinite(value) || value < 0 || value > RATIONAL_LIMIT)
    return setRational(exif, EXIF_IFD_GPS, GPSTAG_IMG_DIRECTION, 1, 0, value, false);
  int64_t n = std::llround(value * 100);
  if (n > UINT32_MAX)
    return setRational(exif, EXIF_IFD_GPS, GPSTAG_IMG_DIRECTION, 1, 0, n / 100.0, false);
  return setRationalAt(exif, EXIF_IFD_GPS, GPSTAG_IMG_DIRECTION, 1, 0, n, 100, false);
}

static int setAltitude(Exif *exif, double value) {
  int64_t n, d;
  if (rationalFromDouble(std::fabs(value), false, &n, &d) != 0) return -2;
  int rc = setByte(exif, EXIF_IFD_GPS, GPSTAG_ALTITUDE_REF, value < 0 ? 1 : 0);
  if (rc == 0) rc = setRationalAt(exif, EXIF_IFD_GPS, GPSTAG_ALTITUDE, 1, 0, n, d, false);
  return rc;
}

// Seconds since midnight as hours, minutes and seconds, each over 1.
static int setGpsTime(Exif *exif, double value) {
  if (!std::isfinite(value) || value < 0 || value > RATIONAL_LIMIT) return -2;
  int64_t s = static_cast<int64_t>(value);
  int64_t part[3] = {s / 3600, s / 60 - 60 * (s / 3600), s % 60};
  for (unsigned int i = 0; i < 3; i++) {
    int rc = setRationalAt(exif, EXIF_IFD_GPS, GPSTAG_TIME_STAMP, 3, i, part[i], 1, false);
    if (rc != 0) return rc;
  }
  return 0;
}

// Signed degrees as a reference letter and whole degrees, whole minutes and
// seconds to hundredths.
static int setPosition(Exif *exif, int tag, int refTag, const char *refs, double value) {
  if (!std::isfinite(value) || std::fabs(value) > RATIONAL_LIMIT) return -2;
  double a = std::fabs(value);
  double deg = std::floor(a);
  double minutes = (a - deg) * 60;
  double min = std::floor(minutes);
  double sec100 = std::trunc((minutes - min) * 60 * 100);
  char ref[2] = {value < 0 ? refs[1] : refs[0], 0};
  int rc = setAscii(exif, EXIF_IFD_GPS, refTag, ref);
  int64_t n[3] = {static_cast<int64_t>(deg), static_cast<int64_t>(min) % 60,
                  static_cast<int64_t>(sec100)};
  int64_t d[3] = {1, 1, 100};
  for (unsigned int i = 0; i < 3 && rc == 0; i++)
    rc = setRationalAt(exif, EXIF_IFD_GPS, tag, 3, i, n[i], d[i], false);
  return rc;
}

// Exposure times below a second as 1000 over a whole number, longer ones in
// thousandths.
static int setShutter(Exif *exif, int tag, double value) {
  if (value > 0 && value < 1) {
    int64_t d = std::llround(1000 / value);
    if (d > UINT32_MAX) return -2;
    return setRationalAt(exif, EXIF_IFD_EXIF, tag, 1, 0, 1000, d, false);
  }
  if (value >= 1 && value <= RATIONAL_LIMIT && std::llround(value * 1000) <= UINT32_MAX)
    return setRationalAt(exif, EXIF_IFD_EXIF, tag, 1, 0, std::llround(value * 1000), 1000, false);
  return setRational(exif, EXIF_IFD_EXIF, tag, 1, 0, value, false);
}

static void removeMetaTags(Exif *exif, int id, const MetaTag *mt) {
  removeTag(exif, mt->ifd, mt->tag);
  if (id == META_ALTITUDE) removeTag(exif, EXIF_IFD_GPS, GPSTAG_ALTITUDE_REF);
  if (id == META_LATITUDE) removeTag(exif, EXIF_IFD_GPS, GPSTAG_LATITUDE_REF);
  if (id == META_LONGITUDE) removeTag(exif, EXIF_IFD_GPS, GPSTAG_LONGITUDE_REF);
}

static int setByKind(Exif *exif, const MetaTag *mt, double value) {
  if (mt->kind == TAGKIND_SHORT) return setShort(exif, mt->ifd, mt->tag, value);
  return setRational(exif, mt->ifd, mt->tag, 1, 0, value, mt->kind == TAGKIND_SRATIONAL);
}

int setExifNumber(Exif *exif, int id, double value) {
  const MetaTag *mt = getMetaTag(id);
  if (!exif || !exif->data || !mt || mt->kind == TAGKIND_NONE || isMetaIDText(id)) return -2;
  // "Camera bearing is True" reads 0 without its tag too, yet a magnetic
  // bearing is stored with its "M".
  bool held = id != META_BEARING_TRUE || findExifEntry(exif, mt->ifd, mt->tag);
  if (value == getExifNumber(exif, id) && held) return 0;
  if (std::isnan(value)) {
    removeMetaTags(exif, id, mt);
    return 0;
  }
  switch (id) {
  case META_BEARING:
    return setBearing(exif, value);
  case META_BEARING_TRUE:
    return setAscii(exif, mt->ifd, mt->tag, value != 0 ? "T" : "M");
  case META_ALTITUDE:
    return setAltitude(exif, value);
  case META_GPS_TIME:
    return setGpsTime(exif, value);
  case META_LATITUDE:
    return setPosition(exif, mt->tag, GPSTAG_LATITUDE_REF, "NS", value);
  case META_LONGITUDE:
    return setPosition(exif, mt->tag, GPSTAG_LONGITUDE_REF, "EW", value);
  case META_LENS_F_AT_MAX_FOCAL:
    return setRational(exif, mt->ifd, mt->tag, 4, 3, value, false);
  case META_LENS_F_AT_MIN_FOCAL:
    return setRational(exif, mt->ifd, mt->tag, 4, 2, value, false);
  case META_LENS_MAX_FOCAL:
    return setRational(exif, mt->ifd, mt->tag, 4, 1, value, false);
  case META_LENS_MIN_FOCAL:
    return setRational(exif, mt->ifd, mt->tag, 4, 0, value, false);
  case META_SHUTTER:
    return setShutter(exif, mt->tag, value);
  case META_FOCAL35:
  case META_ISO:
    return setShort(exif, mt->ifd, mt->tag, std::round(value));
  default:
    return setByKind(exif, mt, value);
  }
}

// A text that spells a number, stored by setExifNumber; null stands for NaN.
static int setNumberFromText(Exif *exif, int id, const char *text) {
  if (!text) return setExifNumber(exif, id, NAN);
  String *s = makeStringc(text);
  double v = doubleFromString(s);
  freeString(s);
  if (std::isnan(v)) return -2;
  return setExifNumber(exif, id, v);
}

int setExifString(Exif *exif, int id, const char *text) {
  const MetaTag *mt = getMetaTag(id);
  if (!exif || !exif->data || !mt) return -2;
  if (isMetaIDText(id)) {
    if (!text || (mt->kind == TAGKIND_VERSION && !*text)) {
      removeTag(exif, mt->ifd, mt->tag);
      return 0;
    }
    int rc = mt->kind == TAGKIND_TEXT
                 ? setAscii(exif, mt->ifd, mt->tag, text)
                 : setBytes(exif, mt->ifd, mt->tag, EXIF_FORMAT_UNDEFINED, text,
                            static_cast<unsigned int>(std::strlen(text)));
    if (rc == 0) return 0;
  }
  return setNumberFromText(exif, id, text);
}
