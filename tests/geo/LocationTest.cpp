/*
 * Checks makeLocationDocumentFor, which writes a named position as a GPX or KML document and, for
 * a finite bearing, adds a 5 km direction line and five tick marks; makeWebMapAddress is checked
 * as well. The helpers pull coordinates straight out of the text with sscanf rather than parsing
 * XML. They therefore depend on the exact layout: GPX lat/lon attribute pairs and KML coordinate
 * lines indented by three spaces. expectTicks checks the tick geometry with getKm, and further
 * tests pass the documents to gpsbabel, Python's ElementTree and the program's own XML reader.
 */
#include "geo/Location.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "RunProgram.h"
#include "TakeText.h"
#include "TestSupport.h"
#include "foundation/XML.h"
#include "geo/Earth.h"

namespace {

std::string makeDocument(LatLon location, double bearing, int isKML, const char *name) {
  return takeText(makeLocationDocumentFor(location, bearing, isKML, name));
}

// Every position written as lat="..." lon="..." (GPX), in document order.
std::vector<LatLon> readGPXPoints(const std::string &doc) {
  std::vector<LatLon> points;
  // Each search restarts one past the last match, so every attribute pair is read once. Waypoints
  // and track points both match, and a match whose numbers do not scan is skipped.
  for (size_t at = doc.find(" lat=\""); at != std::string::npos; at = doc.find(" lat=\"", at + 1)) {
    LatLon p;
    if (std::sscanf(doc.c_str() + at, " lat=\"%lf\" lon=\"%lf\"", &p.lat, &p.lon) == 2)
      points.push_back(p);
  }
  return points;
}

// Every KML coordinate line "   lon,lat,0", in document order.
std::vector<LatLon> readKMLPoints(const std::string &doc) {
  std::vector<LatLon> points;
  // KML writes longitude before latitude, hence the reversed targets. The whitespace in the format
  // also lets deeper indents through, and lines that are not a number pair are dropped.
  for (size_t at = doc.find("\n   "); at != std::string::npos; at = doc.find("\n   ", at + 1)) {
    LatLon p;
    if (std::sscanf(doc.c_str() + at, "\n   %lf,%lf,0", &p.lon, &p.lat) == 2) points.push_back(p);
  }
  return points;
}

double getKm(LatLon a, LatLon b) {
  // The π/180 factor shows that angleBetween gives degrees of arc; in radians, times the radius,
  // that becomes great-circle length in km.
  return angleBetween(a, b) * 0.017453292519943295 * EARTH_RADIUS_KM;
}

// Checks the five ticks: P k km out, the ends s (or 2 s for the arrowhead)
// from P, across the line for k = 1..4 and swept back for k = 5.
void expectTicks(const std::vector<LatLon> &ticks, LatLon loc, double s) {
  // Five triples, each holding one end, the centre P on the line and the other end.
  ASSERT_EQ(ticks.size(), 15u);
  const double slack = 0.0003; // six decimals of a degree, about 0.1 m
  for (int k = 1; k <= 5; k++) {
    LatLon a = ticks[3 * k - 3], p = ticks[3 * k - 2], b = ticks[3 * k - 1];
    double half = k < 5 ? s : 2 * s;
    EXPECT_NEAR(getKm(loc, p), k, slack) << k;
    EXPECT_NEAR(getKm(a, p), half, slack) << k;
    EXPECT_NEAR(getKm(b, p), half, slack) << k;
    // Pythagoras on the local plane: for k = 1 and s = 0.025, an end lies √(1 + 0.000625) ≈
    // 1.000312 km from the position.
    double across = std::sqrt(k * k + half * half); // distance of an end at right angles
    if (k < 5) {
      EXPECT_NEAR(getKm(loc, a), across, slack) << k;
    } else {
      // Each end must be nearer the position than P by more than 0.8 of its length. With s = 0.025
      // the ends are 0.05 km long, so they must lie under 5 − 0.04 = 4.96 km from the position.
      EXPECT_LT(getKm(loc, a), k - 0.8 * half) << "the arrowhead points outwards";
      EXPECT_LT(getKm(loc, b), k - 0.8 * half) << "the arrowhead points outwards";
    }
  }
}

// The whole expected GPX for a position with no bearing: the name's underscores become spaces and
// coordinates carry six decimals. The macros are spliced in by literal concatenation, and any
// change to the header, namespaces or waypoint extensions must be matched here byte for byte.
const char GPX_WITHOUT_BEARING[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\" ?>\n"
                                   "<gpx version=\"1.1\" creator=\"Skylumen 3.11\"\n"
                                   " xmlns=\"http://www.topografix.com/GPX/1/1\"\n"
                                   " xmlns:atlasine=\"" ATLASINE_NAMESPACE "\"\n"
                                   " xmlns:mytrails=\"http://www.frogsparks.com/mytrails\"\n"
                                   " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"\n"
                                   " xsi:schemaLocation=\"http://www.topografix.com/GPX/1/1\n"
                                   "  http://www.topografix.com/GPX/1/1/gpx.xsd\" >\n"
                                   " <metadata>\n"
                                   "  <link href=\"" SKYLUMEN_WEBSITE "\">\n"
                                   "   <text>Skylumen website</text>\n"
                                   "  </link>\n"
                                   " </metadata>\n"
                                   " <wpt lat=\"-33.856784\" lon=\"151.215297\">\n"
                                   "  <name>Opera House</name>\n"
                                   "  <extensions>\n"
                                   "  <atlasine:colour>00da411b</atlasine:colour>\n"
                                   "  <mytrails:color>-2473701</mytrails:color>\n"
                                   "  <atlasine:icon>samples\\photo.png</atlasine:icon>\n"
                                   "  </extensions>\n"
                                   " </wpt>\n"
                                   "</gpx>";

// A small Python check of a KML document given on standard input: prints
// the placemark names, then the number of coordinates of each LineString.
const char KML_CHECK[] = "import sys, xml.etree.ElementTree as E\n"
                         "ns = {'k': 'http://www.opengis.net/kml/2.2'}\n"
                         "root = E.fromstring(sys.stdin.buffer.read())\n"
                         "doc = root.find('k:Document', ns)\n"
                         "print(doc.find('k:name', ns).text)\n"
                         "for p in doc.findall('k:Placemark', ns):\n"
                         "    print(p.find('k:name', ns).text)\n"
                         "for c in doc.iter('{http://www.opengis.net/kml/2.2}coordinates'):\n"
                         "    print(len(c.text.split()))\n";

} // namespace

TEST(LocationTest, GPXWithoutBearingHoldsOnlyTheWaypoint) {
  EXPECT_EQ(makeDocument(LatLon{-33.856784, 151.215297}, NAN, 0, "Opera_House"),
            GPX_WITHOUT_BEARING);
}

TEST(LocationTest, GPXDrawsTheDirectionWithTicks) {
  // At the origin with bearing 90, the first track is the two-point direction line out to 5 km
  // east.
  std::string doc = makeDocument(LatLon{0, 0}, 90, 0, "p");
  EXPECT_NE(doc.find(" <trk>\n  <name>5km at bearing 90</name>\n  <trkseg>\n"
                     "    <trkpt lat=\"0.000000\" lon=\"0.000000\"/>\n"
                     "    <trkpt lat=\"0.000000\" lon=\"0.044916\"/>\n  </trkseg>\n </trk>\n"),
            std::string::npos);
  for (const char *name : {"1km", "2km", "3km", "4km", "5km"})
    EXPECT_NE(doc.find(std::string("  <name>") + name + "</name>\n"), std::string::npos);
  EXPECT_EQ(doc.substr(doc.size() - 14), " </trk>\n</gpx>");
  std::vector<LatLon> points = readGPXPoints(doc);
  // Eighteen points: the waypoint, the two ends of the direction line and fifteen tick points,
  // hence the offset of three.
  ASSERT_EQ(points.size(), 18u);
  expectTicks(std::vector<LatLon>(points.begin() + 3, points.end()), LatLon{0, 0}, 0.025);

  // The name rounds the bearing; the line follows it exactly.
  LatLon loc = {46.5, 7.9};
  doc = makeDocument(loc, 359.6, 0, "p");
  EXPECT_NE(doc.find("<name>5km at bearing 360</name>"), std::string::npos);
  points = readGPXPoints(doc);
  ASSERT_EQ(points.size(), 18u);
  LatLon end = destinationPoint(loc, 359.6, 5);
  // points[2] is the far end of the line. A bearing of 359.6 lies just west of north, so that
  // end's longitude falls below 7.9.
  EXPECT_NEAR(points[2].lat, end.lat, 1e-6);
  EXPECT_NEAR(points[2].lon, end.lon, 1e-6);
  EXPECT_LT(points[2].lon, loc.lon);
  expectTicks(std::vector<LatLon>(points.begin() + 3, points.end()), loc, 0.025);
}

TEST(LocationTest, KMLCameraLineAndTicks) {
  LatLon loc = {46.5, 7.9};
  std::string doc = makeDocument(loc, NAN, 1, "Eiger_view");
  // rfind from position 0 can only match at the start, so a result of 0 proves the document begins
  // with this header.
  ASSERT_EQ(doc.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<kml xmlns=\"http://www.opengis.net/kml/2.2\">\n"
                      "<!-- writer: Skylumen 3.11 (" SKYLUMEN_WEBSITE ") -->\n"
                      "<Document><name>Eiger view</name>\n<Camera>\n",
                      0),
            0u);
  // Without a bearing the camera stands 0.171 km due south, heading North.
  char camera[200];
  // 0.171 km over EARTH_RADIUS_KM gives radians, and times 180/π gives degrees: about 0.0015
  // degrees south of 46.5.
  std::snprintf(camera, sizeof camera,
                "  <latitude>%0.6f</latitude>\n  <longitude>7.900000</longitude>\n"
                "  <heading>0.0</heading>\n  <altitude>100.0</altitude>\n  <tilt>69.0</tilt>\n",
                46.5 - 0.171 / EARTH_RADIUS_KM * 57.29577951308232);
  EXPECT_NE(doc.find(camera), std::string::npos) << doc;
  // With no bearing the document ends after the single Point placemark.
  EXPECT_NE(doc.find("<Placemark><name>Eiger view</name>\n"
                     " <Point><coordinates>7.900000,46.500000,0</coordinates></Point>\n"
                     " </Placemark>\n</Document></kml>"),
            std::string::npos);

