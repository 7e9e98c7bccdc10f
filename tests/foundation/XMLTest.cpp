/*
 * Checks the XML reader. parseXML builds a tree of XMLitem nodes under xml->document, notes the
 * declaration, DTD and root, returns 0 or an error code from 1001 to 1008, and sets a result
 * message. findXMLItem, getXMLAttribute, getXMLChildValue, getXMLText and getXMLItemNameString
 * then read that tree, while readXML and makeXMLFromFile first load all or part of a file. The
 * tests cover codes and message text, tree shape, entity handling, depth, random junk checked
 * against memory use, and file errors.
 */
#include "foundation/XML.h"
#include "foundation/Diag.h"
#include "foundation/Memory.h"

#include "TakeText.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Parses text as a document called "doc"; the XML, with *rc the result.
XML *parseText(const std::string &text, int *rc) {
  // The XML comes back even when parsing fails, so its result can be read; the caller frees it.
  XML *xml = makeXML(nullptr);
  *rc = parseXML(xml, makeStringc(text.c_str()), "doc");
  return xml;
}

// The value is taken by the returned length rather than up to a terminator; a missing attribute
// shows as (null).
std::string attribute(XMLitem *item, const char *name) {
  int length = -1;
  const char *value = getXMLAttribute(item, name, &length);
  return value ? std::string(value, static_cast<size_t>(length)) : "(null)";
}

// Exercises lookups with a processing instruction on each side of the root, an element whose name
// starts with rdf:RDF, both quote styles, a > inside a value, an empty element and a CDATA value.
const char *const xmpPacket =
    "<?xpacket begin='\xEF\xBB\xBF' id='W5M0MpCehiHzreSzNTczkc9d'?>\n"
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\" xmptk=\"Skylumen 3.11\">\n"
    " <rdf:RDFx/>\n"
    " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
    "  <rdf:Description rdf:about=\"\" xmlns:GPano=\"http://ns.google.com/photos/1.0/panorama/\"\n"
    "    GPano:ProjectionType=\"equirectangular\" GPano:Note='a > b'>\n"
    "   <GPano:PoseHeadingDegrees>90</GPano:PoseHeadingDegrees>\n"
    "   <GPano:Empty/>\n"
    "  </rdf:Description>\n"
    "  <rdf:Description GPano:UsePanoramaViewer=\"True\">\n"
    "   <GPano:ProjectionType><![CDATA[cylindrical]]></GPano:ProjectionType>\n"
    "  </rdf:Description>\n"
    " </rdf:RDF>\n"
    "</x:xmpmeta>\n"
    "<?xpacket end='w'?>";

} // namespace

// Codes by cause: 1001 no root, 1002 a second root, 1003 a misplaced declaration, 1004 a misplaced
// DOCTYPE, 1005 a mismatched end tag, 1006 a missing end tag, 1007 an end tag at top level, 1008
// anything left unclosed. A < or > inside quotes does not end a tag, and whether <?xml counts as a
// declaration depends on its length, as the 8- and 9-byte cases show.
TEST(XML, ParseResultsForDocuments) {
  struct Case {
    const char *text;
    int rc;
  } cases[] = {
      {"<?xml version=\"1.0\"?>", 1001},
      {"", 1001},
      {"only text", 1001},
      {"<?xml?><!-- no root -->", 1001},
      {" <?xml version=\"1.0\"?><a/>", 1003},
      {"<a/><?xml version=\"1.0\"?>", 1003},
      {"<a><?xml version='1.0'?></a>", 1003},
      {"<a/><b/>", 1002},
      {"<a></a><b></b>", 1002},
      {"<a/></a>", 1007},
      {"</a>", 1007},
      {"<a></b>", 1005},
      {"<ab></a>", 1005},
      {"<a><b></a></b>", 1005},
      {"<a>", 1006},
      {"<a><b/>text", 1006},
      {"<a/><!DOCTYPE ab>", 1004},
      {"<!DOCTYPE ab><!DOCTYPE ab><a/>", 1004},
      {"<a><!DOCTYPE ab></a>", 1004},
      {"<a><!-- open </a>", 1008},
      {"<a><![CDATA[ open </a>", 1008},
      {"<a b='x", 1008},
      {"<a b='>'", 1008},
      {"<a>x <", 1008},
      {"<a b='x>y' c=\"<\">t</a>", 0},
      {"<?xml version='1.0' encoding='UTF-8'?>\n<!DOCTYPE a SYSTEM 'a.dtd'>\n<a/>\n", 0},
      {"<!-- before --><a><?pi data?><![CDATA[<not a tag>]]></a ><!-- after -->", 0},
      {"<a><?xml?></a>", 0},
      {"<a/><?xml ?>", 0},     // 8 bytes: a processing instruction
      {"<a/><?xml a?>", 1003}, // 9 bytes: a declaration
      {"<a/><!DOCTYPE a>", 0}, // 12 bytes: a markup declaration
      {"<a>\n<b>x</b>\n<b/>\n</a>", 0},
      {xmpPacket, 0},
  };
  for (const Case &c : cases) {
    int rc = -1;
    XML *xml = parseText(c.text, &rc);
    EXPECT_EQ(rc, c.rc) << c.text;
    // Success names the document, and every failure starts with error [.
    ASSERT_TRUE(xml->result);
    if (rc == 0)
      EXPECT_STREQ(xml->result->chars, "successful parse of 'doc'");
    else
      EXPECT_EQ(std::strncmp(xml->result->chars, "error [", 7), 0) << xml->result->chars;
    freeXML(xml);
  }
}

