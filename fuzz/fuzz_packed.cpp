// initImageFromPacked on any bytes, JPEG and PNG alike: a refusal leaves the
// bytes with the caller, a success gives pels of the size the header told.
#include "FuzzSupport.h"
#include "PictureClaim.h"
#include "foundation/Memory.h"
#include "image/Codec.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (getClaimedPels(data, size) > FUZZ_MAX_PELS) return -1;
  uint8_t *bytes = static_cast<uint8_t *>(memAlloc(size ? size : 1));
  int rc = 0;
  Image *image = makeImage(nullptr, &rc, TRGB32, 0, 0);
  if (!bytes || !image) failFuzz("out of memory");
  std::memcpy(bytes, data, size);
  std::atomic<double> progress{0};
  rc = initImageFromPacked(image, bytes, static_cast<int64_t>(size), &progress);
  if (rc == 0) {
    if (image->x == 0 || image->y == 0 || !image->pels) failFuzz("good decode without pels");
    if (image->jpgbytes != bytes && image->pngbytes != bytes) failFuzz("bytes not adopted");
    for (int kind = IMS_X; kind <= IMS_SOUTH; kind++)
      getImageStat(image, static_cast<ImageStat>(kind));
  } else {
    if (image->pels || image->jpgbytes || image->pngbytes) failFuzz("failed decode kept state");
    memFree(bytes);
  }
  freeImage(image);
  return 0;
}
