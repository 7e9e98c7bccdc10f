/*
 * Exif records pair the library's parsed Exif data with the picture's size and, when read from a
 * file, the raw APP1 payload the data came from. Reads go from a MetaID through the metaTags table
 * to findExifEntry and readExifEntryNumber, with special decoding for GPS position, altitude and
 * time, the flash bit, colour space and the 35 mm focal length. Writing goes from makeExifSegment
 * to makeExifPayload, which prefers patching the stored block and falls back to the library's
 * serialisation; writeExifMetaFile writes that segment out. Every record must be released with
 * freeExif, which unrefs the data and frees the stored block.
 */
#include "still/Exif.h"

#include "foundation/Diag.h"
#include "foundation/Memory.h"
#include "image/HEIF.h"
#include "still/ExifBlock.h"
#include "still/ExifTags.h"

#include <libexif/exif-loader.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Indexed by MetaID, so the order must match the enum exactly. Rows with ifd -1 and TAGKIND_NONE
// are MetaIDs not held in Exif. The four lens rows share tag 42034 and are told apart by component
// index in getExifNumber: 0 is min focal, 1 max focal, 2 F at min focal, 3 F at max focal.
static const MetaTag metaTags[META_COUNT] = {
    {"Aperture", EXIF_IFD_EXIF, 33437, TAGKIND_RATIONAL},
    {"Artist", EXIF_IFD_0, 315, TAGKIND_TEXT},
    {"Camera bearing", EXIF_IFD_GPS, GPSTAG_IMG_DIRECTION, TAGKIND_RATIONAL},
    {"Camera bearing is True", EXIF_IFD_GPS, GPSTAG_IMG_DIRECTION_REF, TAGKIND_LETTER},
    {"Colour space", EXIF_IFD_EXIF, 40961, TAGKIND_SHORT},
    {"Copyright", EXIF_IFD_0, 33432, TAGKIND_TEXT},
    {"Cropped pels to left", -1, 0, TAGKIND_NONE},
    {"Cropped pels above", -1, 0, TAGKIND_NONE},
    {"XMP image X", -1, 0, TAGKIND_NONE},
    {"XMP image Y", -1, 0, TAGKIND_NONE},
    {"Description", EXIF_IFD_0, 270, TAGKIND_TEXT},
    {"EV bias", EXIF_IFD_EXIF, 37380, TAGKIND_SRATIONAL},
    {"Exif version", EXIF_IFD_EXIF, 36864, TAGKIND_VERSION},
    {"Exposure program", EXIF_IFD_EXIF, 34850, TAGKIND_SHORT},
    {"Flash", EXIF_IFD_EXIF, 37385, TAGKIND_SHORT},
    {"Focal length", EXIF_IFD_EXIF, 37386, TAGKIND_RATIONAL},
    {"Focal length (35mm)", EXIF_IFD_EXIF, 41989, TAGKIND_SHORT},
    {"Full panorama X", -1, 0, TAGKIND_NONE},
    {"Full panorama Y", -1, 0, TAGKIND_NONE},
    {"Gamma", EXIF_IFD_EXIF, 42240, TAGKIND_RATIONAL},
    {"Camera altitude", EXIF_IFD_GPS, GPSTAG_ALTITUDE, TAGKIND_RATIONAL},
    {"GPS Date", EXIF_IFD_GPS, 29, TAGKIND_TEXT},
    {"GPS Datum", EXIF_IFD_GPS, 18, TAGKIND_TEXT},
    {"GPS direction of image", -1, 0, TAGKIND_NONE},
    {"Time (UTC seconds)", EXIF_IFD_GPS, GPSTAG_TIME_STAMP, TAGKIND_RATIONAL},
    {"Camera latitude", EXIF_IFD_GPS, GPSTAG_LATITUDE, TAGKIND_RATIONAL},
    {"Camera longitude", EXIF_IFD_GPS, GPSTAG_LONGITUDE, TAGKIND_RATIONAL},
    {"Initial view bearing", -1, 0, TAGKIND_NONE},
    {"Initial view power", -1, 0, TAGKIND_NONE},
    {"Initial view roll", -1, 0, TAGKIND_NONE},
    {"Initial view tilt", -1, 0, TAGKIND_NONE},
    {"ISO", EXIF_IFD_EXIF, 34855, TAGKIND_SHORT},
    {"Lens min F at max focal", EXIF_IFD_EXIF, 42034, TAGKIND_RATIONAL},
    {"Lens min F at min focal", EXIF_IFD_EXIF, 42034, TAGKIND_RATIONAL},
    {"Lens max focal length", EXIF_IFD_EXIF, 42034, TAGKIND_RATIONAL},
    {"Lens min focal length", EXIF_IFD_EXIF, 42034, TAGKIND_RATIONAL},
    {"Lens manufacturer", EXIF_IFD_EXIF, 42035, TAGKIND_TEXT},
    {"Lens model", EXIF_IFD_EXIF, 42036, TAGKIND_TEXT},
    {"Make", EXIF_IFD_0, 271, TAGKIND_TEXT},
    {"Metering mode", EXIF_IFD_EXIF, 37383, TAGKIND_SHORT},
    {"Model", EXIF_IFD_0, 272, TAGKIND_TEXT},
    {"Orientation", EXIF_IFD_0, 274, TAGKIND_SHORT},
    {"Projection", -1, 0, TAGKIND_NONE},
    {"Resolution units", EXIF_IFD_0, 296, TAGKIND_SHORT},
    {"Resolution for width", EXIF_IFD_0, 282, TAGKIND_RATIONAL},
    {"Resolution for height", EXIF_IFD_0, 283, TAGKIND_RATIONAL},
    {"Camera roll", -1, 0, TAGKIND_NONE},
    {"Shutter speed", EXIF_IFD_EXIF, 33434, TAGKIND_RATIONAL},
    {"Software", EXIF_IFD_0, 305, TAGKIND_TEXT},
    {"Camera tilt", EXIF_IFD_EXIF, 37893, TAGKIND_SRATIONAL},
    {"Original timestamp", EXIF_IFD_EXIF, 36867, TAGKIND_TEXT},
    {"Original timestamp sub-second", EXIF_IFD_EXIF, 37521, TAGKIND_TEXT},
    {"Use panorama viewer", -1, 0, TAGKIND_NONE},
    {"White balance", EXIF_IFD_EXIF, 41987, TAGKIND_SHORT},
};