// The message gives the cause, the document, and the byte offset and text of the offending item;
// for a missing end tag that item is the innermost open tag. With no data the message says so
// instead, and a long excerpt stops at 50 bytes followed by ...
TEST(XML, ResultTexts) {
  struct Case {
    const char *text, *result;
  } cases[] = {
      {"", "error [no root tag found] parsing XML 'doc' (no data parsed)"},
      {"<?xml version='1'?>", "error [no root tag found] parsing XML 'doc', at offset 0: "
                              "<?xml version='1'?>"},
      {" <?xml version='1'?>", "error [junk before XML declaration] parsing XML 'doc', at offset "
                               "1: <?xml version='1'?>"},
      {"<a><?xml version='1'?>", "error [XML declaration is not at top level] parsing XML 'doc', "
                                 "at offset 3: <?xml version='1'?>"},
      {"<a><b></c>", "error [end tag does not match start tag] parsing XML 'doc', at offset 6: "
                     "</c>"},
      {"<r>\n<a>", "error [missing end tag] parsing XML 'doc', at offset 4: <a>"},
      {"<r/><r/>", "error [more than one root element] parsing XML 'doc', at offset 4: <r/>"},
      {"<r/></r>", "error [end tag found at top level] parsing XML 'doc', at offset 4: </r>"},
      {"<r/><!DOCTYPE rr>", "error [misplaced DTD] parsing XML 'doc', at offset 4: <!DOCTYPE rr>"},
      {"<r><!DOCTYPE rr>", "error [DTD is not at top level] parsing XML 'doc', at offset 3: "
                           "<!DOCTYPE rr>"},
      {"<r><!-- 123", "error [unclosed comment] parsing XML 'doc', at offset 3: <!-- 123"},
      {"<r><![CDATA[123", "error [unclosed CDATA] parsing XML 'doc', at offset 3: <![CDATA[123"},
      {"<r a='>", "error [unclosed tag] parsing XML 'doc', at offset 0: <r a='>"},
      {"<r>0123456789012345678901234567890123456789012345678901234567890",
       "error [missing end tag] parsing XML 'doc', at offset 3: "
       "01234567890123456789012345678901234567890123456789 ..."},
  };
  for (const Case &c : cases) {
    int rc = 0;
    XML *xml = parseText(c.text, &rc);
    ASSERT_TRUE(xml->result);
    EXPECT_STREQ(xml->result->chars, c.result);
    freeXML(xml);
  }
}

// With Diag on, the result line is printed.
TEST(XML, DiagPrintsTheResult) {
  FlagGuard diag(Diag);
  testing::internal::CaptureStdout();
  int rc = 0;
  XML *xml = parseText("<a/>", &rc);
  std::string out = testing::internal::GetCapturedStdout();
  diag.restore();
  EXPECT_EQ(out, "XML result: successful parse of 'doc'\n");
  freeXML(xml);
}

