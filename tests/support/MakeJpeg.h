// Encoding JPEG fixtures with the JPEG library directly, and splicing
// segments into them, independent of the code under test.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <jpeglib.h>

// Fills the samples of scanline r, counted from the top.
using JpegRowFunction = std::function<void(int r, unsigned char *samples)>;

// A baseline JPEG of w by h pels of n components in the given colour space,
// at the given quality, with the library's default markers (and a restart
// marker every restartInterval blocks when that is not 0). fillRow gives
// each scanline its w * n samples; adjust, when given, changes the
// compressor's settings last (the colour space stored, the markers).
inline std::string encodeJpeg(int w, int h, int n, J_COLOR_SPACE space, int quality,
                              const JpegRowFunction &fillRow, unsigned restartInterval = 0,
                              const std::function<void(jpeg_compress_struct *)> &adjust = nullptr) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  unsigned char *out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &out, &size);
  cinfo.image_width = JDIMENSION(w);
  cinfo.image_height = JDIMENSION(h);
  cinfo.input_components = n;
  cinfo.in_color_space = space;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  cinfo.restart_interval = restartInterval;
  if (adjust) adjust(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<unsigned char> row(size_t(w) * n);
  while (cinfo.next_scanline < cinfo.image_height) {
    fillRow(int(cinfo.next_scanline), row.data());
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  std::string jpeg(reinterpret_cast<char *>(out), size);
  jpeg_destroy_compress(&cinfo);
  std::free(out);
  return jpeg;
}

// Rewrites the size in the frame header of a JPEG (the first SOF marker) to
// w by h pels, the rest left as it is: a file that claims more than it holds.
inline bool setJpegFrameSize(std::string *jpeg, int w, int h) {
  for (size_t p = 2; p + 9 < jpeg->size();) {
    unsigned char marker = static_cast<unsigned char>((*jpeg)[p + 1]);
    size_t length = static_cast<unsigned char>((*jpeg)[p + 2]) << 8 |
                    static_cast<unsigned char>((*jpeg)[p + 3]);
    if (marker >= 0xC0 && marker <= 0xC2) {
      (*jpeg)[p + 5] = static_cast<char>(h >> 8);
      (*jpeg)[p + 6] = static_cast<char>(h & 0xFF);
      (*jpeg)[p + 7] = static_cast<char>(w >> 8);
      (*jpeg)[p + 8] = static_cast<char>(w & 0xFF);
      return true;
    }
    p += 2 + length;
  }
  return false;
}

// An APP segment of the given marker around payload.
inline std::string makeSegment(unsigned char marker, const std::string &payload) {
  std::string seg = "\xFF";
  seg += char(marker);
  seg += char((payload.size() + 2) >> 8);
  seg += char((payload.size() + 2) & 0xFF);
  return seg + payload;
}

// The JPEG with segments inserted right after SOI.
inline std::string insertAfterSoi(const std::string &jpeg, const std::string &segments) {
  return jpeg.substr(0, 2) + segments + jpeg.substr(2);
}

// The JPEG with segments inserted in front of its first DQT segment.
inline std::string insertBeforeDqt(const std::string &jpeg, const std::string &segments) {
  size_t at = jpeg.find("\xFF\xDB");
  return jpeg.substr(0, at) + segments + jpeg.substr(at);
}

// The JPEG with segments inserted right after its first DQT segment.
inline std::string insertAfterDqt(const std::string &jpeg, const std::string &segments) {
  size_t at = jpeg.find("\xFF\xDB");
  size_t length = (size_t((unsigned char)jpeg[at + 2]) << 8) | (unsigned char)jpeg[at + 3];
  return jpeg.substr(0, at + 2 + length) + segments + jpeg.substr(at + 2 + length);
}

// A baseline JPEG of w by h pels made of bands of 16 rows, band k a copy of
// the band that kindOf(k) picks among kinds (each kind's fillRow gives the
// samples of its 16 rows, as encodeJpeg's does). Each band is one restart
// interval, whose coded data do not depend on the bands before it, so the
// kinds are encoded once and copied: a picture of billions of pels costs
// only the bytes of its file to make.
inline std::string makeBandedJpeg(int w, int h, const std::vector<JpegRowFunction> &kinds,
                                  const std::function<int(int k)> &kindOf) {
  std::string header;
  std::vector<std::string> bands;
  for (const JpegRowFunction &fill : kinds) {
    // One row of 16 x 16 blocks a restart interval.
    std::string jpeg = encodeJpeg(w, 16, 3, JCS_RGB, 90, fill, (unsigned(w) + 15) / 16);
    size_t sos = jpeg.find("\xFF\xDA");
    size_t data =
        sos + 2 + ((size_t((unsigned char)jpeg[sos + 2]) << 8) | (unsigned char)jpeg[sos + 3]);
    if (header.empty()) header = jpeg.substr(0, data);
    bands.push_back(jpeg.substr(data, jpeg.size() - 2 - data)); // less EOI
  }
  setJpegFrameSize(&header, w, h);
  std::string jpeg = header;
  int count = (h + 15) / 16;
  for (int k = 0; k < count; k++) {
    jpeg += bands[size_t(kindOf(k))];
    if (k + 1 < count) jpeg += std::string{'\xFF', static_cast<char>(0xD0 + k % 8)};
  }
  return jpeg + "\xFF\xD9";
}
