// Rendering a 1920 x 1080 view of an 8192 x 4096 sphere at four rectilinear
// stances and in the three wide projections: drawPanViewInset with its slice
// threads, smooth (the viewer's default: still points interpolated in blocks
// of 8 x 8 pels where that is exact to a sixteenth of a pel, pre-averaged
// copies sampled where the view is minified) and plain (every pel mapped, the
// full still sampled), against two yardsticks in the same binary:
// - a straightforward single-threaded scalar rendering of the same mapping
//   (double-precision asin and atan2, no tables, bilinear sampling in
//   doubles): "ratio" is its time over ours, "maxdiff" the largest channel
//   difference from it on this smooth picture (rectilinear stances);
// - OpenCV's cv::remap with ready-made fixed-point maps of the same view,
//   bilinear, on the same two cores: "ours/remap" is our time (mapping and
//   sampling) over its time (sampling only).
// BM_SmoothMinifiedPSNR measures the quality of a minified view of
// photograph-like panoramas made by code and of real photographs
// (PhotoScene.h) against a supersampled one, and BM_MakeLevels the
// making of the averaged copies. Times are wall-clock: the renderer uses every
// core.
#include "view/Render.h"
#include "foundation/Angles.h"
#include "foundation/Utility.h"
#include "image/Image.h"
#include "image/Levels.h"
#include "still/Still.h"
#include "view/PanView.h"
#include "view/Projection.h"

#include "PhotoScene.h"
#include "SyntheticPanorama.h"

#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

const uint32_t SPHERE_X = 8192, SPHERE_Y = 4096;
const int VIEW_X = 1920, VIEW_Y = 1080;
const double PI = 3.141592653589793;

// A smooth picture, a few levels of change per pel, continuous across the seam.
Still *getSphere() {
  static Still *still = nullptr;
  if (still) return still;
  still = makeStill(nullptr);
  int rc = 0;
  still->image = makeImage(nullptr, &rc, TRGB32, SPHERE_X, SPHERE_Y);
  still->proj = STJ_EQUIR;
  for (uint32_t j = 0; j < SPHERE_Y; j++) {
    uint8_t *p = getImagePel(still->image, 0, j);
    double g = 127.5 + 127 * std::sin(2 * PI * j * 24 / SPHERE_Y);
    for (uint32_t i = 0; i < SPHERE_X; i++, p += 4) {
      double r = 127.5 + 127 * std::sin(2 * PI * i * 40 / SPHERE_X);
      p[0] = 0;
      p[1] = static_cast<uint8_t>(r);
      p[2] = static_cast<uint8_t>(g);
      p[3] = static_cast<uint8_t>((r + g) / 2);
    }
  }
  return still;
}

struct Stance {
  const char *name;
  double yaw, pitch, degreesAcross; // 0 across: the widest the limits allow
  int projection;
};

const Stance STANCES[] = {
    {"horizon, 90 across", 30, 0, 90, VIEW_RECTILINEAR},
    {"45 up", -60, 45, 90, VIEW_RECTILINEAR},
    {"near the nadir, wide", 120, -80, 0, VIEW_RECTILINEAR},
    {"narrow, 10 across", 179, 10, 10, VIEW_RECTILINEAR},
    {"stereographic little planet", 0, -90, 0, VIEW_STEREOGRAPHIC},
    {"Panini, 150 across", 30, 0, 150, VIEW_PANINI},
    {"fisheye, whole sphere", 0, 0, 0, VIEW_FISHEYE},
};
const int STANCE_COUNT = 7;
const int RECTILINEAR_COUNT = 4; // the stances the scalar reference renders

int getAppBaseStandIn;

// A view of the sphere on a 1920 x 1080 canvas at the stance; the narrow view
// goes beyond the zoom limits on purpose, so its power is set unchecked.
PanView *makeBenchView(const Stance &s, Still *still = getSphere()) {
  PanView *view = makePanView(reinterpret_cast<AppBase *>(&getAppBaseStandIn));
  view->still = holdStill(still);
  view->projection = s.projection;
  setPanViewCanvas(view, VIEW_X, VIEW_Y, 0);
  double power = s.degreesAcross > 0 ? std::log10(VIEW_X * 360.0 / SPHERE_X / s.degreesAcross) : -2;
  setPanViewStance(view, {s.yaw, s.pitch, 0, power});
  if (s.degreesAcross > 0) view->stance.power = power;
  return view;
}

