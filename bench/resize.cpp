// Resizing a 8192 x 4096 panorama to a third and to three times its size:
// presizeImage against a plain per-pel area average in the same binary. Each
// presizeImage run reports pels/s of output and "ratio", its speed over the
// reference's; both are taken from processor time.
#include "image/Resample.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

const uint32_t SOURCE_X = 8192, SOURCE_Y = 4096;

// Processor time of this process: the figures stay fair while other work
// shares the machine.
double getSeconds() {
  return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

// A picture with detail in both directions, made once.
const Image *getSource() {
  static Image *source = nullptr;
  if (source) return source;
  int rc = 0;
  source = makeImage(nullptr, &rc, TRGB32, SOURCE_X, SOURCE_Y);
  for (uint32_t j = 0; j < SOURCE_Y; j++) {
    uint8_t *p = getImagePel(source, 0, j);
    for (uint32_t i = 0; i < SOURCE_X; i++, p += 4) {
      p[0] = 0;
      p[1] = static_cast<uint8_t>(i * 255 / SOURCE_X);
      p[2] = static_cast<uint8_t>(j * 255 / SOURCE_Y);
      p[3] = static_cast<uint8_t>((i ^ j) & 0xFF);
    }
  }
  return source;
}

// The covering of output pel l by input pels when n pels span m: first and
// last input pel and the weight of each input pel k in between.
struct Cover {
  uint32_t first, last;
  double weight(uint32_t k, double left, double right) const {
    double lo = std::max(left, static_cast<double>(k)), hi = std::min(right, k + 1.0);
    return hi > lo ? hi - lo : 0;
  }
};

// The reference: every output pel and byte on its own, the area average of
// the input pels under it computed directly in two dimensions.
void resizeReference(const Image *src, uint32_t X, uint32_t Y, std::vector<uint8_t> &out) {
  out.resize(static_cast<size_t>(X) * Y * 4);
  double rx = static_cast<double>(src->x) / X, ry = static_cast<double>(src->y) / Y;
  for (uint32_t v = 0; v < Y; v++) {
    double top = v * ry, bottom = top + ry;
    Cover cy = {static_cast<uint32_t>(top),
                std::min(static_cast<uint32_t>(std::ceil(bottom)), src->y) - 1};
    for (uint32_t u = 0; u < X; u++) {
      double left = u * rx, right = left + rx;
      Cover cx = {static_cast<uint32_t>(left),
                  std::min(static_cast<uint32_t>(std::ceil(right)), src->x) - 1};
      for (int b = 0; b < 4; b++) {
        double s = 0;
        for (uint32_t j = cy.first; j <= cy.last; j++)
          for (uint32_t i = cx.first; i <= cx.last; i++)
            s += cy.weight(j, top, bottom) * cx.weight(i, left, right) * getImagePel(src, i, j)[b];
        out[(static_cast<size_t>(v) * X + u) * 4 + b] = static_cast<uint8_t>(s / (rx * ry));
      }
    }
  }
}

// Seconds per reference run for each divisor, measured once.
double referenceSeconds[2];

double getReferenceSeconds(int which, uint32_t X, uint32_t Y) {
  if (referenceSeconds[which] == 0) {
    std::vector<uint8_t> out;
    double start = getSeconds();
    resizeReference(getSource(), X, Y, out);
    referenceSeconds[which] = getSeconds() - start;
  }
  return referenceSeconds[which];
}

// Output size for the case: 0 a third, 1 three times.
void getTarget(int which, uint32_t *X, uint32_t *Y) {
  *X = which == 0 ? SOURCE_X / 3 : SOURCE_X * 3;
  *Y = which == 0 ? SOURCE_Y / 3 : SOURCE_Y * 3;
}

void BM_ResizeReference(benchmark::State &state) {
  int which = static_cast<int>(state.range(0));
  uint32_t X, Y;
  getTarget(which, &X, &Y);
  const Image *src = getSource();
  std::vector<uint8_t> out;
  double total = 0;
  for (auto _ : state) {
    double start = getSeconds();
    resizeReference(src, X, Y, out);
    total += getSeconds() - start;
    benchmark::DoNotOptimize(out.data());
  }
  referenceSeconds[which] = total / static_cast<double>(state.iterations());
  state.counters["pels/s"] =
      benchmark::Counter(static_cast<double>(X) * Y * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}

void BM_PresizeImage(benchmark::State &state) {
  int which = static_cast<int>(state.range(0));
  uint32_t X, Y;
  getTarget(which, &X, &Y);
  const Image *src = getSource();
  double total = 0;
  for (auto _ : state) {
    double start = getSeconds();
    Image *out = presizeImage(src, X, Y, nullptr);
    total += getSeconds() - start;
    if (!out) {
      state.SkipWithError("presizeImage gave no image");
      break;
    }
    benchmark::DoNotOptimize(out->pels);
    freeImage(out);
  }
  if (state.iterations() == 0) return;
  double ours = total / static_cast<double>(state.iterations());
  state.counters["pels/s"] =
      benchmark::Counter(static_cast<double>(X) * Y * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
  state.counters["ratio"] = getReferenceSeconds(which, X, Y) / ours;
}

} // namespace

// Argument 0: to a third; 1: to three times.
BENCHMARK(BM_ResizeReference)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PresizeImage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
