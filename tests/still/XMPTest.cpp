/*
 * Tests the XMP packet reader and writer. The tests parse packets from strings and from JPEG
 * files, and read GPano numbers and text by MetaID. They check how the toolkit version tells this
 * program's packets from others', rebuild a still's packet with updateStillXMP, and write a packet
 * as one JPEG segment with writeXMPMetaFile. Most tests build a record with makeXmp or a still
 * from the fixtures, check it through getXMPNumber, getXMPString or the packet's source text, and
 * then free it. Standard output is captured wherever the code under test prints diagnostics. The
 * round-trip test also asks exiftool to read our file, and the sample-file test checks that
 * memInUse ends where it began.
 */
#include "still/XMP.h"
#include "foundation/Diag.h"
#include "foundation/File.h"
#include "foundation/Memory.h"
#include "still/Exif.h"
#include "still/Still.h"

#include "EditFixtures.h"
#include "StillFixtures.h"
#include "TakeText.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

using namespace fixtures;

namespace {

// Wraps makeXMPFromString for packets held as std::string, giving every packet the same name.
XMP *makeXmp(const std::string &packet) {
  return makeXMPFromString(nullptr, makeStringc(packet.c_str()), "test packet");
}

// Counts overlapping matches too, because each search resumes one character after the previous
// match; for text "aaa" and word "aa" it gives 2.
int countWord(const std::string &text, const std::string &word) {
  int n = 0;
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) n++;
  return n;
}

// Text of a string-valued MetaID; where a packet has no ProjectionType, the cases below expect
// "(null)".
std::string getText(const XMP *xmp, int id) {
  return takeText(getXMPString(xmp, id));
}

} // namespace

