// Encoding JPEG fixtures with the JPEG library directly, independent of the
// code under test.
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
// at the given quality, with the library's default markers. fillRow gives
// each scanline its w * n samples.
inline std::string encodeJpeg(int w, int h, int n, J_COLOR_SPACE space, int quality,
                              const JpegRowFunction &fillRow) {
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
