// The Exif reader on any file: every MetaID read as a number and as a text,
// the whole record printed, and its values copied into fresh Exif data.
#include "FuzzSupport.h"
#include "still/Exif.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 1 << 20) return -1;
  // The picture's size comes from the input's last bytes, so a real file
  // given as a seed still starts as it should.
  FuzzedDataProvider in(data, size);
  int x = in.ConsumeIntegralInRange(0, 70000), y = in.ConsumeIntegralInRange(0, 70000);
  static const std::string path = getFuzzFolder() + "/exif.jpg";
  if (!writeFuzzFile(path, data, size)) failFuzz("cannot write the input file");
  Exif *exif = makeExifFromFile(nullptr, path.c_str(), x, y);
  if (!exif) return 0;
  for (int id = -1; id <= META_COUNT; id++) {
    getMetaIDName(id);
    double number = getExifNumber(exif, id);
    if ((id < 0 || id >= META_COUNT) && !std::isnan(number)) failFuzz("unknown MetaID has a value");
    freeString(getExifString(exif, id));
  }
  dumpExif(exif);
  Exif *copy = makeExif(nullptr, x, y, exif);
  freeExif(copy);
  freeExif(exif);
  return 0;
}
