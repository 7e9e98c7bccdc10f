#include "still/XMP.h"

#include "foundation/Diag.h"
#include "foundation/Memory.h"
#include "foundation/Utility.h"
#include "image/HEIF.h"
#include "still/Exif.h"
#include "still/Still.h"
#include "still/XMPMerge.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

struct GPanoProperty {
  int id;
  const char *name;
};

// The MetaIDs held in GPano, in MetaID order.
const GPanoProperty kGPano[] = {
    {META_BEARING, "GPano:PoseHeadingDegrees"},
    {META_CROP_LEFT, "GPano:CroppedAreaLeftPixels"},
    {META_CROP_TOP, "GPano:CroppedAreaTopPixels"},
    {META_XMP_IMAGE_X, "GPano:CroppedAreaImageWidthPixels"},
    {META_XMP_IMAGE_Y, "GPano:CroppedAreaImageHeightPixels"},
    {META_FULL_PANO_X, "GPano:FullPanoWidthPixels"},
    {META_FULL_PANO_Y, "GPano:FullPanoHeightPixels"},
    {META_VIEW_BEARING, "GPano:InitialViewHeadingDegrees"},
    {META_VIEW_POWER, "GPano:InitialCameraDolly"},
    {META_VIEW_ROLL, "GPano:InitialViewRollDegrees"},
    {META_VIEW_TILT, "GPano:InitialViewPitchDegrees"},
    {META_PROJECTION, "GPano:ProjectionType"},
    {META_ROLL, "GPano:PoseRollDegrees"},
    {META_TILT, "GPano:PosePitchDegrees"},
    {META_USE_PANO_VIEWER, "GPano:UsePanoramaViewer"},
};

const char *getGPanoName(int id) {
  for (const GPanoProperty &p : kGPano)
    if (p.id == id) return p.name;
  return nullptr;
}

// The raw text of a MetaID's property, or null.
String *getGPanoText(const XMP *xmp, int id) {
  const char *name = getGPanoName(id);
  if (!xmp || !xmp->gpano || !name) return nullptr;
  return getXMLChildValue(xmp->gpano, name);
}

// The power of a dolly text, formatted "%g" (so that the number read back is
// the one shown); null when the text is not a number.
String *makePowerText(String *dolly) {
  double d = doubleFromString(dolly);
  freeString(dolly);
  if (std::isnan(d)) return nullptr;
  return makeStringf("%g", getPowerFromDolly(d));
}

// Finds x:xmpmeta, rdf:RDF and the GPano description in the parsed packet.
// Returns 0 or a negative code (printed).
int locateXMPParts(XMP *xmp) {
  XMLitem *first = xmp->xml->document->firstChild;
  XMLitem *xpacket = findXMLItem(first, "?xpacket");
  if (xpacket) {
    first = xpacket->next;
    if (!first) {
      std::printf("NULL xpacket sibling\n");
      return -10;
    }
  }
  xmp->xmpmeta = findXMLItem(first, "x:xmpmeta");
  if (!xmp->xmpmeta) {
    std::printf("XMP root tag '%s' not found\n", "x:xmpmeta");
    return -11;
  }
  XMLitem *rdf = findXMLItem(xmp->xmpmeta->firstChild, "rdf:RDF");
  if (!rdf) {
    std::printf("XMP RDF tag '%s' not found\n", "rdf:RDF");
    return -12;
  }
  int length = 0;
  XMLitem *d = findXMLItem(rdf->firstChild, "rdf:Description");
  while (d && !getXMLAttribute(d, "xmlns:GPano", &length))
    d = findXMLItem(d->next, "rdf:Description");
  xmp->gpano = d;
  return 0;
}

// Makes the record from a packet (taken) and finds its parts; the record and
// 0, or null and a negative code.
XMP *parseXMPPacket(void *owner, String *packet, const char *name, int *rc) {
  XMP *xmp = static_cast<XMP *>(memAlloc(sizeof(XMP)));
  if (!xmp) {
    std::printf("Could not malloc for XMP structure\n");
    freeString(packet);
    *rc = -3;
    return nullptr;
  }
  std::memset(xmp, 0, sizeof(XMP));
  xmp->owner = owner;
  xmp->xml = makeXML(owner);
  if (!xmp->xml) {
    std::printf("XMP could not make XML object\n");
    freeString(packet);
    memFree(xmp);
    *rc = -3;
    return nullptr;
  }
  *rc = parseXML(xmp->xml, packet, name);
  if (*rc != 0) {
    if (Diag) std::printf("readXML fail or warn; rc=%d\n", *rc);
  } else {
    *rc = locateXMPParts(xmp);
    if (*rc == 0) return xmp;
  }
  freeXMP(xmp);
  return nullptr;
}