// Focal-plane resolution tags, read only for the 35 mm estimate.
enum { TAG_FOCAL_PLANE_XRES = 41486, TAG_FOCAL_PLANE_YRES = 41487, TAG_FOCAL_PLANE_UNIT = 41488 };

// Any id outside 0 to META_COUNT-1, negative ones included, gives null, so callers can pass
// unchecked numbers.
const MetaTag *getMetaTag(int id) {
  if (id < 0 || id >= META_COUNT) return nullptr;
  return &metaTags[id];
}

const char *getMetaIDName(int id) {
  const MetaTag *mt = getMetaTag(id);
  if (!mt) {
    std::printf("getMetaIDName unknown MetaID: %d\n", id);
    return nullptr;
  }
  return mt->name;
}

// A version tag counts as text, so it is read as its characters rather than as a number.
bool isMetaIDText(int id) {
  const MetaTag *mt = getMetaTag(id);
  return mt && (mt->kind == TAGKIND_TEXT || mt->kind == TAGKIND_VERSION);
}

// --- Records ---

static Exif *allocExif(void *owner, ExifData *data, int x, int y) {
  // memAlloc does not clear the memory, so every field is set below; block stays null until
  // makeExifFromFile hands one over.
  Exif *exif = static_cast<Exif *>(memAlloc(sizeof(Exif)));
  if (!exif) {
    std::printf("Could not malloc for Exif structure\n");
    return nullptr;
  }
  exif->owner = owner;
  exif->data = data;
  exif->x = x;
  exif->y = y;
  exif->bigEndian = exif_data_get_byte_order(data) == EXIF_BYTE_ORDER_MOTOROLA;
  exif->block = nullptr;
  exif->blocklen = 0;
  return exif;
}