// --- The reference: every pel in doubles, on one thread ---

void renderReference(const PanView *view, Image *out) {
  const Image *src = view->still->image;
  double paovx =
      view->insetx / static_cast<double>(src->x) * 360 / std::pow(10.0, view->stance.power);
  double paovy =
      view->insety / static_cast<double>(src->y) * 180 / std::pow(10.0, view->stance.power);
  double c = std::cos(view->stance.pitch / DEG_PER_RAD),
         s = std::sin(view->stance.pitch / DEG_PER_RAD);
  double dx = paovx / DEG_PER_RAD / out->x, dy = paovy / DEG_PER_RAD / out->y;
  double sppdx = src->x / 360.0, sppdy = src->y / 180.0;
  for (uint32_t j = 0; j < out->y; j++) {
    double y = -paovy / 2 / DEG_PER_RAD + j * dy;
    for (uint32_t i = 0; i < out->x; i++) {
      double x = -paovx / 2 / DEG_PER_RAD + i * dx;
      double lat = std::asin((y * c + s) / std::sqrt(x * x + y * y + 1)) * DEG_PER_RAD;
      double lon = std::atan2(x, c - y * s) * DEG_PER_RAD + view->stance.yaw;
      if (lon < -180) lon += 360;
      if (lon >= 180) lon -= 360;
      double fsx = (lon + 180) * sppdx, fsy = (lat + 90) * sppdy;
      uint32_t sx = static_cast<uint32_t>(fsx), sy = static_cast<uint32_t>(fsy);
      double fx = fsx - sx, fy = fsy - sy;
      if (sx >= src->x) sx -= src->x;
      if (sy >= src->y) sy = src->y - 1, fy = 0;
      uint32_t sx1 = sx + 1 < src->x ? sx + 1 : 0, sy1 = sy + 1 < src->y ? sy + 1 : sy;
      const uint8_t *K = getImagePel(src, sx, sy), *L = getImagePel(src, sx1, sy);
      const uint8_t *N = getImagePel(src, sx, sy1), *M = getImagePel(src, sx1, sy1);
      uint8_t *p = getImagePel(out, i, j);
      p[0] = 0;
      for (int k = 1; k < 4; k++) {
        double top = K[k] + fx * (L[k] - K[k]), bottom = N[k] + fx * (M[k] - N[k]);
        p[k] = static_cast<uint8_t>(top + fy * (bottom - top) + 0.5);
      }
    }
  }
}

// The middle of the frame times: a frame slowed by another program on the
// machine moves the mean, not this.
double getMedian(std::vector<double> times) {
  if (times.empty()) return 0;
  std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
  return times[times.size() / 2];
}

double referenceSeconds[STANCE_COUNT];
Image *referenceImages[STANCE_COUNT];

// The reference's picture of a stance, made on first use.
Image *getReferenceImage(int which, const PanView *view) {
  int rc = 0;
  if (!referenceImages[which])
    referenceImages[which] = makeImage(nullptr, &rc, TRGB32, view->insetx, view->insety);
  return referenceImages[which];
}

// The reference's seconds per frame at a stance: the reference benchmark's
// figure, or measured here over a few frames when it has not run (the
// benchmarks may run in any order, or alone), so a ratio is always given.
double getReferenceSeconds(int which) {
  if (referenceSeconds[which] > 0) return referenceSeconds[which];
  PanView *view = makeBenchView(STANCES[which]);
  Image *image = getReferenceImage(which, view);
  const int frames = 3;
  double start = getPreciseSeconds();
  for (int i = 0; i < frames; i++) renderReference(view, image);
  referenceSeconds[which] = (getPreciseSeconds() - start) / frames;
  freePanView(view);
  return referenceSeconds[which];
}

void BM_RenderReference(benchmark::State &state) {
  int which = static_cast<int>(state.range(0));
  PanView *view = makeBenchView(STANCES[which]);
  getReferenceImage(which, view);
  double total = 0;
  for (auto _ : state) {
    double start = getPreciseSeconds();
    renderReference(view, referenceImages[which]);
    total += getPreciseSeconds() - start;
  }
  referenceSeconds[which] = total / static_cast<double>(state.iterations());
  state.SetLabel(STANCES[which].name);
  state.counters["pels/s"] = benchmark::Counter(static_cast<double>(VIEW_X) * VIEW_Y *
                                                    static_cast<double>(state.iterations()),
                                                benchmark::Counter::kIsRate);
  freePanView(view);
}