uint32_t readBigEndian16(const unsigned char *p) {
  return (uint32_t(p[0]) << 8) | p[1];
}

// The XMP packet of an open JPEG file of size bytes, walking the APP segments
// from after SOI. 0 and the packet; 1 when there is none; a negative code.
int findXMPPacket(File *file, int64_t size, String **packet) {
  unsigned char head[XMP_SEGMENT_ID_BYTES];
  if (readFileInto(file, head, 0, 2, nullptr) != 0 || head[0] != 0xFF || head[1] != 0xD8) return 1;
  int64_t offset = 2;
  while (offset + 3 < size) {
    if (readFileInto(file, head, offset, 4, nullptr) != 0) return -14;
    if (head[0] != 0xFF || head[1] < 0xE0 || head[1] > 0xEF) return 1;
    int64_t length = readBigEndian16(head + 2);
    if (head[1] == 0xE1 && offset + 32 < size) {
      if (readFileInto(file, head, offset + 4, XMP_SEGMENT_ID_BYTES, nullptr) != 0) return -14;
      if (std::memcmp(head, XMP_SEGMENT_ID, XMP_SEGMENT_ID_BYTES) == 0) {
        int64_t count = length - 31;
        if (count < 1 || offset + 33 + count > size) return 1;
        if (readFileString(file, packet, offset + 33, count) != 0) return 1;
        return 0;
      }
    }
    offset += length + 2;
  }
  return 1;
}

// The packet of a HEIF file: 0 and the packet; 1 when it has none.
int readHEIFXMPPacket(void *owner, const char *path, String **packet) {
  int64_t length = 0;
  uint8_t *bytes = readHEIFMetadata(path, HEIF_XMP, &length);
  if (bytes && length <= FILE_MAX_TRANSFER)
    *packet = makeString(owner, reinterpret_cast<const char *>(bytes), int(length));
  memFree(bytes);
  return *packet ? 0 : 1;
}

// The packet of the JPEG file at path: 0 and the packet; 1 when the file
// has none; a negative code for a file that cannot be read as JPEG.
int readJPEGXMPPacket(void *owner, const char *path, String **packet) {
  const char *ext = getPathExt(path);
  if (!isEqualNoCase(ext, "jpg") && !isEqualNoCase(ext, "jpeg")) {
    if (Diag) std::printf("XMP file not JPG or JPEG: '%s'\n", path);
    return -25;
  }
  File *file = makeFile(owner, path, FILE_READSHARED);
  if (!file) {
    if (Diag) std::printf("XMP could not open file '%s'\n", path);
    return -13;
  }
  int64_t size = fileSize(file);
  int rc = 1;
  if (size < 1 || size > FILE_MAX_TRANSFER) {
    if (Diag) std::printf("XMP file empty or too big: '%s'\n", path);
    rc = -14;
  } else {
    rc = findXMPPacket(file, size, packet);
  }
  freeFile(file);
  return rc;
}

// The packet of the JPEG or HEIF file at path, less a final line feed: 0 and
// the packet; 1 when the file has none; a negative code for a file that
// cannot be read.
int readXMPPacket(void *owner, const char *path, String **packet) {
  int rc = isHEIFFileName(path) ? readHEIFXMPPacket(owner, path, packet)
                                : readJPEGXMPPacket(owner, path, packet);
  if (rc != 0) return rc;
  String *s = *packet;
  if (s->length > 0 && s->chars[s->length - 1] == '\n') s->chars[s->length - 1] = 0;
  return 0;
}

} // namespace

XMP *readXMPFromFile(void *owner, const char *path) {
  if (!path) return nullptr;
  String *packet = nullptr;
  int rc = readXMPPacket(owner, path, &packet);
  XMP *xmp = rc == 0 ? parseXMPPacket(owner, packet, path, &rc) : nullptr;
  if (Diag && (xmp || rc < 0)) std::printf("readXMPFromFile rc=%d: '%s'\n", rc, path);
  return xmp;
}

XMP *makeXMPFromString(void *owner, String *packet, const char *name) {
  if (!packet) return nullptr;
  int rc = 0;
  return parseXMPPacket(owner, packet, name ? name : "", &rc);
}

void freeXMP(XMP *xmp) {
  if (!xmp) return;
  freeXML(xmp->xml);
  memFree(xmp);
}

double getXMPVersion(const XMP *xmp) {
  if (!xmp || !xmp->xmpmeta) return NAN;
  int length = 0;
  const char *tk = getXMLAttribute(xmp->xmpmeta, "xmptk", &length);
  if (!tk) return NAN;
  String *text = makeString(nullptr, tk, length);
  String *first = wordString(text, 1), *second = wordString(text, 2);
  double version = NAN;
  // Only our own packets carry a version: other toolkits ("Image::ExifTool
  // 12.40") also put a number second, and their pose must still be read.
  if (first && isEqualNoCase(first->chars, XMP_PROGRAM_NAME)) {
    double number = doubleFromString(second);
    version = std::isnan(number) ? 0 : number;
  }
  freeString(first);
  freeString(second);
  freeString(text);
  return version;
}

