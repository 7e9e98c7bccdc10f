// Fixtures made by code for the still tests: synthetic JPEGs, APP1 segments
// spliced into them, and exiftool as a second reader.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <jpeglib.h>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "MakeJpeg.h"
#include "RunProgram.h"
#include "TestSupport.h"

namespace fixtures {

using ::runProgram;

// R, G, B of pel (i, j), j counted from the bottom row as the Image record
// stores it.
using PelFunction = std::function<void(int i, int j, unsigned char *rgb)>;

// A baseline JPEG of x by y pels at the given quality: SOI, JFIF APP0,
// tables, scan.
inline std::string makeJpeg(int x, int y, const PelFunction &pel, int quality = 95) {
  return encodeJpeg(x, y, 3, JCS_RGB, quality, [&](int r, unsigned char *row) {
    for (int i = 0; i < x; i++) pel(i, y - 1 - r, &row[size_t(i) * 3]);
  });
}

// A smooth panorama: colours run once round the circle, so the left and
// right edges continue into each other, and the rows near the bottom are
// nearly uniform (the nadir).
inline void spherePel(int i, int j, int x, int y, unsigned char *rgb) {
  double a = 6.283185307179586 * i / x, v = double(j) / y;
  rgb[0] = (unsigned char)(120 + 100 * v * std::cos(a));
  rgb[1] = (unsigned char)(40 + 150 * v);
  rgb[2] = (unsigned char)(120 + 100 * v * std::sin(a));
}

inline std::string makeSphereJpeg(int x, int y) {
  return makeJpeg(x, y, [=](int i, int j, unsigned char *rgb) { spherePel(i, j, x, y, rgb); });
}

using ::insertAfterDqt;
using ::insertAfterSoi;
using ::insertBeforeDqt;
using ::makeSegment;

// The XMP APP1 segment of a packet.
inline std::string makeXmpSegment(const std::string &packet) {
  return makeSegment(0xE1, std::string("http://ns.adobe.com/xap/1.0/", 29) + packet);
}

// A GPano packet whose description carries the given attributes and
// elements, with the given xmptk (none when empty).
inline std::string makeGPanoPacket(const std::string &xmptk, const std::string &attributes,
                                   const std::string &elements) {
  std::string tk = xmptk.empty() ? "" : " xmptk=\"" + xmptk + "\"";
  return "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"" + tk +
         "><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
         "<rdf:Description rdf:about=\"\" "
         "xmlns:GPano=\"http://ns.google.com/photos/1.0/panorama/\" " +
         attributes + ">" + elements + "</rdf:Description></rdf:RDF></x:xmpmeta>";
}

// exiftool's numeric values (-n) of the tags asked for ("-XMP-GPano:all",
// "-GPSLatitude", ...), by tag name.
inline std::map<std::string, std::string>
readTagsWithExiftool(const std::string &path, const std::vector<std::string> &tags) {
  std::vector<std::string> args = {"exiftool", "-n", "-S"};
  args.insert(args.end(), tags.begin(), tags.end());
  args.push_back(path);
  std::string out;
  runProgram(args, &out);
  std::map<std::string, std::string> values;
  size_t at = 0;
  while (at < out.size()) {
    size_t end = out.find('\n', at);
    if (end == std::string::npos) end = out.size();
    std::string line = out.substr(at, end - at);
    size_t colon = line.find(": ");
    if (colon != std::string::npos) values[line.substr(0, colon)] = line.substr(colon + 2);
    at = end + 1;
  }
  return values;
}

} // namespace fixtures
