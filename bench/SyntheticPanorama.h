// A photograph-like 360-degree panorama made by code for the benchmarks:
// value noise at every scale down to the pel (amplitude falling with
// frequency, as in photographs), continuous across the seam, with
// hard-edged blocks for the sharp edges of buildings and horizons.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace synthetic {

inline uint32_t hashCell(uint32_t x, uint32_t y, uint32_t seed) {
  uint32_t h = x * 374761393u + y * 668265263u + seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return h ^ (h >> 16);
}

// Value noise in [0, 1) with cells of cw x ch pels, wrapping across a width
// of w pels.
inline float getNoise(uint32_t i, uint32_t j, uint32_t w, uint32_t cw, uint32_t ch, uint32_t seed) {
  uint32_t cells = std::max(1u, w / cw);
  float fx = float(i) / cw, fy = float(j) / ch;
  uint32_t x0 = uint32_t(fx), y0 = uint32_t(fy);
  float tx = fx - x0, ty = fy - y0;
  tx = tx * tx * (3 - 2 * tx);
  ty = ty * ty * (3 - 2 * ty);
  auto v = [&](uint32_t x, uint32_t y) {
    return float(hashCell(x % cells, y, seed) & 0xFFFF) / 65536.0f;
  };
  float a = v(x0, y0) + (v(x0 + 1, y0) - v(x0, y0)) * tx;
  float b = v(x0, y0 + 1) + (v(x0 + 1, y0 + 1) - v(x0, y0 + 1)) * tx;
  return a + (b - a) * ty;
}

// Rows of w x h RGB pels, top row first. Each octave of noise finer has
// falloff times the amplitude of the one before: 0.62 for a soft scene, near
// 1 for a busy one (foliage, gravel, crowds), which speckles most when shown
// small.
inline std::vector<uint8_t> makePanoramaRgb(uint32_t w, uint32_t h, float falloff = 0.62f) {
  std::vector<uint8_t> rgb(size_t(w) * h * 3);
  for (uint32_t j = 0; j < h; j++) {
    float lat = 1 - 2.0f * j / h; // 1 at the top
    for (uint32_t i = 0; i < w; i++) {
      float c[3];
      for (int k = 0; k < 3; k++) {
        float sum = 0, amp = 0.5f;
        for (uint32_t cell = w / 8; cell >= 1; cell /= 2, amp *= falloff)
          sum += amp * (getNoise(i, j, w, cell, cell, 7 + k * 31 + cell) - 0.5f);
        c[k] = sum;
      }
      // Sky above, ground below, and blocks with sharp edges near the horizon.
      float base[3] = {lat > 0 ? 0.45f : 0.40f, lat > 0 ? 0.60f : 0.35f, lat > 0 ? 0.85f : 0.25f};
      uint32_t block = hashCell(i / (w / 64), 0, 99);
      float top = 0.05f + 0.25f * float(block & 0xFF) / 255;
      if (lat > 0 && lat < top && (block >> 8 & 3) != 0) {
        base[0] = 0.3f + 0.5f * float(block >> 10 & 0xFF) / 255;
        base[1] = 0.3f + 0.4f * float(block >> 18 & 0xFF) / 255;
        base[2] = 0.25f + 0.3f * float(block >> 24) / 255;
        if ((i / 7 + j / 9) % 5 == 0) base[0] = base[1] = base[2] = 0.15f; // windows
      }
      uint8_t *p = &rgb[(size_t(j) * w + i) * 3];
      for (int k = 0; k < 3; k++)
        p[k] = uint8_t(std::clamp(255 * (base[k] + 0.9f * c[k]), 0.0f, 255.0f));
    }
  }
  return rgb;
}

} // namespace synthetic
