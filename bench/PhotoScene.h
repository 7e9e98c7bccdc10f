// A real photographic 360-degree scene for the benchmarks: two photographs
// from Debian's plasma-workspace-wallpapers (Path, a forest track, and
// EveningGlow, boats on a lake at dusk; 2560 x 1600 JPEGs) placed side by
// side and scaled to 4096 x 2048. Its edges do not meet, so a benchmark takes
// it as a sphere itself. `make bench` installs the package.
#pragma once

#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace photoscene {

const uint32_t WIDTH = 4096, HEIGHT = 2048;

inline const char *const PHOTOS[2] = {
    "/usr/share/wallpapers/Path/contents/images/2560x1600.jpg",
    "/usr/share/wallpapers/EveningGlow/contents/images/2560x1600.jpg"};

// The RGB rows (top first) of a JPEG file; empty when it cannot be read.
inline std::vector<uint8_t> readJpegRgb(const char *path, int *w, int *h) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<uint8_t> rgb;
  tjhandle tj = tjInitDecompress();
  int sub = 0, space = 0;
  if (!bytes.empty() &&
      tjDecompressHeader3(tj, reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size(),
                          w, h, &sub, &space) == 0) {
    rgb.resize(size_t(*w) * *h * 3);
    if (tjDecompress2(tj, reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size(),
                      rgb.data(), *w, 0, *h, TJPF_RGB, TJFLAG_ACCURATEDCT) != 0)
      rgb.clear();
  }
  tjDestroy(tj);
  return rgb;
}

// The scene as WIDTH x HEIGHT RGB rows, top first: the photographs side by
// side, each scaled bilinearly to half the width and the full height. Empty
// when a photograph is missing.
inline std::vector<uint8_t> makePhotoSceneRgb() {
  std::vector<uint8_t> out(size_t(WIDTH) * HEIGHT * 3);
  const uint32_t half = WIDTH / 2;
  for (int k = 0; k < 2; k++) {
    int w = 0, h = 0;
    std::vector<uint8_t> in = readJpegRgb(PHOTOS[k], &w, &h);
    if (in.empty()) return {};
    double sx = double(w) / half, sy = double(h) / HEIGHT;
    for (uint32_t j = 0; j < HEIGHT; j++) {
      double fy = std::clamp((j + 0.5) * sy - 0.5, 0.0, h - 1.0);
      int y0 = int(fy), y1 = std::min(y0 + 1, h - 1);
      double wy = fy - y0;
      for (uint32_t i = 0; i < half; i++) {
        double fx = std::clamp((i + 0.5) * sx - 0.5, 0.0, w - 1.0);
        int x0 = int(fx), x1 = std::min(x0 + 1, w - 1);
        double wx = fx - x0;
        uint8_t *o = &out[(size_t(j) * WIDTH + k * half + i) * 3];
        for (int c = 0; c < 3; c++) {
          auto at = [&](int x, int y) { return double(in[(size_t(y) * w + x) * 3 + c]); };
          double top = at(x0, y0) + (at(x1, y0) - at(x0, y0)) * wx;
          double bottom = at(x0, y1) + (at(x1, y1) - at(x0, y1)) * wx;
          o[c] = uint8_t(std::lround(top + (bottom - top) * wy));
        }
      }
    }
  }
  return out;
}

} // namespace photoscene
