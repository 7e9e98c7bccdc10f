// Universal Transverse Mercator grid references on the WGS 84 ellipsoid:
// conversion both ways, the text form "30T 453312 4797966" and a self-test.
//
// Result codes are the geography readers' (see Geography.h): 0 good, -3
// allocation, -1011/-1014 latitude/longitude out of range, -1021 not in UTM
// form, -1022 zone, -1023 band letter, -1024 easting not a number, -1025
// easting out of range, -1026 northing not a number, -1027 latitude outside
// the UTM range -80..84, -1028 band letter does not match the northing.
#pragma once

#include <cstdint>

#include "foundation/String.h"
#include "geo/LatLon.h"

struct UTMcoord {
  int32_t zone;     // 1..60
  char band;        // upper-case latitude band, one of "CDEFGHJKLMNPQRSTUVWX"
  int32_t easting;  // metres, including the false easting 500000
  int32_t northing; // metres, including the false northing in the south
};

// Converts a position to its grid reference, easting and northing rounded to
// whole metres, with the Norway and Svalbard zone exceptions. Returns 0, or
// -1011, -1014 or -1027.
int latLonToUTM(LatLon position, UTMcoord *out);

// Converts a grid reference to a position. Returns 0, or -1 (null out),
// -1025 (longitude beyond -180..180), -1027 (latitude beyond -80..84) or
// -1028 (the band letter is not that of the latitude; printed with the test
// flag on).
int UTMToLatLon(UTMcoord utm, LatLon *out);

// Reads the text form: three words ("30T 453312 4797966") or four ("30 T
// 453312 4797966"), band letter in either case. Returns 0, -1 for null
// arguments, -1021 when the text is not in UTM form (a comma, or not three or
// four words), -1022 to -1026 for a bad part, -3 on allocation failure. The
// reasons for -1022 to -1026 are printed on standard output.
int UTMFromString(const String *text, UTMcoord *out);

// The latitude band letter of a latitude in -80..84, or 0 outside it.
char getUTMBand(double lat);

// A new String "%d%c %d %d" (zone, band, easting, northing), or null.
String *formatUTMcoord(UTMcoord utm);

// The round-trip self-test on a table of grid references. Returns 0 when all
// pass, -1 on a mismatch, -3 on allocation failure, or the code of the first
// conversion that fails; mismatches print their intermediate values.
int UTMTests();