int getMaxDifference(const Image *a, const Image *b) {
  if (!a || !b) return -1;
  int most = 0;
  size_t n = static_cast<size_t>(a->x) * a->y * 4;
  for (size_t k = 0; k < n; k++) most = std::max(most, std::abs(a->pels[k] - b->pels[k]));
  return most;
}

// --- The OpenCV yardstick ---

// The still point (pels, rows from the bottom) of every view pel, in
// doubles: the maps cv::remap is given.
void fillRemapMaps(const PanView *view, cv::Mat *mapx, cv::Mat *mapy) {
  const Image *src = view->still->image;
  double zoom = std::pow(10.0, view->stance.power);
  double paovx = view->insetx / double(src->x) * 360 / zoom;
  double paovy = view->insety / double(src->y) * 180 / zoom;
  double p = view->stance.pitch / DEG_PER_RAD, c = std::cos(p), s = std::sin(p);
  double dx = paovx / DEG_PER_RAD / view->insetx, dy = paovy / DEG_PER_RAD / view->insety;
  *mapx = cv::Mat(int(view->insety), int(view->insetx), CV_32FC1);
  *mapy = cv::Mat(int(view->insety), int(view->insetx), CV_32FC1);
  for (uint32_t j = 0; j < view->insety; j++)
    for (uint32_t i = 0; i < view->insetx; i++) {
      double ray[3];
      float fx = -1e6f, fy = -1e6f; // outside: the border colour
      if (getProjectionRay(view->projection, -paovx / 2 / DEG_PER_RAD + i * dx,
                           -paovy / 2 / DEG_PER_RAD + j * dy, ray) &&
          (view->projection != VIEW_FISHEYE ||
           std::hypot(-paovx / 2 / DEG_PER_RAD + i * dx, -paovy / 2 / DEG_PER_RAD + j * dy) <=
               PI)) {
        double n = std::sqrt(ray[0] * ray[0] + ray[1] * ray[1] + ray[2] * ray[2]);
        double lat = std::asin((ray[1] * c + ray[2] * s) / n) * DEG_PER_RAD;
        double lon = std::atan2(ray[0], ray[2] * c - ray[1] * s) * DEG_PER_RAD + view->stance.yaw;
        lon -= 360 * std::floor((lon + 180) / 360);
        fx = float((lon + 180) * src->x / 360);
        fy = float((lat + 90) * src->y / 180);
      }
      mapx->at<float>(int(j), int(i)) = fx;
      mapy->at<float>(int(j), int(i)) = fy;
    }
}

double remapSeconds[STANCE_COUNT];

// OpenCV's bilinear remap of the view with fixed-point maps made beforehand,
// the seam wrapping: the median seconds of a few frames (as our own median
// is compared with it), made on first use.
double getRemapSeconds(int which) {
  if (remapSeconds[which] > 0) return remapSeconds[which];
  PanView *view = makeBenchView(STANCES[which]);
  cv::Mat mapx, mapy, map1, map2;
  fillRemapMaps(view, &mapx, &mapy);
  cv::convertMaps(mapx, mapy, map1, map2, CV_16SC2);
  const Image *src = view->still->image;
  cv::Mat in(int(src->y), int(src->x), CV_8UC4, src->pels), out;
  cv::remap(in, out, map1, map2, cv::INTER_LINEAR, cv::BORDER_WRAP); // warm up
  std::vector<double> frames;
  for (int i = 0; i < 15; i++) {
    double start = getPreciseSeconds();
    cv::remap(in, out, map1, map2, cv::INTER_LINEAR, cv::BORDER_WRAP);
    frames.push_back(getPreciseSeconds() - start);
  }
  remapSeconds[which] = getMedian(frames);
  freePanView(view);
  return remapSeconds[which];
}

