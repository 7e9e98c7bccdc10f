// Transverse Mercator series after Snyder (USGS Professional Paper 1395) on
// WGS 84, with e² rounded to 0.00669438 and the series constants derived from
// it written out in full so both directions agree to the last digit.
#include "geo/UTM.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/Angles.h"
#include "foundation/Diag.h"
#include "foundation/String.h"

namespace {

const double A = 6378137.0;              // semi-major axis, metres
const double E2 = 0.00669438;            // first eccentricity squared
const double EP2 = 0.006739496752268451; // second eccentricity squared
const double K0 = 0.9996;                // central scale factor
const double M0 = 0.9983242984503243;    // meridian arc coefficients
const double M1 = 0.002514607064228144;
const double M2 = 2.6390466021299826e-6;
const double M3 = 3.418046101696858e-9;
const double MU_DIVISOR = 6367449.145945056; // a (1 - e²/4 - 3e⁴/64 - 5e⁶/256)
const double F1 = 0.002518826588112575;      // footpoint latitude coefficients
const double F2 = 3.7009490465577744e-6;
const double F3 = 7.447813800519332e-9;
const double A_1_E2 = 6335439.32722994; // a (1 - e²)
const double FALSE_EASTING = 500000.0;
const double FALSE_NORTHING = 10000000.0;
const char BANDS[] = "CDEFGHJKLMNPQRSTUVWX";

bool isInRange(double v, double low, double high) {
  return v >= low && v <= high;
}

// The zone of a position, with the south-west Norway and Svalbard exceptions.
int getZone(double lat, double lon) {
  int zone = lon >= 180.0 ? 60 : (int)std::floor((lon + 180.0) / 6.0) + 1;
  if (lat >= 56.0 && lat < 64.0 && lon >= 3.0 && lon < 12.0) zone = 32;
  if (lat >= 72.0 && lat < 84.0 && lon >= 0.0) {
    if (lon < 9.0)
      zone = 31;
    else if (lon < 21.0)
      zone = 33;
    else if (lon < 33.0)
      zone = 35;
    else if (lon < 42.0)
      zone = 37;
  }
  return zone;
}

// Rounds a non-negative metre value as the grid references do: add a half and
// truncate.
int32_t roundMetres(double v) {
  return (int32_t)(v + 0.5);
}

// Reads a whole word as a number of metres, truncated; false when the word is
// not a number or the value does not fit.
bool readMetres(const char *word, int32_t *out) {
  double v = 0;
  const char *end = readDecimal(word, &v);
  if (end == word || *end != 0 || !std::isfinite(v)) return false;
  if (v <= -2147483648.0 || v >= 2147483648.0) return false;
  *out = (int32_t)v;
  return true;
}

// Reads the zone number at the start of word 1, after any leading zeros;
// *rest is what follows it.
int readZone(const char *word, int32_t *zone, const char **rest) {
  while (*word == '0') word++;
  double z = 0;
  const char *end = readDecimal(word, &z);
  if (end == word) z = 0; // only zeros, or no digits at all
  *rest = end;
  if (!(z >= 0 && z == std::floor(z) && z <= 2147483647.0)) {
    std::printf("UTMFromString: UTM zone [%f] is not a non-negative Int\n", z);
    return -1022;
  }
  if (z < 1 || z > 60) {
    std::printf("UTMFromString: UTM zone=%d is out of range\n", (int)z);
    return -1022;
  }
  *zone = (int32_t)z;
  return 0;
}

// Checks the band letter, upper-casing it.
int readBandLetter(char letter, char *band) {
  *band = (char)std::toupper((unsigned char)letter);
  if (*band == 0 || !std::strchr(BANDS, *band)) {
    std::printf("UTMFromString: UTM band bad letter='%c'\n", *band);
    return -1023;
  }
  return 0;
}

// Reads the band: the one character after the zone in word 1 of a three-word
// reference, or the one-character word 2 of a four-word reference.
int readBand(const String *text, int words, const char *rest, char *band) {
  if ((words == 3 && std::strlen(rest) != 1) || (words == 4 && *rest != 0)) {
    std::printf("UTMFromString: UTM unexpected word1 band='%s'\n", rest);
    return -1023;
  }
  if (words == 3) return readBandLetter(rest[0], band);
  String *w2 = wordString(text, 2);
  if (!w2) return -3;
  int rc = 0;
  if (std::strlen(w2->chars) != 1) {
    std::printf("UTMFromString: UTM bad word 2='%s'\n", w2->chars);
    rc = -1023;
  } else {
    rc = readBandLetter(w2->chars[0], band);
  }
  freeString(w2);
  return rc;
}

// Reads the zone and band words of a three- or four-word reference.
int readZoneBand(const String *text, int words, UTMcoord *out) {
  String *w1 = wordString(text, 1);
  if (!w1) return -3;
  const char *rest = nullptr;
  int rc = readZone(w1->chars, &out->zone, &rest);
  if (rc == 0) rc = readBand(text, words, rest, &out->band);
  freeString(w1);
  return rc;
}

// Reads the easting and northing words, the last two of the reference.
int readEastNorth(const String *text, int words, UTMcoord *out) {
  String *east = wordString(text, words - 1);
  String *north = wordString(text, words);
  int rc = 0;
  if (!east || !north)
    rc = -3;
  else if (!readMetres(east->chars, &out->easting)) {
    std::printf("UTMFromString: UTM easting bad: %s\n", east->chars);
    rc = -1024;
  } else if (!readMetres(north->chars, &out->northing)) {
    std::printf("UTMFromString: UTM northing bad: %s\n", north->chars);
    rc = -1026;
  }
  freeString(east);
  freeString(north);
  return rc;
}

} // namespace