Exif *makeExif(void *owner, int x, int y, const Exif *source) {
  ExifData *data = exif_data_new();
  if (!data) {
    std::printf("Could not create new ExifData\n");
    std::printf("Could not create new ExifData\n");
    return nullptr;
  }
  // These steps come before allocExif so that bigEndian reads Motorola order; exif_data_fix lets
  // the library add the entries it requires.
  exif_data_set_data_type(data, EXIF_DATA_TYPE_COMPRESSED);
  exif_data_set_byte_order(data, EXIF_BYTE_ORDER_MOTOROLA);
  exif_data_fix(data);
  Exif *exif = allocExif(owner, data, x, y);
  if (!exif) {
    exif_data_unref(data);
    return nullptr;
  }
  // The pel size is stored as LONG, so a picture wider than 65535 still fits; colour space 1 is
  // the Exif value for sRGB.
  setExifTagUnsigned(exif, EXIF_IFD_EXIF, EXIF_TAG_PIXEL_X_DIMENSION, EXIF_FORMAT_LONG,
                     static_cast<uint32_t>(x));
  setExifTagUnsigned(exif, EXIF_IFD_EXIF, EXIF_TAG_PIXEL_Y_DIMENSION, EXIF_FORMAT_LONG,
                     static_cast<uint32_t>(y));
  setExifTagUnsigned(exif, EXIF_IFD_EXIF, EXIF_TAG_COLOR_SPACE, EXIF_FORMAT_SHORT, 1);
  // The source is copied after the defaults so its values win. getExifNumber reads a missing
  // colour space as 65535, so a source without one offers 65535 in place of the 1 set above.
  if (source) copyExifValues(exif, source);
  if (Diag) std::printf("makeExif '%d x %d'\n", x, y);
  return exif;
}

// A block that loads but gives no entry in IFD0, EXIF or GPS counts as having no Exif.
static bool hasExifEntries(const ExifData *data) {
  return data->ifd[EXIF_IFD_0]->count + data->ifd[EXIF_IFD_EXIF]->count +
             data->ifd[EXIF_IFD_GPS]->count >
         0;
}

// New Exif data from the library come with two options on: dropping tags its
// table does not know, and rewriting entries to the form its table gives them
// (adding some, such as a zero pel size). This is the second, bit 1 of the
// library's option set.
static const ExifDataOption EXIF_OPTION_REWRITE_ENTRIES = static_cast<ExifDataOption>(1 << 1);

// The caller keeps ownership of block; a null block or zero size returns null without creating any
// data.
ExifData *makeExifDataFromBlock(const uint8_t *block, uint32_t size) {
  ExifData *data = block && size > 0 ? exif_data_new() : nullptr;
  if (!data) return nullptr;
  // Both options are turned off so that unknown tags are kept and entries stay as stored, which
  // the block patching on write needs.
  exif_data_unset_option(data, EXIF_DATA_OPTION_IGNORE_UNKNOWN_TAGS);
  exif_data_unset_option(data, EXIF_OPTION_REWRITE_ENTRIES);
  exif_data_load_data(data, block, size);
  if (hasExifEntries(data)) return data;
  exif_data_unref(data);
  return nullptr;
}

