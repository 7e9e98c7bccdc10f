// Resize-and-save of an 8192 x 4096 panorama to 4096 x 2048, from the save
// of the resize dialog to the written file (the still resized with its
// metadata, encoded and written through the safe replacement), against the
// resize alone plus the JPEG encode alone, run in the same binary. The save
// reports output pels/s and "ratio": the time of the two parts alone over
// its own (1 means the save adds nothing to them). Times are processor time.
#include "foundation/Utility.h"
#include "image/Resample.h"
#include "still/Still.h"
#include "still/StillEdit.h"
#include "still/StillLoad.h"
#include "still/StillWrite.h"

#include "BenchFolder.h"

#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const int WIDTH = 8192, HEIGHT = 4096, X = 4096, Y = 2048;

double getSeconds() {
  return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

const std::string &getFolder() {
  return getBenchFolder("resizesave");
}

// The panorama as the viewer holds it after loading its file: a textured
// 8192 x 4096 JPEG written once and loaded into a still.
Still *getSource() {
  static Still *still = [] {
    std::vector<unsigned char> rgb(size_t(WIDTH) * HEIGHT * 3);
    uint32_t seed = 7;
    for (int j = 0; j < HEIGHT; j++)
      for (int i = 0; i < WIDTH; i++) {
        seed = seed * 1664525u + 1013904223u;
        int noise = int((seed >> 16) % 31) - 15;
        unsigned char *p = &rgb[(size_t(j) * WIDTH + i) * 3];
        p[0] = uint8_t(std::clamp(90 + i / 64 + noise, 0, 255));
        p[1] = uint8_t(std::clamp(110 + j / 32 - noise, 0, 255));
        p[2] = uint8_t(std::clamp(200 - j / 40 + noise, 0, 255));
      }
    tjhandle tj = tjInitCompress();
    unsigned char *jpeg = nullptr;
    unsigned long size = 0;
    tjCompress2(tj, rgb.data(), WIDTH, 0, HEIGHT, TJPF_RGB, &jpeg, &size, TJSAMP_420, 92, 0);
    std::string path = getFolder() + "/pano.jpg";
    writeBytesToFile(path.c_str(), jpeg, static_cast<int64_t>(size));
    tjFree(jpeg);
    tjDestroy(tj);
    Still *s = makeStill(nullptr);
    if (loadStillFromFile(s, path.c_str(), false, false, nullptr) != 0) {
      freeStill(s);
      return static_cast<Still *>(nullptr);
    }
    return s;
  }();
  return still;
}

// The reference's seconds per run, measured by its benchmark (or here once).
double referenceSeconds = 0;

// The two parts alone: the box filter of the pels, then the JPEG encode of
// the result to memory at the save's quality and sampling.
bool runReference(const Still *source) {
  Image *small = presizeImage(source->image, X, Y, nullptr);
  if (!small) return false;
  tjhandle tj = tjInitCompress();
  unsigned char *jpeg = nullptr;
  unsigned long size = 0;
  int rc = tjCompress2(tj, small->pels, int(X), int(X) * 4, int(Y), TJPF_XRGB, &jpeg, &size,
                       TJSAMP_420, 90, TJFLAG_BOTTOMUP);
  benchmark::DoNotOptimize(jpeg);
  tjFree(jpeg);
  tjDestroy(tj);
  freeImage(small);
  return rc == 0;
}

void setPelRate(benchmark::State &state) {
  state.counters["pels/s"] =
      benchmark::Counter(double(X) * Y * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_ResizeAndEncodeAlone(benchmark::State &state) {
  Still *source = getSource();
  if (!source) {
    state.SkipWithError("no source panorama");
    return;
  }
  state.SetLabel("8192x4096 to 4096x2048, resize + encode alone");
  double total = 0;
  for (auto _ : state) {
    double start = getSeconds();
    if (!runReference(source)) {
      state.SkipWithError("the reference failed");
      break;
    }
    total += getSeconds() - start;
  }
  if (state.iterations() == 0) return;
  referenceSeconds = total / double(state.iterations());
  setPelRate(state);
}

void BM_ResizeAndSave(benchmark::State &state) {
  Still *source = getSource();
  if (!source) {
    state.SkipWithError("no source panorama");
    return;
  }
  state.SetLabel("8192x4096 to 4096x2048, resize and save");
  std::string path = getFolder() + "/small.jpg";
  double total = 0;
  for (auto _ : state) {
    double start = getSeconds();
    Still *work = nullptr;
    int rc = sizeStill(source, X, Y, &work, nullptr);
    if (rc == 0) rc = writeStillFile(work, path.c_str());
    freeStill(work);
    total += getSeconds() - start;
    if (rc != 0) {
      state.SkipWithError("the resize or the save failed");
      break;
    }
  }
  if (state.iterations() == 0) return;
  if (referenceSeconds == 0) {
    double start = getSeconds();
    runReference(source);
    referenceSeconds = getSeconds() - start;
  }
  setPelRate(state);
  state.counters["ratio"] = referenceSeconds / (total / double(state.iterations()));
  state.counters["file MB"] = double(std::filesystem::file_size(path)) / 1048576;
}

} // namespace

BENCHMARK(BM_ResizeAndEncodeAlone)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_ResizeAndSave)->Unit(benchmark::kMillisecond)->MinTime(2);
