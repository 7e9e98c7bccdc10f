// Resizing a 8192 x 4096 panorama to a third and to three times its size,
// and 8000 x 4000 to 3000 x 1500: presizeImage against a plain per-pel area
// average in the same binary. Each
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

// The cases: source size, output size and name.
struct ResizeCase {
  uint32_t sx, sy, X, Y;
  const char *name;
};
const ResizeCase CASES[] = {{8192, 4096, 8192 / 3, 4096 / 3, "8192x4096 to a third"},
                            {8192, 4096, 8192 * 3, 4096 * 3, "8192x4096 to three times"},
                            {8000, 4000, 3000, 1500, "8000x4000 to 3000x1500"}};
const int CASE_COUNT = sizeof CASES / sizeof CASES[0];

// Processor time of this process: the figures stay fair while other work
// shares the machine.
double getSeconds() {
  return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

// A picture with detail in both directions, made once per size.
const Image *getSource(uint32_t w, uint32_t h) {
  static Image *sources[CASE_COUNT] = {};
  for (int c = 0; c < CASE_COUNT; c++)
    if (sources[c] && sources[c]->x == w && sources[c]->y == h) return sources[c];
  int slot = 0;
  while (sources[slot]) slot++;
  int rc = 0;
  Image *source = makeImage(nullptr, &rc, TRGB32, w, h);
  for (uint32_t j = 0; j < h; j++) {
    uint8_t *p = getImagePel(source, 0, j);
    for (uint32_t i = 0; i < w; i++, p += 4) {
      p[0] = 0;
      p[1] = static_cast<uint8_t>(i * 255 / w);
      p[2] = static_cast<uint8_t>(j * 255 / h);
      p[3] = static_cast<uint8_t>((i ^ j) & 0xFF);
    }
  }
  sources[slot] = source;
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

// Seconds per reference run for each case, measured once.
double referenceSeconds[CASE_COUNT];

double getReferenceSeconds(int which) {
  if (referenceSeconds[which] == 0) {
    const ResizeCase &c = CASES[which];
    std::vector<uint8_t> out;
    double start = getSeconds();
    resizeReference(getSource(c.sx, c.sy), c.X, c.Y, out);
    referenceSeconds[which] = getSeconds() - start;
  }
  return referenceSeconds[which];
}

// Reports the output pels made per second over the iterations run.
void setPelRate(benchmark::State &state, uint32_t X, uint32_t Y) {
  state.counters["pels/s"] =
      benchmark::Counter(static_cast<double>(X) * Y * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}

// The case the benchmark's argument names, with its label set and its source
// made.
const ResizeCase &startCase(benchmark::State &state, const Image **src) {
  const ResizeCase &c = CASES[state.range(0)];
  *src = getSource(c.sx, c.sy);
  state.SetLabel(c.name);
  return c;
}

void BM_ResizeReference(benchmark::State &state) {
  const Image *src = nullptr;
  const ResizeCase &c = startCase(state, &src);
  std::vector<uint8_t> out;
  double total = 0;
  for (auto _ : state) {
    double start = getSeconds();
    resizeReference(src, c.X, c.Y, out);
    total += getSeconds() - start;
    benchmark::DoNotOptimize(out.data());
  }
  referenceSeconds[state.range(0)] = total / static_cast<double>(state.iterations());
  setPelRate(state, c.X, c.Y);
}

void BM_PresizeImage(benchmark::State &state) {
  const Image *src = nullptr;
  const ResizeCase &c = startCase(state, &src);
  double total = 0;
  for (auto _ : state) {
    double start = getSeconds();
    Image *out = presizeImage(src, c.X, c.Y, nullptr);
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
  setPelRate(state, c.X, c.Y);
  state.counters["ratio"] = getReferenceSeconds(static_cast<int>(state.range(0))) / ours;
}

} // namespace

// The argument is the index of the case in CASES.
BENCHMARK(BM_ResizeReference)->DenseRange(0, CASE_COUNT - 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PresizeImage)->DenseRange(0, CASE_COUNT - 1)->Unit(benchmark::kMillisecond);