char getUTMBand(double lat) {
  if (!isInRange(lat, -80.0, 84.0)) return 0;
  int index = (int)((lat + 80.0) / 8.0);
  return BANDS[index > 19 ? 19 : index];
}

int latLonToUTM(LatLon position, UTMcoord *out) {
  double lat = position.lat, lon = position.lon;
  if (!out) return -1;
  if (!isInRange(lat, -90.0, 90.0)) return -1011;
  if (!isInRange(lon, -180.0, 180.0)) return -1014;
  if (!isInRange(lat, -80.0, 84.0)) return -1027;
  int zone = getZone(lat, lon);
  double phi = lat * RAD_PER_DEG;
  double s = std::sin(phi), c = std::cos(phi), t = std::tan(phi);
  double n = A / std::sqrt(1.0 - E2 * s * s);
  double tt = t * t;
  double cc = EP2 * c * c;
  double a = c * (lon - (6.0 * zone - 183.0)) * RAD_PER_DEG;
  double m =
      A * (M0 * phi - M1 * std::sin(2 * phi) + M2 * std::sin(4 * phi) - M3 * std::sin(6 * phi));
  double a2 = a * a, a3 = a2 * a, a4 = a3 * a, a5 = a4 * a, a6 = a5 * a;
  double easting =
      K0 * n *
          (a + (1 - tt + cc) * a3 / 6 + (5 - 18 * tt + tt * tt + 72 * cc - 58 * EP2) * a5 / 120) +
      FALSE_EASTING;
  double northing = K0 * (m + n * t *
                                  (a2 / 2 + (5 - tt + 9 * cc + 4 * cc * cc) * a4 / 24 +
                                   (61 - 58 * tt + tt * tt + 600 * cc - 330 * EP2) * a6 / 720));
  if (lat < 0) northing += FALSE_NORTHING;
  out->zone = zone;
  out->band = getUTMBand(lat);
  out->easting = roundMetres(easting);
  out->northing = roundMetres(northing);
  return 0;
}

int UTMToLatLon(UTMcoord utm, LatLon *out) {
  if (!out) return -1;
  double northing = utm.northing;
  if (!(utm.band > 'M')) northing -= FALSE_NORTHING;
  double mu = northing / K0 / MU_DIVISOR;
  double p1 = mu + F1 * std::sin(2 * mu) + F2 * std::sin(4 * mu) + F3 * std::sin(6 * mu);
  double s = std::sin(p1), c = std::cos(p1), t = std::tan(p1);
  double w = 1.0 - E2 * s * s;
  double n1 = A / std::sqrt(w);
  double t1 = t * t;
  double c1 = EP2 * c * c;
  double r1 = A_1_E2 / std::pow(w, 1.5);
  double d = (utm.easting - FALSE_EASTING) / (n1 * K0);
  double d2 = d * d, d3 = d2 * d, d4 = d3 * d, d5 = d4 * d, d6 = d5 * d;
  double lat =
      (p1 - (n1 * t / r1) *
                (d2 / 2 - (5 + 3 * t1 + 10 * c1 - 4 * c1 * c1 - 9 * EP2) * d4 / 24 +
                 (61 + 90 * t1 + 298 * c1 + 45 * t1 * t1 - 252 * EP2 - 3 * c1 * c1) * d6 / 720)) *
      DEG_PER_RAD;
  if (!isInRange(lat, -80.0, 84.0)) return -1027;
  double lon = (6.0 * utm.zone - 183.0) +
               (d - (1 + 2 * t1 + c1) * d3 / 6 +
                (5 - 2 * c1 + 28 * t1 - 3 * c1 * c1 + 8 * EP2 + 24 * t1 * t1) * d5 / 120) /
                   c * DEG_PER_RAD;
  if (!isInRange(lon, -180.0, 180.0)) return -1025;
  char band = getUTMBand(lat);
  if (band != utm.band) {
    if (DiagTest)
      std::printf("UTMToLatLon: input band '%c' does not match lat=%.8g ('%c')\n", utm.band, lat,
                  band);
    return -1028;
  }
  out->lat = lat;
  out->lon = lon;
  return 0;
}