// The declaration is the document's first child, and the DTD name is read past the doubled space.
// An end tag is kept as the last child of the element it closes, so <name> holds its text and then
// </name>.
TEST(XML, TreeOfAGoodDocument) {
  int rc = -1;
  XML *xml = parseText("<?xml version='1.0'?>\n<!DOCTYPE  programdata SYSTEM 'p.dtd'>\n"
                       "<programdata><name>Sky</name><v/></programdata>\n",
                       &rc);
  ASSERT_EQ(rc, 0);
  ASSERT_TRUE(xml->declaration && xml->dtd && xml->root);
  EXPECT_EQ(xml->document->kind, XML_DOCUMENT);
  EXPECT_EQ(xml->document->firstChild, xml->declaration);
  EXPECT_EQ(attribute(xml->declaration, "version"), "1.0");
  EXPECT_EQ(takeText(getXMLItemNameString(xml->dtd)), "programdata");
  EXPECT_EQ(takeText(getXMLItemNameString(xml->root)), "programdata");
  EXPECT_EQ(xml->root->parent, xml->document);

  // Children of the root: <name>, <v/>, and the end tag closing the root.
  XMLitem *name = xml->root->firstChild;
  ASSERT_TRUE(name && name->next && name->next->next);
  EXPECT_EQ(name->kind, XML_STARTTAG);
  EXPECT_EQ(name->next->kind, XML_EMPTYTAG);
  EXPECT_EQ(name->next->next->kind, XML_ENDTAG);
  EXPECT_EQ(takeText(getXMLItemNameString(name->next->next)), "programdata");
  EXPECT_EQ(name->firstChild->kind, XML_TEXT);
  // Only three bytes are compared, as the text is not read up to a terminator here.
  EXPECT_EQ(std::string(name->firstChild->text, 3), "Sky");
  EXPECT_EQ(name->firstChild->next->kind, XML_ENDTAG);
  EXPECT_EQ(getXMLItemName(name->firstChild, nullptr), nullptr);
  freeXML(xml);
}

