#include "foundation/XML.h"

#include "foundation/Diag.h"
#include "foundation/File.h"
#include "foundation/Memory.h"

#include <cstdio>
#include <cstring>

static bool isWhite(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

static bool isNameStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':';
}

static bool isNameChar(char c) {
  return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

XML *makeXML(void *owner) {
  XML *xml = static_cast<XML *>(memAlloc(sizeof(XML)));
  if (!xml) {
    std::printf("XML could not malloc for XML structure\n");
    return nullptr;
  }
  std::memset(xml, 0, sizeof(XML));
  xml->owner = owner;
  return xml;
}

static void freeAttributes(XMLitem *item) {
  for (XMLattrib *a = item->attributes; a;) {
    XMLattrib *next = a->next;
    memFree(a);
    a = next;
  }
}

// Frees the tree of the document item without recursion: descend into first
// children, detaching them, and free each item on the way back up.
static void freeItems(XMLitem *document) {
  for (XMLitem *item = document; item;) {
    if (item->firstChild) {
      XMLitem *child = item->firstChild;
      item->firstChild = nullptr;
      item = child;
      continue;
    }
    XMLitem *after = item->next ? item->next : item->parent;
    freeAttributes(item);
    memFree(item);
    item = after;
  }
}

void freeXML(XML *xml) {
  if (!xml) return;
  freeItems(xml->document);
  freeString(xml->source);
  freeString(xml->result);
  memFree(xml);
}

// Replaces the result text by a new formatted one.
static void setResult(XML *xml, String *result) {
  freeString(xml->result);
  xml->result = result;
}

// --- Parsing ---

// Makes an item and appends it to the children of parent (if any). Null and
// the failure noted on allocation failure.
static XMLitem *makeItem(XML *xml, XMLitem *parent, int kind, const char *text, int length) {
  XMLitem *item = static_cast<XMLitem *>(memAlloc(sizeof(XMLitem)));
  if (!item) {
    std::printf("Could not malloc for XMLitem\n");
    xml->message = "malloc failure";
    return nullptr;
  }
  *item = XMLitem{xml, parent, nullptr, kind, text, length, nullptr, nullptr, nullptr, false};
  if (parent) {
    if (parent->lastChild)
      parent->lastChild->next = item;
    else
      parent->firstChild = item;
    parent->lastChild = item;
  }
  return item;
}

static int failParse(XML *xml, int code, const char *word) {
  xml->message = word;
  return code;
}

static bool startsWith(const char *p, int available, const char *prefix) {
  int n = static_cast<int>(std::strlen(prefix));
  return available >= n && std::memcmp(p, prefix, static_cast<size_t>(n)) == 0;
}

// Offset (from p) just behind the first '>' outside quotes, or -1.
static int findTagEnd(const char *p, int available) {
  char quote = 0;
  for (int i = 1; i < available; i++) {
    char c = p[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return i + 1;
    }
  }
  return -1;
}

// Offset (from p) just behind the first closer at or after from, or -1.
static int findCloser(const char *p, int available, int from, const char *closer) {
  size_t n = std::strlen(closer);
  const void *hit = memmem(p + from, static_cast<size_t>(available - from), closer, n);
  return hit ? static_cast<int>(static_cast<const char *>(hit) - p + static_cast<long>(n)) : -1;
}

// The kind of the markup of length bytes at p (from '<' to '>').
static int classifyTag(const char *p, int length) {
  if (length > 1 && p[1] == '?') {
    bool declaration = length > 8 && startsWith(p, length, "<?xml") && isWhite(p[5]);
    return declaration ? XML_DECLARATION : XML_PI;
  }
  if (length > 1 && p[1] == '!') {
    bool dtd = length > 12 && startsWith(p, length, "<!DOCTYPE") && isWhite(p[9]);
    return dtd ? XML_DTD : XML_MARKUP;
  }
  if (length > 1 && p[1] == '/') return XML_ENDTAG;
  return length > 1 && p[length - 2] == '/' ? XML_EMPTYTAG : XML_STARTTAG;
}

// Makes the next item of level from the scan position and moves past it.
// Returns 0, 1008 for unclosed markup (the item then runs to the end) or
// -1004.
static int scanItem(XML *xml, XMLitem *level, XMLitem **made) {
  const char *p = xml->source->chars + xml->scan;
  int available = xml->length - xml->scan;
  int kind, length;
  const char *unclosed = nullptr;
  if (p[0] != '<') {
    const void *lt = std::memchr(p, '<', static_cast<size_t>(available));
    kind = XML_TEXT;
    length = lt ? static_cast<int>(static_cast<const char *>(lt) - p) : available;
  } else if (available > 6 && startsWith(p, available, "<!--")) {
    kind = XML_COMMENT;
    length = findCloser(p, available, 4, "-->");
    if (length < 0) unclosed = "unclosed comment";
  } else if (available > 11 && startsWith(p, available, "<![CDATA[")) {
    kind = XML_CDATA;
    length = findCloser(p, available, 9, "]]>");
    if (length < 0) unclosed = "unclosed CDATA";
  } else {
    length = findTagEnd(p, available);
    if (length < 0) unclosed = "unclosed tag";
    kind = classifyTag(p, length < 0 ? available : length);
  }
  if (unclosed) length = available;
  *made = makeItem(xml, level, kind, p, length);
  if (!*made) return -1004;
  xml->lastItem = *made;
  xml->scan += length;
  return unclosed ? failParse(xml, XML_UNCLOSED, unclosed) : 0;
}

// Checks an item made at the top level.
static int checkTopItem(XML *xml, XMLitem *item) {
  switch (item->kind) {
  case XML_DECLARATION:
    if (item != xml->document->firstChild)
      return failParse(xml, XML_BAD_DECLARATION, "junk before XML declaration");
    xml->declaration = item;
    return 0;
  case XML_DTD:
    if (xml->root || xml->dtd) return failParse(xml, XML_BAD_DTD, "misplaced DTD");
    xml->dtd = item;
    return 0;
  case XML_ENDTAG:
    return failParse(xml, XML_STRAY_END, "end tag found at top level");
  case XML_STARTTAG:
  case XML_EMPTYTAG:
    if (xml->root) return failParse(xml, XML_TWO_ROOTS, "more than one root element");
    xml->root = item;
    return 0;
  default:
    return 0;
  }
}

// Checks an item made inside the element level.
static int checkInnerItem(XML *xml, XMLitem *level, XMLitem *item) {
  switch (item->kind) {
  case XML_DECLARATION:
    return failParse(xml, XML_BAD_DECLARATION, "XML declaration is not at top level");
  case XML_DTD:
    return failParse(xml, XML_BAD_DTD, "DTD is not at top level");
  case XML_ENDTAG: {
    int startLength = 0, endLength = 0;
    const char *start = getXMLItemName(level, &startLength);
    const char *end = getXMLItemName(item, &endLength);
    if (startLength != endLength || std::memcmp(start, end, static_cast<size_t>(endLength)) != 0)
      return failParse(xml, XML_END_MISMATCH, "end tag does not match start tag");
    return 0;
  }
  default:
    return 0;
  }
}

// Scans the whole source into the tree below the document item. Elements are
// entered and left by moving the current level, so nesting depth costs no
// stack.
static int scanXML(XML *xml) {
  XMLitem *document = xml->document;
  XMLitem *level = document;
  while (xml->scan < xml->length) {
    XMLitem *item = nullptr;
    int rc = scanItem(xml, level, &item);
    if (rc != 0) return rc;
    rc = level == document ? checkTopItem(xml, item) : checkInnerItem(xml, level, item);
    if (rc != 0) return rc;
    if (item->kind == XML_STARTTAG)
      level = item;
    else if (item->kind == XML_ENDTAG)
      level = level->parent;
  }
  return level == document ? 0 : failParse(xml, XML_MISSING_END, "missing end tag");
}

// Sets the result text of a finished parse and prints it with Diag.
static void reportParse(XML *xml, int rc, const char *name) {
  if (rc == 0) {
    setResult(xml, makeStringf("successful parse of '%s'", name));
  } else if (!xml->lastItem) {
    setResult(xml, makeStringf("error [%s] parsing XML '%s' (no data parsed)", xml->message, name));
  } else {
    XMLitem *last = xml->lastItem;
    int shown = last->length > 50 ? 50 : last->length;
    setResult(xml, makeStringf("error [%s] parsing XML '%s', at offset %d: %.*s%s", xml->message,
                               name, static_cast<int>(last->text - xml->source->chars), shown,
                               last->text, last->length > 50 ? " ..." : ""));
  }
  if (Diag && xml->result) std::printf("XML result: %s\n", xml->result->chars);
}

// True when this XML holds a document already; prints and sets the result
// that say so. A read refused before parsing leaves the XML free for another.
static bool isXMLUsed(XML *xml, const char *name) {
  if (!xml->source) return false;
  std::printf("XML has already been parsed, cannot read: '%s'\n", name);
  setResult(xml, makeStringf("already parsed, cannot parse '%s'", name));
  return true;
}

int parseXML(XML *xml, String *source, const char *name) {
  if (!name) name = "";
  if (!xml || !source || isXMLUsed(xml, name)) {
    freeString(source);
    return xml && source ? -1001 : -1;
  }
  xml->source = source;
  xml->length = static_cast<int>(std::strlen(source->chars));
  xml->scan = 0;
  xml->document = makeItem(xml, nullptr, XML_DOCUMENT, source->chars, xml->length);
  int rc = xml->document ? scanXML(xml) : -1004;
  if (rc == 0 && !xml->root) rc = failParse(xml, XML_NO_ROOT, "no root tag found");
  reportParse(xml, rc, name);
  return rc;
}

// Reads the stretch of the open file into a new String; 0 or -1003.
static int readXMLSource(XML *xml, File *file, int64_t offset, int64_t count, String **source) {
  String *s = makeString(nullptr, nullptr, static_cast<int>(count));
  int64_t got = 0;
  if (!s || readFileInto(file, s->chars, offset, count, &got) != 0 || got != count) {
    const char *path = file->name->chars;
    std::printf("XML could not read file '%s'\n", path);
    setResult(xml, makeStringf("could not read file '%s'", path));
    freeString(s);
    return -1003;
  }
  s->chars[count] = 0;
  *source = s;
  return 0;
}

// Checks the file's size and the stretch asked for; 0, -1001 or -1002. A
// count of 0 becomes the rest of the file.
static int checkXMLStretch(XML *xml, const char *path, int64_t size, int64_t offset,
                           int64_t *count) {
  if (size <= 0 || size > XML_MAX_LENGTH) {
    std::printf("XML file empty or too big: '%s'\n", path);
    setResult(xml, makeStringf("empty or too big: '%s'", path));
    return -1002;
  }
  if (offset < 0 || *count < 0 || offset >= size || *count > size - offset) {
    std::printf("readXML arguments [%lld %lld] too big for: '%s'\n", static_cast<long long>(offset),
                static_cast<long long>(*count), path);
    setResult(xml, makeStringf("bad arguments for read of: '%s'", path));
    return -1001;
  }
  if (*count == 0) *count = size - offset;
  return 0;
}

int readXML(XML *xml, const char *path, int64_t offset, int64_t count) {
  if (!xml || !path) return -1;
  if (isXMLUsed(xml, path)) return -1001;
  File *file = makeFile(xml, path, FILE_READ);
  if (!file) {
    std::printf("XML could not open file '%s'\n", path);
    setResult(xml, makeStringf("could not open file '%s'", path));
    return -1002;
  }
  int rc = checkXMLStretch(xml, path, fileSize(file), offset, &count);
  String *source = nullptr;
  if (rc == 0) rc = readXMLSource(xml, file, offset, count, &source);
  freeFile(file);
  return rc == 0 ? parseXML(xml, source, path) : rc;
}

XML *makeXMLFromFile(void *owner, const char *path) {
  XML *xml = makeXML(owner);
  if (xml && readXML(xml, path, 0, 0) == 0) return xml;
  freeXML(xml);
  return nullptr;
}

// --- Queries ---

// Length of the name run at p, ending before white space, '/', '>' or, for a
// document type, '['; at most available bytes.
static int measureName(const char *p, int available) {
  int n = 0;
  while (n < available && !isWhite(p[n]) && p[n] != '/' && p[n] != '>' && p[n] != '[') n++;
  return n;
}

const char *getXMLItemName(XMLitem *item, int *length) {
  if (!item) return nullptr;
  int skip;
  if (item->kind == XML_STARTTAG || item->kind == XML_EMPTYTAG) {
    skip = 1;
  } else if (item->kind == XML_ENDTAG) {
    skip = 2;
  } else if (item->kind == XML_DTD) {
    skip = 9;
    while (skip < item->length && isWhite(item->text[skip])) skip++;
  } else {
    return nullptr;
  }
  int n = skip < item->length ? measureName(item->text + skip, item->length - skip) : 0;
  if (length) *length = n;
  return item->text + skip;
}

// The text of s decoded from UTF-8, consuming s; null on failure.
static String *decodeUTF(String *s) {
  String *decoded = UTFtoString(s);
  if (!decoded) freeString(s);
  return decoded;
}

// Makes a String of length bytes at p converted from UTF-8; null on failure.
static String *makeUTFString(const char *p, int length) {
  return decodeUTF(makeString(nullptr, p, length));
}

String *getXMLItemNameString(XMLitem *item) {
  int length = 0;
  const char *name = getXMLItemName(item, &length);
  return name ? makeUTFString(name, length) : nullptr;
}

XMLitem *findXMLItem(XMLitem *first, const char *name) {
  if (!name || !name[0]) return nullptr;
  int n = static_cast<int>(std::strlen(name));
  for (XMLitem *item = first; item; item = item->next) {
    if (!(item->kind & (XML_PI | XML_STARTTAG | XML_EMPTYTAG)) || item->length < n + 2) continue;
    char after = item->text[n + 1];
    if (std::memcmp(item->text + 1, name, static_cast<size_t>(n)) == 0 &&
        (isWhite(after) || after == '/' || after == '>'))
      return item;
  }
  return nullptr;
}

// Reads one name="value" triple at *p before end; false when the text does
// not fit.
static bool scanAttribute(const char **p, const char *end, XMLattrib *a) {
  const char *q = *p;
  while (q < end && isWhite(*q)) q++;
  if (q >= end || !isNameStart(*q)) return false;
  a->name = q;
  while (q < end && isNameChar(*q)) q++;
  a->nameLength = static_cast<int>(q - a->name);
  while (q < end && isWhite(*q)) q++;
  if (q >= end || *q != '=') return false;
  q++;
  while (q < end && isWhite(*q)) q++;
  if (q >= end || (*q != '"' && *q != '\'')) return false;
  char quote = *q++;
  const char *close =
      static_cast<const char *>(std::memchr(q, quote, static_cast<size_t>(end - q)));
  if (!close) return false;
  a->value = q;
  a->valueLength = static_cast<int>(close - q);
  *p = close + 1;
  return true;
}

// Builds the attribute list of a start tag, empty element or declaration.
static void readAttributes(XMLitem *item) {
  item->attributesRead = true;
  const char *end = item->text + item->length;
  const char *p = item->text + (item->kind == XML_DECLARATION ? 2 : 1);
  while (p < end && !isWhite(*p) && *p != '/' && *p != '>') p++;
  XMLattrib **tail = &item->attributes;
  for (;;) {
    XMLattrib found{item, nullptr, nullptr, 0, nullptr, 0};
    if (!scanAttribute(&p, end, &found)) return;
    XMLattrib *a = static_cast<XMLattrib *>(memAlloc(sizeof(XMLattrib)));
    if (!a) {
      std::printf("Could not malloc for XMLattrib\n");
      return;
    }
    *a = found;
    *tail = a;
    tail = &a->next;
  }
}

const char *getXMLAttribute(XMLitem *item, const char *name, int *length) {
  if (!item || !name || !(item->kind & (XML_STARTTAG | XML_EMPTYTAG | XML_DECLARATION)))
    return nullptr;
  if (!item->attributesRead) readAttributes(item);
  size_t n = std::strlen(name);
  for (XMLattrib *a = item->attributes; a; a = a->next) {
    if (static_cast<size_t>(a->nameLength) == n && std::memcmp(a->name, name, n) == 0) {
      if (length) *length = a->valueLength;
      return a->value;
    }
  }
  return nullptr;
}

String *getXMLText(XMLitem *item) {
  if (!item) return nullptr;
  if (item->kind == XML_CDATA) return makeUTFString(item->text + 9, item->length - 12);
  if (item->kind != XML_TEXT) return nullptr;
  static const char *const entities[][2] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&apos;", "'"}, {"&quot;", "\""}, {"&amp;", "&"}};
  String *s = makeString(nullptr, item->text, item->length);
  for (const auto &e : entities) s = changeString(s, e[0], e[1]);
  return decodeUTF(s);
}

String *getXMLChildValue(XMLitem *item, const char *name) {
  if (!item || !name) return nullptr;
  XMLitem *child = findXMLItem(item->firstChild, name);
  if (child) return getXMLText(child->firstChild);
  int length = 0;
  const char *value = getXMLAttribute(item, name, &length);
  return value ? makeString(nullptr, value, length) : nullptr;
}
