// XML: a small non-validating reader. A whole document is read into one
// String and split into a tree of items that point into it (nothing is
// copied); names are matched as raw bytes, namespaces are not resolved and
// only the five predefined entities are decoded. Text is handed out converted
// from UTF-8 to single bytes (UTFtoString).
//
// Results: 0 for a good parse; parse errors 1001..1008; read errors
// -1001..-1003; -1004 when an item cannot be allocated. The result String of
// the XML always tells what happened.
#pragma once

#include "foundation/String.h"

#include <cstdint>

// Item kinds (bit values).
enum {
  XML_CDATA = 1,          // "<![CDATA[" ... "]]>"
  XML_COMMENT = 2,        // "<!--" ... "-->"
  XML_MARKUP = 4,         // any other "<!" ... ">"
  XML_DOCUMENT = 8,       // the top pseudo-item
  XML_DTD = 16,           // "<!DOCTYPE" and white space
  XML_PI = 32,            // "<?" ... ">" other than the XML declaration
  XML_STARTTAG = 256,     // '<', a name, optional attributes, '>'
  XML_EMPTYTAG = 512,     // a start tag whose '>' follows '/'
  XML_ENDTAG = 1024,      // "</name>"
  XML_TEXT = 4096,        // a run of bytes up to the next '<' or the end
  XML_DECLARATION = 8192, // "<?xml" and white space
};

// Parse errors.
enum {
  XML_NO_ROOT = 1001,         // "no root tag found"
  XML_TWO_ROOTS = 1002,       // "more than one root element"
  XML_BAD_DECLARATION = 1003, // junk before, or declaration not at top level
  XML_BAD_DTD = 1004,         // misplaced DTD, or DTD not at top level
  XML_END_MISMATCH = 1005,    // "end tag does not match start tag"
  XML_MISSING_END = 1006,     // "missing end tag"
  XML_STRAY_END = 1007,       // "end tag found at top level"
  XML_UNCLOSED = 1008,        // unclosed comment, CDATA or tag
};

// The largest document read, in bytes.
#define XML_MAX_LENGTH 999999999

struct XML;
struct XMLattrib;

struct XMLitem {
  XML *document;         // the document it belongs to
  XMLitem *parent;       // the enclosing item (the document item at top level)
  XMLitem *next;         // the next sibling
  int kind;              // one of the kinds above
  const char *text;      // first byte in the source ('<' for markup)
  int length;            // bytes, for markup up to and including '>'
  XMLattrib *attributes; // built on the first getXMLAttribute
  XMLitem *firstChild;   // for start tags and the document item
  XMLitem *lastChild;    // where the next child is appended
  bool attributesRead;   // the attribute list has been built
};

struct XMLattrib {
  XMLitem *item;
  XMLattrib *next;
  const char *name; // into the source
  int nameLength;
  const char *value; // inside the quotes, not decoded
  int valueLength;
};

struct XML {
  void *owner;
  XMLitem *document;    // the top item, kind XML_DOCUMENT
  XMLitem *declaration; // the "<?xml" declaration, or null
  XMLitem *dtd;         // the "<!DOCTYPE" declaration, or null
  XMLitem *root;        // the single root element, or null
  String *source;       // the whole text, owned
  int length;           // the text's length in bytes
  String *result;       // what happened, for callers to log
  int scan;             // offset of the next byte to scan
  XMLitem *lastItem;    // the item made last, for error reports
  const char *message;  // the error word of the last failure
};

// An empty XML, or null ("XML could not malloc for XML structure").
XML *makeXML(void *owner);

// Reads count bytes from offset of the file at path (count 0: to the end)
// and parses them. Returns the parse result, or -1001 when this XML holds a
// document already or the stretch lies outside the file, -1002 when the file cannot be
// opened or is empty or above XML_MAX_LENGTH, -1003 when reading fails; -1
// for a null argument.
int readXML(XML *xml, const char *path, int64_t offset, int64_t count);

// Parses the text of source, which the XML owns from then on (it is freed
// also when refused); name stands for the document in messages. Returns 0, a
// parse error, -1004, -1001 when this XML holds a document already, -1 for a
// null argument.
int parseXML(XML *xml, String *source, const char *name);

// makeXML, read the whole file and parse it: the XML when the parse
// succeeded, otherwise null (everything freed, the messages printed).
XML *makeXMLFromFile(void *owner, const char *path);

// Frees the item tree, the attribute lists, the source and the result. Null
// is ignored.
void freeXML(XML *xml);

// From item along its siblings, the first processing instruction, start tag
// or empty element whose name is name (a processing instruction's name starts
// with '?'), followed by white space, '/' or '>'; null when none.
XMLitem *findXMLItem(XMLitem *first, const char *name);

// The value of the item's attribute called name (exactly), inside its quotes,
// as a pointer into the source and its length in *length; no decoding. Only
// start tags, empty elements and the XML declaration have attributes; null
// otherwise or when absent.
const char *getXMLAttribute(XMLitem *item, const char *name, int *length);

// The name of a start tag, empty element, end tag or DTD (the document type
// name) as a pointer into the source and its length; null for other kinds.
const char *getXMLItemName(XMLitem *item, int *length);

// The item's name as a new String converted from UTF-8, or null.
String *getXMLItemNameString(XMLitem *item);

// A new String with the text of a text item (entities "&lt;", "&gt;",
// "&apos;", "&quot;" and then "&amp;" replaced) or of a CDATA item (its bytes
// as they stand), converted from UTF-8; null for other kinds.
String *getXMLText(XMLitem *item);

// The value of property name of an element: the text of the first child
// element (or processing instruction) of that name, else the item's attribute
// of that name as it stands; a new String, or null.
String *getXMLChildValue(XMLitem *item, const char *name);
