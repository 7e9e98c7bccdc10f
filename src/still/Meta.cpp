/*
 * Gives a still's packed JPEG bytes a segment view without owning them, and classifies the segment
 * at a byte position. getMetaSegment answers the standalone markers (SOI, SOS, EOI, RSTn) from the
 * marker byte alone. For a marker with a length, it first checks that the whole segment fits, and
 * only then does getLengthSegmentKind read the APPn identifier.
 */
#include "still/Meta.h"

#include "foundation/Memory.h"
#include "still/XMP.h"

#include <cstdio>
#include <cstring>

Meta *makeMeta(Still *still, const uint8_t *bytes, int32_t length) {
  if (!bytes || length < 0) return nullptr;
  Meta *meta = static_cast<Meta *>(memAlloc(sizeof(Meta)));
  if (!meta) {
    std::printf("Could not malloc for Meta\n");
    return nullptr;
  }
  meta->still = still;
  meta->bytes = bytes;
  meta->length = length;
  return meta;
}

void freeMeta(Meta *meta) {
  memFree(meta);
}

// True when the payload after a 4-byte marker and length begins with id (n
// bytes, its NUL included) and more than need bytes remain.
static bool hasPayloadId(const uint8_t *p, int32_t remain, int32_t need, const char *id, size_t n) {
  // The id starts at p + 4, past 0xFF, the marker and the two length bytes; for "JFIF" (n = 5)
  // bytes 4 to 8 are compared, and remain > 8 keeps all nine inside.
  return remain > need && std::memcmp(p + 4, id, n) == 0;
}

// The kind of a segment with a length field, from its marker and payload.
static int getLengthSegmentKind(const uint8_t *p, int32_t remain) {
  switch (p[1]) {
  case 0xE0:
    return hasPayloadId(p, remain, 8, "JFIF", 5) ? MSEG_JFIF : MSEG_OTHER;
  case 0xE1:
    if (hasPayloadId(p, remain, 8, "Exif", 5)) return MSEG_EXIF;
    if (hasPayloadId(p, remain, 32, XMP_SEGMENT_ID, XMP_SEGMENT_ID_BYTES)) return MSEG_XMP;
    return MSEG_OTHER;
  case 0xE2:
    return hasPayloadId(p, remain, 15, "ICC_PROFILE", 12) ? MSEG_ICC : MSEG_OTHER;
  default:
    return MSEG_OTHER;
  }
}

int getMetaSegment(const Meta *meta, int32_t position, const uint8_t **start, int32_t *length) {
  if (start) *start = nullptr;
  if (length) *length = 0;
  // Stopping before length - 1 keeps p[1] in range.
  if (!meta || !meta->bytes || position < 0 || position >= meta->length - 1) return MSEG_NONE;
  const uint8_t *p = meta->bytes + position;
  if (p[0] != 0xFF) return MSEG_NONE;
  int32_t remain = meta->length - position;
  if (start) *start = p;
  uint8_t m = p[1];
  if (m == 0xD8) return MSEG_SOI;
  if (m == 0xDA) return MSEG_SOS;
  if (m == 0xD9) return MSEG_EOI;
  if (m >= 0xD0 && m <= 0xD7) return MSEG_RST;
  // The big-endian length counts itself but not the two marker bytes, so L = 16 needs remain >=
  // 18.
  int32_t L = remain >= 4 ? (p[2] << 8) | p[3] : 0;
  if (remain < 4 || L + 2 > remain) {
    if (start) *start = nullptr;
    return MSEG_NONE;
  }
  if (length) *length = L;
  return getLengthSegmentKind(p, remain);
}