  doc = makeDocument(loc, 30, 1, "Eiger_view");
  EXPECT_NE(doc.find("  <heading>30.0</heading>\n"), std::string::npos);
  EXPECT_NE(doc.find(" <name>5km at bearing 30</name>\n"), std::string::npos);
  std::vector<LatLon> points = readKMLPoints(doc);
  // KML draws the line as 51 coordinates, one every 0.1 km from 0 to 5 km, followed by the fifteen
  // tick points. Its ticks are half as wide as those in GPX, 0.0125 km to each side.
  ASSERT_EQ(points.size(), 51u + 15u);
  for (int i = 0; i <= 50; i++) EXPECT_NEAR(getKm(loc, points[i]), i / 10.0, 0.0003) << i;
  expectTicks(std::vector<LatLon>(points.begin() + 51, points.end()), loc, 0.0125);
  EXPECT_EQ(doc.substr(doc.size() - 31), " </Placemark>\n</Document></kml>");
}

// A NaN coordinate, a latitude beyond 90 or a kind other than 0 (GPX) or 1 (KML) gives no
// document. An infinite bearing is treated like a missing one.
TEST(LocationTest, RefusesIncompleteLocationsAndBadKinds) {
  EXPECT_EQ(makeDocument(LatLon{NAN, 7.9}, 10, 0, "p"), "(null)");
  EXPECT_EQ(makeDocument(LatLon{46.5, NAN}, 10, 1, "p"), "(null)");
  EXPECT_EQ(makeDocument(LatLon{91, 7.9}, 10, 1, "p"), "(null)");
  EXPECT_EQ(makeDocument(LatLon{46.5, 7.9}, 10, 2, "p"), "(null)");
  EXPECT_EQ(makeDocument(LatLon{46.5, 7.9}, 10, -1, "p"), "(null)");
  EXPECT_EQ(makeDocument(LatLon{46.5, 7.9}, INFINITY, 0, "p"),
            makeDocument(LatLon{46.5, 7.9}, NAN, 0, "p"));
}

