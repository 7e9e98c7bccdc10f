#include "geo/Geography.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/String.h"
#include "geo/Earth.h"
#include "geo/UTM.h"

namespace {

bool isInRange(double v, double low, double high) {
  return v >= low && v <= high;
}

bool isWhite(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

const char *skipWhite(const char *p) {
  while (isWhite(*p)) p++;
  return p;
}

// The magnitude of v in whole units of 1/parts degree, rounded to the
// nearest, so that a figure shown with fewer decimals than the value holds
// is the value's nearest and carries into the larger unit (59.96 seconds
// shown with one decimal are a minute more).
long long countDegreeParts(double v, double parts) {
  return std::llround(std::fabs(v) * parts);
}

String *formatDMS(double lat, double lon) {
  const long long tenthsPerDegree = 36000, tenthsPerMinute = 600;
  long long t[2] = {countDegreeParts(lat, tenthsPerDegree), countDegreeParts(lon, tenthsPerDegree)};
  int d[2], m[2];
  double s[2];
  for (int i = 0; i < 2; i++) {
    d[i] = (int)(t[i] / tenthsPerDegree);
    m[i] = (int)(t[i] % tenthsPerDegree / tenthsPerMinute);
    s[i] = (double)(t[i] % tenthsPerMinute) / 10;
  }
  return makeStringf("%c%d\u00ba%02d'%04.1f\" %c%d\u00ba%02d'%04.1f\"", lat >= 0 ? 'N' : 'S', d[0],
                     m[0], s[0], lon >= 0 ? 'E' : 'W', d[1], m[1], s[1]);
}

String *formatDM(double lat, double lon) {
  const long long partsPerDegree = 60000; // thousandths of a minute
  long long t[2] = {countDegreeParts(lat, partsPerDegree), countDegreeParts(lon, partsPerDegree)};
  int d[2];
  double m[2];
  for (int i = 0; i < 2; i++) {
    d[i] = (int)(t[i] / partsPerDegree);
    m[i] = (double)(t[i] % partsPerDegree) / 1000;
  }
  return makeStringf("%c%d\u00ba%06.3f %c%d\u00ba%06.3f", lat >= 0 ? 'N' : 'S', d[0], m[0],
                     lon >= 0 ? 'E' : 'W', d[1], m[1]);
}

String *formatUTM(LatLon position) {
  UTMcoord utm;
  if (latLonToUTM(position, &utm) != 0) return makeStringc("UTM undefined");
  return formatUTMcoord(utm);
}

String *formatDegrees(LatLon position, int decimals) {
  char format[32];
  std::snprintf(format, sizeof format, "%%0.%df %%0.%df", decimals, decimals);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  return makeStringf(format, position.lat, position.lon);
#pragma GCC diagnostic pop
}

// Length of a degree mark at p: ':', 'o', the Latin-1 bytes °, º and ø, or
// the UTF-8 forms of those three; 0 when none is there.
int getDegreeMarkLength(const char *p) {
  unsigned char c = (unsigned char)p[0], c2 = (unsigned char)p[1];
  if (c == ':' || c == 'o' || c == 0xB0 || c == 0xBA || c == 0xF8) return 1;
  if ((c == 0xC2 && (c2 == 0xB0 || c2 == 0xBA)) || (c == 0xC3 && c2 == 0xB8)) return 2;
  return 0;
}

// Reads a decimal number at *p; false when nothing was read. Notes whether
// its text held a decimal point.
bool readNumber(const char **p, double *value, bool *hasPoint) {
  const char *end = readDecimal(*p, value);
  if (end == *p) return false;
  *hasPoint = std::memchr(*p, '.', (size_t)(end - *p)) != nullptr;
  *p = end;
  return true;
}

// The degrees, minutes and seconds of one value at *p, without its sign.
// False on a format error.
bool readDegreesMinutesSeconds(const char **pp, double *value) {
  const char *p = *pp;
  double deg = 0, min = 0, sec = 0;
  bool degPoint = false, minPoint = false, secPoint = false;
  if (!readNumber(&p, &deg, &degPoint)) return false;
  p += getDegreeMarkLength(p);
  if (isDigit(*p)) {
    if (degPoint || !readNumber(&p, &min, &minPoint) || !(min < 60)) return false;
    if (*p == ':' || *p == '\'') p++;
    if (isDigit(*p)) {
      if (minPoint || !readNumber(&p, &sec, &secPoint) || !(sec < 60)) return false;
      if (*p == ':' || *p == '"') p++;
    }
  }
  *value = deg + min / 60 + sec / 3600;
  *pp = p;
  return true;
}

// One signed value: prefix sign or letter, degrees-minutes-seconds, suffix
// letter. pos and neg list the letters for the positive and negative sides.
bool readCoordinate(const char **pp, const char *pos, const char *neg, double *value) {
  const char *p = *pp;
  char prefix = 0;
  if (*p && std::strchr(pos, *p))
    prefix = '+';
  else if (*p && std::strchr(neg, *p))
    prefix = '-';
  else if (!isDigit(*p))
    return false;
  if (prefix) p++;
  double v = 0;
  if (!readDegreesMinutesSeconds(&p, &v)) return false;
  bool suffixPos = *p && std::strchr(pos, *p), suffixNeg = *p && std::strchr(neg, *p);
  if (suffixPos || suffixNeg) {
    if (prefix) return false;
    if (suffixNeg) v = -v;
    p++;
  } else if (prefix == '-') {
    v = -v;
  }
  *value = v;
  *pp = p;
  return true;
}

// The degree forms of latLonFromString, from the first non-blank character.
int readDegreePosition(const char *p, LatLon *out) {
  double lat = 0, lon = 0;
  if (!readCoordinate(&p, "Nn+", "Ss-", &lat)) return -1011;
  if (!isInRange(lat, -90, 90)) return -1012;
  const char *q = skipWhite(p);
  if (*q == ',') q = skipWhite(q + 1);
  if (*q == 0) return -1013;
  if (q == p) return -1011;
  p = q;
  if (!readCoordinate(&p, "Ee+", "Ww-", &lon)) return -1014;
  if (!isInRange(lon, -180, 180)) return -1015;
  q = skipWhite(p);
  if (*q) return q > p ? -1099 : -1014;
  out->lat = lat;
  out->lon = lon;
  return 0;
}

// The common grammar of the single-value readers; the range is checked by
// the caller. Returns 0, -1, -1001, formatError or -1099.
int readSingleValue(const String *text, double *out, int formatError) {
  if (!text || !out) return -1;
  const char *p = skipWhite(text->chars);
  if (*p == 0) return -1001;
  char sign = 0;
  if (*p == '+' || *p == '-') sign = *p++;
  if (!isDigit(*p) && *p != '.') return formatError;
  double v = 0;
  const char *end = readDecimal(p, &v);
  if (end == p) return formatError;
  if (*skipWhite(end)) return -1099;
  *out = sign == '-' ? -v : v;
  return 0;
}

} // namespace

int getGeographyType(int displayFormat) {
  switch (displayFormat) {
  case 0:
    return GEO_DMS;
  case 1:
    return GEO_DM;
  case 2:
    return GEO_UTM;
  case 5:
    return GEO_DEG5;
  case 6:
    return GEO_DEG6;
  case 7:
    return GEO_DEG7;
  default:
    return 0;
  }
}

String *geography(LatLon position, int type) {
  if (!isLatLonValid(position)) return nullptr;
  switch (type) {
  case GEO_DMS:
    return formatDMS(position.lat, position.lon);
  case GEO_DM:
    return formatDM(position.lat, position.lon);
  case GEO_UTM:
    return formatUTM(position);
  case GEO_DEG5:
    return formatDegrees(position, 5);
  case GEO_DEG6:
    return formatDegrees(position, 6);
  case GEO_DEG7:
    return formatDegrees(position, 7);
  default:
    std::printf("geography: Unknown LatLon formatting type: %d\n", type);
    return nullptr;
  }
}

int latLonFromString(const String *text, LatLon *out) {
  if (!text || !out) return -1;
  if (wordsString(text) > 4) return -1099;
  UTMcoord utm;
  int rc = UTMFromString(text, &utm);
  if (rc == 0) return UTMToLatLon(utm, out);
  if (rc != -1021) return rc;
  const char *p = skipWhite(text->chars);
  if (*p == 0) return -1001;
  return readDegreePosition(p, out);
}

int bearingFromString(const String *text, double *out) {
  double v = 0;
  int rc = readSingleValue(text, &v, -1031);
  if (rc) return rc;
  if (!isInRange(v, -360, 360)) return -1032;
  if (v < 0) v += 360;
  if (v >= 360 || v == 0) v = 0; // also turns -0 into 0
  *out = v;
  return 0;
}

int elevationFromString(const String *text, double *out) {
  double v = 0;
  int rc = readSingleValue(text, &v, -1041);
  if (rc) return rc;
  if (!isInRange(v, EARTH_ELEVATION_MIN, EARTH_ELEVATION_MAX)) return -1042;
  *out = v;
  return 0;
}

int tiltFromString(const String *text, double *out) {
  double v = 0;
  int rc = readSingleValue(text, &v, -1051);
  if (rc) return rc;
  if (!isInRange(v, -90, 90)) return -1052;
  *out = v;
  return 0;
}

const char *compassPoint(double bearing) {
  static const char *const NAMES[16] = {"N", "NNE", "NE", "ENE", "E", "ESE", "SE", "SSE",
                                        "S", "SSW", "SW", "WSW", "W", "WNW", "NW", "NNW"};
  if (!isInRange(bearing, 0, 360)) return nullptr;
  int index = (int)((bearing + 11.25) / 22.5);
  return NAMES[index % 16];
}
