// Pictures and colour profiles made by code for the codec and profile tests.
#pragma once

#include "image/Image.h"
#include "image/JPG.h"

#include <lcms2.h>

#include <cstdint>
#include <string>
#include <vector>

// The serialised form of a LittleCMS profile; the profile is closed.
inline std::string saveProfile(cmsHPROFILE profile) {
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(profile, nullptr, &size);
  std::string bytes(size, '\0');
  cmsSaveProfileToMem(profile, bytes.data(), &size);
  cmsCloseProfile(profile);
  return bytes;
}

// An Adobe RGB (1998)-like profile: D65 white, Adobe primaries, gamma 2.2.
inline std::string makeWideProfile() {
  cmsCIExyY white = {0.3127, 0.3290, 1.0};
  cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
  cmsToneCurve *gamma = cmsBuildGamma(nullptr, 2.19921875);
  cmsToneCurve *curves[3] = {gamma, gamma, gamma};
  cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsFreeToneCurve(gamma);
  return saveProfile(profile);
}

// LittleCMS's own sRGB profile ("sRGB built-in"); version 2 profiles keep
// their description in the older "desc" text type, version 4 in "mluc".
inline std::string makeSRGBProfile(double version) {
  cmsHPROFILE profile = cmsCreate_sRGBProfile();
  cmsSetProfileVersion(profile, version);
  return saveProfile(profile);
}

// A grey profile, which does not fit RGB data.
inline std::string makeGreyProfile() {
  cmsCIExyY white = {0.3127, 0.3290, 1.0};
  cmsToneCurve *gamma = cmsBuildGamma(nullptr, 2.2);
  cmsHPROFILE profile = cmsCreateGrayProfile(&white, gamma);
  cmsFreeToneCurve(gamma);
  return saveProfile(profile);
}

// One APP2 "ICC_PROFILE" segment, sequence seq of count, carrying chunk.
inline std::string makeIccSegment(int seq, int count, const std::string &chunk) {
  size_t length = chunk.size() + 16;
  std::string seg = "\xFF\xE2";
  seg += char(length >> 8);
  seg += char(length & 0xFF);
  seg += std::string("ICC_PROFILE\0", 12);
  seg += char(seq);
  seg += char(count);
  return seg + chunk;
}

// The profile cut into parts equal pieces, as segments in the order given
// (sequence numbers from 1).
inline std::string makeIccSegments(const std::string &profile, const std::vector<int> &order) {
  int parts = int(order.size());
  size_t piece = (profile.size() + parts - 1) / parts;
  std::string out;
  for (int seq : order) out += makeIccSegment(seq, parts, profile.substr((seq - 1) * piece, piece));
  return out;
}

// The JPEG with segments inserted straight after its start-of-image marker.
inline std::string insertAfterSOI(const std::string &jpeg, const std::string &segments) {
  return jpeg.substr(0, 2) + segments + jpeg.substr(2);
}

// A picture of w x h pels whose colour changes across and up, opaque.
inline Image *makePatternImage(uint32_t w, uint32_t h) {
  Image *image = makeImage(nullptr, nullptr, TRGB32, w, h);
  for (uint32_t j = 0; j < h; j++)
    for (uint32_t i = 0; i < w; i++) {
      uint8_t *p = getImagePel(image, i, j);
      p[0] = 0;
      p[1] = uint8_t(30 + i * 190 / (w > 1 ? w - 1 : 1));
      p[2] = uint8_t(40 + j * 170 / (h > 1 ? h - 1 : 1));
      p[3] = uint8_t(200 - (i + j) * 150 / (w + h));
    }
  return image;
}

// The JPEG encoding of the pattern picture.
inline std::string makePatternJpeg(uint32_t w, uint32_t h) {
  Image *image = makePatternImage(w, h);
  int64_t length = 0;
  uint8_t *bytes = getImageJPG(image, &length);
  std::string jpeg(reinterpret_cast<const char *>(bytes), size_t(length));
  freeImage(image);
  return jpeg;
}
