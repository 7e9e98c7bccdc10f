// Pole filling: fillStillAuto on a 16384 x 8192 sphere with black caps of 10
// degrees, and copyStillSphere of a 16000 x 4000 partial sphere, each against
// a plain reference in the same binary that smooths the boundary row with a
// direct sum over the whole box for every pel and works out the blend weight
// for every pel. Each of ours reports pels/s of pels filled and "ratio", its
// speed over the reference's; both are taken from processor time.
#include "still/PoleFill.h"
#include "foundation/Utility.h"
#include "image/Image.h"
#include "still/Exif.h"
#include "still/Still.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

const uint32_t FULL_X = 16384, FULL_Y = 8192, CAP_ROWS = FULL_Y * 10 / 180;
const uint32_t PART_X = 16000, PART_Y = 4000;

// Processor time of this process: the figures stay fair while other work
// shares the machine.
double getSeconds() {
  return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

// Reports pels written per iteration as a rate over the iterations run.
void setPelRate(benchmark::State &state, double pels) {
  state.counters["pels/s"] =
      benchmark::Counter(pels * double(state.iterations()), benchmark::Counter::kIsRate);
}

// A panorama with detail across each row; black caps of caps rows.
Image *makePanorama(uint32_t x, uint32_t y, uint32_t caps) {
  int rc = 0;
  Image *image = makeImage(nullptr, &rc, TRGB32, x, y);
  for (uint32_t j = 0; j < y; j++) {
    uint8_t *p = getImagePel(image, 0, j);
    bool black = j < caps || j >= y - caps;
    for (uint32_t i = 0; i < x; i++, p += 4) {
      p[0] = 0;
      p[1] = black ? 0 : static_cast<uint8_t>(40 + (i * 160) / x);
      p[2] = black ? 0 : static_cast<uint8_t>(60 + (j * 120) / y);
      p[3] = black ? 0 : static_cast<uint8_t>(80 + ((i ^ j) & 63));
    }
  }
  return image;
}

// A spherical still over the image, set up by hand: the projection is known.
Still *makeSphere(Image *image) {
  Still *still = makeStill(nullptr);
  still->image = image;
  still->exif = makeExif(nullptr, int(image->x), int(image->y), nullptr);
  still->proj = STJ_EQUIR;
  return still;
}

// ---- The reference fill ----

void fillReference(Image *image, int ystart) {
  int x = int(image->x), y = int(image->y), h = (x + 1) / 2;
  int dir = ystart < (x + 1) / 4 ? -1 : 1;
  int n = dir > 0 ? y - 1 - ystart : ystart;
  int cap = std::max(1, (23 * n + 50) / 100), feather = std::max(0, (4 * h + 50) / 100 - 1);
  feather = std::min(feather, dir > 0 ? ystart : y - 1 - ystart);
  int pole[3];
  for (int k = 0; k < 3; k++) {
    long sum = 0;
    for (int i = 0; i < x; i++) sum += getImagePel(image, i, ystart)[k + 1];
    pole[k] = int((sum + x / 2) / x);
  }
  double p = ystart * 180.0 / h - 90, a = std::fabs(p) * 45 / 90 + 45;
  int spread = int(x * a / 720);
  std::vector<uint8_t> strip(size_t(x) * 4);
  for (int c = 0; c < x; c++)
    for (int k = 0; k < 3; k++) {
      long sum = 0;
      for (int d = -spread; d <= spread; d++)
        sum += getImagePel(image, uint32_t((c + d + x) % x), ystart)[k + 1];
      strip[size_t(c) * 4 + k + 1] = uint8_t((sum + spread) / (2 * spread + 1));
    }
  auto put = [&](int j, int i, int k, double v) { getImagePel(image, i, j)[k] = uint8_t(v); };
  for (int i = 0; i < x; i++)
    for (int k = 0; k < 4; k++) put(ystart, i, k, strip[size_t(i) * 4 + k]);
  int poleRow = dir > 0 ? y - 1 : 0;
  for (int r = 0; r < cap; r++)
    for (int i = 0; i < x; i++) {
      put(poleRow - dir * r, i, 0, 0);
      for (int k = 0; k < 3; k++) put(poleRow - dir * r, i, k + 1, pole[k]);
    }
  int c = n - cap + 1;
  for (int j = 1; j < c; j++)
    for (int i = 0; i < x; i++) {
      double w = contrastCurve(double(j) / c, 0.27);
      put(ystart + dir * j, i, 0, 0);
      for (int k = 0; k < 3; k++)
        put(ystart + dir * j, i, k + 1, strip[size_t(i) * 4 + k + 1] * (1 - w) + pole[k] * w);
    }
  for (int f = 1; f <= feather; f++)
    for (int i = 0; i < x; i++) {
      double w = contrastCurve(double(f) / (feather + 1), 0.17);
      int j = ystart - dir * f;
      put(j, i, 0, 0);
      for (int k = 0; k < 3; k++)
        put(j, i, k + 1,
            strip[size_t(i) * 4 + k + 1] * (1 - w) + getImagePel(image, i, j)[k + 1] * w);
    }
}

bool isRowDark(const Image *image, int j) {
  for (uint32_t i = 0; i < image->x; i++) {
    const uint8_t *p = getImagePel(image, i, uint32_t(j));
    if (p[1] <= 4 && p[2] <= 4 && p[3] <= 4) return true;
  }
  return false;
}

void fillAutoReference(Image *image) {
  int y = int(image->y), row = y - 1;
  while (isRowDark(image, row)) row--;
  fillReference(image, row - 1);
  for (row = 0; isRowDark(image, row);) row++;
  fillReference(image, row + 1);
}

// ---- fillStillAuto ----

struct CappedSphere {
  Still *still;
  std::vector<uint8_t> caps; // the rows a fill may change, to put back
  size_t capBytes;
};

CappedSphere &getCappedSphere() {
  static CappedSphere s;
  if (s.still) return s;
  s.still = makeSphere(makePanorama(FULL_X, FULL_Y, CAP_ROWS));
  s.capBytes = size_t(FULL_X) * 4 * (FULL_Y / 4 + 1);
  s.caps.resize(2 * s.capBytes);
  const uint8_t *pels = s.still->image->pels;
  std::memcpy(s.caps.data(), pels, s.capBytes);
  std::memcpy(s.caps.data() + s.capBytes, pels + size_t(FULL_X) * FULL_Y * 4 - s.capBytes,
              s.capBytes);
  return s;
}

void restoreCaps(CappedSphere &s) {
  uint8_t *pels = s.still->image->pels;
  std::memcpy(pels, s.caps.data(), s.capBytes);
  std::memcpy(pels + size_t(FULL_X) * FULL_Y * 4 - s.capBytes, s.caps.data() + s.capBytes,
              s.capBytes);
}

// Pels a fill of both caps writes: the cap, the boundary and the feather.
double getAutoFilledPels() {
  int feather = (4 * int(FULL_X / 2) + 50) / 100 - 1;
  return 2.0 * FULL_X * (CAP_ROWS + 2 + feather);
}

double autoReferenceSeconds;

void runAutoReference() {
  CappedSphere &s = getCappedSphere();
  restoreCaps(s);
  double start = getSeconds();
  fillAutoReference(s.still->image);
  autoReferenceSeconds = getSeconds() - start;
}

void BM_FillAutoReference(benchmark::State &state) {
  double total = 0;
  for (auto _ : state) {
    state.PauseTiming();
    restoreCaps(getCappedSphere());
    state.ResumeTiming();
    double start = getSeconds();
    fillAutoReference(getCappedSphere().still->image);
    total += getSeconds() - start;
  }
  autoReferenceSeconds = total / double(state.iterations());
  setPelRate(state, getAutoFilledPels());
}

void BM_FillStillAuto(benchmark::State &state) {
  CappedSphere &s = getCappedSphere();
  double total = 0;
  for (auto _ : state) {
    state.PauseTiming();
    restoreCaps(s);
    state.ResumeTiming();
    double start = getSeconds();
    fillStillAuto(s.still);
    total += getSeconds() - start;
    if (s.still->autofilled != (POLE_FILLED_ZENITH | POLE_FILLED_NADIR)) {
      state.SkipWithError("fillStillAuto did not fill both poles");
      break;
    }
  }
  if (state.iterations() == 0) return;
  if (autoReferenceSeconds == 0) runAutoReference();
  setPelRate(state, getAutoFilledPels());
  state.counters["ratio"] = autoReferenceSeconds / (total / double(state.iterations()));
}

// ---- copyStillSphere ----

Still *getPartialSphere() {
  static Still *still = nullptr;
  if (!still) still = makeSphere(makePanorama(PART_X, PART_Y, 0));
  return still;
}

// Pels of the new sphere above the old picture, all filled.
double getExpandedPels() {
  return double(PART_X) * (PART_X / 2 - PART_Y + 1);
}

// The reference: a new picture, a pel-by-pel copy and the plain fill.
void copySphereReference(const Image *from) {
  int rc = 0;
  Image *to = makeImage(nullptr, &rc, TRGB32, from->x, from->x / 2);
  for (uint32_t j = 0; j < from->y; j++)
    for (uint32_t i = 0; i < from->x; i++)
      std::memcpy(getImagePel(to, i, j), getImagePel(from, i, j), 4);
  fillReference(to, int(from->y) - 1);
  benchmark::DoNotOptimize(to->pels);
  freeImage(to);
}

double copyReferenceSeconds;

void BM_CopySphereReference(benchmark::State &state) {
  const Image *from = getPartialSphere()->image;
  double total = 0;
  for (auto _ : state) {
    double start = getSeconds();
    copySphereReference(from);
    total += getSeconds() - start;
  }
  copyReferenceSeconds = total / double(state.iterations());
  setPelRate(state, getExpandedPels());
}

void BM_CopyStillSphere(benchmark::State &state) {
  Still *still = getPartialSphere();
  double total = 0;
  for (auto _ : state) {
    double start = getSeconds();
    Still *out = nullptr;
    int rc = copyStillSphere(still, 90, &out);
    total += getSeconds() - start;
    if (rc != 0 || !out || out->image->y != PART_X / 2) {
      state.SkipWithError("copyStillSphere gave no full sphere");
      break;
    }
    freeStill(out);
  }
  if (state.iterations() == 0) return;
  if (copyReferenceSeconds == 0) {
    double start = getSeconds();
    copySphereReference(still->image);
    copyReferenceSeconds = getSeconds() - start;
  }
  setPelRate(state, getExpandedPels());
  state.counters["ratio"] = copyReferenceSeconds / (total / double(state.iterations()));
}

} // namespace

BENCHMARK(BM_FillAutoReference)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FillStillAuto)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopySphereReference)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CopyStillSphere)->Unit(benchmark::kMillisecond);