// The same values reach us however a packet spells them.
TEST(XMPTest, ReadsPacketsWrittenInEveryForm) {
  // One spelling of a packet and what it must yield; a NaN version marks a packet whose toolkit is
  // not this program's.
  struct Case {
    const char *what;
    std::string packet;
    double version;
    double bearing;
    std::string projection;
  };
  // A toolkit string from another program, so packets built with it carry no version.
  const std::string other = "Adobe XMP Core 5.1.2";
  // In the xpacket case, the spaces around " 90 " are tolerated. The last three cases set the
  // version rule: this program's toolkit name followed by a number gives that number, and the name
  // alone or followed by a word gives 0. The lower-case name still counts as ours.
  const Case cases[] = {
      {"attributes",
       makeGPanoPacket(
           other, "GPano:PoseHeadingDegrees=\"90\" GPano:ProjectionType=\"equirectangular\"", ""),
       NAN, 90, "equirectangular"},
      {"child elements",
       makeGPanoPacket(other, "",
                       "<GPano:PoseHeadingDegrees>90</GPano:PoseHeadingDegrees>"
                       "<GPano:ProjectionType>equirectangular</GPano:ProjectionType>"),
       NAN, 90, "equirectangular"},
      {"xpacket wrapper",
       "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n" +
           makeGPanoPacket(other, "GPano:PoseHeadingDegrees=\" 90 \"", "") +
           "\n<?xpacket end=\"w\"?>",
       NAN, 90, "(null)"},
      {"CDATA and entities",
       makeGPanoPacket("", "",
                       "<GPano:PoseHeadingDegrees><![CDATA[90]]></GPano:PoseHeadingDegrees>"
                       "<GPano:ProjectionType>equi&amp;rect</GPano:ProjectionType>"),
       NAN, 90, "equi&rect"},
      {"another program's toolkit",
       makeGPanoPacket("Image::ExifTool 12.40", "GPano:PoseHeadingDegrees=\"90\"", ""), NAN, 90,
       "(null)"},
      {"ours", makeGPanoPacket("Skylumen 3.11", "GPano:PoseHeadingDegrees=\"90\"", ""), 3.11, 90,
       "(null)"},
      {"ours without a version", makeGPanoPacket("skylumen", "GPano:PoseHeadingDegrees=\"90\"", ""),
       0, 90, "(null)"},
      {"ours with a word for a version",
       makeGPanoPacket("Skylumen beta", "GPano:PoseHeadingDegrees=\"90\"", ""), 0, 90, "(null)"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    XMP *xmp = makeXmp(c.packet);
    ASSERT_NE(xmp, nullptr);
    // NaN never compares equal, so a NaN version has to be checked with isnan rather than
    // EXPECT_DOUBLE_EQ.
    if (std::isnan(c.version))
      EXPECT_TRUE(std::isnan(getXMPVersion(xmp)));
    else
      EXPECT_DOUBLE_EQ(getXMPVersion(xmp), c.version);
    EXPECT_DOUBLE_EQ(getXMPNumber(xmp, META_BEARING), c.bearing);
    EXPECT_EQ(getText(xmp, META_PROJECTION), c.projection);
    freeXMP(xmp);
  }
}

TEST(XMPTest, ChildElementWinsOverAttribute) {
  // Pitch appears both as attribute 5 and as element -3.5, and the element's value is read; roll,
  // given only as an attribute, still reads 7.
  XMP *xmp = makeXmp(makeGPanoPacket("", "GPano:PosePitchDegrees=\"5\" GPano:PoseRollDegrees=\"7\"",
                                     "<GPano:PosePitchDegrees>-3.5</GPano:PosePitchDegrees>"));
  EXPECT_DOUBLE_EQ(getXMPNumber(xmp, META_TILT), -3.5);
  EXPECT_DOUBLE_EQ(getXMPNumber(xmp, META_ROLL), 7);
  freeXMP(xmp);
}

TEST(XMPTest, ValuesThatAreNotThereOrNotNumbers) {
  // Heading is a word, pitch an empty element and roll an element holding markup, so none of them
  // yields a number.
  XMP *xmp = makeXmp(makeGPanoPacket("", "GPano:PoseHeadingDegrees=\"east\"",
                                     "<GPano:PosePitchDegrees/>"
                                     "<GPano:PoseRollDegrees><x/></GPano:PoseRollDegrees>"));
  ASSERT_NE(xmp, nullptr);
  EXPECT_TRUE(std::isnan(getXMPNumber(xmp, META_BEARING)));
  EXPECT_TRUE(std::isnan(getXMPNumber(xmp, META_TILT)));
  EXPECT_TRUE(std::isnan(getXMPNumber(xmp, META_ROLL)));
  EXPECT_TRUE(std::isnan(getXMPNumber(xmp, META_APERTURE))); // not a GPano MetaID
  // A null record gives NaN rather than failing.
  EXPECT_TRUE(std::isnan(getXMPNumber(nullptr, META_BEARING)));
  freeXMP(xmp);

  // A description without the GPano namespace: the record is there, empty.
  xmp = makeXmp("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF><rdf:Description "
                "GPano:PoseHeadingDegrees=\"90\"/></rdf:RDF></x:xmpmeta>");
  // The GPano prefix is used without being declared, so parsing succeeds but gpano stays null, and
  // dumpXMP must still print for such a record.
  ASSERT_NE(xmp, nullptr);
  EXPECT_EQ(xmp->gpano, nullptr);
  EXPECT_TRUE(std::isnan(getXMPNumber(xmp, META_BEARING)));
  testing::internal::CaptureStdout();
  dumpXMP(xmp);
  EXPECT_NE(testing::internal::GetCapturedStdout(), ""); // reported
  freeXMP(xmp);
}

TEST(XMPTest, PacketsWithoutTheStructureGiveNoRecord) {
  const char *packets[] = {
      "<x:xmpmeta><rdf:RDF></x:xmpmeta>",          // not well-formed
      "<rdf:RDF><rdf:Description/></rdf:RDF>",     // no xmpmeta
      "<x:xmpmeta><rdf:Description/></x:xmpmeta>", // no RDF
      "<?xpacket begin=\"\"?>",                    // nothing after xpacket
      "",
  };
  for (const char *p : packets) {
    SCOPED_TRACE(p);
    // The parser's complaints are captured and discarded so they do not clutter the test output;
    // only the null result is checked.
    testing::internal::CaptureStdout();
    XMP *xmp = makeXmp(p);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(xmp, nullptr);
  }
  // A null string yields no record either.
  EXPECT_EQ(makeXMPFromString(nullptr, nullptr, "none"), nullptr);
}

TEST(XMPTest, DollyAndPowerConvert) {
  struct Case {
    double dolly, power;
  };
  // Dolly ±1, and values close to it such as 0.999 and -0.995, give the capped power ±2. Dolly
  // beyond ±1, such as ±1.5, gives 0. Dolly 0.5 gives log10 2, and -0.5 gives log10 0.5.
  const Case toPower[] = {{0, 0},    {0.5, std::log10(2.0)},  {1, 2},       {0.999, 2}, {1.5, 0},
                          {-1.5, 0}, {-0.5, std::log10(0.5)}, {-0.995, -2}, {-1, -2}};
  for (const Case &c : toPower) EXPECT_NEAR(getPowerFromDolly(c.dolly), c.power, 1e-12) << c.dolly;
  // Power 1 gives dolly 0.9 and power 2 gives 0.99; power 3 gives the same 0.99 as power 2, so the
  // dolly saturates there, and the sign carries over.
  const Case toDolly[] = {{0, 0},      {0.9, 1},  {-0.9, -1}, {0.99, 2},
                          {-0.99, -2}, {0.99, 3}, {-0.99, -3}};
  for (const Case &c : toDolly) EXPECT_NEAR(getDollyFromPower(c.power), c.dolly, 1e-12) << c.power;
  EXPECT_TRUE(std::isnan(getPowerFromDolly(NAN)));

  // The power read is the "%g" text of the converted dolly.
  XMP *xmp = makeXmp(makeGPanoPacket("", "GPano:InitialCameraDolly=\"0.5\"", ""));
  // Dolly 0.5 converts to log10 2 = 0.30102999…, which %g prints with six significant digits as
  // 0.30103, so the number read back is that rounded value.
  EXPECT_EQ(getText(xmp, META_VIEW_POWER), "0.30103");
  EXPECT_DOUBLE_EQ(getXMPNumber(xmp, META_VIEW_POWER), 0.30103);
  freeXMP(xmp);
}

TEST(XMPTest, UpdateStillXMPWritesThePacketByteForByte) {
  // A 6000 by 2000 equirectangular still is written as a 6000 by 3000 panorama: the full height is
  // half the width, and the top crop is (3000 - 2000) / 2 = 1000.
  Still *still = makeTestStill(6000, 2000, STJ_EQUIR);
  still->bear = 12.5;
  still->tilt = 0;
  still->roll = -1.25;
  // A return of 0 means a new record now sits in still->xmp.
  ASSERT_EQ(updateStillXMP(still, "test"), 0);
  ASSERT_NE(still->xmp, nullptr);
  const std::string expected =
      "<?xpacket begin=\"\"id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\" xmptk=\"Skylumen 3.11\">"
      " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
      "  <rdf:Description rdf:about=\"\""
      "   xmlns:GPano=\"http://ns.google.com/photos/1.0/panorama/\">"
      "  <GPano:ProjectionType>equirectangular</GPano:ProjectionType>"
      "  <GPano:UsePanoramaViewer>True</GPano:UsePanoramaViewer>"
      "  <GPano:CroppedAreaImageWidthPixels>6000</GPano:CroppedAreaImageWidthPixels>"
      "  <GPano:CroppedAreaImageHeightPixels>2000</GPano:CroppedAreaImageHeightPixels>"
      "  <GPano:FullPanoWidthPixels>6000</GPano:FullPanoWidthPixels>"
      "  <GPano:FullPanoHeightPixels>3000</GPano:FullPanoHeightPixels>"
      "  <GPano:CroppedAreaLeftPixels>0</GPano:CroppedAreaLeftPixels>"
      "  <GPano:CroppedAreaTopPixels>1000</GPano:CroppedAreaTopPixels>"
      "  <GPano:PoseHeadingDegrees>12.5</GPano:PoseHeadingDegrees>"
      "  <GPano:PosePitchDegrees>0</GPano:PosePitchDegrees>"
      "  <GPano:PoseRollDegrees>-1.25</GPano:PoseRollDegrees>"
      "  <xmp:CreatorTool>Skylumen 3.11</xmp:CreatorTool>"
      " </rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end=\"r\"?>\r\n";
  // The whole source text is compared, so any change to the writer's spacing, element order or
  // trailing CR LF fails here.
  EXPECT_EQ(std::string(still->xmp->xml->source->chars), expected);
  // The toolkit written is this program's, so the version reads back as 3.11.
  EXPECT_DOUBLE_EQ(getXMPVersion(still->xmp), 3.11);
  EXPECT_DOUBLE_EQ(getXMPNumber(still->xmp, META_ROLL), -1.25);
  freeStill(still);
}

TEST(XMPTest, UpdateStillXMPFillsSizesPoseAndInitialView) {
  // For an odd width of 3999, the test expects a 4000 by 2000 full panorama, which the 2000-row
  // image fills, so the top crop is 0.
  Still *still = makeTestStill(3999, 2000, STJ_EQUIR);
  ASSERT_EQ(updateStillXMP(still, "test"), 0); // unknown pose written as 0
  EXPECT_EQ(getXMPNumber(still->xmp, META_FULL_PANO_X), 4000);
  EXPECT_EQ(getXMPNumber(still->xmp, META_FULL_PANO_Y), 2000);
  EXPECT_EQ(getXMPNumber(still->xmp, META_CROP_TOP), 0);
  EXPECT_EQ(getXMPNumber(still->xmp, META_BEARING), 0);
  EXPECT_EQ(getXMPNumber(still->xmp, META_TILT), 0);
  // No initial view is set, so no InitialView elements are written and the string lookup returns
  // null.
  EXPECT_EQ(getXMPString(still->xmp, META_VIEW_BEARING), nullptr);

  // Three of four initial-view values known: no block.
  still->initbear = 30, still->inittilt = -10, still->initroll = 0;
  ASSERT_EQ(updateStillXMP(still, "test"), 0);
  EXPECT_EQ(getXMPString(still->xmp, META_VIEW_BEARING), nullptr);
  // With initpower set, all four values are known and the block appears; power 1 is written as
  // dolly 0.9 and reads back as power 1.
  still->initpower = 1;
  ASSERT_EQ(updateStillXMP(still, "test"), 0);
  EXPECT_EQ(getXMPNumber(still->xmp, META_VIEW_BEARING), 30);
  EXPECT_EQ(getXMPNumber(still->xmp, META_VIEW_TILT), -10);
  EXPECT_EQ(getXMPNumber(still->xmp, META_VIEW_ROLL), 0);
  EXPECT_NE(std::string(still->xmp->xml->source->chars)
                .find("<GPano:InitialCameraDolly>0.9</GPano:InitialCameraDolly>"),
            std::string::npos);
  EXPECT_DOUBLE_EQ(getXMPNumber(still->xmp, META_VIEW_POWER), 1);

  // Out-of-range values refuse the rebuild and keep the old packet.
  XMP *old = still->xmp;
  // Pitch 95 is refused: updateStillXMP returns -2, prints the reason and leaves still->xmp
  // pointing to the earlier record.
  still->tilt = 95;
  testing::internal::CaptureStdout();
  EXPECT_EQ(updateStillXMP(still, "test"), -2);
  EXPECT_NE(testing::internal::GetCapturedStdout(), ""); // reported
  EXPECT_EQ(still->xmp, old);
  testing::internal::CaptureStdout();
  // A null program name is refused the same way, and a null still also returns -2.
  EXPECT_EQ(updateStillXMP(still, nullptr), -2);
  EXPECT_NE(testing::internal::GetCapturedStdout(), ""); // reported
  EXPECT_EQ(updateStillXMP(nullptr, "test"), -2);
  freeStill(still);
}

// A packet another program wrote keeps everything else it held when the
// still's pose is written into it, however it spelled its GPano values; this
// program becomes its toolkit, so that the pose is read from Exif next time.
TEST(XMPTest, UpdateStillXMPMergesIntoAnotherProgramsPacket) {
  // Shared pieces: the RDF opening tag and a description with a dc:title that must survive every
  // merge.
  const std::string rdf = "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">";
  const std::string dc = "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/"
                         "1.1/\"><dc:title>Harbour</dc:title></rdf:Description>";
  // The three layouts are GPano as attributes beside an x:xmptk, GPano as elements with an initial
  // view and no toolkit, and no GPano description at all, padded with 70000 spaces, more than one
  // segment holds.
  struct Case {
    const char *what;
    std::string packet;
  } cases[] = {
      {"GPano attributes, an x:xmptk",
       "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\" x:xmptk=\"Other 1\">" + rdf +
           "<rdf:Description rdf:about=\"\" xmlns:GPano=\"http://ns.google.com/photos/1.0/"
           "panorama/\" GPano:PoseHeadingDegrees=\"30\" GPano:StitchingSoftware=\"S\"/>" +
           dc + "</rdf:RDF></x:xmpmeta>"},
      {"GPano elements, no toolkit",
       "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">" + rdf + dc +
           "<rdf:Description rdf:about=\"\" xmlns:GPano=\"http://ns.google.com/photos/1.0/"
           "panorama/\"><GPano:PoseHeadingDegrees>30</GPano:PoseHeadingDegrees>"
           "<GPano:StitchingSoftware>S</GPano:StitchingSoftware>"
           "<GPano:InitialViewHeadingDegrees>5</GPano:InitialViewHeadingDegrees>"
           "</rdf:Description></rdf:RDF></x:xmpmeta>"},
      {"no GPano description, a toolkit",
       "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta "
       "xmlns:x=\"adobe:ns:meta/\" xmptk=\"Other 1\">" +
           rdf + dc + "</rdf:RDF></x:xmpmeta>" + std::string(70000, ' ') + "<?xpacket end=\"w\"?>"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Still *still = makeTestStill(6000, 3000, STJ_EQUIR);
    still->xmp = makeXmp(c.packet);
    ASSERT_NE(still->xmp, nullptr);
    // The toolkit is not ours yet, so there is no version before the merge.
    ASSERT_TRUE(std::isnan(getXMPVersion(still->xmp)));
    still->bear = 77, still->tilt = 0, still->roll = 0;
    ASSERT_EQ(updateStillXMP(still, "test"), 0);
    std::string text = still->xmp->xml->source->chars;
    // 31 is the segment overhead worked out in WriteXMPMetaFileWritesOneSegment, so the merged
    // packet has to fit in one segment.
    EXPECT_LE(text.size() + 31, 65535u); // padding gave way
    EXPECT_DOUBLE_EQ(getXMPVersion(still->xmp), 3.11);
    EXPECT_EQ(getXMPNumber(still->xmp, META_BEARING), 77);
    EXPECT_EQ(getXMPNumber(still->xmp, META_FULL_PANO_Y), 3000);
    // In the second case, the packet's InitialViewHeadingDegrees of 5 is dropped rather than kept.
    EXPECT_EQ(getXMPString(still->xmp, META_VIEW_BEARING), nullptr); // not known to the still
    EXPECT_EQ(countWord(text, "PoseHeadingDegrees"), 2); // one element: start and end tags
    EXPECT_NE(text.find("<dc:title>Harbour</dc:title>"), std::string::npos);
    // A merge adds no CreatorTool, unlike a freshly built packet, and the old toolkit name is
    // replaced.
    EXPECT_EQ(text.find("xmp:CreatorTool"), std::string::npos);
    EXPECT_EQ(text.find("Other 1"), std::string::npos);
    // Only the cases that had a GPano description carried StitchingSoftware, which has to be kept.
    if (!std::string(c.what).starts_with("no GPano")) {
      EXPECT_NE(text.find("StitchingSoftware"), std::string::npos);
    }
    freeStill(still);
  }
}

TEST(XMPTest, WriteXMPMetaFileWritesOneSegment) {
  XMP *xmp = makeXmp(makeGPanoPacket("", "GPano:PoseHeadingDegrees=\"90\"", ""));
  std::string path = makeScratchDir() + "/segment.bin";
  // The segment written must equal what makeXmpSegment builds from the same packet text.
  File *file = makeFile(nullptr, path.c_str(), FILE_READWRITE);
  ASSERT_EQ(writeXMPMetaFile(xmp, file), 0);
  freeFile(file);
  std::string packet = xmp->xml->source->chars;
  EXPECT_EQ(readWholeFile(path), makeXmpSegment(packet));
  EXPECT_EQ(writeXMPMetaFile(nullptr, file), -2);
  EXPECT_EQ(writeXMPMetaFile(xmp, nullptr), -2);
  freeXMP(xmp);

  // 65504 bytes of packet fit a segment exactly; one more does not.
  for (size_t total : {size_t(65504), size_t(65505)}) {
    // The filler is an XML comment placed before the closing xmpmeta tag, so the packet stays
    // well-formed. Since "<!--" and "-->" add 7 bytes, total - size - 7 letters bring the packet
    // to exactly total bytes.
    std::string big = makeGPanoPacket("", "", "");
    big.insert(big.size() - std::strlen("</x:xmpmeta>"),
               "<!--" + std::string(total - big.size() - 7, 'a') + "-->");
    ASSERT_EQ(big.size(), total);
    xmp = makeXmp(big);
    ASSERT_NE(xmp, nullptr);
    file = makeFile(nullptr, path.c_str(), FILE_READWRITE);
    // The length field counts itself (2 bytes), the 29-byte identifier and the packet, so 2 + 29 +
    // 65504 = 65535 is the most it holds. The file then has 65535 + 2 bytes with the marker, and
    // one byte more returns -4 and writes nothing.
    EXPECT_EQ(writeXMPMetaFile(xmp, file), total == 65504 ? 0 : -4);
    freeFile(file);
    EXPECT_EQ(readWholeFile(path).size(), total == 65504 ? 65535 + 2 : 0);
    freeXMP(xmp);
  }
}

TEST(XMPTest, ReadXMPFromFileWalksTheAppSegments) {
  const std::string jpeg = makeSphereJpeg(64, 32);
  const std::string packet =
      makeGPanoPacket("", "GPano:PoseHeadingDegrees=\"45\" GPano:PosePitchDegrees=\"5\"", "");
  // An APP1 segment that is not XMP; the length is given because the literal holds NUL bytes that
  // would otherwise end the string early.
  const std::string exifLike = makeSegment(0xE1, std::string("Exif\0\0junk", 10));
  struct Case {
    const char *what;
    std::string name;
    std::string bytes;
    bool found;
  };
  // Capital .JPEG is accepted, while .png is refused even with a valid segment inside. The
  // cut-short case keeps 2 + 33 + 20 bytes: the SOI, then marker, length and 29-byte identifier,
  // then only 20 packet bytes. The identifier-only case is the literal's 28 characters plus its
  // NUL, with no packet after them.
  const Case cases[] = {
      {"after SOI", "a.jpg", insertAfterSoi(jpeg, makeXmpSegment(packet)), true},
      {"after another APP1, upper-case extension", "b.JPEG",
       insertAfterSoi(jpeg, exifLike + makeXmpSegment(packet + "\n")), true},
      {"not a JPEG extension", "d.png", insertAfterSoi(jpeg, makeXmpSegment(packet)), false},
      {"no SOI", "e.jpg", "GIF89a" + makeXmpSegment(packet), false},
      {"segment cut short", "f.jpg",
       insertAfterSoi(jpeg, makeXmpSegment(packet)).substr(0, 2 + 33 + 20), false},
      {"length below the identifier", "g.jpg",
       insertAfterSoi(jpeg, makeSegment(0xE1, std::string("http://ns.adobe.com/xap/1.0/", 29))),
       false},
      {"not well-formed", "h.jpg",
       insertAfterSoi(jpeg, makeXmpSegment("<x:xmpmeta><a></x:xmpmeta>")), false},
      {"empty file", "i.jpg", "", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = writeScratchFile(c.name, c.bytes);
    // The reader's diagnostics are captured and thrown away.
    testing::internal::CaptureStdout();
    XMP *xmp = readXMPFromFile(nullptr, path.c_str());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(xmp != nullptr, c.found);
    if (xmp) {
      EXPECT_EQ(getXMPNumber(xmp, META_BEARING), 45);
      EXPECT_EQ(getXMPNumber(xmp, META_TILT), 5);
      EXPECT_EQ(std::string(xmp->xml->source->chars), packet); // a final line feed is dropped
    }
    freeXMP(xmp);
  }
  // A missing file yields null, and reading must not create it.
  EXPECT_EQ(readXMPFromFile(nullptr, (makeScratchDir() + "/missing.jpg").c_str()), nullptr);
  EXPECT_FALSE(std::filesystem::exists(makeScratchDir() + "/missing.jpg"));
}

TEST(XMPTest, XmpAfterTheQuantisationTablesIsNotRead) {
  const std::string jpeg = makeSphereJpeg(64, 32);
  // The XMP segment is placed after the DQT segment, and the reader is expected to return null for
  // it there.
  std::string path = writeScratchFile(
      "late.jpg", insertAfterDqt(jpeg, makeXmpSegment(makeGPanoPacket("", "", ""))));
  EXPECT_EQ(readXMPFromFile(nullptr, path.c_str()), nullptr);
}

// What we write, exiftool reads; and what we write, we read back.
TEST(XMPTest, OurPacketRoundTripsThroughAFile) {
  Still *still = makeTestStill(6000, 2000, STJ_EQUIR);
  // The pose and a full initial view are set so that every GPano element is written.
  still->bear = 271.25, still->tilt = 1.5, still->roll = -2;
  still->initbear = 10, still->inittilt = 20, still->initroll = 0, still->initpower = 0.5;
  ASSERT_EQ(updateStillXMP(still, "test"), 0);
  std::string path = makeScratchDir() + "/ours.jpg";
  std::string jpeg = makeSphereJpeg(64, 32);
  File *file = makeFile(nullptr, path.c_str(), FILE_READWRITE);
  // The file is built by hand: the 2-byte SOI, then the XMP segment, then the rest of the JPEG.
  ASSERT_EQ(writeFile(file, jpeg.data(), 2), 0);
  ASSERT_EQ(writeXMPMetaFile(still->xmp, file), 0);
  ASSERT_EQ(writeFile(file, jpeg.data() + 2, int64_t(jpeg.size() - 2)), 0);
  freeFile(file);

  XMP *back = readXMPFromFile(nullptr, path.c_str());
  ASSERT_NE(back, nullptr);
  EXPECT_DOUBLE_EQ(getXMPVersion(back), 3.11);
  const int ids[] = {META_BEARING,     META_TILT,     META_ROLL,         META_FULL_PANO_X,
                     META_FULL_PANO_Y, META_CROP_TOP, META_VIEW_BEARING, META_VIEW_POWER};
  // Every number read from the file must equal the one in the record it was written from.
  for (int id : ids) EXPECT_EQ(getXMPNumber(back, id), getXMPNumber(still->xmp, id)) << id;
  freeXMP(back);

  // The exiftool half is skipped where exiftool is absent; the read-back checks above have already
  // run by then.
  if (!haveProgram("exiftool")) GTEST_SKIP() << "exiftool not installed";
  // InitialCameraDolly 0.683772 is initpower 0.5 converted: 1 - 10^-0.5 rounds to it, in line with
  // power 1 giving 0.9 and power 2 giving 0.99.
  std::map<std::string, std::string> expected = {{"ProjectionType", "equirectangular"},
                                                 {"UsePanoramaViewer", "True"},
                                                 {"CroppedAreaImageWidthPixels", "6000"},
                                                 {"CroppedAreaImageHeightPixels", "2000"},
                                                 {"FullPanoWidthPixels", "6000"},
                                                 {"FullPanoHeightPixels", "3000"},
                                                 {"CroppedAreaLeftPixels", "0"},
                                                 {"CroppedAreaTopPixels", "1000"},
                                                 {"PoseHeadingDegrees", "271.25"},
                                                 {"PosePitchDegrees", "1.5"},
                                                 {"PoseRollDegrees", "-2"},
                                                 {"InitialViewHeadingDegrees", "10"},
                                                 {"InitialViewPitchDegrees", "20"},
                                                 {"InitialViewRollDegrees", "0"},
                                                 {"InitialCameraDolly", "0.683772"}};
  EXPECT_EQ(readTagsWithExiftool(path, {"-XMP-GPano:all"}), expected);
  freeStill(still);
}

// Real files from cameras and other programs: no crash, no leak, and no
// GPano values where there are none.
TEST(XMPTest, CameraFilesReadWithoutHarm) {
  NEED_SAMPLES();
  // memInUse is sampled first, so any record left unfreed shows up as a difference at the end.
  int64_t before = memInUse();
  int records = 0;
  for (const auto &entry : std::filesystem::directory_iterator(samplesDir() + "/camera-files")) {
    std::string path = entry.path().string();
    testing::internal::CaptureStdout();
    XMP *xmp = readXMPFromFile(nullptr, path.c_str());
    if (xmp) {
      records++;
      // dumpXMP runs on every record found, to exercise printing on real data; its output is
      // captured and dropped.
      dumpXMP(xmp);
      EXPECT_TRUE(std::isnan(getXMPNumber(xmp, META_BEARING))) << path;
      EXPECT_TRUE(std::isnan(getXMPVersion(xmp))) << path;
    }
    testing::internal::GetCapturedStdout();
    freeXMP(xmp);
  }
  // At least one sample must hold a packet, or the checks in the loop would have tested nothing.
  EXPECT_GT(records, 0);
  EXPECT_EQ(memInUse(), before);
}
