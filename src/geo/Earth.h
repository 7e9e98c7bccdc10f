// Spherical-Earth arithmetic (radius 6378.137 km). The angle rules it uses
// (normYaw for longitudes, normPitch for latitudes, normaliseBearing) are
// the shared ones of foundation/Angles.h.
#pragma once

#include "foundation/Angles.h"
#include "geo/LatLon.h"

// Earth radius of the great-circle formulas, kilometres.
#define EARTH_RADIUS_KM 6378.137

// The central angle in degrees between two positions (haversine). Also used
// for two directions given as (pitch, yaw).
double angleBetween(LatLon p1, LatLon p2);

// The position reached from start along the initial bearing (degrees from
// North) after distance kilometres on the great circle; its longitude is in
// -180..180.
LatLon destinationPoint(LatLon start, double bearing, double distance);

// Elevation limits, in the caller's unit.
#define EARTH_ELEVATION_MIN -21000000.0
#define EARTH_ELEVATION_MAX 1300000000.0

// An elevation clamped to EARTH_ELEVATION_MIN..EARTH_ELEVATION_MAX.
double clampElevation(double a);

// The nearest multiple of step to a, for 0 <= a <= 360 and a step in 0..360
// whose thousandths divide 360000; otherwise 0.
double snapToStep(double a, double step);
