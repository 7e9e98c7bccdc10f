// ICCL: the ICC colour profile embedded in a JPEG file's APP2 segments, and
// the test for an sRGB profile that decides how a JPEG is decoded.
#pragma once

#include <cstdint>

struct ICCL {
  void *owner;         // opaque, may be null
  uint8_t *data;       // the whole profile, owned
  int32_t length;      // profile size in bytes
  const uint8_t *tags; // the tag table at byte 128, or null when shorter than 132
  int32_t tagCount;    // big-endian count at byte 128, 0 when shorter
};

// The profile embedded in the JPEG file at path, reassembled from its
// "ICC_PROFILE" APP2 segments; null when there is none, the file is not a
// JPEG, or any segment is damaged (a message names the check that failed).
// Only segments before the first non-APPn marker are seen.
ICCL *makeICCLFromFile(void *owner, const char *path);

// Wraps a profile buffer from memAlloc, taking it in every case; null (and
// the buffer freed) when the record cannot be allocated.
ICCL *makeICCL(void *owner, uint8_t *data, int32_t length);

// Frees the profile data and the record; null is ignored.
void freeICCL(ICCL *iccl);

// True when the profile's first "desc" tag is a multi-localised text ("mluc")
// whose first string begins with "sRGB"; false otherwise or for null.
bool isICCLsRGB(const ICCL *iccl);