// The Exif APP1 payload of a JPEG file, in a new buffer; null when there is
// none. Other programs write tags newer than the library's table, so the
// data are read exactly as stored.
static uint8_t *readExifBlock(const char *path, uint32_t *size) {
  // The loader owns its buffer, so the bytes are copied before the unref; *size is set only when a
  // copy is made.
  ExifLoader *loader = exif_loader_new();
  if (!loader) return nullptr;
  exif_loader_write_file(loader, path);
  const unsigned char *buf = nullptr;
  unsigned int length = 0;
  exif_loader_get_buf(loader, &buf, &length);
  uint8_t *block = buf && length > 0 ? static_cast<uint8_t *>(memAlloc(length)) : nullptr;
  if (block) {
    std::memcpy(block, buf, length);
    *size = length;
  }
  exif_loader_unref(loader);
  return block;
}

// The Exif block of a HEIF file, as a JPEG's APP1 payload holds it; null
// when there is none.
static uint8_t *readHEIFExifBlock(const char *path, uint32_t *size) {
  int64_t length = 0;
  uint8_t *block = readHEIFMetadata(path, HEIF_EXIF, &length);
  // A length beyond 32 bits cannot be passed on as a uint32_t size, so the block is dropped.
  if (block && length > 0xffffffff) {
    memFree(block);
    return nullptr;
  }
  *size = uint32_t(length);
  return block;
}

// A null path falls through to makeExifDataFromBlock with a null block, which reports no Exif.
Exif *makeExifFromFile(void *owner, const char *path, int x, int y) {
  uint32_t size = 0;
  bool heif = isHEIFFileName(path);
  uint8_t *block = !path  ? nullptr
                   : heif ? readHEIFExifBlock(path, &size)
                          : readExifBlock(path, &size);
  ExifData *data = makeExifDataFromBlock(block, size);
  if (!data) {
    memFree(block);
    std::printf("No Exif data found in '%s'\n", path ? path : "");
    return nullptr;
  }
  Exif *exif = allocExif(owner, data, x, y);
  if (!exif) {
    exif_data_unref(data);
    memFree(block);
    return nullptr;
  }
  // Ownership of block moves to the record here; on every failure above, it is freed instead.
  exif->block = block;
  exif->blocklen = size;
  // The HEIF decoder turns the pels as the file's own properties say; the
  // Orientation tag only repeats them, and describes the pels as decoded.
  if (heif && !std::isnan(getExifNumber(exif, META_ORIENTATION)))
    setExifNumber(exif, META_ORIENTATION, 1);
  return exif;
}

// The data and the block are released before the record that points to them.
void freeExif(Exif *exif) {
  if (!exif) return;
  if (Diag) std::printf("freeExif '%d x %d'\n", exif->x, exif->y);
  if (exif->data) exif_data_unref(exif->data);
  memFree(exif->block);
  memFree(exif);
}

// --- Reading ---

ExifEntry *findExifEntry(const Exif *exif, int ifd, int tag) {
  // This bound keeps the lookup inside ifd[]; any ifd in range works, the three used here
  // included.
  if (!exif || !exif->data || ifd < 0 || ifd >= EXIF_IFD_COUNT) return nullptr;
  return exif_content_get_entry(exif->data->ifd[ifd], static_cast<ExifTag>(tag));
}

static double readRational(const unsigned char *p, ExifByteOrder order) {
  ExifRational r = exif_get_rational(p, order);
  // A zero denominator reads as infinity rather than NaN, so callers that need a real value test
  // isfinite and catch a 0/0 "no fix".
  if (r.denominator == 0) return INFINITY;
  return static_cast<double>(r.numerator) / r.denominator;
}

static double readSRational(const unsigned char *p, ExifByteOrder order) {
  ExifSRational r = exif_get_srational(p, order);
  if (r.denominator == 0) return NAN;
  return static_cast<double>(r.numerator) / r.denominator;
}

