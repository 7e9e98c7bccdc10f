// Exif: a picture's Exif data (over libexif) read and written through the
// MetaIDs, the numbered vocabulary of picture facts shared with the XMP record
// and the status display.
//
// Values are plain doubles or texts; NaN (or a null String) means unknown.
// Each MetaID held in Exif maps to a tag of the IFD0, EXIF or GPS directory;
// the others read as NaN and refuse to be set.
#pragma once

#include "foundation/Angles.h"
#include "foundation/File.h"
#include "foundation/String.h"

#include <cstdint>

typedef struct _ExifData ExifData;

// The MetaIDs, 0 to 53; getMetaIDName gives each its name.
enum MetaID {
  META_APERTURE = 0,
  META_ARTIST = 1,
  META_BEARING = 2,
  META_BEARING_TRUE = 3,
  META_COLOUR_SPACE = 4,
  META_COPYRIGHT = 5,
  META_CROP_LEFT = 6,
  META_CROP_TOP = 7,
  META_XMP_IMAGE_X = 8,
  META_XMP_IMAGE_Y = 9,
  META_DESCRIPTION = 10,
  META_EV_BIAS = 11,
  META_EXIF_VERSION = 12,
  META_EXPOSURE_PROGRAM = 13,
  META_FLASH = 14,
  META_FOCAL = 15,
  META_FOCAL35 = 16,
  META_FULL_PANO_X = 17,
  META_FULL_PANO_Y = 18,
  META_GAMMA = 19,
  META_ALTITUDE = 20,
  META_GPS_DATE = 21,
  META_GPS_DATUM = 22,
  META_GPS_IMAGE_DIRECTION = 23,
  META_GPS_TIME = 24,
  META_LATITUDE = 25,
  META_LONGITUDE = 26,
  META_VIEW_BEARING = 27,
  META_VIEW_POWER = 28,
  META_VIEW_ROLL = 29,
  META_VIEW_TILT = 30,
  META_ISO = 31,
  META_LENS_F_AT_MAX_FOCAL = 32,
  META_LENS_F_AT_MIN_FOCAL = 33,
  META_LENS_MAX_FOCAL = 34,
  META_LENS_MIN_FOCAL = 35,
  META_LENS_MAKE = 36,
  META_LENS_MODEL = 37,
  META_MAKE = 38,
  META_METERING_MODE = 39,
  META_MODEL = 40,
  META_ORIENTATION = 41,
  META_PROJECTION = 42,
  META_RESOLUTION_UNIT = 43,
  META_X_RESOLUTION = 44,
  META_Y_RESOLUTION = 45,
  META_ROLL = 46,
  META_SHUTTER = 47,
  META_SOFTWARE = 48,
  META_TILT = 49,
  META_TIMESTAMP = 50,
  META_TIMESTAMP_SUBSEC = 51,
  META_USE_PANO_VIEWER = 52,
  META_WHITE_BALANCE = 53,
  META_COUNT = 54
};

struct Exif {
  void *owner;             // the view the still belongs to; opaque
  ExifData *data;          // the library's Exif data, owned
  int32_t x;               // width in pels of the picture described
  int32_t y;               // height in pels
  unsigned char bigEndian; // the data's byte order is Motorola
  uint8_t *block;          // the APP1 payload the data were read from, owned; null when made here
  uint32_t blocklen;       // its byte count
};

// The name of a MetaID ("Aperture", ...), or null for an unknown number
// (printing "getMetaIDName unknown MetaID: %d\n").
const char *getMetaIDName(int id);

// True when the MetaID's value is a text rather than a number.
bool isMetaIDText(int id);

// A new record with fresh Exif data in Motorola order holding the picture's
// size (x by y) and sRGB colour space, with every value of source copied in
// when source is given; null when memory or the library fails.
Exif *makeExif(void *owner, int x, int y, const Exif *source);

// A record holding the Exif data of the JPEG or HEIF file at path, for a
// picture of x by y pels, and the block they were read from; null when the
// file has none ("No Exif data found in '%s'\n") or memory fails. A HEIF
// file's Orientation reads 1: its decoder has turned the pels already.
Exif *makeExifFromFile(void *owner, const char *path, int x, int y);

// Releases the Exif data and the record. Null is ignored.
void freeExif(Exif *exif);

// The MetaID's value as a number; NaN when absent or not held in Exif.
// "Focal length (35mm)" is estimated when the camera did not record it.
double getExifNumber(const Exif *exif, int id);

// The MetaID's value as a new String: a text MetaID's stripped characters, a
// number formatted with "%g". Null when absent.
String *getExifString(const Exif *exif, int id);

// Stores the MetaID's value; NaN removes its tag(s). Returns 0 when stored or
// already equal; -2 for a MetaID not held as a number in Exif, a null record
// or a value the tag cannot hold; -3 when an entry cannot be made.
int setExifNumber(Exif *exif, int id, double value);

// Stores a text MetaID's text (null removes it); for a number MetaID, or when
// storing the text fails, stores the number the text spells. Returns as
// setExifNumber; -2 also for a text that spells no number where one is needed.
int setExifString(Exif *exif, int id, const char *text);

// Copies every MetaID value that from has into to. Returns 0, or the code of
// the first text that could not be stored (the copy stops there).
int copyExifValues(Exif *to, const Exif *from);

// Prints every known value as "  name: value" lines.
void dumpExif(const Exif *exif);

// Writes the Exif data as a JPEG APP1 segment at the file's position. Data
// read from a file are written as that block with only the changed entries
// written anew (so maker notes and thumbnails keep their offsets); data made
// here, or a block that cannot be patched, are serialised by the library.
// Returns 0; -1 for a null argument; -3 when the data cannot be serialised;
// -4 when they would not fit a segment; a writeFile code when the write fails.
int writeExifMetaFile(const Exif *exif, File *file);

// The same APP1 segment (marker and length included) in a new buffer the
// caller frees with memFree. Returns 0; -1 for a null argument; -3 when the
// data cannot be serialised; -4 when they would not fit a segment.
int makeExifSegment(const Exif *exif, uint8_t **bytes, int64_t *length);
