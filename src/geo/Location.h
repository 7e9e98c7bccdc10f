// The camera location of a picture as a GPX 1.1 or KML 2.2 document, with
// the view direction drawn as a 5 km line with a tick at every kilometre and
// an arrowhead, and as an address on a web map.
#pragma once

#include "foundation/Product.h"
#include "foundation/String.h"
#include "geo/LatLon.h"

// Hosts of the web map service and of the product website; the build may
// give others.
#ifndef SKYLUMEN_MAP_HOST
#define SKYLUMEN_MAP_HOST "maps.google.com"
#endif

// The namespace of our GPX extensions.
#define ATLASINE_NAMESPACE "http://" SKYLUMEN_WEB_HOST "/atlasine"

// Document kinds of the location commands.
enum { LOCATION_GPX = 6, LOCATION_KML = 7 };

// Length of the direction line, kilometres.
#define LOCATION_LINE_KM 5

// A new String with the whole GPX (isKML 0) or KML (isKML 1) document for a
// camera at location looking along bearing (degrees from North; NaN for no
// direction line). pictureName is the picture's title name; its '_' become
// blanks and XML's special characters are escaped. Null for an incomplete
// location, an isKML other than 0 or 1, or an allocation failure.
String *makeLocationDocumentFor(LatLon location, double bearing, int isKML,
                                const char *pictureName);

// Builds the web map address for location: "https://" map host "/maps?ll=
// lat,lon&t=k&z=zoom&q=loc:lat,lon", with 't=k' for mapType 0 (satellite)
// and 't=m' for 1 (map). Returns 0 with *address a new String, -1 for a null
// address, -3 when the location cannot be formatted, -2 for another map type
// (printing "browseWebMap: unknown maptype [%d]").
int makeWebMapAddress(LatLon location, int zoom, int mapType, String **address);
