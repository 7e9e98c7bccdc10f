// Meta: the JPEG segment view of a still's packed JPEG bytes, and the walk
// over its segments that writing a still relies on.
#pragma once

#include <cstdint>

struct Still;

// Segment kinds given by getMetaSegment.
enum {
  MSEG_NONE = -1, // no segment at the position (end, malformed, not a marker)
  MSEG_SOI = 0,   // 0xD8
  MSEG_SOS = 1,   // 0xDA: the compressed data follow to the end
  MSEG_EOI = 2,   // 0xD9
  MSEG_JFIF = 3,  // APP0 with "JFIF\0"
  MSEG_EXIF = 4,  // APP1 with "Exif\0"
  MSEG_XMP = 5,   // APP1 with the XMP identifier
  MSEG_ICC = 6,   // APP2 with "ICC_PROFILE\0"
  MSEG_RST = 7,   // 0xD0 to 0xD7
  MSEG_OTHER = 8, // any other marker with a length
};

struct Meta {
  Still *still;         // the still it belongs to
  const uint8_t *bytes; // the still's packed JPEG (getStillPacked), not owned
  int32_t length;       // byte count
};

// A record over length bytes for the still; null for null bytes, a negative
// length, or no memory ("Could not malloc for Meta").
Meta *makeMeta(Still *still, const uint8_t *bytes, int32_t length);

// Frees the record, never the bytes; null is ignored.
void freeMeta(Meta *meta);

// The kind of the segment at position: *start points at its 0xFF byte and
// *length is its 16-bit length field (0 for SOI, SOS, EOI and RSTn). MSEG_NONE
// when there is no marker there or the segment runs past the end. start and
// length may be null.
int getMetaSegment(const Meta *meta, int32_t position, const uint8_t **start, int32_t *length);