TEST(LocationTest, GpsbabelReadsTheGPX) {
  if (!haveProgram("gpsbabel")) GTEST_SKIP() << "gpsbabel is not installed";
  std::string dir = makeScratchDir();
  std::string path = dir + "/view.gpx";
  ASSERT_TRUE(
      writeWholeFile(path, makeDocument(LatLon{51.4772, -0.0014}, 90, 0, "Kew_\xc3\xbc <&\"'>")));
  std::string out;
  ASSERT_EQ(runProgram({"gpsbabel", "-i", "gpx", "-f", path, "-o", "unicsv", "-F", "-"}, "", &out),
            0)
      << out;
  // Removes carriage returns so the comparison holds whatever line endings gpsbabel writes.
  std::erase(out, '\r');
  // unicsv quotes the name and doubles its inner quote mark, and the underscore comes back as a
  // space.
  EXPECT_EQ(out, "No,Latitude,Longitude,Name\n1,51.477200,-0.001400,\"Kew \xc3\xbc <&\"\"'>\"\n");
  // With -t gpsbabel keeps the tracks: six are expected (the direction line and five ticks), with
  // 17 points from the first track on.
  ASSERT_EQ(
      runProgram({"gpsbabel", "-t", "-i", "gpx", "-f", path, "-o", "gpx", "-F", "-"}, "", &out), 0)
      << out;
  EXPECT_NE(out.find("<name>5km at bearing 90</name>"), std::string::npos) << out;
  std::vector<LatLon> points = readGPXPoints(out.substr(out.find("<trk>")));
  ASSERT_EQ(points.size(), 2u + 15u) << out;
  EXPECT_NEAR(getKm(points[0], points[1]), 5, 0.0003); // the direction track
  size_t tracks = 0;
  for (size_t at = out.find("<trk>"); at != std::string::npos; at = out.find("<trk>", at + 1))
    tracks++;
  EXPECT_EQ(tracks, 6u);
}

