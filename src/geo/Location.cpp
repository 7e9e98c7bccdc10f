/*
 * Builds a GPX or KML document that marks a picture's position. When the bearing is a number, it
 * also draws a line of LOCATION_LINE_KM kilometres along that bearing, with a tick at each whole
 * kilometre and the last tick swept back into an arrowhead. It also builds a web map address for a
 * position. Every piece is appended to one std::string, through add or by concatenation, and is
 * copied into a new String at the end. The picture name is escaped once, and that same text is
 * used for the waypoint, the KML document and its placemark.
 */
#include "geo/Location.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "geo/Earth.h"
#include "geo/Geography.h"

namespace {

const char *const VERSION = "3.11";
const char *const GPX_NAMESPACE = "http://www.topografix.com/GPX/1/1";
const char *const MYTRAILS_NAMESPACE = "http://www.frogsparks.com/mytrails";
const char *const XSI_NAMESPACE = "http://www.w3.org/2001/XMLSchema-instance";
const char *const KML_NAMESPACE = "http://www.opengis.net/kml/2.2";
// How far, in kilometres, the KML camera stands behind the location, opposite to the bearing.
const double CAMERA_BACK_KM = 0.171;

// Appends printf-formatted text to the document.
void add(std::string &doc, const char *format, ...) __attribute__((format(printf, 2, 3)));
void add(std::string &doc, const char *format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  // vsnprintf returns the length the whole text would need, so output longer than 511 bytes is cut
  // to what the buffer holds; a negative or zero result appends nothing.
  if (n > 0) doc.append(line, (size_t)n < sizeof line ? (size_t)n : sizeof line - 1);
}

// The picture name as document text: '_' shown as a blank, the characters
// that would end or break markup escaped, other control bytes made blanks.
std::string makeDocumentName(const char *name) {
  std::string out;
  for (const char *p = name ? name : ""; *p; p++) {
    switch (*p) {
    case '_':
      out += ' ';
      break;
    case '&':
      out += "&amp;";
      break;
    case '<':
      out += "&lt;";
      break;
    case '>':
      out += "&gt;";
      break;
    case '"':
      out += "&quot;";
      break;
    case '\'':
      out += "&apos;";
      break;
    default:
      // The unsigned cast keeps bytes of 0x80 and above, so UTF-8 names pass through unchanged;
      // tab is the only control byte kept.
      out += ((unsigned char)*p < 0x20 && *p != '\t') ? ' ' : *p;
      break;
    }
  }
  return out;
}

// The bearing as the track names show it: rounded to a whole degree.
int getNamedBearing(double bearing) {
  // Rounds half up for a non-negative bearing: 44.5 gives 45 and 359.6 gives 360.
  return (int)(bearing + 0.5);
}

// The tick at k km: its middle point P and its ends A and B, at distance s
// across the line, or swept back into an arrowhead for the last tick.
void getTick(LatLon loc, double bearing, int k, double halfWidth, LatLon tick[3]) {
  LatLon p = destinationPoint(loc, bearing, k);
  // Ticks before the last cross the line at right angles, halfWidth to each side; the tick at k
  // equal to LOCATION_LINE_KM turns 150 degrees from the bearing, so its ends lie 30 degrees back
  // toward the start at twice the distance, forming an arrowhead.
  double turn = k < LOCATION_LINE_KM ? 90 : 150;
  double s = k < LOCATION_LINE_KM ? halfWidth : 2 * halfWidth;
  // The ends are stored around the middle point as A, P, B, so drawing the three points in order
  // gives one stroke through P.
  tick[0] = destinationPoint(p, bearing + turn, s);
  tick[1] = p;
  tick[2] = destinationPoint(p, bearing - turn, s);
}

void addGPXHeader(std::string &doc) {
  add(doc, "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\" ?>\n");
  add(doc, "<gpx version=\"1.1\" creator=\"Skylumen %s\"\n", VERSION);
  add(doc, " xmlns=\"%s\"\n", GPX_NAMESPACE);
  add(doc, " xmlns:atlasine=\"%s\"\n", ATLASINE_NAMESPACE);
  add(doc, " xmlns:mytrails=\"%s\"\n", MYTRAILS_NAMESPACE);
  add(doc, " xmlns:xsi=\"%s\"\n", XSI_NAMESPACE);
  add(doc, " xsi:schemaLocation=\"%s\n", GPX_NAMESPACE);
  add(doc, "  %s/gpx.xsd\" >\n", GPX_NAMESPACE);
  add(doc, " <metadata>\n");
  add(doc, "  <link href=\"%s\">\n", SKYLUMEN_WEBSITE);
  add(doc, "   <text>Skylumen website</text>\n");
  add(doc, "  </link>\n");
  add(doc, " </metadata>\n");
}

void addGPXWaypoint(std::string &doc, LatLon loc, const std::string &name) {
  add(doc, " <wpt lat=\"%0.6f\" lon=\"%0.6f\">\n", loc.lat, loc.lon);
  doc += "  <name>" + name + "</name>\n";
  add(doc, "  <extensions>\n");
  add(doc, "  <atlasine:colour>00da411b</atlasine:colour>\n");
  add(doc, "  <mytrails:color>-2473701</mytrails:color>\n");
  add(doc, "  <atlasine:icon>samples\\photo.png</atlasine:icon>\n");
  add(doc, "  </extensions>\n");
  add(doc, " </wpt>\n");
}

void addGPXPoint(std::string &doc, LatLon p) {
  add(doc, "    <trkpt lat=\"%0.6f\" lon=\"%0.6f\"/>\n", p.lat, p.lon);
}

// One track of count points under a name.
void addGPXTrack(std::string &doc, const char *name, const LatLon *points, int count) {
  add(doc, " <trk>\n");
  add(doc, "  <name>%s</name>\n", name);
  add(doc, "  <trkseg>\n");
  for (int i = 0; i < count; i++) addGPXPoint(doc, points[i]);
  add(doc, "  </trkseg>\n");
  add(doc, " </trk>\n");
}

void addGPXDirection(std::string &doc, LatLon loc, double bearing) {
  char name[64];
  std::snprintf(name, sizeof name, "%gkm at bearing %d", (double)LOCATION_LINE_KM,
                getNamedBearing(bearing));
  LatLon line[2] = {loc, destinationPoint(loc, bearing, LOCATION_LINE_KM)};
  addGPXTrack(doc, name, line, 2);
  for (int k = 1; k <= LOCATION_LINE_KM; k++) {
    LatLon tick[3];
    // Ticks reach 25 metres to each side here, twice the KML half width of 0.0125 km.
    getTick(loc, bearing, k, 0.025, tick);
    std::snprintf(name, sizeof name, "%gkm", (double)k);
    addGPXTrack(doc, name, tick, 3);
  }
}

void makeGPX(std::string &doc, LatLon loc, double bearing, const std::string &name) {
  addGPXHeader(doc);
  addGPXWaypoint(doc, loc, name);
  if (!std::isnan(bearing)) addGPXDirection(doc, loc, bearing);
  add(doc, "</gpx>");
}

void addKMLPoint(std::string &doc, LatLon p) {
  // KML coordinates are written longitude first, then latitude and a zero altitude.
  add(doc, "   %0.6f,%0.6f,0\n", p.lon, p.lat);
}

// The camera stands a little behind the location, looking along the bearing.
void addKMLCamera(std::string &doc, LatLon loc, double bearing, const std::string &name) {
  bool hasBearing = !std::isnan(bearing);
  // For bearing 30 the camera is moved along 210, as normYaw normalises it, and faces heading 30
  // over the location; with no bearing it stands south of the location and faces heading 0.
  double back = hasBearing ? normYaw(bearing + 180) : 180;
  LatLon camera = destinationPoint(loc, back, CAMERA_BACK_KM);
  // This opens the Document element that makeKML closes at the end, so the camera must be written
  // before the style and the placemarks.
  doc += "<Document><name>" + name + "</name>\n";
  add(doc, "<Camera>\n");
  add(doc, "  <latitude>%0.6f</latitude>\n", camera.lat);
  add(doc, "  <longitude>%0.6f</longitude>\n", camera.lon);
  add(doc, "  <heading>%0.1f</heading>\n", hasBearing ? bearing : 0.0);
  add(doc, "  <altitude>%0.1f</altitude>\n", 100.0);
  add(doc, "  <tilt>%0.1f</tilt>\n", 69.0);
  add(doc, "  <altitudeMode>relativeToGround</altitudeMode>\n");
  add(doc, "  </Camera>\n");
}

void addKMLDirection(std::string &doc, LatLon loc, double bearing) {
  add(doc, "<Placemark>\n");
  add(doc, " <name>%gkm at bearing %d</name>\n", (double)LOCATION_LINE_KM,
      getNamedBearing(bearing));
  add(doc, " <styleUrl>#SG_style</styleUrl>\n");
  add(doc, " <LineString>\n");
  add(doc, "  <tessellate>1</tessellate>\n");
  add(doc, "  <altitudeMode>clampToGround</altitudeMode>\n");
  add(doc, "  <coordinates>\n");
  addKMLPoint(doc, loc);
  // After the start point, the line gets a point every tenth of a kilometre up to
  // LOCATION_LINE_KM, so it is given as great-circle steps of 100 metres.
  for (int i = 1; i <= 10 * LOCATION_LINE_KM; i++)
    addKMLPoint(doc, destinationPoint(loc, bearing, i / 10.0));
  add(doc, "   </coordinates>\n");
  add(doc, "  </LineString>\n");
  add(doc, " </Placemark>\n");
}

void addKMLTicks(std::string &doc, LatLon loc, double bearing) {
  for (int k = 1; k <= LOCATION_LINE_KM; k++) {
    LatLon tick[3];
    getTick(loc, bearing, k, 0.0125, tick);
    add(doc, "<Placemark>\n");
    add(doc, " <name>%gkm</name>\n", (double)k);
    add(doc, " <styleUrl>#SG_style</styleUrl>\n");
    add(doc, " <LineString>\n");
    add(doc, "   <coordinates>\n");
    for (LatLon p : tick) addKMLPoint(doc, p);
    add(doc, "   </coordinates>\n");
    add(doc, "   <tessellate>1</tessellate>\n");
    add(doc, "   <altitudeMode>clampToGround</altitudeMode>\n");
    add(doc, "  </LineString>\n");
    add(doc, " </Placemark>\n");
  }
}

void makeKML(std::string &doc, LatLon loc, double bearing, const std::string &name) {
  add(doc, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
  add(doc, "<kml xmlns=\"%s\">\n", KML_NAMESPACE);
  add(doc, "<!-- writer: Skylumen %s (%s) -->\n", VERSION, SKYLUMEN_WEBSITE);
  addKMLCamera(doc, loc, bearing, name);
  add(doc, "<Style id=\"SG_style\">\n");
  add(doc, " <LineStyle>\n");
  add(doc, "  <color>ff0060aa</color>\n");
  add(doc, "  <width>3</width>\n");
  add(doc, "  </LineStyle>\n");
  add(doc, " </Style>\n");
  doc += "<Placemark><name>" + name + "</name>\n";
  add(doc, " <Point><coordinates>%0.6f,%0.6f,0</coordinates></Point>\n", loc.lon, loc.lat);
  add(doc, " </Placemark>\n");
  if (!std::isnan(bearing)) {
    addKMLDirection(doc, loc, bearing);
    addKMLTicks(doc, loc, bearing);
  }
  add(doc, "</Document></kml>");
}

} // namespace

String *makeLocationDocumentFor(LatLon location, double bearing, int isKML,
                                const char *pictureName) {
  if (!isLatLonValid(location)) return nullptr;
  // Only 0, for GPX, and 1, for KML, are accepted; any other flag gives null.
  if (isKML != 0 && isKML != 1) return nullptr;
  // An infinite bearing becomes NaN as well, so the isnan tests in makeKML and makeGPX leave out
  // the line and ticks for any bearing that is not finite.
  if (!std::isfinite(bearing)) bearing = NAN; // no line for a direction that is not a number
  std::string name = makeDocumentName(pictureName);
  std::string doc;
  if (isKML)
    makeKML(doc, location, bearing, name);
  else
    makeGPX(doc, location, bearing, name);
  return makeString(nullptr, doc.c_str(), (int)doc.size());
}

int makeWebMapAddress(LatLon location, int zoom, int mapType, String **address) {
  if (!address) return -1;
  *address = nullptr;
  String *where = geography(location, GEO_DEG6);
  // Null here means the position is outside its ranges, and it is reported as -3, the same as a
  // failed allocation.
  if (!where) return -3;
  // The six-decimal text has one blank between latitude and longitude; turning it into a comma
  // gives a pair such as 51.477200,-0.001400 for the query.
  char *blank = std::strchr(where->chars, ' ');
  if (blank) *blank = ',';
  // Map type 0 selects letter k and 1 selects m; any other type prints a line, frees the text and
  // returns -2 with *address left null.
  char letter = mapType == 0 ? 'k' : mapType == 1 ? 'm' : 0;
  if (!letter) {
    std::printf("browseWebMap: unknown maptype [%d]\n", mapType);
    freeString(where);
    return -2;
  }
  *address = makeStringf("https://%s/maps?ll=%s&t=%c&z=%d&q=loc:%s", SKYLUMEN_MAP_HOST,
                         where->chars, letter, zoom, where->chars);
  freeString(where);
  // -3 when makeStringf gave no String.
  return *address ? 0 : -3;
}