void BM_OpenCVRemap(benchmark::State &state) {
  int which = int(state.range(0));
  remapSeconds[which] = 0;
  for (auto _ : state) state.SetIterationTime(getRemapSeconds(which));
  state.SetLabel(STANCES[which].name);
  state.counters["pels/s"] = benchmark::Counter(double(VIEW_X) * VIEW_Y / remapSeconds[which]);
}

void BM_DrawPanViewInset(benchmark::State &state) {
  int which = static_cast<int>(state.range(0));
  bool smooth = state.range(1) != 0;
  PanView *view = makeBenchView(STANCES[which]);
  view->smooth = smooth;
  if (smooth) getImageLevels(view->still->image); // made once, at the load
  int rc = 0;
  Image *image = makeImage(nullptr, &rc, TRGB32, view->insetx, view->insety);
  double total = 0;
  std::vector<double> frames;
  std::clock_t cpuStart = std::clock();
  for (auto _ : state) {
    double start = getPreciseSeconds();
    if (drawPanViewInset(view, image, 0, 0) != 0) state.SkipWithError("drawPanViewInset failed");
    frames.push_back(getPreciseSeconds() - start);
    total += frames.back();
  }
  double ours = total / static_cast<double>(state.iterations());
  double cpu = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
  state.counters["cpu ms/frame"] = cpu * 1000 / static_cast<double>(state.iterations());
  state.SetLabel(std::string(STANCES[which].name) + (smooth ? ", smooth" : ", plain"));
  double count = static_cast<double>(state.iterations());
  state.counters["pels/s"] =
      benchmark::Counter(static_cast<double>(VIEW_X) * VIEW_Y * count, benchmark::Counter::kIsRate);
  state.counters["ms/frame"] = ours * 1000;
  state.counters["median ms/frame"] = getMedian(frames) * 1000;
  if (which < RECTILINEAR_COUNT) {
    state.counters["ratio"] = getReferenceSeconds(which) / ours;
    state.counters["maxdiff"] = getMaxDifference(image, referenceImages[which]);
  }
  state.counters["ours/remap"] = getMedian(frames) / getRemapSeconds(which);
  freeImage(image);
  freePanView(view);
}

// --- Minified views ---

// The panoramas of the quality measure: 0 a soft photograph-like one made
// by code, 1 a busy one, 2 the real photographs of PhotoScene.h (null when
// their package is missing).
Still *getPhotoSphere(int scene) {
  static Still *stills[3] = {nullptr, nullptr, nullptr};
  Still *&still = stills[scene];
  if (still) return still;
  const uint32_t w = 4096, h = 2048;
  std::vector<uint8_t> rgb = scene == 2 ? photoscene::makePhotoSceneRgb()
                                        : synthetic::makePanoramaRgb(w, h, scene ? 0.85f : 0.62f);
  if (rgb.empty()) return nullptr;
  still = makeStill(nullptr);
  int rc = 0;
  still->image = makeImage(nullptr, &rc, TRGB32, w, h);
  still->proj = STJ_EQUIR;
  for (uint32_t j = 0; j < h; j++) {
    uint8_t *p = getImagePel(still->image, 0, h - 1 - j);
    for (uint32_t i = 0; i < w; i++, p += 4) {
      p[0] = 0;
      std::memcpy(p + 1, &rgb[(size_t(j) * w + i) * 3], 3);
    }
  }
  return still;
}

// The view rendered into a new image of w x h pels.
Image *renderBenchView(PanView *view, int w, int h, double power, bool smooth) {
  setPanViewCanvas(view, w, h, 0);
  setPanViewStance(view, {0, 0, 0, power});
  view->stance.power = power;
  view->smooth = smooth;
  int rc = 0;
  Image *image = makeImage(nullptr, &rc, TRGB32, view->insetx, view->insety);
  drawPanViewInset(view, image, 0, 0);
  return image;
}

