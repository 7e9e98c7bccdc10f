// The HEIF reader on any bytes: the picture decoded from memory, then the
// bytes taken as a ".heic" file whose Exif and XMP blocks are read by
// themselves and as the still loader reads them.
#include "FuzzSupport.h"
#include "PictureClaim.h"
#include "foundation/Memory.h"
#include "image/HEIF.h"
#include "still/Exif.h"
#include "still/XMP.h"

#include <cstring>

// Decodes the bytes; a success gives pels of a size, a failure leaves the
// image empty.
static void decodeHEIF(const uint8_t *data, size_t size) {
  int rc = 0;
  Image *image = makeImage(nullptr, &rc, TRGB32, 0, 0);
  if (!image) failFuzz("out of memory");
  std::atomic<double> progress{0};
  rc = initImageFromHEIF(image, data, static_cast<int64_t>(size), &progress);
  if (rc == 0) {
    if (image->x == 0 || image->y == 0 || !image->pels) failFuzz("good decode without pels");
    if (progress.load() != 1.0) failFuzz("progress not finished");
    for (int kind = IMS_X; kind <= IMS_SOUTH; kind++)
      getImageStat(image, static_cast<ImageStat>(kind));
  } else if (image->pels || image->x || image->y) {
    failFuzz("failed decode kept state");
  }
  freeImage(image);
}

// Reads the metadata blocks of the file; an Exif block is an APP1 payload.
static void readMetadata(const std::string &path) {
  int64_t length = -1;
  uint8_t *exif = readHEIFMetadata(path.c_str(), HEIF_EXIF, &length);
  if (exif && (length < 14 || std::memcmp(exif, "Exif\0\0", 6) != 0)) failFuzz("bad Exif payload");
  if (!exif && length != 0) failFuzz("length without a block");
  memFree(exif);
  uint8_t *xmp = readHEIFMetadata(path.c_str(), HEIF_XMP, &length);
  if (xmp && length <= 0) failFuzz("empty XMP block");
  memFree(xmp);
  Exif *record = makeExifFromFile(nullptr, path.c_str(), 64, 48);
  if (record && getExifNumber(record, META_ORIENTATION) > 1) failFuzz("Orientation not reset");
  freeExif(record);
  freeXMP(readXMPFromFile(nullptr, path.c_str()));
}

// libheif's AV1 decoder (dav1d, not built with frame pointers) keeps 40
// bytes of some damaged AV1 data to the end; a library's own loss, no
// finding of this program.
extern "C" const char *__lsan_default_suppressions() {
  return "leak:libdav1d.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 1 << 20 || getHEIFClaim(data, size) > FUZZ_MAX_PELS) return -1;
  decodeHEIF(data, size);
  static const std::string path = getFuzzFolder() + "/fuzz.heic";
  if (!writeFuzzFile(path, data, size)) failFuzz("cannot write the input file");
  readMetadata(path);
  return 0;
}