int UTMFromString(const String *text, UTMcoord *out) {
  if (!text || !out) return -1;
  int words = wordsString(text);
  if (std::strchr(text->chars, ',') || words < 3 || words > 4) return -1021;
  int rc = readZoneBand(text, words, out);
  if (rc == 0) rc = readEastNorth(text, words, out);
  return rc;
}

String *formatUTMcoord(UTMcoord utm) {
  return makeStringf("%d%c %d %d", (int)utm.zone, utm.band, (int)utm.easting, (int)utm.northing);
}

namespace {

const char *const UTM_TEST_TEXTS[] = {
    "21H 367566 6168688",      "48N 372323 142548",       "50J 390335 6466346",
    "54S 386537 3949633",      "35V 385819 6671651",      "32U 447779 5538911",
    "34H 261131 6242727",      "10T 560771 5273874",      "30T 453312 4797966",
    " 32u 447779  5538911 ",   "10t  560771     5273874", "30 T 453312 4797966",
    " 30  t  453300 4798000 ",
};

// The canonical upper-case form of a test text, or null.
String *makeCanonUTM(const String *text) {
  int words = wordsString(text);
  String *w[4] = {nullptr, nullptr, nullptr, nullptr};
  for (int i = 0; i < words && i < 4; i++) w[i] = wordString(text, i + 1);
  String *canon = nullptr;
  if (words == 3 && w[0] && w[1] && w[2])
    canon = makeStringf("%s %s %s", w[0]->chars, w[1]->chars, w[2]->chars);
  else if (words == 4 && w[0] && w[1] && w[2] && w[3])
    canon = makeStringf("%s%s %s %s", w[0]->chars, w[1]->chars, w[2]->chars, w[3]->chars);
  for (String *s : w) freeString(s);
  if (canon)
    for (char *p = canon->chars; *p; p++) *p = (char)std::toupper((unsigned char)*p);
  return canon;
}

void printUTMMismatch(int index, const String *canon, const String *text, UTMcoord a, int rca,
                      LatLon b, int rcb, UTMcoord c, int rcc, const String *result) {
  const char *res = result ? result->chars : "";
  std::printf("- - - - - - - - - - -\n");
  std::printf("UTMTests%d: canon='%s'\n", index, canon->chars);
  std::printf("UTMTestsA: Z=%d B=%c east=%d, north=%d [%d]\n", (int)a.zone, a.band, (int)a.easting,
              (int)a.northing, rca);
  std::printf("UTMTestsB: lat=%f lon=%f [%d]\n", b.lat, b.lon, rcb);
  std::printf("UTMTestsC: Z=%d B=%c east=%d, north=%d [%d]\n", (int)c.zone, c.band, (int)c.easting,
              (int)c.northing, rcc);
  std::printf("UTMTestsD: res='%s']\n", res);
  std::printf("UTMTests unexpected result:\n");
  std::printf("    utmstr: '%s'\n", text->chars);
  std::printf("  expected: '%s'\n", canon->chars);
  std::printf("- - - - - - - - - - -\n");
}

// One round trip; 0 when the reference comes back in its canonical form.
int testOneUTM(int index, const String *text) {
  String *canon = makeCanonUTM(text);
  if (!canon) {
    std::printf("UTMTests bad input string or alloc\n");
    return -3;
  }
  UTMcoord a = {0, '?', 0, 0}, c = {0, '?', 0, 0};
  LatLon b = {NAN, NAN};
  int rca = UTMFromString(text, &a);
  int rcb = rca ? rca : UTMToLatLon(a, &b);
  int rcc = rcb ? rcb : latLonToUTM(b, &c);
  String *result = rcc ? nullptr : formatUTMcoord(c);
  int rc = rcc;
  if (rc == 0 && !result)
    rc = -3;
  else if (rc == 0 && std::strcmp(result->chars, canon->chars) != 0)
    rc = -1;
  if (rc == -1) printUTMMismatch(index, canon, text, a, rca, b, rcb, c, rcc, result);
  freeString(result);
  freeString(canon);
  return rc;
}

} // namespace

int UTMTests() {
  int index = 0;
  for (const char *chars : UTM_TEST_TEXTS) {
    String *text = makeStringc(chars);
    if (!text) return -3;
    int rc = testOneUTM(++index, text);
    freeString(text);
    if (rc) return rc;
  }
  return 0;
}
