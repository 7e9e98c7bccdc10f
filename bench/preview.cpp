// The first picture of a huge panorama: a 16384 x 8192 JPEG loaded in full
// (loadStillFromFile: the decode, the metadata, the projection decision)
// against the first picture the viewer shows of it (loadStillPreview: a
// decode reduced by the JPEG library's DCT scaling, the same metadata and
// decision, then the averaged copies and a 1920 x 1080 view rendered from
// it). "first/full" is the first picture's time over the full load's, both
// measured in this run.
#include "foundation/Utility.h"
#include "image/Levels.h"
#include "still/StillLoad.h"
#include "view/PanView.h"
#include "view/Render.h"

#include "SyntheticPanorama.h"

#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const uint32_t WIDTH = 16384, HEIGHT = 8192;

// The JPEG file (quality 90, 4:2:0, as cameras and stitchers write them):
// a 4096 x 2048 photograph-like panorama laid four times across and down,
// each copy shifted, so its entropy is that of a photograph.
const std::string &getHugeJpeg() {
  static std::string path;
  if (!path.empty()) return path;
  path = (std::filesystem::temp_directory_path() / "skylumen-bench-16k.jpg").string();
  const uint32_t tw = 4096, th = 2048;
  std::vector<uint8_t> tile = synthetic::makePanoramaRgb(tw, th);
  std::vector<uint8_t> rgb(size_t(WIDTH) * HEIGHT * 3);
  for (uint32_t j = 0; j < HEIGHT; j++)
    for (uint32_t i = 0; i < WIDTH; i++) {
      uint32_t ti = (i + 977 * (j / th)) % tw, tj = j % th;
      std::memcpy(&rgb[(size_t(j) * WIDTH + i) * 3], &tile[(size_t(tj) * tw + ti) * 3], 3);
    }
  tjhandle tj = tjInitCompress();
  unsigned char *jpeg = nullptr;
  unsigned long size = 0;
  tjCompress2(tj, rgb.data(), int(WIDTH), 0, int(HEIGHT), TJPF_RGB, &jpeg, &size, TJSAMP_420, 90,
              0);
  writeBytesToFile(path.c_str(), jpeg, static_cast<int64_t>(size));
  tjFree(jpeg);
  tjDestroy(tj);
  return path;
}

double fullSeconds;

double loadFull() {
  Still *still = makeStill(nullptr);
  double start = getPreciseSeconds();
  int rc = loadStillFromFile(still, getHugeJpeg().c_str(), false, false, nullptr);
  double seconds = getPreciseSeconds() - start;
  freeStill(still);
  return rc == 0 ? seconds : -1;
}

// The full load's seconds: its benchmark's figure, or measured here.
double getFullSeconds() {
  if (fullSeconds <= 0) fullSeconds = loadFull();
  return fullSeconds;
}

int appStandIn;

void BM_FullLoad(benchmark::State &state) {
  double total = 0;
  for (auto _ : state) {
    double s = loadFull();
    if (s < 0) state.SkipWithError("load failed");
    total += s;
    state.SetIterationTime(s);
  }
  fullSeconds = total / double(state.iterations());
  state.counters["pels/s"] = double(WIDTH) * HEIGHT / fullSeconds;
}

// The preview, its copies and the first 1920 x 1080 view rendered from it.
void BM_FirstPicture(benchmark::State &state) {
  double total = 0;
  for (auto _ : state) {
    double start = getPreciseSeconds();
    Still *still = makeStill(nullptr);
    if (loadStillPreview(still, getHugeJpeg().c_str(), false, false, 2048, 0) != 0)
      state.SkipWithError("no preview");
    getImageLevels(still->image);
    PanView *view = makePanView(reinterpret_cast<AppBase *>(&appStandIn));
    view->still = still;
    view->smooth = 1;
    setPanViewCanvas(view, 1920, 1080, 0);
    setPanViewStance(view, {0, 0, 0, -2});
    Image *image = makeImage(nullptr, nullptr, TRGB32, view->insetx, view->insety);
    drawPanViewInset(view, image, 0, 0);
    double s = getPreciseSeconds() - start;
    total += s;
    state.SetIterationTime(s);
    freeImage(image);
    freePanView(view);
  }
  double first = total / double(state.iterations());
  state.counters["first/full"] = first / getFullSeconds();
}

} // namespace

BENCHMARK(BM_FullLoad)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_FirstPicture)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