double getXMPNumber(const XMP *xmp, int id) {
  String *s = getXMPString(xmp, id);
  double value = doubleFromString(s);
  freeString(s);
  return value;
}

String *getXMPString(const XMP *xmp, int id) {
  String *s = getGPanoText(xmp, id);
  if (s && id == META_VIEW_POWER) return makePowerText(s);
  return s;
}

void dumpXMP(const XMP *xmp) {
  bool printed = false;
  for (const GPanoProperty &p : kGPano) {
    String *s = getXMPString(xmp, p.id);
    if (s) {
      std::printf("  %s: %s\n", getMetaIDName(p.id), s->chars);
      printed = true;
    }
    freeString(s);
  }
  if (!printed) std::printf("  [XMP non-NULL, but no known XMP values found]\n");
}

double getPowerFromDolly(double d) {
  if (std::isnan(d)) return NAN;
  if (d == 0 || std::fabs(d) > 1) return 0;
  if (d < 0) return d + 1 < 0.01 ? -2 : std::log10(d + 1);
  if (d == 1) return 2;
  return std::fmin(std::log10(1 / (1 - d)), 2);
}

double getDollyFromPower(double p) {
  if (std::isnan(p)) return NAN;
  if (p == 0) return 0;
  if (p < -2) return -0.99;
  if (p > 2) return 0.99;
  double b = std::pow(10.0, p);
  return p >= 0 ? 1 - 1 / b : b - 1;
}

namespace {

// A still value for the packet: 0 in place of NaN, with a note.
double getKnownValue(double value, const char *note) {
  if (!std::isnan(value)) return value;
  if (Diag) std::printf("%s\n", note);
  return 0;
}

// The initial-view elements when all four values are known, else "".
String *makeInitialViewText(const Still *still) {
  if (std::isnan(still->initbear) || std::isnan(still->inittilt) || std::isnan(still->initroll) ||
      std::isnan(still->initpower))
    return makeStringc("");
  return makeStringf("  <GPano:InitialViewHeadingDegrees>%g</GPano:InitialViewHeadingDegrees>"
                     "  <GPano:InitialViewPitchDegrees>%g</GPano:InitialViewPitchDegrees>"
                     "  <GPano:InitialViewRollDegrees>%g</GPano:InitialViewRollDegrees>"
                     "  <GPano:InitialCameraDolly>%g</GPano:InitialCameraDolly>",
                     still->initbear, still->inittilt, still->initroll,
                     getDollyFromPower(still->initpower));
}

// The picture's size and its place in the full panorama, as the GPano
// properties give them.
struct GPanoArea {
  int x, y;         // the picture (the cropped area)
  int fullx, fully; // the full panorama
  int left, top;    // the picture's place in it
};

// The area of a still's picture: a cropped piece of a sphere written with
// its file's own picture data keeps the cropped area its packet gave;
// anything else is the whole width of its sphere, at its bottom.
GPanoArea getGPanoArea(const Still *still) {
  const XMP *xmp = still->xmp;
  if (still->cropped && still->packed && xmp) {
    auto number = [xmp](int id) { return int(std::lround(getXMPNumber(xmp, id))); };
    return {number(META_XMP_IMAGE_X), number(META_XMP_IMAGE_Y), number(META_FULL_PANO_X),
            number(META_FULL_PANO_Y), number(META_CROP_LEFT),   number(META_CROP_TOP)};
  }
  int x = 0, y = 0;
  if (still->image) {
    x = int(still->image->x);
    y = int(still->image->y);
  } else if (Diag) {
    std::printf("getStillNumber image is NULL\n");
  }
  int h = (x + 1) / 2;
  return {x, y, 2 * h, h, 0, h - y};
}

// The GPano properties of the still's packet: the eleven, then the initial
// view (possibly empty).
String *makeGPanoProperties(const Still *still, double b, double t, double r, const char *initial) {
  GPanoArea a = getGPanoArea(still);
  return makeStringf("  <GPano:ProjectionType>equirectangular</GPano:ProjectionType>"
                     "  <GPano:UsePanoramaViewer>True</GPano:UsePanoramaViewer>"
                     "  <GPano:CroppedAreaImageWidthPixels>%d</GPano:CroppedAreaImageWidthPixels>"
                     "  <GPano:CroppedAreaImageHeightPixels>%d</GPano:CroppedAreaImageHeightPixels>"
                     "  <GPano:FullPanoWidthPixels>%d</GPano:FullPanoWidthPixels>"
                     "  <GPano:FullPanoHeightPixels>%d</GPano:FullPanoHeightPixels>"
                     "  <GPano:CroppedAreaLeftPixels>%d</GPano:CroppedAreaLeftPixels>"
                     "  <GPano:CroppedAreaTopPixels>%d</GPano:CroppedAreaTopPixels>"
                     "  <GPano:PoseHeadingDegrees>%g</GPano:PoseHeadingDegrees>"
                     "  <GPano:PosePitchDegrees>%g</GPano:PosePitchDegrees>"
                     "  <GPano:PoseRollDegrees>%g</GPano:PoseRollDegrees>"
                     "%s",
                     a.x, a.y, a.fullx, a.fully, a.left, a.top, b, t, r, initial);
}

// This program's own packet around the properties.
String *makeStillPacket(const char *properties) {
  return makeStringf("<?xpacket begin=\"\"id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
                     "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\" xmptk=\"%s %s\">"
                     " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
                     "  <rdf:Description rdf:about=\"\""
                     "   xmlns:GPano=\"" XMP_GPANO_NAMESPACE "\">"
                     "%s"
                     "  <xmp:CreatorTool>%s %s</xmp:CreatorTool>"
                     " </rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end=\"r\"?>\r\n",
                     XMP_PROGRAM_NAME, XMP_PROGRAM_VERSION, properties, XMP_PROGRAM_NAME,
                     XMP_PROGRAM_VERSION);
}

// The still's new XMP record: its packet from another program with the
// properties merged in, else this program's own packet.
XMP *makeStillXMP(const Still *still, const char *properties, const char *reason) {
  String *packet = nullptr;
  if (still->xmp && std::isnan(getXMPVersion(still->xmp)))
    packet = makeMergedXMPPacket(still->xmp, properties);
  XMP *xmp = packet ? makeXMPFromString(still->owner, packet, reason) : nullptr;
  if (xmp) return xmp;
  packet = makeStillPacket(properties);
  return packet ? makeXMPFromString(still->owner, packet, reason) : nullptr;
}

} // namespace

