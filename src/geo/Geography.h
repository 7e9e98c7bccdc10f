// Text forms of geographic positions: the notations the program writes, the
// grammar it reads, the single-value readers of the geography dialog and the
// sixteen compass points.
//
// Result codes of the readers here and in UTM.h:
//   0 good, -1 null argument, -3 allocation failed, -1001 empty text,
//   -1011 latitude format, -1012 latitude range, -1013 latitude without
//   longitude, -1014 longitude format, -1015 longitude range,
//   -1021 not in UTM form (internal), -1022 UTM zone, -1023 UTM band letter,
//   -1024 UTM easting not a number, -1025 UTM easting out of range,
//   -1026 UTM northing not a number, -1027 UTM northing out of range,
//   -1028 UTM band letter does not match the latitude,
//   -1031/-1032 bearing format/range, -1041/-1042 elevation format/range,
//   -1051/-1052 tilt format/range, -1099 characters left over.
#pragma once

#include "foundation/String.h"
#include "geo/LatLon.h"

// Formatting types of geography().
enum {
  GEO_DMS = 1000,  // N51º28'37.9" W0º00'05.0"
  GEO_DM = 1001,   // N51º28.632 W0º00.084
  GEO_UTM = 1002,  // zone and band, easting, northing: 30T 453312 4797966
  GEO_DEG5 = 1003, // 51.47720 -0.00140
  GEO_DEG6 = 1004, // 51.477200 -0.001400
  GEO_DEG7 = 1005, // 51.4772000 -0.0014000
};

// The geography() type for a display format chosen by the user (0, 1, 2, 5,
// 6, 7), or 0 for a format that gives no text.
int getGeographyType(int displayFormat);

// A new String with the position in the notation of type, or null when the
// latitude is outside -90..90, the longitude outside -180..180 (NaN included)
// or the type is unknown (which prints a line). UTM outside its latitudes
// gives the text "UTM undefined".
String *geography(LatLon position, int type);

// Reads a position in degrees (decimal, degrees-minutes or
// degrees-minutes-seconds with signs or hemisphere letters) or as a UTM
// reference. Returns 0 with out filled, or a result code.
int latLonFromString(const String *text, LatLon *out);

// Reads a bearing in -360..360 into 0..360 (360 excluded). Returns 0, -1,
// -1001, -1031, -1032 or -1099.
int bearingFromString(const String *text, double *out);

// Reads an elevation in -21,000,000..1,300,000,000 (the caller's unit).
// Returns 0, -1, -1001, -1041, -1042 or -1099.
int elevationFromString(const String *text, double *out);

// Reads a tilt in -90..90. Returns 0, -1, -1001, -1051, -1052 or -1099.
int tiltFromString(const String *text, double *out);

// The name of the compass point nearest to the bearing ("N", "NNE", ...), or
// null for a bearing outside 0..360.
const char *compassPoint(double bearing);
