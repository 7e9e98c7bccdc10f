// Where each MetaID lives in Exif, shared by the Exif reader and setters.
#pragma once

#include "still/Exif.h"

#include <libexif/exif-data.h>

#include <cstdint>

// How a MetaID's tag holds its value.
enum {
  TAGKIND_NONE = 0, // not held in Exif
  TAGKIND_TEXT,     // ASCII characters
  TAGKIND_LETTER,   // a reference letter read and set as a number
  TAGKIND_VERSION,  // four characters, no terminator (ExifVersion)
  TAGKIND_SHORT,    // unsigned short
  TAGKIND_RATIONAL, // unsigned rational
  TAGKIND_SRATIONAL // signed rational
};

struct MetaTag {
  const char *name; // the MetaID's name
  int ifd;          // EXIF_IFD_0, EXIF_IFD_EXIF or EXIF_IFD_GPS
  int tag;          // the tag number within that directory
  int kind;         // a TAGKIND_ value
};

// GPS tags this module uses besides those of the MetaID table.
enum {
  GPSTAG_VERSION_ID = 0,
  GPSTAG_LATITUDE_REF = 1,
  GPSTAG_LATITUDE = 2,
  GPSTAG_LONGITUDE_REF = 3,
  GPSTAG_LONGITUDE = 4,
  GPSTAG_ALTITUDE_REF = 5,
  GPSTAG_ALTITUDE = 6,
  GPSTAG_TIME_STAMP = 7,
  GPSTAG_IMG_DIRECTION_REF = 16,
  GPSTAG_IMG_DIRECTION = 17
};

// The library's name for the byte order of the record's data.
inline ExifByteOrder getExifOrder(const Exif *exif) {
  return exif->bigEndian ? EXIF_BYTE_ORDER_MOTOROLA : EXIF_BYTE_ORDER_INTEL;
}

// New Exif data read from an APP1 payload exactly as stored: unknown tags
// are kept and nothing is added. Null when the payload holds no entries.
ExifData *makeExifDataFromBlock(const uint8_t *block, uint32_t size);

// The table row of a MetaID, or null for a number outside 0 to 53.
const MetaTag *getMetaTag(int id);

// The entry of tag in the directory ifd, or null.
ExifEntry *findExifEntry(const Exif *exif, int ifd, int tag);

// Stores a one-component short or long (format) in a tag, making the entry
// when it is missing or of another shape. Returns 0, -2 for a value that a
// short cannot hold, or -3.
int setExifTagUnsigned(Exif *exif, int ifd, int tag, int format, uint32_t value);

// Component index of an entry as a number, taken in the entry's own format;
// NaN when the entry is too short for it or holds no number. A zero
// denominator gives +infinity for a rational and NaN for a signed rational.
double readExifEntryNumber(const Exif *exif, const ExifEntry *entry, int index);