TEST(LocationTest, DocumentsAreWellFormedXML) {
  if (!haveProgram("python3")) GTEST_SKIP() << "python3 is not installed";
  const char *name = "A_&_B <\"quoted\"> \xc3\xa9t\xc3\xa9";
  std::string out;
  std::string kml = makeDocument(LatLon{-12.5, -77.25}, 200, 1, name);
  // The check prints the document name, each placemark name, then the coordinate count of each
  // LineString: 51 for the line and 3 for each tick, after the leading 1. Escaped characters must
  // come back as written.
  ASSERT_EQ(runProgram({"python3", "-c", KML_CHECK}, kml, &out), 0) << out;
  const char *expected = "A & B <\"quoted\"> \xc3\xa9t\xc3\xa9\n"
                         "A & B <\"quoted\"> \xc3\xa9t\xc3\xa9\n"
                         "5km at bearing 200\n1km\n2km\n3km\n4km\n5km\n"
                         "1\n51\n3\n3\n3\n3\n3\n";
  EXPECT_EQ(out, expected);
  std::string gpx = makeDocument(LatLon{-12.5, -77.25}, 200, 0, name);
  const char *gpxCheck = "import sys, xml.etree.ElementTree as E\n"
                         "root = E.fromstring(sys.stdin.buffer.read())\n"
                         "print(root.find('{http://www.topografix.com/GPX/1/1}wpt/"
                         "{http://www.topografix.com/GPX/1/1}name').text)\n";
  ASSERT_EQ(runProgram({"python3", "-c", gpxCheck}, gpx, &out), 0) << out;
  EXPECT_EQ(out, "A & B <\"quoted\"> \xc3\xa9t\xc3\xa9\n");
}

// The program's own reader must parse both kinds. The holder (wpt or Document) is searched from
// the root's first child, and its name child is read back with escapes undone; the test frees that
// String.
TEST(LocationTest, OurXMLReaderParsesTheDocuments) {
  const char *name = "A_&_B <\"quoted\">";
  struct Case {
    int isKML;
    const char *root, *holder;
  } cases[] = {{0, "gpx", "wpt"}, {1, "kml", "Document"}};
  for (const Case &c : cases) {
    XML *xml = makeXML(nullptr);
    ASSERT_NE(xml, nullptr);
    String *doc = makeLocationDocumentFor(LatLon{-12.5, -77.25}, 200, c.isKML, name);
    ASSERT_EQ(parseXML(xml, doc, "location"), 0) << xml->result->chars;
    ASSERT_NE(findXMLItem(xml->root, c.root), nullptr);
    XMLitem *holder = findXMLItem(xml->root->firstChild, c.holder);
    ASSERT_NE(holder, nullptr) << c.holder;
    String *value = getXMLChildValue(holder, "name");
    ASSERT_NE(value, nullptr);
    EXPECT_STREQ(value->chars, "A & B <\"quoted\">");
    freeString(value);
    freeXML(xml);
  }
}

TEST(LocationTest, BuildsTheWebMapAddress) {
  String *address = nullptr;
  // Type 0 gives t=k and type 1 gives t=m, both with the position to six decimals and the given
  // zoom.
  ASSERT_EQ(makeWebMapAddress(LatLon{51.5, -0.25}, 16, 0, &address), 0);
  EXPECT_STREQ(address->chars, "https://" SKYLUMEN_MAP_HOST "/maps?ll=51.500000,-0.250000&t=k&z=16"
                               "&q=loc:51.500000,-0.250000");
  freeString(address);
  ASSERT_EQ(makeWebMapAddress(LatLon{-1, 2}, 12, 1, &address), 0);
  EXPECT_STREQ(address->chars, "https://" SKYLUMEN_MAP_HOST "/maps?ll=-1.000000,2.000000&t=m&z=12"
                               "&q=loc:-1.000000,2.000000");
  freeString(address);
  testing::internal::CaptureStdout();
  // An unknown type gives -2 and a report, and the out pointer is set to null. The null check
  // depends on that, because address still held the String freed just above.
  EXPECT_EQ(makeWebMapAddress(LatLon{51.5, -0.25}, 16, 2, &address), -2);
  EXPECT_NE(testing::internal::GetCapturedStdout(), ""); // reported
  EXPECT_EQ(address, nullptr);
  EXPECT_EQ(makeWebMapAddress(LatLon{NAN, 0}, 16, 0, &address), -3);
  EXPECT_EQ(makeWebMapAddress(LatLon{0, 0}, 16, 0, nullptr), -1);
}
