// The JPEG segment walk over any bytes, then a still loaded from them written
// with writeStillFile and, when the write succeeds, loaded again.
#include "FuzzSupport.h"
#include "PictureClaim.h"
#include "still/Meta.h"
#include "still/Still.h"
#include "still/StillLoad.h"
#include "still/StillWrite.h"

#include <climits>

// Walks the segments as writing a still does, from SOI to the scan or the
// first malformed segment, checking that every segment lies in the bytes.
static void walkSegments(const uint8_t *data, size_t size) {
  Meta *meta = makeMeta(nullptr, data, static_cast<int32_t>(size));
  if (!meta) {
    if (data) failFuzz("no Meta for good bytes");
    return;
  }
  for (int32_t at : {-1, static_cast<int32_t>(size) - 1, static_cast<int32_t>(size), INT_MAX})
    if (getMetaSegment(meta, at, nullptr, nullptr) != MSEG_NONE) failFuzz("segment out of bounds");
  int64_t position = 0;
  for (;;) {
    const uint8_t *start = nullptr;
    int32_t length = -1;
    int kind = getMetaSegment(meta, static_cast<int32_t>(position), &start, &length);
    if (kind == MSEG_NONE || kind == MSEG_SOS) break;
    if (kind < MSEG_NONE || kind > MSEG_OTHER) failFuzz("unknown segment kind");
    if (start != data + position) failFuzz("segment start misplaced");
    if (length < 0 || position + length + 2 > static_cast<int64_t>(size))
      failFuzz("segment runs past the end");
    bool bare = kind == MSEG_SOI || kind == MSEG_EOI || kind == MSEG_RST;
    if (bare && length != 0) failFuzz("length for a bare marker");
    position += bare ? 2 : length + 2;
  }
  freeMeta(meta);
}

// Loads a still from the file at path; null when it does not load.
static Still *loadStill(const std::string &path) {
  Still *still = makeStill(nullptr);
  if (!still) failFuzz("out of memory");
  int rc = loadStillFromFile(still, path.c_str(), false, false, nullptr);
  if (rc == 0 && !still->image) failFuzz("loaded still without image");
  if (rc != 0 && still->image) failFuzz("failed load kept its image");
  if (rc == 0) return still;
  freeStill(still);
  return nullptr;
}

// Writes a still loaded from the bytes and loads what was written.
static void writeStill(const uint8_t *data, size_t size) {
  if (getClaimedPels(data, size) > FUZZ_MAX_PELS) return;
  const std::string &folder = getFuzzFolder();
  std::string path = folder + (isPngBytes(data, size) ? "/walk.png" : "/walk.jpg");
  static const std::string written = folder + "/walk-written.jpg";
  if (!writeFuzzFile(path, data, size)) failFuzz("cannot write the input file");
  Still *still = loadStill(path);
  if (!still) return;
  writeFuzzFile(written, data, 0);
  int rc = writeStillFile(still, written.c_str());
  if (rc == 0 && still->changed) failFuzz("written still still changed");
  freeStill(still);
  if (rc != 0) return;
  Still *again = loadStill(written);
  if (!again) failFuzz("written still does not load");
  freeStill(again);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 1 << 20) return -1;
  walkSegments(data, size);
  writeStill(data, size);
  return 0;
}