int updateStillXMP(Still *still, const char *reason) {
  if (!still) return -2;
  if (!reason) {
    std::printf("updateStillXMP source==NULL\n");
    return -2;
  }
  int rc = checkStillData(still);
  if (rc != 0) {
    std::printf("updateStillXMP checkStillData rc=%d\n", rc);
    return -2;
  }
  double b = getKnownValue(still->bear, "updateStillXMP bearing was NAN, 0 assumed");
  double t = getKnownValue(still->tilt, "updateStillXMP tilt was NAN, 0 assumed");
  double r = getKnownValue(still->roll, "updateStillXMP roll was NAN, 0 assumed");
  String *initial = makeInitialViewText(still);
  String *properties = initial ? makeGPanoProperties(still, b, t, r, initial->chars) : nullptr;
  freeString(initial);
  XMP *xmp = properties ? makeStillXMP(still, properties->chars, reason) : nullptr;
  freeString(properties);
  if (!xmp) return -3;
  freeXMP(still->xmp);
  still->xmp = xmp;
  return 0;
}

int makeXMPSegment(const XMP *xmp, uint8_t **bytes, int64_t *length) {
  if (!bytes || !length) return -2;
  *bytes = nullptr;
  *length = 0;
  if (!xmp || !xmp->xml || !xmp->xml->source) return -2;
  const char *packet = xmp->xml->source->chars;
  size_t size = std::strlen(packet);
  if (size == 0) return -2;
  if (size + 31 > 65535) return -4;
  size_t whole = 4 + XMP_SEGMENT_ID_BYTES + size;
  uint8_t *segment = static_cast<uint8_t *>(memAlloc(whole));
  if (!segment) return -3;
  segment[0] = 0xFF;
  segment[1] = 0xE1;
  segment[2] = static_cast<uint8_t>((size + 31) >> 8);
  segment[3] = static_cast<uint8_t>((size + 31) & 0xFF);
  std::memcpy(segment + 4, XMP_SEGMENT_ID, XMP_SEGMENT_ID_BYTES);
  std::memcpy(segment + 4 + XMP_SEGMENT_ID_BYTES, packet, size);
  *bytes = segment;
  *length = static_cast<int64_t>(whole);
  return 0;
}

int writeXMPMetaFile(const XMP *xmp, File *file) {
  if (!file) return -2;
  uint8_t *segment = nullptr;
  int64_t length = 0;
  int rc = makeXMPSegment(xmp, &segment, &length);
  if (rc == 0) {
    rc = writeFile(file, segment, length);
    if (rc != 0) std::printf("writeXMPMetaFile writeFile rc=%d\n", rc);
  }
  memFree(segment);
  return rc;
}
