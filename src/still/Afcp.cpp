#include "still/Afcp.h"

#include "foundation/Memory.h"

#include <cstring>

namespace {

// The header and the end record are 12 bytes each: "AXS!" (offsets
// big-endian) or "AXS*" (little-endian), then, in the header, the version
// and the entry count, and in the end record the header's offset; each
// ends with a checksum. Every 12-byte entry holds a tag, a size and the
// offset of its data.
const int64_t kRecord = 12;

bool isBigEndianMark(const uint8_t *p) {
  return p[3] == '!';
}

uint32_t readNumber(const uint8_t *p, int bytes, bool big) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; i++)
    v |= uint32_t(p[big ? i : bytes - 1 - i]) << (8 * (bytes - 1 - i));
  return v;
}

void writeNumber(uint8_t *p, uint32_t v, bool big) {
  for (int i = 0; i < 4; i++) p[big ? 3 - i : i] = uint8_t(v >> (8 * i));
}

bool isMark(const uint8_t *p) {
  return std::memcmp(p, "AXS", 3) == 0 && (p[3] == '!' || p[3] == '*');
}

// Adds shift to the 32-bit offset at p; false when it leaves the range.
bool shiftNumber(uint8_t *p, int64_t shift, bool big) {
  int64_t v = int64_t(readNumber(p, 4, big)) + shift;
  if (v < 0 || v > int64_t(UINT32_MAX)) return false;
  writeNumber(p, uint32_t(v), big);
  return true;
}

} // namespace

int64_t findAfcpTrailer(const uint8_t *bytes, int64_t length, int64_t from) {
  if (!bytes || from < 0 || length - from < 2 * kRecord) return -1;
  const uint8_t *end = bytes + length - kRecord;
  if (!isMark(end)) return -1;
  bool big = isBigEndianMark(end);
  int64_t start = readNumber(end + 4, 4, big);
  if (start < from || start > length - 2 * kRecord) return -1;
  const uint8_t *head = bytes + start;
  if (std::memcmp(head, end, 4) != 0) return -1;
  int64_t count = readNumber(head + 6, 2, big);
  return start + kRecord * (1 + count) <= length - kRecord ? start : -1;
}

uint8_t *makeShiftedAfcpTrailer(const uint8_t *bytes, int64_t length, int64_t start,
                                int64_t shift) {
  int64_t size = length - start;
  uint8_t *copy = static_cast<uint8_t *>(memAlloc(size_t(size)));
  if (!copy) return nullptr;
  std::memcpy(copy, bytes + start, size_t(size));
  bool big = isBigEndianMark(copy);
  int64_t count = readNumber(copy + 6, 2, big);
  bool good = shiftNumber(copy + size - kRecord + 4, shift, big);
  for (int64_t i = 0; good && i < count; i++)
    good = shiftNumber(copy + kRecord * (1 + i) + 8, shift, big);
  if (good) return copy;
  memFree(copy);
  return nullptr;
}
