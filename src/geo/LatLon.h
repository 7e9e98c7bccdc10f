// A geographic position: latitude then longitude, in degrees.
#pragma once

// North and east are positive. Valid latitudes are -90..90 and longitudes
// -180..180, both inclusive. An unknown position has NaN in either value.
struct LatLon {
  double lat;
  double lon;
};

// True when both values lie in their valid ranges (false for NaN).
inline bool isLatLonValid(LatLon p) {
  return p.lat >= -90 && p.lat <= 90 && p.lon >= -180 && p.lon <= 180;
}
