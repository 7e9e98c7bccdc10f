// The XML reader on any bytes: parse, then ask every question of every item.
#include "FuzzSupport.h"
#include "foundation/XML.h"

#include <cstring>

// Asks every question of one item; the answers must lie inside the source.
static void askXMLItem(XML *xml, XMLitem *item) {
  const char *begin = xml->source->chars, *end = begin + xml->length;
  if (item->text < begin || item->text + item->length > end) failFuzz("item outside source");
  int length = -1;
  const char *name = getXMLItemName(item, &length);
  if (name && (name < begin || length < 0 || name + length > end)) failFuzz("name outside source");
  freeString(getXMLItemNameString(item));
  freeString(getXMLText(item));
  getXMLAttribute(item, "rdf:about", &length);
  for (XMLattrib *a = item->attributes; a; a = a->next) {
    if (a->value < begin || a->valueLength < 0 || a->value + a->valueLength > end)
      failFuzz("attribute value outside source");
    char wanted[64];
    int n = a->nameLength < 63 ? a->nameLength : 63;
    std::memcpy(wanted, a->name, static_cast<size_t>(n));
    wanted[n] = 0;
    if (!getXMLAttribute(item, wanted, &length) && n == a->nameLength && !std::memchr(wanted, 0, n))
      failFuzz("listed attribute not found by name");
  }
  freeString(getXMLChildValue(item, "GPano:ProjectionType"));
  findXMLItem(item->firstChild, "rdf:RDF");
  findXMLItem(item->firstChild, "?xpacket");
}

// Visits the whole tree without recursion, so any depth the parser accepts
// is walked here too.
static void walkXML(XML *xml) {
  XMLitem *item = xml->document;
  while (item) {
    askXMLItem(xml, item);
    if (item->firstChild) {
      item = item->firstChild;
      continue;
    }
    while (item && !item->next) item = item->parent;
    if (item) item = item->next;
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 1 << 20) return -1;
  XML *xml = makeXML(nullptr);
  // Reserved and filled by hand, so NUL bytes stay as a file read keeps them.
  String *source = makeString(nullptr, nullptr, static_cast<int>(size));
  if (!xml || !source) failFuzz("out of memory");
  std::memcpy(source->chars, data, size);
  int rc = parseXML(xml, source, "fuzz");
  if (rc == 0) {
    if (!xml->root) failFuzz("good parse without a root");
    walkXML(xml);
  } else if (rc < 1001 || rc > 1008) {
    failFuzz("unexpected parse result");
  }
  freeXML(xml);
  return 0;
}