double readExifEntryNumber(const Exif *exif, const ExifEntry *entry, int index) {
  if (!entry || !entry->data || index < 0) return NAN;
  // Each component index must fall wholly inside the entry. For example, RATIONAL has unit 8 and
  // three components give size 24: index 2 needs 24 ≤ 24, while index 3 needs 32 and reads NaN.
  // The product is taken in 64 bits so it cannot wrap.
  unsigned int unit = exif_format_get_size(entry->format);
  if (unit == 0 || (static_cast<uint64_t>(index) + 1) * unit > entry->size) return NAN;
  const unsigned char *p = entry->data + static_cast<size_t>(index) * unit;
  ExifByteOrder order = getExifOrder(exif);
  switch (entry->format) {
  case EXIF_FORMAT_BYTE:
    return p[0];
  case EXIF_FORMAT_SBYTE:
    return static_cast<signed char>(p[0]);
  case EXIF_FORMAT_SHORT:
    return exif_get_short(p, order);
  case EXIF_FORMAT_SSHORT:
    return exif_get_sshort(p, order);
  case EXIF_FORMAT_LONG:
    return exif_get_long(p, order);
  case EXIF_FORMAT_SLONG:
    return exif_get_slong(p, order);
  case EXIF_FORMAT_RATIONAL:
    return readRational(p, order);
  case EXIF_FORMAT_SRATIONAL:
    return readSRational(p, order);
  // ASCII, UNDEFINED and the float formats all read NaN here; readTagNumber parses ASCII itself.
  default:
    return NAN;
  }
}

// The characters of an entry, stripped of surrounding white space; null when
// there is no entry.
static String *readEntryText(const ExifEntry *entry) {
  if (!entry) return nullptr;
  // An entry without data gives an empty string rather than null.
  int size = entry->data ? static_cast<int>(entry->size) : 0;
  String *s = makeString(nullptr, reinterpret_cast<const char *>(entry->data), size);
  return stripwString(s);
}

// Component index of a tag as a number; an ASCII entry is read as the
// number its text spells.
static double readTagNumber(const Exif *exif, int ifd, int tag, int index) {
  ExifEntry *e = findExifEntry(exif, ifd, tag);
  if (!e) return NAN;
  double v = readExifEntryNumber(exif, e, index);
  // Only component 0 of an ASCII entry is parsed, since its text spells a single number.
  if (std::isnan(v) && e->format == EXIF_FORMAT_ASCII && index == 0) {
    String *s = readEntryText(e);
    v = doubleFromString(s);
    freeString(s);
  }
  return v;
}

// The first character of a reference tag, or NUL.
static char readTagLetter(const Exif *exif, int tag) {
  ExifEntry *e = findExifEntry(exif, EXIF_IFD_GPS, tag);
  // A missing or empty reference gives NUL, which readPosition treats as north or east.
  if (!e || !e->data || e->size < 1) return 0;
  return static_cast<char>(e->data[0]);
}

// Degrees, minutes and seconds of a GPS position tag as signed degrees.
static double readPosition(const Exif *exif, int tag, int refTag) {
  double deg = readTagNumber(exif, EXIF_IFD_GPS, tag, 0);
  double min = readTagNumber(exif, EXIF_IFD_GPS, tag, 1);
  double sec = readTagNumber(exif, EXIF_IFD_GPS, tag, 2);
  // 0/0 is how cameras say "no fix": a position is a number or unknown.
  if (!std::isfinite(deg) || !std::isfinite(min) || !std::isfinite(sec)) return NAN;
  // For example, 51/1, 30/1, 36/1 gives (183600 + 1800 + 36) / 3600 = 51.51, and a ref of 'S'
  // makes it -51.51.
  double v = (deg * 3600 + min * 60 + sec) / 3600;
  char ref = readTagLetter(exif, refTag);
  return ref == 'S' || ref == 'W' ? -v : v;
}

static double readAltitude(const Exif *exif) {
  double v = readTagNumber(exif, EXIF_IFD_GPS, GPSTAG_ALTITUDE, 0);
  if (!std::isfinite(v)) return NAN;
  // A reference of 1 means below sea level; a missing reference reads NaN, which is not 1, so the
  // altitude stays positive.
  return readTagNumber(exif, EXIF_IFD_GPS, GPSTAG_ALTITUDE_REF, 0) == 1 ? -v : v;
}

