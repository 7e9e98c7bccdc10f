// Blending a 1920 x 1080 picture onto a canvas of that size with drawCanIm,
// against a plain memcpy of the same bytes and a plain per-pel blend in the
// same binary. Each run reports pels/s and bytes/s of canvas written; an
// opaque frame should cost about a memory copy.
#include "shell/Canvas.h"
#include "image/Image.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

const int FRAME_X = 1920, FRAME_Y = 1080;

// A frame with detail, every pel of transparency t.
Image *makeFrame(uint8_t t) {
  int rc = 0;
  Image *image = makeImage(nullptr, &rc, TRGB32, FRAME_X, FRAME_Y);
  for (uint32_t j = 0; j < FRAME_Y; j++) {
    uint8_t *p = getImagePel(image, 0, j);
    for (uint32_t i = 0; i < FRAME_X; i++, p += 4) {
      p[0] = t;
      p[1] = static_cast<uint8_t>(i);
      p[2] = static_cast<uint8_t>(j);
      p[3] = static_cast<uint8_t>(i ^ j);
    }
  }
  return image;
}

void setRates(benchmark::State &state) {
  int64_t pels = int64_t{FRAME_X} * FRAME_Y;
  state.SetItemsProcessed(state.iterations() * pels);
  state.SetBytesProcessed(state.iterations() * pels * 4);
}

void drawFrame(benchmark::State &state, uint8_t t, int opacity) {
  Canvas *canvas = makeCanvas(nullptr, FRAME_X, FRAME_Y);
  Image *image = makeFrame(t);
  for (auto _ : state) {
    benchmark::DoNotOptimize(drawCanIm(canvas, image, 0, 0, opacity, 0));
    benchmark::ClobberMemory();
  }
  setRates(state);
  freeImage(image);
  freeCanvas(canvas);
}

// The floor: copying the frame's bytes.
void BM_memcpyFrame(benchmark::State &state) {
  std::vector<uint8_t> from(size_t{FRAME_X} * FRAME_Y * 4, 1), to(from.size());
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::ClobberMemory();
  }
  setRates(state);
}

// The reference: each pel on its own, by the blending rule.
void BM_plainBlendFrame(benchmark::State &state) {
  Image *image = makeFrame(0);
  std::vector<uint8_t> canvas(size_t{FRAME_X} * FRAME_Y * 4, 255);
  for (auto _ : state) {
    const uint8_t *p = image->pels;
    uint8_t *c = canvas.data();
    for (size_t k = 0; k < canvas.size(); k += 4) {
      unsigned t = p[k];
      if (t == 0) {
        c[k] = p[k + 3], c[k + 1] = p[k + 2], c[k + 2] = p[k + 1], c[k + 3] = 0;
      } else if (!(t == 255 && p[k + 1] == 255 && p[k + 2] == 255 && p[k + 3] == 255)) {
        for (int ch = 0; ch < 3; ch++)
          c[k + ch] = static_cast<uint8_t>((t * c[k + ch] + (255 - t) * p[k + 3 - ch] + 127) / 255);
      }
    }
    benchmark::ClobberMemory();
  }
  setRates(state);
  freeImage(image);
}

void BM_drawCanImOpaque(benchmark::State &state) {
  drawFrame(state, 0, 100);
}
void BM_drawCanImHalfOpacity(benchmark::State &state) {
  drawFrame(state, 0, 50);
}
void BM_drawCanImTranslucent(benchmark::State &state) {
  drawFrame(state, 128, 100);
}

} // namespace

BENCHMARK(BM_memcpyFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_drawCanImOpaque)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_plainBlendFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_drawCanImHalfOpacity)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_drawCanImTranslucent)->Unit(benchmark::kMillisecond);
