// Loading a large JPEG into an Image against libjpeg-turbo's own decompression
// of the same bytes to RGB; a still loaded from the JPEG file (as
// skylumen-cli loads it) against the file read and decoded by tjDecompress2;
// and PNG decoding against LodePNG alone.
#include "foundation/Memory.h"
#include "foundation/Utility.h"
#include "image/Codec.h"
#include "still/StillLoad.h"

#include "BenchFolder.h"

#include <benchmark/benchmark.h>
#include <lodepng.h>
#include <turbojpeg.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

const int WIDTH = 8192;
const int HEIGHT = 4096;

// A panorama-like picture: smooth sky and ground gradients with fine
// pseudo-random texture, so the entropy coder has real work to do.
std::string makeLargeJpeg() {
  std::string rgb(size_t(WIDTH) * HEIGHT * 3, '\0');
  uint32_t seed = 12345;
  for (int j = 0; j < HEIGHT; j++)
    for (int i = 0; i < WIDTH; i++) {
      seed = seed * 1664525u + 1013904223u;
      int noise = int(seed >> 27) - 16;
      uint8_t *p = reinterpret_cast<uint8_t *>(&rgb[(size_t(j) * WIDTH + i) * 3]);
      bool sky = j < HEIGHT / 2;
      p[0] = uint8_t(std::clamp((sky ? 90 : 110) + i / 64 + noise, 0, 255));
      p[1] = uint8_t(std::clamp((sky ? 140 : 100) + j / 32 + noise, 0, 255));
      p[2] = uint8_t(std::clamp((sky ? 220 : 60) - j / 40 + noise, 0, 255));
    }
  tjhandle tj = tjInitCompress();
  unsigned char *jpeg = nullptr;
  unsigned long size = 0;
  tjCompress2(tj, reinterpret_cast<const unsigned char *>(rgb.data()), WIDTH, 0, HEIGHT, TJPF_RGB,
              &jpeg, &size, TJSAMP_420, 90, 0);
  std::string bytes(reinterpret_cast<char *>(jpeg), size);
  tjFree(jpeg);
  tjDestroy(tj);
  return bytes;
}

const std::string &getLargeJpeg() {
  static const std::string jpeg = makeLargeJpeg();
  return jpeg;
}

void setRates(benchmark::State &state, size_t bytes, int64_t pels) {
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
  state.counters["pels/s"] =
      benchmark::Counter(double(state.iterations()) * double(pels), benchmark::Counter::kIsRate);
}

// Our loader: a fresh empty image each time, pels allocated and filled, the
// packed bytes adopted (and handed back before the image is freed).
void BM_LoadJpegIntoImage(benchmark::State &state) {
  const std::string &jpeg = getLargeJpeg();
  uint8_t *bytes = static_cast<uint8_t *>(memAlloc(jpeg.size()));
  std::memcpy(bytes, jpeg.data(), jpeg.size());
  for (auto _ : state) {
    Image *image = makeImage(nullptr, nullptr, TRGB32, 0, 0);
    int rc = initImageFromJPG(image, bytes, int64_t(jpeg.size()), nullptr);
    if (rc != 0) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(image->pels);
    image->jpgbytes = nullptr;
    freeImage(image);
  }
  memFree(bytes);
  setRates(state, jpeg.size(), int64_t(WIDTH) * HEIGHT);
}

// libjpeg-turbo straight to the pel format into a buffer allocated per
// picture, as any loader must.
void decodeWithTurbo(benchmark::State &state, TJPF format) {
  const std::string &jpeg = getLargeJpeg();
  tjhandle tj = tjInitDecompress();
  for (auto _ : state) {
    unsigned char *pels =
        static_cast<unsigned char *>(std::malloc(size_t(WIDTH) * HEIGHT * tjPixelSize[format]));
    int rc = tjDecompress2(tj, reinterpret_cast<const unsigned char *>(jpeg.data()), jpeg.size(),
                           pels, WIDTH, 0, HEIGHT, format, 0);
    if (rc != 0) state.SkipWithError("tjDecompress2 failed");
    benchmark::DoNotOptimize(pels);
    std::free(pels);
  }
  tjDestroy(tj);
  setRates(state, jpeg.size(), int64_t(WIDTH) * HEIGHT);
}

// The reference: 3-byte R, G, B pels.
void BM_TurboJpegToRGB(benchmark::State &state) {
  decodeWithTurbo(state, TJPF_RGB);
}

// The same to 4-byte X, R, G, B pels, the size of ours: what is left of the
// difference to the RGB figure is the cost of writing a third more memory.
void BM_TurboJpegToXRGB(benchmark::State &state) {
  decodeWithTurbo(state, TJPF_XRGB);
}

