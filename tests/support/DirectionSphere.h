// A synthetic full-sphere panorama whose every pel encodes its own direction:
// the unit vector (cos lat cos lon, sin lat, cos lat sin lon) scaled into
// red, green and blue around 128. Its left and right edges meet and its top
// and bottom rows are uniform, so the viewer takes it for a sphere; the
// direction shown at any point of a view can be read back from the colour.
#pragma once

#include "MakeJpeg.h"

#include <cmath>
#include <string>

// The colour of the direction (longitude from the picture's centre column,
// latitude), degrees.
inline void getDirectionColour(double lon, double lat, unsigned char *rgb) {
  const double rad = 3.14159265358979323846 / 180;
  double x = std::cos(lat * rad) * std::cos(lon * rad), y = std::sin(lat * rad),
         z = std::cos(lat * rad) * std::sin(lon * rad);
  auto level = [](double v) { return static_cast<unsigned char>(std::lround(128 + 127 * v)); };
  rgb[0] = level(x);
  rgb[1] = level(y);
  rgb[2] = level(z);
}

// The direction a colour encodes: longitude and latitude in degrees; false
// for a colour far from any direction (not a pel of the sphere).
inline bool readDirectionColour(int r, int g, int b, double *lon, double *lat) {
  double x = (r - 128) / 127.0, y = (g - 128) / 127.0, z = (b - 128) / 127.0;
  double n = std::sqrt(x * x + y * y + z * z);
  if (n < 0.93 || n > 1.07) return false;
  const double deg = 180 / 3.14159265358979323846;
  *lat = std::asin(std::fmax(-1.0, std::fmin(1.0, y / n))) * deg;
  *lon = std::atan2(z, x) * deg;
  return true;
}

// The angle between two directions, degrees.
inline double getDirectionDistance(double lon1, double lat1, double lon2, double lat2) {
  const double rad = 3.14159265358979323846 / 180;
  double c = std::sin(lat1 * rad) * std::sin(lat2 * rad) +
             std::cos(lat1 * rad) * std::cos(lat2 * rad) * std::cos((lon1 - lon2) * rad);
  return std::acos(std::fmax(-1.0, std::fmin(1.0, c))) / rad;
}

// The JPEG of a w by w / 2 direction sphere at quality 98; with
// gpano (attributes such as GPano:InitialViewHeadingDegrees="60") an XMP
// panorama packet is added after the start of the file.
inline std::string makeDirectionSphereJpeg(int w, const std::string &gpano = "") {
  int h = w / 2;
  std::string jpeg = encodeJpeg(w, h, 3, JCS_RGB, 98, [w, h](int r, unsigned char *samples) {
    double lat = 90 - (r + 0.5) * 180.0 / h;
    for (int i = 0; i < w; i++) {
      double lon = (i + 0.5) * 360.0 / w - 180;
      getDirectionColour(lon, lat, samples + 3 * i);
    }
  });
  if (gpano.empty()) return jpeg;
  std::string packet = "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
                       "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                       "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
                       "<rdf:Description rdf:about=\"\" "
                       "xmlns:GPano=\"http://ns.google.com/photos/1.0/panorama/\" "
                       "GPano:ProjectionType=\"equirectangular\" " +
                       gpano + "/></rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";
  std::string payload = std::string("http://ns.adobe.com/xap/1.0/", 29) + packet;
  size_t length = payload.size() + 2;
  std::string segment = "\xFF\xE1";
  segment += static_cast<char>(length >> 8);
  segment += static_cast<char>(length & 0xFF);
  return jpeg.substr(0, 2) + segment + payload + jpeg.substr(2);
}
