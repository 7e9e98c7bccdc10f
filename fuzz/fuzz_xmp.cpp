// The XMP reader on any file taken as a JPEG: every MetaID read as a number
// and as a text, the version and the dump, then the packet written back as
// an APP1 segment and read again, which must give the same values; last,
// the packet given to a 360-degree panorama whose pose is written into it,
// which must then answer that pose.
#include "FuzzSupport.h"
#include "foundation/File.h"
#include "image/Image.h"
#include "still/Exif.h"
#include "still/Still.h"
#include "still/XMP.h"

#include <cmath>
#include <cstring>

// Equal numbers, or both NaN.
static bool isSameNumber(double a, double b) {
  return a == b || (std::isnan(a) && std::isnan(b));
}

// Checks what the record answers; with other, that other answers the same.
static void checkXMP(const XMP *xmp, const XMP *other) {
  if (!xmp->xml || !xmp->xmpmeta) failFuzz("record without its packet");
  double version = getXMPVersion(xmp);
  if (other && !isSameNumber(version, getXMPVersion(other))) failFuzz("version changed by writing");
  for (int id = -1; id <= META_COUNT; id++) {
    double number = getXMPNumber(xmp, id);
    String *text = getXMPString(xmp, id);
    if (!std::isnan(number) && !text) failFuzz("a number without its text");
    if (id == META_VIEW_POWER && (number < -2 || number > 2)) failFuzz("power out of range");
    if (other) {
      double again = getXMPNumber(other, id);
      String *textAgain = getXMPString(other, id);
      if (!isSameNumber(number, again)) failFuzz("number changed by writing");
      if (!text != !textAgain || (text && std::strcmp(text->chars, textAgain->chars) != 0))
        failFuzz("text changed by writing");
      freeString(textAgain);
    }
    freeString(text);
  }
}

// Writes the record's packet as the only segment of a JPEG file at path;
// the writer's code.
static int writePacketFile(const XMP *xmp, const std::string &path) {
  static const uint8_t soi[2] = {0xFF, 0xD8}, eoi[2] = {0xFF, 0xD9};
  writeFuzzFile(path, soi, 0);
  File *file = makeFile(nullptr, path.c_str(), FILE_READWRITE);
  if (!file) failFuzz("cannot open the scratch file");
  int rc = writeFile(file, soi, 2);
  if (rc == 0) rc = writeXMPMetaFile(xmp, file);
  if (rc == 0) rc = writeFile(file, eoi, 2);
  freeFile(file);
  return rc;
}

// Gives the record (taken) to a 2:1 panorama and writes its pose into it.
static void mergePose(XMP *xmp) {
  Still *still = makeStill(nullptr);
  still->image = makeImage(nullptr, nullptr, TRGB32, 8, 4);
  if (!still->image) failFuzz("out of memory");
  still->proj = STJ_EQUIR;
  still->xmp = xmp;
  still->bear = 77, still->tilt = -3, still->roll = 0;
  if (updateStillXMP(still, "fuzz") != 0) failFuzz("pose not written");
  if (getXMPNumber(still->xmp, META_BEARING) != 77 || getXMPNumber(still->xmp, META_TILT) != -3 ||
      getXMPNumber(still->xmp, META_FULL_PANO_X) != 8 || getXMPVersion(still->xmp) != 3.11)
    failFuzz("written pose not read");
  freeStill(still);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 1 << 20) return -1;
  static const std::string path = getFuzzFolder() + "/xmp.jpg";
  static const std::string written = getFuzzFolder() + "/xmp-written.jpg";
  if (!writeFuzzFile(path, data, size)) failFuzz("cannot write the input file");
  XMP *xmp = readXMPFromFile(nullptr, path.c_str());
  if (!xmp) return 0;
  checkXMP(xmp, nullptr);
  dumpXMP(xmp);
  int rc = writePacketFile(xmp, written);
  if (rc == 0) {
    XMP *again = readXMPFromFile(nullptr, written.c_str());
    if (!again) failFuzz("written packet not read back");
    checkXMP(xmp, again);
    freeXMP(again);
  } else if (rc != -4) {
    failFuzz("packet not written");
  }
  mergePose(xmp);
  return 0;
}