// --- A still loaded from its file, as skylumen-cli loads one ---

const std::string &getLargeJpegFile() {
  static std::string path;
  if (path.empty()) {
    path = getBenchFolder("decode") + "/large.jpg";
    const std::string &jpeg = getLargeJpeg();
    writeBytesToFile(path.c_str(), jpeg.data(), int64_t(jpeg.size()));
  }
  return path;
}

// The reference: the file read into memory and decoded by tjDecompress2
// into 4-byte pels allocated for it. Seconds.
double readAndDecodeWithTurbo(tjhandle tj, const std::string &path) {
  double start = getPreciseSeconds();
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  unsigned char *pels = static_cast<unsigned char *>(std::malloc(size_t(WIDTH) * HEIGHT * 4));
  int rc = tjDecompress2(tj, reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size(),
                         pels, WIDTH, 0, HEIGHT, TJPF_XRGB, 0);
  benchmark::DoNotOptimize(pels);
  std::free(pels);
  return rc == 0 ? getPreciseSeconds() - start : -1;
}

// loadStillFromFile as skylumen-cli calls it (the decode, the metadata, the
// projection decision, the packed bytes kept), each time beside the plain
// read and decode of the same file: "ratio" is the median of ours over the
// median of the plain one's, "best ratio" of the fastest of each (the
// least disturbed by other programs).
void BM_LoadStillFromFile(benchmark::State &state) {
  const std::string &path = getLargeJpegFile();
  std::atomic<double> progress{0};
  tjhandle tj = tjInitDecompress();
  std::vector<double> ours, plain;
  for (auto _ : state) {
    double p = readAndDecodeWithTurbo(tj, path);
    double start = getPreciseSeconds();
    Still *still = makeStill(nullptr);
    if (p < 0 || loadStillFromFile(still, path.c_str(), false, false, &progress) != 0)
      state.SkipWithError("load failed");
    ours.push_back(getPreciseSeconds() - start);
    plain.push_back(p);
    state.SetIterationTime(ours.back());
    freeStill(still);
  }
  tjDestroy(tj);
  auto median = [](std::vector<double> v) {
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
  };
  state.counters["plain ms"] = median(plain) * 1000;
  state.counters["ratio"] = median(ours) / median(plain);
  state.counters["best ratio"] =
      *std::min_element(ours.begin(), ours.end()) / *std::min_element(plain.begin(), plain.end());
}

// PNG: our decoder against LodePNG's decode to RGBA alone, 2048 x 1024.
std::string makePng() {
  Image *image = makeImage(nullptr, nullptr, TRGB32, 2048, 1024);
  for (uint32_t j = 0; j < 1024; j++)
    for (uint32_t i = 0; i < 2048; i++) {
      uint8_t *p = getImagePel(image, i, j);
      p[0] = uint8_t(i & 1 ? 0 : 40);
      p[1] = uint8_t(i / 8);
      p[2] = uint8_t(j / 4);
      p[3] = uint8_t((i * j) >> 9);
    }
  int64_t length = 0;
  uint8_t *png = getImagePNG(image, &length);
  std::string bytes(reinterpret_cast<char *>(png), size_t(length));
  freeImage(image);
  return bytes;
}

void BM_LoadPngIntoImage(benchmark::State &state) {
  static const std::string png = makePng();
  uint8_t *bytes = static_cast<uint8_t *>(memAlloc(png.size()));
  std::memcpy(bytes, png.data(), png.size());
  for (auto _ : state) {
    Image *image = makeImage(nullptr, nullptr, TRGB32, 0, 0);
    if (initImageFromPNG(image, bytes, int64_t(png.size())) != 0)
      state.SkipWithError("decode failed");
    image->pngbytes = nullptr;
    freeImage(image);
  }
  memFree(bytes);
  setRates(state, png.size(), 2048 * 1024);
}

void BM_LodePngToRGBA(benchmark::State &state) {
  static const std::string png = makePng();
  for (auto _ : state) {
    unsigned char *rgba = nullptr;
    unsigned w = 0, h = 0;
    if (lodepng_decode32(&rgba, &w, &h, reinterpret_cast<const unsigned char *>(png.data()),
                         png.size()) != 0)
      state.SkipWithError("lodepng failed");
    benchmark::DoNotOptimize(rgba);
    std::free(rgba);
  }
  setRates(state, png.size(), 2048 * 1024);
}

} // namespace

BENCHMARK(BM_LoadJpegIntoImage)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_TurboJpegToRGB)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_TurboJpegToXRGB)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_LoadStillFromFile)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);
BENCHMARK(BM_LoadPngIntoImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LodePngToRGBA)->Unit(benchmark::kMillisecond);
