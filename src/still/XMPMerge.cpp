#include "still/XMPMerge.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The GPano properties a packet of this program holds.
const char *const kOwnedProperties[] = {
    "GPano:ProjectionType",
    "GPano:UsePanoramaViewer",
    "GPano:CroppedAreaImageWidthPixels",
    "GPano:CroppedAreaImageHeightPixels",
    "GPano:FullPanoWidthPixels",
    "GPano:FullPanoHeightPixels",
    "GPano:CroppedAreaLeftPixels",
    "GPano:CroppedAreaTopPixels",
    "GPano:PoseHeadingDegrees",
    "GPano:PosePitchDegrees",
    "GPano:PoseRollDegrees",
    "GPano:InitialViewHeadingDegrees",
    "GPano:InitialViewPitchDegrees",
    "GPano:InitialViewRollDegrees",
    "GPano:InitialCameraDolly",
};

// The largest packet one APP1 segment holds: the 16-bit length counts
// itself and the 29-byte identifier too.
const size_t kMaxPacket = 65535 - 31;

bool isOwnedName(const char *name, int length) {
  for (const char *owned : kOwnedProperties)
    if (std::strlen(owned) == size_t(length) && std::memcmp(owned, name, size_t(length)) == 0)
      return true;
  return false;
}

// One change to the packet text: count bytes at offset replaced by text.
struct TextEdit {
  size_t offset;
  size_t count;
  std::string text;
};

size_t getOffset(const XMLitem *item, const char *p) {
  return size_t(p - item->document->source->chars);
}

// The attribute of that name of an element, or null.
const XMLattrib *findAttribute(XMLitem *element, const char *name) {
  getXMLAttribute(element, name, nullptr); // builds the list
  for (const XMLattrib *a = element->attributes; a; a = a->next)
    if (size_t(a->nameLength) == std::strlen(name) &&
        std::memcmp(a->name, name, a->nameLength) == 0)
      return a;
  return nullptr;
}

// Edits that remove the owned properties given as attributes of the
// description, each with the blanks before it.
void removeOwnedAttributes(XMLitem *description, std::vector<TextEdit> *edits) {
  findAttribute(description, "xmlns:GPano"); // builds the list
  for (const XMLattrib *a = description->attributes; a; a = a->next) {
    if (!isOwnedName(a->name, a->nameLength)) continue;
    const char *from = a->name;
    while (from > description->text && std::strchr(" \t\r\n", from[-1])) from--;
    const char *to = a->value + a->valueLength + 1; // past the closing quote
    edits->push_back({getOffset(description, from), size_t(to - from), ""});
  }
}

// Edits that remove the owned properties given as child elements.
void removeOwnedElements(XMLitem *description, std::vector<TextEdit> *edits) {
  for (XMLitem *c = description->firstChild; c; c = c->next) {
    int length = 0;
    const char *name = getXMLItemName(c, &length);
    if (!(c->kind & (XML_STARTTAG | XML_EMPTYTAG)) || !isOwnedName(name, length)) continue;
    const XMLitem *last = c->kind == XML_STARTTAG && c->lastChild ? c->lastChild : c;
    edits->push_back({getOffset(c, c->text),
                      getOffset(last, last->text) + last->length - getOffset(c, c->text), ""});
  }
}

// The edit that puts text just inside an element: after its start tag, or,
// for an empty element, in place of its "/>" with the end tag after it.
TextEdit makeInsideEdit(const XMLitem *element, const std::string &text) {
  size_t end = getOffset(element, element->text) + size_t(element->length);
  if (element->kind == XML_STARTTAG) return {end, 0, text};
  int length = 0;
  const char *name = getXMLItemName(const_cast<XMLitem *>(element), &length);
  return {end - 2, 2, ">" + text + "</" + std::string(name, size_t(length)) + ">"};
}

// The edit that makes this program the packet's toolkit: the xmptk value
// replaced, or the attribute written in place of an "x:xmptk" one or after
// the element's name.
TextEdit makeToolkitEdit(XMLitem *xmpmeta) {
  std::string tk = XMP_PROGRAM_NAME " " XMP_PROGRAM_VERSION;
  if (const XMLattrib *a = findAttribute(xmpmeta, "xmptk"))
    return {getOffset(xmpmeta, a->value), size_t(a->valueLength), tk};
  if (const XMLattrib *a = findAttribute(xmpmeta, "x:xmptk")) {
    size_t from = getOffset(xmpmeta, a->name);
    size_t to = getOffset(xmpmeta, a->value) + size_t(a->valueLength) + 1; // the closing quote
    return {from, to - from, "xmptk=\"" + tk + "\""};
  }
  int nameLength = 0;
  const char *name = getXMLItemName(xmpmeta, &nameLength);
  return {getOffset(xmpmeta, name) + size_t(nameLength), 0, " xmptk=\"" + tk + "\""};
}

std::string applyEdits(const char *source, std::vector<TextEdit> edits) {
  // An insertion goes before a removal that starts where it does.
  std::stable_sort(edits.begin(), edits.end(), [](const TextEdit &a, const TextEdit &b) {
    return a.offset < b.offset || (a.offset == b.offset && a.count < b.count);
  });
  std::string out;
  size_t at = 0;
  for (const TextEdit &e : edits) {
    if (e.offset < at) continue; // inside text already removed
    out.append(source + at, e.offset - at);
    out += e.text;
    at = e.offset + e.count;
  }
  return out + (source + at);
}

// Gives up padding (white space before the closing "<?xpacket") until the
// packet fits one segment, where it can.
void trimPadding(std::string *packet) {
  size_t end = packet->rfind("<?xpacket");
  if (packet->size() <= kMaxPacket || end == std::string::npos) return;
  size_t start = end;
  while (start > 0 && std::strchr(" \t\r\n", (*packet)[start - 1])) start--;
  size_t cut = std::min(end - start, packet->size() - kMaxPacket);
  packet->erase(end - cut, cut);
}

} // namespace

String *makeMergedXMPPacket(const XMP *xmp, const char *properties) {
  if (!xmp || !xmp->xmpmeta || !properties) return nullptr;
  XMLitem *rdf = findXMLItem(xmp->xmpmeta->firstChild, "rdf:RDF");
  if (!rdf || rdf->kind != XML_STARTTAG) return nullptr;
  std::vector<TextEdit> edits = {makeToolkitEdit(xmp->xmpmeta)};
  if (xmp->gpano) {
    removeOwnedAttributes(xmp->gpano, &edits);
    removeOwnedElements(xmp->gpano, &edits);
    edits.push_back(makeInsideEdit(xmp->gpano, properties));
  } else {
    const XMLitem *end = rdf->lastChild;
    if (!end || end->kind != XML_ENDTAG) return nullptr;
    std::string description = "<rdf:Description rdf:about=\"\" xmlns:GPano=\"" XMP_GPANO_NAMESPACE
                              "\">" +
                              std::string(properties) + "</rdf:Description>";
    edits.push_back({getOffset(end, end->text), 0, description});
  }
  std::string packet = applyEdits(xmp->xml->source->chars, edits);
  trimPadding(&packet);
  return makeString(nullptr, packet.data(), int(packet.size()));
}
