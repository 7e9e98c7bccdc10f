// The Exif reader on any file: every MetaID read as a number and as a text,
// the whole record printed, its values copied into fresh Exif data, and the
// record written back with new values, which must read back.
#include "FuzzSupport.h"
#include "foundation/File.h"
#include "still/Exif.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>

// Writes the record with a new position and tilt and no artist as the only
// segment of a JPEG, and checks that a reader finds the new tilt and no
// artist. (Not the position: a damaged file may point at a stray GPS
// directory from inside its EXIF directories, which a reader then meets
// before the one IFD0 points at.)
static void writeBack(Exif *exif, int x, int y) {
  if (setExifNumber(exif, META_LATITUDE, -12.5) != 0 || setExifNumber(exif, META_TILT, 3.25) != 0 ||
      setExifString(exif, META_ARTIST, nullptr) != 0)
    return;
  static const std::string path = getFuzzFolder() + "/exif-written.jpg";
  File *file = makeFile(nullptr, path.c_str(), FILE_READWRITE);
  if (!file) failFuzz("cannot write the output file");
  static const uint8_t soi[2] = {0xFF, 0xD8}, eoi[2] = {0xFF, 0xD9};
  writeFile(file, soi, 2);
  int rc = writeExifMetaFile(exif, file);
  writeFile(file, eoi, 2);
  freeFile(file);
  if (rc != 0) return;
  Exif *back = makeExifFromFile(nullptr, path.c_str(), x, y);
  if (!back) failFuzz("written Exif does not read back");
  String *artist = getExifString(back, META_ARTIST);
  if (getExifNumber(back, META_TILT) != 3.25 || artist) failFuzz("written values do not read back");
  freeExif(back);
}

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
  writeBack(exif, x, y);
  freeExif(exif);
  return 0;
}
