// Rendering a 1920 x 1080 view of an 8192 x 4096 sphere at four stances:
// drawPanViewInset with its slice threads against a straightforward
// single-threaded scalar rendering of the same mapping (double-precision asin
// and atan2, no tables, bilinear sampling in doubles) in the same binary.
// Each drawPanViewInset run reports pels/s, "ms/frame", "median ms/frame",
// "ratio" (its speed over the reference's) and "maxdiff", the largest channel
// difference from the reference on this smooth picture. Times are wall-clock:
// the renderer uses every core.
#include "view/Render.h"
#include "foundation/Angles.h"
#include "foundation/Utility.h"
#include "image/Image.h"
#include "still/Still.h"
#include "view/PanView.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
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
};

const Stance STANCES[] = {
    {"horizon, 90 across", 30, 0, 90},
    {"45 up", -60, 45, 90},
    {"near the nadir, wide", 120, -80, 0},
    {"narrow, 10 across", 179, 10, 10},
};

int getAppBaseStandIn;

// A view of the sphere on a 1920 x 1080 canvas at the stance; the narrow view
// goes beyond the zoom limits on purpose, so its power is set unchecked.
PanView *makeBenchView(const Stance &s) {
  PanView *view = makePanView(reinterpret_cast<AppBase *>(&getAppBaseStandIn));
  view->still = holdStill(getSphere());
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

double referenceSeconds[4];
Image *referenceImages[4];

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

void BM_DrawPanViewInset(benchmark::State &state) {
  int which = static_cast<int>(state.range(0));
  PanView *view = makeBenchView(STANCES[which]);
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
  state.SetLabel(STANCES[which].name);
  double count = static_cast<double>(state.iterations());
  state.counters["pels/s"] =
      benchmark::Counter(static_cast<double>(VIEW_X) * VIEW_Y * count, benchmark::Counter::kIsRate);
  state.counters["ms/frame"] = ours * 1000;
  state.counters["median ms/frame"] = getMedian(frames) * 1000;
  state.counters["ratio"] = getReferenceSeconds(which) / ours;
  state.counters["maxdiff"] = getMaxDifference(image, referenceImages[which]);
  freeImage(image);
  freePanView(view);
}

} // namespace

BENCHMARK(BM_RenderReference)
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1.0);
BENCHMARK(BM_DrawPanViewInset)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();