static double readGpsTime(const Exif *exif) {
  double h = readTagNumber(exif, EXIF_IFD_GPS, GPSTAG_TIME_STAMP, 0);
  double m = readTagNumber(exif, EXIF_IFD_GPS, GPSTAG_TIME_STAMP, 1);
  double s = readTagNumber(exif, EXIF_IFD_GPS, GPSTAG_TIME_STAMP, 2);
  // For example, 14, 30, 15.5 gives 52215.5 seconds. A missing component gives NaN and a zero
  // denominator gives infinity; both come out as NaN.
  double t = h * 3600 + m * 60 + s;
  return std::isfinite(t) ? t : NAN;
}

// True when the Model text is longer than 4 characters and begins "E-M":
// those cameras record the sensor-relative focal length only.
static bool isModelEM(const Exif *exif) {
  String *model = getExifString(exif, META_MODEL);
  // The length test needs a fifth character: "E-M1" has four and fails, while "E-M10" passes.
  bool em = model && std::strlen(model->chars) > 4 && std::strncmp(model->chars, "E-M", 3) == 0;
  freeString(model);
  return em;
}

// The focal length scaled by the crop factor that the focal-plane resolution
// and the picture size give; NaN when those tags are missing or unusable.
static double estimateFromFocalPlane(const Exif *exif, double f) {
  double xres = readTagNumber(exif, EXIF_IFD_EXIF, TAG_FOCAL_PLANE_XRES, 0);
  double yres = readTagNumber(exif, EXIF_IFD_EXIF, TAG_FOCAL_PLANE_YRES, 0);
  double unitCode = readTagNumber(exif, EXIF_IFD_EXIF, TAG_FOCAL_PLANE_UNIT, 0);
  if (std::isnan(xres) || std::isnan(yres) || std::isnan(unitCode)) return NAN;
  // Code 2 is inches and code 3 is centimetres, both turned into millimetres. Any other code
  // returns the rounded focal length unscaled.
  double unit = unitCode == 2 ? 25.4 : unitCode == 3 ? 10 : 0;
  if (unit == 0) return std::round(f);
  // Pels divided by pels per millimetre gives the sensor side in millimetres. A zero resolution
  // makes the side infinite and the crop 0, which the check below rejects.
  double width = exif->x / (xres / unit);
  double height = exif->y / (yres / unit);
  double crop = FRAME35_DIAGONAL / std::sqrt(width * width + height * height);
  if (!std::isfinite(crop) || crop <= 0) return NAN;
  // A crop within 5% of 1 is taken as full frame, so rounding in the resolution tags does not
  // nudge f.
  if (crop > 0.95 && crop < 1.05) crop = 1;
  // Adding 0.5 and truncating rounds half up, since focal lengths are positive.
  return std::trunc(f * crop + 0.5);
}

static double readFocal35(const Exif *exif) {
  double f = getExifNumber(exif, META_FOCAL);
  // The stored tag is read directly, since getExifNumber(META_FOCAL35) would call back into this
  // function.
  double s = readTagNumber(exif, EXIF_IFD_EXIF, metaTags[META_FOCAL35].tag, 0);
  if (!std::isnan(s) && s != 0) {
    if (std::isnan(f)) return s;
    // A stored value equal to the rounded focal length, or 65535, returns f itself, which keeps
    // its fraction.
    if (s == std::round(f) || s == 65535) return f;
    // A value that matches twice the focal length returns the exact double. For example, f = 12.4
    // and s = 25 give round(24.8) = 25, so 24.8 is returned.
    return s == std::round(2 * f) ? 2 * f : s;
  }
  if (std::isnan(f)) return NAN;
  if (isModelEM(exif)) return 2 * f;
  double v = estimateFromFocalPlane(exif, f);
  return std::isnan(v) ? std::trunc(f + 0.5) : v;
}