// The mean of each n x n block of the large picture about the sample point
// of a small pel (the renderer samples a pel at its corner, so the block
// runs from n/2 large pels before it to n/2 - 1 after).
Image *averageBlocks(const Image *large, uint32_t w, uint32_t h, int n) {
  int rc = 0;
  Image *small = makeImage(nullptr, &rc, TRGB32, w, h);
  for (uint32_t j = 0; j < h; j++)
    for (uint32_t i = 0; i < w; i++) {
      int sum[4] = {0, 0, 0, 0};
      for (int b = -n / 2; b < n / 2; b++)
        for (int a = -n / 2; a < n / 2; a++) {
          int x = std::clamp(int(n * i) + a, 0, int(large->x) - 1);
          int y = std::clamp(int(n * j) + b, 0, int(large->y) - 1);
          const uint8_t *p = getImagePel(large, uint32_t(x), uint32_t(y));
          for (int k = 0; k < 4; k++) sum[k] += p[k];
        }
      uint8_t *q = getImagePel(small, i, j);
      for (int k = 0; k < 4; k++) q[k] = uint8_t((sum[k] + n * n / 2) / (n * n));
    }
  return small;
}

double getPSNR(const Image *a, const Image *b) {
  double se = 0;
  size_t n = size_t(a->x) * a->y;
  for (size_t k = 0; k < n; k++)
    for (int c = 1; c < 4; c++) {
      double d = double(a->pels[4 * k + c]) - b->pels[4 * k + c];
      se += d * d;
    }
  return 10 * std::log10(255.0 * 255.0 / (se / (3.0 * n)));
}

// A 480 x 270 view 120 degrees across of a 4096 x 2048 panorama (about 2.8
// panorama pels per view pel at the centre; argument 0 the soft synthetic
// scene, 1 the busy one, 2 the photographs), smooth and plain, each against
// the same view rendered at 3840 x 2160 and averaged down 8 x 8: the PSNR in
// dB; "PSNR 2x2 dB" is a plain view rendered at 960 x 540 and averaged 2 x 2
// (a supersampled yardstick); "smooth ms" the smooth view's time.
void BM_SmoothMinifiedPSNR(benchmark::State &state) {
  static const char *const labels[3] = {"soft synthetic scene", "busy synthetic scene",
                                        "photographs (Path, EveningGlow)"};
  int scene = int(state.range(0));
  state.SetLabel(labels[scene]);
  Still *still = getPhotoSphere(scene);
  if (!still) {
    state.SkipWithError("no photographs: install plasma-workspace-wallpapers (make bench does)");
    return;
  }
  getImageLevels(still->image);
  Stance s = {"120 across", 0, 0, 120, VIEW_RECTILINEAR};
  PanView *view = makeBenchView(s, still);
  double power = std::log10(480 * 360.0 / 4096 / 120);
  Image *large = renderBenchView(view, 3840, 2160, power + std::log10(8.0), false);
  Image *truth = averageBlocks(large, 480, 270, 8);
  Image *twice = renderBenchView(view, 960, 540, power + std::log10(2.0), false);
  Image *box = averageBlocks(twice, 480, 270, 2);
  double smooth = 0, plain = 0, seconds = 0;
  for (auto _ : state) {
    double start = getPreciseSeconds();
    Image *a = renderBenchView(view, 480, 270, power, true);
    seconds = getPreciseSeconds() - start;
    Image *b = renderBenchView(view, 480, 270, power, false);
    smooth = getPSNR(a, truth);
    plain = getPSNR(b, truth);
    freeImage(a);
    freeImage(b);
  }
  state.counters["PSNR smooth dB"] = smooth;
  state.counters["PSNR plain dB"] = plain;
  state.counters["PSNR 2x2 dB"] = getPSNR(box, truth);
  state.counters["smooth ms"] = seconds * 1000;
  freeImage(large);
  freeImage(truth);
  freeImage(twice);
  freeImage(box);
  freePanView(view);
}

// Making the averaged copies of the 8192 x 4096 sphere, as a load does.
void BM_MakeLevels(benchmark::State &state) {
  Image *image = getSphere()->image;
  for (auto _ : state) {
    invalidateImage(image);
    benchmark::DoNotOptimize(getImageLevels(image));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(image->x) * image->y * 4);
}

} // namespace

BENCHMARK(BM_RenderReference)
    ->DenseRange(0, RECTILINEAR_COUNT - 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1.0);
BENCHMARK(BM_OpenCVRemap)
    ->DenseRange(0, STANCE_COUNT - 1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);
BENCHMARK(BM_DrawPanViewInset)
    ->ArgsProduct({benchmark::CreateDenseRange(0, STANCE_COUNT - 1, 1), {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_SmoothMinifiedPSNR)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_MakeLevels)->Unit(benchmark::kMillisecond)->UseRealTime();