// findXMLItem goes on from the given item through the items after it and matches whole names, so
// x:xmp and the earlier rdf:RDFx are passed over. A processing instruction is found by its name
// including the ?.
TEST(XML, FindItemsAndPropertiesOfAnXMPPacket) {
  int rc = -1;
  XML *xml = parseText(xmpPacket, &rc);
  ASSERT_EQ(rc, 0);
  XMLitem *wrapper = findXMLItem(xml->document->firstChild, "?xpacket");
  ASSERT_TRUE(wrapper);
  EXPECT_EQ(wrapper->kind, XML_PI);
  EXPECT_EQ(getXMLAttribute(wrapper, "id", nullptr), nullptr); // no attributes for a PI
  XMLitem *meta = findXMLItem(wrapper, "x:xmpmeta");
  ASSERT_EQ(meta, xml->root);
  EXPECT_EQ(attribute(meta, "xmptk"), "Skylumen 3.11");
  EXPECT_EQ(findXMLItem(meta->firstChild, "x:xmp"), nullptr);

  XMLitem *rdf = findXMLItem(meta->firstChild, "rdf:RDF");
  ASSERT_TRUE(rdf);
  EXPECT_EQ(rdf->kind, XML_STARTTAG); // not the longer <rdf:RDFx/> before it
  XMLitem *first = findXMLItem(rdf->firstChild, "rdf:Description");
  ASSERT_TRUE(first);
  XMLitem *second = findXMLItem(first->next, "rdf:Description");
  ASSERT_TRUE(second);

  EXPECT_EQ(attribute(first, "xmlns:GPano"), "http://ns.google.com/photos/1.0/panorama/");
  EXPECT_EQ(attribute(first, "GPano:Note"), "a > b");
  EXPECT_EQ(attribute(first, "rdf:about"), "");
  EXPECT_EQ(attribute(first, "rdf:abou"), "(null)");
  EXPECT_EQ(attribute(first, "GPano:ProjectionTyp"), "(null)");
  // The list is built once and answers again from the same source bytes.
  EXPECT_EQ(getXMLAttribute(first, "GPano:Note", nullptr),
            getXMLAttribute(first, "GPano:Note", nullptr));

  // getXMLChildValue answers from either an attribute or a child element's text, CDATA included;
  // an empty element gives null.
  struct Case {
    XMLitem *item;
    const char *name, *value;
  } cases[] = {
      {first, "GPano:ProjectionType", "equirectangular"}, // an attribute
      {second, "GPano:ProjectionType", "cylindrical"},    // an element holding CDATA
      {first, "GPano:PoseHeadingDegrees", "90"},          // an element
      {first, "GPano:Empty", "(null)"},                   // an element without text
      {first, "GPano:Missing", "(null)"},
      {second, "GPano:UsePanoramaViewer", "True"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(takeText(getXMLChildValue(c.item, c.name)), c.value) << c.name;
  freeXML(xml);
}

// Named entities are decoded once, so &amp;lt; gives &lt;, while &#233; stays as written. The
// two-byte sequence \xC3\xA9 comes back as the single byte \xE9, and CDATA keeps its entities but
// converts bytes the same way.
TEST(XML, TextDecodingAndAttributeEdges) {
  int rc = -1;
  XML *xml = parseText("<a x = 'one' y=\"t&amp;o\" bad z='3'>&amp;lt; &lt;b&gt; &apos;&quot; "
                       "&#233; caf\xC3\xA9<![CDATA[x &amp; <y> \xC3\xA9]]></a>",
                       &rc);
  ASSERT_EQ(rc, 0);
  XMLitem *text = xml->root->firstChild;
  EXPECT_EQ(takeText(getXMLText(text)), "&lt; <b> '\" &#233; caf\xE9");
  EXPECT_EQ(takeText(getXMLText(text->next)), "x &amp; <y> \xE9");
  // An element has no text of its own; its text is in its child items.
  EXPECT_EQ(getXMLText(xml->root), nullptr);
  EXPECT_EQ(attribute(xml->root, "x"), "one");
  EXPECT_EQ(attribute(xml->root, "y"), "t&amp;o");
  EXPECT_EQ(attribute(xml->root, "z"), "(null)"); // the list ends at the bare name
  // The third child is the end tag, which has no attributes.
  EXPECT_EQ(attribute(text->next->next, "a"), "(null)");
  // An attribute value comes back undecoded from getXMLChildValue.
  EXPECT_EQ(takeText(getXMLChildValue(xml->root, "y")), "t&amp;o");
  freeXML(xml);

  // Element names are converted the same way as text.
  xml = parseText("<caf\xC3\xA9 k='v'/>", &rc);
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(takeText(getXMLItemNameString(xml->root)), "caf\xE9");
  EXPECT_EQ(attribute(xml->root, "k"), "v");
  freeXML(xml);
}

// 300000 levels parse to 1006 when unclosed and to 0 when closed, so neither parsing nor freeing
// may use one stack frame per level.
TEST(XML, DeepNestingNeedsNoStack) {
  const int depth = 300000;
  std::string deep;
  for (int i = 0; i < depth; i++) deep += "<d>";
  int rc = 0;
  XML *xml = parseText(deep, &rc);
  EXPECT_EQ(rc, 1006);
  freeXML(xml);

  for (int i = 0; i < depth; i++) deep += "</d>";
  xml = parseText(deep, &rc);
  EXPECT_EQ(rc, 0);
  freeXML(xml);
}

// Runs 400 documents of 0 to 59 fragments from a fixed seed, so any failure repeats. Each must
// give 0 or a code from 1001 to 1008, and memInUse must end where it began, so freeXML and the
// freed Strings release everything. The walk uses an explicit list instead of recursion.
TEST(XML, JunkNeverBreaksTheReader) {
  // Documents of markup fragments in random order: every item is queried.
  const char *pieces[] = {"<", ">", "/", "!",   "?",   "--",      "[CDATA[", "]]>",  "'",    "\"",
                          "=", " ", "a", "b:c", "xml", "DOCTYPE", "&amp;",   "\xC3", "\xA9", "\n"};
  std::mt19937 random(7);
  int64_t before = memInUse();
  for (int round = 0; round < 400; round++) {
    std::string text;
    int n = static_cast<int>(random() % 60);
    for (int i = 0; i < n; i++) text += pieces[random() % (sizeof pieces / sizeof *pieces)];
    int rc = -1;
    XML *xml = parseText(text, &rc);
    EXPECT_TRUE(rc == 0 || (rc >= 1001 && rc <= 1008)) << rc << " for " << text;
    std::vector<XMLitem *> todo{xml->document};
    while (!todo.empty()) {
      XMLitem *item = todo.back();
      todo.pop_back();
      freeString(getXMLText(item));
      freeString(getXMLItemNameString(item));
      freeString(getXMLChildValue(item, "a"));
      getXMLAttribute(item, "a", nullptr);
      findXMLItem(item, "a");
      for (XMLitem *child = item->firstChild; child; child = child->next) todo.push_back(child);
    }
    freeXML(xml);
  }
  EXPECT_EQ(memInUse(), before);
}

// readXML parses count bytes from offset, skipping the junk on both sides; a second readXML on the
// same XML fails with -1001 and keeps the first tree.
TEST(XML, ReadFromFiles) {
  std::string dir = makeScratchDir();
  std::string path = dir + "/update.xml";
  std::string doc = "<programdata><version>3.12</version></programdata>";
  ASSERT_TRUE(writeWholeFile(path, "JUNK" + doc + "JUNK"));

  XML *xml = makeXML(nullptr);
  EXPECT_EQ(readXML(xml, path.c_str(), 4, static_cast<int64_t>(doc.size())), 0);
  EXPECT_EQ(takeText(getXMLChildValue(xml->root, "version")), "3.12");
  testing::internal::CaptureStdout();
  EXPECT_EQ(readXML(xml, path.c_str(), 4, 0), -1001);
  EXPECT_NE(testing::internal::GetCapturedStdout(), ""); // reported
  EXPECT_EQ(std::string(xml->result->chars), "already parsed, cannot parse '" + path + "'");
  EXPECT_TRUE(xml->root); // the document parsed before is kept
  freeXML(xml);

  // The whole file: the junk before the root is text, the junk after too.
  xml = makeXMLFromFile(nullptr, path.c_str());
  ASSERT_TRUE(xml);
  // Length counts the document plus the 8 junk bytes.
  EXPECT_EQ(xml->length, static_cast<int>(doc.size() + 8));
  freeXML(xml);
  ASSERT_TRUE(writeWholeFile(path, "<a>"));
  testing::internal::CaptureStdout();
  // A file that fails to parse gives null with nothing printed.
  EXPECT_EQ(makeXMLFromFile(nullptr, path.c_str()), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// An offset or count outside the 4-byte file gives -1001, as offset 2 with count 3 would end at 5;
// an empty or unopenable file gives -1002. Each failure prints a message and leaves source and
// document null.
TEST(XML, ReadErrors) {
  std::string dir = makeScratchDir();
  std::string path = dir + "/small.xml", empty = dir + "/empty.xml", lost = dir + "/no/x.xml";
  ASSERT_TRUE(writeWholeFile(path, "<a/>"));
  ASSERT_TRUE(writeWholeFile(empty, ""));
  struct Case {
    std::string path;
    int64_t offset, count;
    int rc;
    std::string result; // what the XML's result String says
  } cases[] = {
      {path, 4, 0, -1001, "bad arguments for read of: '" + path + "'"},
      {path, 9, 1, -1001, "bad arguments for read of: '" + path + "'"},
      {path, 0, 1000000000, -1001, "bad arguments for read of: '" + path + "'"},
      {path, 2, 3, -1001, "bad arguments for read of: '" + path + "'"},
      {empty, 0, 0, -1002, "empty or too big: '" + empty + "'"},
      {lost, 0, 0, -1002, "could not open file '" + lost + "'"},
  };
  for (const Case &c : cases) {
    XML *xml = makeXML(nullptr);
    testing::internal::CaptureStdout();
    EXPECT_EQ(readXML(xml, c.path.c_str(), c.offset, c.count), c.rc) << c.result;
    EXPECT_NE(testing::internal::GetCapturedStdout(), ""); // reported
    ASSERT_TRUE(xml->result);
    EXPECT_EQ(std::string(xml->result->chars), c.result);
    EXPECT_EQ(xml->source, nullptr);
    EXPECT_EQ(xml->document, nullptr);
    // Nothing was parsed, so the XML still reads a good stretch.
    testing::internal::CaptureStdout();
    EXPECT_EQ(readXML(xml, path.c_str(), 0, 0), 0);
    testing::internal::GetCapturedStdout();
    freeXML(xml);
  }
  // A null XML gives -1, and freeXML accepts null.
  EXPECT_EQ(readXML(nullptr, path.c_str(), 0, 0), -1);
  freeXML(nullptr);
}