double getExifNumber(const Exif *exif, int id) {
  const MetaTag *mt = getMetaTag(id);
  if (!exif || !exif->data || !mt || mt->kind == TAGKIND_NONE) return NAN;
  // A text MetaID reads as the number its text spells, and as NaN when it spells none.
  if (isMetaIDText(id)) {
    String *s = getExifString(exif, id);
    double v = doubleFromString(s);
    freeString(s);
    return v;
  }
  switch (id) {
  case META_BEARING_TRUE:
    // This is never NaN: anything but 'T', an absent tag included, reads 0.
    return readTagLetter(exif, GPSTAG_IMG_DIRECTION_REF) == 'T' ? 1 : 0;
  case META_COLOUR_SPACE: {
    double v = readTagNumber(exif, mt->ifd, mt->tag, 0);
    // An absent colour space reads 65535, never NaN.
    return std::isnan(v) ? 65535 : v;
  }
  case META_FLASH: {
    double v = readTagNumber(exif, mt->ifd, mt->tag, 0);
    // Only the fired bit is kept: 25 (0x19) gives 1 and 16 (0x10) gives 0.
    return std::isfinite(v) ? static_cast<double>(static_cast<int64_t>(v) & 1) : NAN;
  }
  case META_FOCAL35:
    return readFocal35(exif);
  case META_ALTITUDE:
    return readAltitude(exif);
  case META_GPS_TIME:
    return readGpsTime(exif);
  case META_LATITUDE:
    return readPosition(exif, GPSTAG_LATITUDE, GPSTAG_LATITUDE_REF);
  case META_LONGITUDE:
    return readPosition(exif, GPSTAG_LONGITUDE, GPSTAG_LONGITUDE_REF);
  // Components 3, 2 and 1 of tag 42034; META_LENS_MIN_FOCAL falls to the default and reads
  // component 0.
  case META_LENS_F_AT_MAX_FOCAL:
    return readTagNumber(exif, mt->ifd, mt->tag, 3);
  case META_LENS_F_AT_MIN_FOCAL:
    return readTagNumber(exif, mt->ifd, mt->tag, 2);
  case META_LENS_MAX_FOCAL:
    return readTagNumber(exif, mt->ifd, mt->tag, 1);
  default:
    return readTagNumber(exif, mt->ifd, mt->tag, 0);
  }
}

String *getExifString(const Exif *exif, int id) {
  const MetaTag *mt = getMetaTag(id);
  if (!exif || !exif->data || !mt || mt->kind == TAGKIND_NONE) return nullptr;
  if (isMetaIDText(id)) return readEntryText(findExifEntry(exif, mt->ifd, mt->tag));
  double v = getExifNumber(exif, id);
  // "%g" keeps six significant digits, so a latitude of 51.510123 becomes "51.5101", and 1/250
  // becomes "0.004".
  return std::isnan(v) ? nullptr : makeStringf("%g", v);
}

// --- Copying, dumping, writing ---

int copyExifValues(Exif *to, const Exif *from) {
  if (!to || !from) return -1;
  // Values are copied as getExifNumber derives them, so an estimated 35 mm focal length, colour
  // space 65535 and Bearing-is-True 0 are all offered even when from never stored them.
  for (int id = 0; id < META_COUNT; id++) {
    double v = getExifNumber(from, id);
    // The number is tried first. If it is NaN or not stored, a text MetaID falls back to its
    // string, while a number MetaID is skipped without an error.
    if (!std::isnan(v) && setExifNumber(to, id, v) == 0) continue;
    String *s = isMetaIDText(id) ? getExifString(from, id) : nullptr;
    if (!s) continue;
    // Only a text that fails to store stops the copy; values already copied stay in to.
    int rc = setExifString(to, id, s->chars);
    if (rc != 0) {
      std::printf("copyExifValues String '%s' id=%d rc=%d\n", s->chars, id, rc);
      freeString(s);
      return rc;
    }
    freeString(s);
  }
  return 0;
}

