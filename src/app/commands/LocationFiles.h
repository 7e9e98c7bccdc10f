// The camera location of a view's picture taken out of the program: written
// as a GPX or KML file (for a map or earth viewer, or where the user chose),
// or shown on a web map in the desktop's browser.
#pragma once

#include "geo/LatLon.h"

struct PanView;
struct String;
struct Web;

// Map types of browseWebMap.
enum { WEBMAP_SATELLITE = 0, WEBMAP_REGULAR = 1 };

// Opens the web map centred on location at the zoom level in the desktop's
// browser. With a web agent, first asks whether the network is up. Returns
// 0; -50 when the network is down ("browseWebMap: Web unavailable"); -3 when
// the location cannot be formatted (incomplete); -2 for an unknown map type;
// -1 when the desktop's opener could not be started. An opener that starts
// but finds no browser is told the user a moment later (notifyOpenFailure).
int browseWebMap(Web *web, LatLon location, int zoom, int mapType);

// Writes the location document of the view's still (LOCATION_GPX or
// LOCATION_KML, geo/Location.h), with the direction line when direction is a
// number, to file, or with no file to "<title name>.gpx" (or ".kml") in the
// Transient folder. The file is replaced whole or not at all. Returns a new
// String with the path written, or null when the still has no location, the
// kind is unknown, or the file could not be written (printing "Could not
// open GPS file '%s'" or "Could not write GPS file '%s'"); *result, when
// given, receives the writer's code (foundation/Result.h describes it).
String *writePanViewLocation(PanView *view, const char *file, double direction, int kind,
                             int *result = nullptr);