void dumpExif(const Exif *exif) {
  // Null is passed on to getExifString, which gives null for each id, so a null record prints the
  // "not found" line.
  printCallers("dumpExif", "Exif.c", 252);
  int printed = 0;
  for (int id = 0; id < META_COUNT; id++) {
    String *s = getExifString(exif, id);
    if (!s) continue;
    std::printf("  %s: %s\n", getMetaIDName(id), s->chars);
    freeString(s);
    printed++;
  }
  if (!printed) std::printf("  [No known Exif values found]\n");
}

// The APP1 payload of the record: its block patched, else the library's
// serialisation. A buffer the caller frees with freeExifPayload; null when
// neither can be had.
static uint8_t *makeExifPayload(const Exif *exif, uint32_t *size, bool *patched) {
  // makePatchedExifBlock gives null when the record has no block or the block cannot be patched.
  uint8_t *buf = makePatchedExifBlock(exif, size);
  *patched = buf != nullptr;
  if (buf) return buf;
  if (Diag && exif->block) std::printf("writeExifMetaFile cannot patch the Exif read\n");
  unsigned char *saved = nullptr;
  unsigned int length = 0;
  // On failure the library leaves saved null and length 0, which makeExifSegment reports as -3.
  exif_data_save_data(exif->data, &saved, &length);
  *size = length;
  return saved;
}

// The two payloads come from different allocators, so the flag travels with the buffer to pick the
// matching release.
static void freeExifPayload(uint8_t *buf, bool patched) {
  if (patched)
    memFree(buf);
  else
    std::free(buf);
}

int makeExifSegment(const Exif *exif, uint8_t **bytes, int64_t *length) {
  // The outputs are cleared first, so on any failure with valid pointers the caller sees null and
  // 0.
  if (!bytes || !length) return -1;
  *bytes = nullptr;
  *length = 0;
  if (!exif || !exif->data) return -1;
  uint32_t size = 0;
  bool patched = false;
  uint8_t *buf = makeExifPayload(exif, &size, &patched);
  if (!buf || size == 0) {
    std::printf("writeExifMetaFile could not make save_data\n");
    freeExifPayload(buf, patched);
    return -3;
  }
  // The JPEG length field counts its own two bytes but not the marker, and must fit 16 bits, so
  // the payload can be at most 65533 bytes.
  uint8_t *segment = size + 2 > 65535 ? nullptr : static_cast<uint8_t *>(memAlloc(size + 4));
  if (segment) {
    // The length is big-endian. For example, a 1000-byte payload gives 1002 = 0x03EA, written as
    // 03 EA, in a 1004-byte segment.
    const uint8_t head[4] = {0xFF, 0xE1, static_cast<uint8_t>((size + 2) >> 8),
                             static_cast<uint8_t>((size + 2) & 0xFF)};
    std::memcpy(segment, head, sizeof head);
    std::memcpy(segment + 4, buf, size);
  }
  freeExifPayload(buf, patched);
  // The size test is repeated to tell an oversized payload (-4) from a failed allocation (-3).
  if (!segment) return size + 2 > 65535 ? -4 : -3;
  *bytes = segment;
  *length = size + 4;
  return 0;
}

int writeExifMetaFile(const Exif *exif, File *file) {
  if (!file) return -1;
  uint8_t *segment = nullptr;
  int64_t length = 0;
  // On failure the segment stays null, so the memFree below runs for both outcomes.
  int rc = makeExifSegment(exif, &segment, &length);
  if (rc == 0) {
    rc = writeFile(file, segment, length);
    if (rc != 0) std::printf("writeExifMetaFile writeFile rc=%d\n", rc);
  }
  memFree(segment);
  return rc;
}
