#include "view/Render.h"

#include "foundation/Angles.h"
#include "foundation/Diag.h"
#include "foundation/Memory.h"
#include "image/Image.h"
#include "view/PanView.h"
#include "view/Projection.h"
#include "view/RenderSlice.h"
#include "view/ViewGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

// One slice of a rendering: its constants, the rows of a still shown flat,
// the bands of a sphere, the grid lines and the enhancement. The mapping of
// sphere rows is in RenderMap.cpp, the sampling in RenderSample.cpp, the
// tables in RenderTables.cpp and the threads in RenderSlices.cpp.

namespace render {

// --- Grid lines ---

// The weight of the pel's own colour across a line of half width hw.
inline double getLineWeight(double frac, double hw) {
  return frac < hw ? 1 - frac / hw : (frac - hw) / hw;
}

// Blends a grid line into a sampled pel at direction (lon, lat), in degrees
// relative to the still.
uint32_t drawGridPel(const SliceSetup &S, uint32_t pel, double lon, double lat) {
  double lw = 1.91 * S.lw1, hw = lw / 2, lonw = lw;
  if (S.mode == MODE_LINEAR)
    lat += S.t;
  else
    lonw = lw / std::max(std::cos(lat * RAD_PER_DEG), 0.0001);
  double lonhw = lonw / 2;
  double Y = normPitch(lat + hw) + 90;
  int Z = static_cast<int>(Y);
  double latfrac = Y - Z;
  bool latHit = S.latsp != 0 && Z % S.latsp == 0 && latfrac < lw;
  double V = normYaw(lon + S.b + lonhw) + 180;
  int Sx = static_cast<int>(V);
  double lonfrac = V - Sx;
  bool lonHit = S.lonsp != 0 && (Sx + 180) % S.lonsp == 0 && lonfrac < lonw;
  if (!(latHit || lonHit) || !(S.lo < Y && Y < S.hi)) return pel;
  bool major = (latHit && Z % 90 == 0) || (lonHit && Sx % 90 == 0);
  double w = std::min(latHit ? getLineWeight(latfrac, hw) : 1.0,
                      lonHit ? getLineWeight(lonfrac, lonhw) : 1.0);
  uint32_t line = major ? RENDER_GRID_MAJOR : RENDER_GRID;
  uint32_t r = static_cast<uint32_t>(w * getPelR(pel) + (1 - w) * (line >> 16) + 0.5);
  uint32_t g = static_cast<uint32_t>(w * getPelG(pel) + (1 - w) * (line >> 8 & 0xFF) + 0.5);
  uint32_t b = static_cast<uint32_t>(w * getPelB(pel) + (1 - w) * (line & 0xFF) + 0.5);
  return packPel(r, g, b);
}

namespace {

// The true direction of a point of a photograph shown flat at (X, Y).
void getPhotoDirection(const SliceSetup &S, double X, double Y, double *lon, double *lat) {
  double px = ((X + S.ravx / 2) * S.sppdx - static_cast<double>(S.sw / 2)) * S.mm;
  double py = ((S.ravy / 2 + Y) * S.sppdy - static_cast<double>(S.sh / 2)) * S.mm;
  double up = py * std::cos(S.trad) + S.f35 * std::sin(S.trad);
  double fwd = S.f35 * std::cos(S.trad) - py * std::sin(S.trad);
  *lon = normYaw(atan2Deg(px, fwd));
  *lat = normPitch(atan2Deg(up, std::sqrt(px * px + fwd * fwd)));
}

} // namespace

// --- Reports and the centre ---

namespace {

// True once per rendering: the caller may print the first-filler report.
bool takeReport(std::atomic<unsigned char> *report) {
  return report && report->exchange(1) == 0;
}

} // namespace

void reportFirstFill(const SliceSetup &S, const Spot &p, float fsx, SliceTally *tally) {
  if (!DiagTest || !takeReport(tally->report)) return;
  std::printf("** drawPV firstFill sx=%u sy=%u sdimx=%u sdimy=%u\n", static_cast<unsigned>(p.sx),
              static_cast<unsigned>(p.sy), S.sw, S.sh);
  std::printf("   fsx=%g oravx=%g sravoffx=%g sppdx=%g viewyaw=%g\n", fsx, S.ravx, S.xoff, S.sppdx,
              S.yaw);
}

// Records the still pel shown at the centre of the image; a point off the
// still leaves the centre unknown.
void recordCentre(PanView *view, const SliceSetup &S, double fsx, double fsy) {
  double rx = fsx + 0.5, ry = fsy + 0.5;
  bool on = rx >= 0 && rx < S.sw && ry >= 0 && ry < S.sh;
  view->centrepelx = on ? static_cast<int32_t>(rx) : PANVIEW_UNKNOWN_PEL;
  view->centrepely = on ? static_cast<int32_t>(ry) : PANVIEW_UNKNOWN_PEL;
}

// The column whose still point is the centre's when rendering row j, or -1:
// the pel at the middle of the image, or at half resolution the pel whose
// value the middle one copies.
int getCentreColumn(const SliceSetup &S, int j) {
  int row = S.H / 2 - (S.H / 2) % S.pelstep;
  return j == row ? S.W / 2 - (S.W / 2) % S.pelstep : -1;
}

// A still coordinate for the reports, 0 when it is no number.
int truncForReport(double v) {
  return (v > -2e9 && v < 2e9) ? static_cast<int>(v) : 0;
}

namespace {

// --- Rows ---

// The colour table, or else the saturation, over one rendered row.
void enhanceRow(const PanView *view, uint32_t *out, int W) {
  if (view->jewel) {
    const uint32_t *lut = view->lut;
    for (int i = 0; i < W; i++) {
      uint32_t p = out[i];
      out[i] = packPel(lut[getPelR(p)] >> 16 & 0xFF, lut[getPelG(p)] >> 8 & 0xFF,
                       lut[getPelB(p)] & 0xFF);
    }
    return;
  }
  double satur = view->enhance.satur;
  if (satur == 0 || std::isnan(satur)) return;
  for (int i = 0; i < W; i++) {
    uint32_t p = out[i];
    double c[3] = {static_cast<double>(getPelR(p)), static_cast<double>(getPelG(p)),
                   static_cast<double>(getPelB(p))};
    double n = 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2];
    uint32_t v[3];
    for (int k = 0; k < 3; k++) {
      double e = c[k] - satur * (n - c[k]);
      v[k] = e < 0 ? 0 : (e > 255 ? 255 : static_cast<uint32_t>(e));
    }
    out[i] = packPel(v[0], v[1], v[2]);
  }
}

// Renders row j of a still shown flat (a photograph or a plain picture). X
// holds each column's yaw and fsx its still x.
void renderFlatRow(const SliceSetup &S, PanView *view, const double *X, const double *fsxs, int j,
                   uint32_t *out, SliceTally *tally) {
  double Y = normPitch((-S.paovy / 2 * RAD_PER_DEG + j * S.dy) * DEG_PER_RAD + S.pitch);
  double fsy = (Y - S.yoff) * S.sppdy;
  int centre = getCentreColumn(S, j);
  int step = S.pelstep;
  for (int i = 0; i < S.W; i++) {
    if (step > 1 && (i % step) != 0) {
      out[i] = out[i - i % step];
      continue;
    }
    if (i == centre) recordCentre(view, S, fsxs[i], fsy);
    Spot p;
    if (locateSpot(S, fsxs[i], fsy, &p)) {
      uint32_t pel = sampleSpot(S, p);
      if (S.grid) {
        double lon = X[i], lat = Y;
        if (S.mode == MODE_PHOTO) getPhotoDirection(S, X[i], Y, &lon, &lat);
        pel = drawGridPel(S, pel, lon, lat);
      }
      out[i] = pel;
    } else {
      out[i] = S.filler;
      tally->fillers++;
      p.sx = truncForReport(fsxs[i]);
      p.sy = truncForReport(fsy);
      reportFirstFill(S, p, static_cast<float>(fsxs[i]), tally);
    }
  }
}

// --- Slice set-up ---

int getMode(Still *still) {
  if (isStillSphere(still)) return MODE_SPHERE;
  return isStillPhoto(still) ? MODE_PHOTO : MODE_LINEAR;
}

// Sets up a slice; 0, or findRenderBasis's code.
int prepareSlice(const PanViewSlice *slice, SliceSetup *S) {
  PanView *view = slice->view;
  Still *still = view->still;
  Image *image = slice->image;
  std::memset(static_cast<void *>(S), 0, sizeof(*S));
  S->W = static_cast<int>(image->x);
  S->H = static_cast<int>(image->y);
  S->pelstep = std::max(1, static_cast<int>(view->pelstep));
  S->yaw = view->stance.yaw;
  S->pitch = view->stance.pitch;
  S->sw = still->image->x;
  S->sh = still->image->y;
  S->spels = still->image->pels;
  S->mm = FRAME35_DIAGONAL /
          std::sqrt(static_cast<double>(S->sw) * S->sw + static_cast<double>(S->sh) * S->sh);
  S->t = std::isnan(still->tilt) ? 0 : still->tilt;
  S->trad = S->t * RAD_PER_DEG;
  S->b = std::isnan(still->bear) ? 0 : still->bear;
  RenderBasis own;
  const RenderBasis *basis = slice->basis;
  if (!basis) {
    int rc = findRenderBasis(view, &own);
    if (rc != 0) return rc;
    basis = &own;
  }
  S->f35 = basis->focal35;
  S->ravx = basis->ravx;
  S->ravy = basis->ravy;
  S->paovx = basis->paovx;
  S->paovy = basis->paovy;
  S->mode = getMode(still);
  S->wrap = S->mode == MODE_SPHERE;
  S->xoff = -S->ravx / 2;
  S->yoff = isStillSphere(still) ? -90 : -S->ravy / 2;
  S->sppdx = S->sw / S->ravx;
  S->sppdy = S->sh / S->ravy;
  // The zoom counts canvas pels per pel of the picture the still stands for
  // (a reduced preview stands for its full picture).
  double zoom = std::pow(10.0, view->stance.power), sd, nx = S->sw, ny = S->sh;
  getStillDims(still, &sd, &nx, &ny);
  S->lw1 = 1.61 / (zoom * (nx / S->ravx + ny / S->ravy) / 2);
  // Once per rendering, by the first slice; the first-filler report is the
  // filler's alone.
  if (DiagTest && S->mode != MODE_SPHERE && slice->number == 0 &&
      (S->paovx > 1.0001 * S->ravx || S->paovy > 1.0001 * S->ravy))
    std::printf("** drawPV AOVs suspect:  paovx=%g > sravx=%g or paovy=%g > sravy=%g \n", S->paovx,
                S->ravx, S->paovy, S->ravy);
  S->c = std::cos(S->pitch * RAD_PER_DEG);
  S->s = std::sin(S->pitch * RAD_PER_DEG);
  S->lo = S->mode == MODE_SPHERE ? 0.9 : 0;
  S->hi = S->mode == MODE_SPHERE ? 179.1 : 180;
  S->dx = S->paovx * RAD_PER_DEG / S->W;
  S->dy = S->paovy * RAD_PER_DEG / S->H;
  S->spread = S->dx * DEG_PER_RAD * S->sppdx >= 1;
  S->gather = static_cast<uint64_t>(S->sw) * S->sh < (uint64_t(1) << 31);
  if (DiagTest && static_cast<int>(S->dx - S->dy) != 0)
    std::printf("drawPVISlice steps: %g %g\n", S->dx, S->dy);
  S->latsp = slice->latspacing;
  S->lonsp = slice->lonspacing;
  S->grid = S->latsp != 0 || S->lonsp != 0;
  S->filler = packColour(DiagTest ? RENDER_FILLER_TEST : RENDER_FILLER);
  S->background = packColour(view->background);
  S->projection = S->mode == MODE_SPHERE ? checkViewProjection(view->projection) : VIEW_RECTILINEAR;
  S->smooth = view->smooth != 0;
  S->levels = S->mode == MODE_SPHERE ? basis->levels : nullptr;
  for (int k = 0; S->levels && k < 8; k++) {
    int level = std::min(k, S->levels->count);
    S->levelgather[0][k] = static_cast<int32_t>(S->levels->offset[level]);
    S->levelgather[1][k] = static_cast<int32_t>(S->levels->x[level]);
    S->levelgather[2][k] = static_cast<int32_t>(S->levels->y[level]) - 1;
  }
  S->tables = &getFastTables();
  return 0;
}

// Carves the slice's per-column terms and band arrays out of one block.
struct Carver {
  uint8_t *at;
  template <typename T> T *take(size_t count) {
    T *p = reinterpret_cast<T *>(at);
    at += count * sizeof(T);
    return p;
  }
};

bool makeColumnTerms(const SliceSetup &S, ColumnTerms *ct) {
  size_t n = (static_cast<size_t>(S.W) + 7) / 8 * 8; // whole vectors of 8 floats
  size_t band = n * BAND_ROWS;
  size_t bytes = n * 2 * sizeof(double) + n * 8 * sizeof(float) +
                 band * (4 * sizeof(float) + 4 * sizeof(int32_t));
  void *area = memAlloc(bytes);
  if (!area) return false;
  std::memset(area, 0, bytes);
  Carver c{static_cast<uint8_t *>(area)};
  ct->X = c.take<double>(n);
  ct->fsxflat = c.take<double>(n);
  ct->xs = c.take<float>(n);
  ct->x2 = c.take<float>(n);
  ct->ps = c.take<float>(n);
  ct->pc = c.take<float>(n);
  ct->ra = c.take<float>(n);
  ct->rb = c.take<float>(n);
  ct->rw = c.take<float>(n);
  ct->rn = c.take<float>(n);
  ct->stride = n;
  ct->lon = c.take<float>(band);
  ct->lat = c.take<float>(band);
  ct->fsx = c.take<float>(band);
  ct->fsy = c.take<float>(band);
  ct->sx = c.take<int32_t>(band);
  ct->sy = c.take<int32_t>(band);
  ct->w = c.take<int32_t>(band);
  ct->lv = c.take<int32_t>(band);
  fillProjectionColumns(S, ct);
  for (int i = 0; i < S.W; i++) {
    double x = -S.paovx / 2 * RAD_PER_DEG + i * S.dx;
    ct->X[i] = normYaw(x * DEG_PER_RAD + S.yaw);
    ct->fsxflat[i] = (ct->X[i] - S.xoff) * S.sppdx;
  }
  return true;
}

bool isCopiedRow(const SliceSetup &S, const PanViewSlice *slice, int j) {
  return S.pelstep > 1 && j % S.pelstep != 0 && j - j % S.pelstep >= slice->first;
}

// Copies a row at half resolution from the one below it, which this thread
// has finished, enhancement included.
void copyRow(const SliceSetup &S, uint32_t *pels, int j) {
  std::memcpy(pels + static_cast<size_t>(j) * S.W,
              pels + static_cast<size_t>(j - j % S.pelstep) * S.W, S.W * 4);
}

} // namespace

void finishSphereBand(const PanViewSlice *slice, const SliceSetup &S, int j0, int j1) {
  uint32_t *pels = reinterpret_cast<uint32_t *>(slice->image->pels);
  for (int j = j0; j < j1; j++)
    if (!isCopiedRow(S, slice, j))
      enhanceRow(slice->view, pels + static_cast<size_t>(j) * S.W, S.W);
  for (int j = j0; j < j1; j++)
    if (isCopiedRow(S, slice, j)) copyRow(S, pels, j);
}

void shareSliceBands(PanViewSlice *a, PanViewSlice *b, RenderBandQueue *queue) {
  a->rows = b->rows = a->rows + b->rows;
  b->first = a->first;
  uint64_t bands = (static_cast<uint64_t>(a->rows) + BAND_ROWS - 1) / BAND_ROWS;
  queue->untaken.store(bands << 32, std::memory_order_relaxed); // bands 0 to bands - 1
  a->shared = b->shared = queue;
  a->fromlast = false;
  b->fromlast = true;
}

SliceBands startSliceBands(const PanViewSlice *slice) {
  return {slice, slice->first};
}

bool takeSliceBand(SliceBands *bands, int *j0, int *j1) {
  const PanViewSlice *slice = bands->slice;
  int end = slice->first + slice->rows;
  if (!slice->shared) {
    if (bands->next >= end) return false;
    *j0 = bands->next;
    *j1 = bands->next = std::min(*j0 + BAND_ROWS, end);
    return true;
  }
  uint64_t untaken = slice->shared->untaken.load(std::memory_order_relaxed), rest;
  uint32_t band;
  do {
    uint32_t lo = static_cast<uint32_t>(untaken), hi = static_cast<uint32_t>(untaken >> 32);
    if (lo >= hi) return false;
    band = slice->fromlast ? hi - 1 : lo;
    rest = slice->fromlast ? uint64_t(hi - 1) << 32 | lo : uint64_t(hi) << 32 | (lo + 1);
  } while (!slice->shared->untaken.compare_exchange_weak(untaken, rest, std::memory_order_relaxed));
  *j0 = slice->first + static_cast<int>(band) * BAND_ROWS;
  *j1 = std::min(*j0 + BAND_ROWS, end);
  return true;
}

// A sphere is rendered a band of rows at a time, in runs of columns across
// the band, so the still pels of neighbouring rows are sampled while they
// are still in the cache.
void renderSphereBand(const PanViewSlice *slice, const SliceSetup &S, const ColumnTerms &ct, int j0,
                      int j1, int i0, int i1, SliceTally *tally) {
  uint32_t *pels = reinterpret_cast<uint32_t *>(slice->image->pels);
  BandRange r = {j1 - j0, i0, i1};
  for (int j = j0; j < j1; j++)
    if (!isCopiedRow(S, slice, j)) mapSphereSpots(S, ct, j, j - j0, i0, i1);
  if (S.levels) chooseBandLevels(S, ct, r);
  for (int a = i0; a < i1; a += RUN_COLUMNS)
    for (int j = j0; j < j1; j++)
      if (!isCopiedRow(S, slice, j))
        sampleSphereRun(S, slice->view, ct, r, j - j0, j, a, std::min(a + RUN_COLUMNS, i1),
                        pels + static_cast<size_t>(j) * S.W, tally);
}

namespace {

void renderRows(const PanViewSlice *slice, const SliceSetup &S, const ColumnTerms &ct,
                SliceTally *tally) {
  uint32_t *pels = reinterpret_cast<uint32_t *>(slice->image->pels);
  if (canRenderBlocks(S) && renderSphereBlocks(slice, S, ct, tally)) return;
  SliceBands bands = startSliceBands(slice);
  for (int j0, j1; takeSliceBand(&bands, &j0, &j1);) {
    if (S.mode == MODE_SPHERE) {
      renderSphereBand(slice, S, ct, j0, j1, 0, S.W, tally);
      finishSphereBand(slice, S, j0, j1);
      continue;
    }
    for (int j = j0; j < j1; j++) {
      if (isCopiedRow(S, slice, j)) {
        copyRow(S, pels, j);
        continue;
      }
      uint32_t *out = pels + static_cast<size_t>(j) * S.W;
      renderFlatRow(S, slice->view, ct.X, ct.fsxflat, j, out, tally);
      enhanceRow(slice->view, out, S.W);
    }
  }
}

} // namespace

} // namespace render

using namespace render;

void drawPanViewInsetSlice(PanViewSlice *slice) {
  if (!slice || !slice->image || !slice->view) return;
  int height = static_cast<int>(slice->image->y);
  if (slice->first < 0 || slice->first >= height || slice->rows < 1 ||
      slice->rows > height - slice->first) {
    std::printf("drawPanViewInsetSlice bad start, rows: %d, %d\n", slice->first, slice->rows);
    return;
  }
  PanView *view = slice->view;
  if (!view->appbase || !view->still || !view->still->image) return;
  std::atomic<unsigned char> own{0};
  SliceTally tally = {0, slice->report ? slice->report : &own};
  SliceSetup S;
  ColumnTerms ct;
  if ((slice->rc = prepareSlice(slice, &S)) != 0) return;
  if (!makeColumnTerms(S, &ct)) {
    slice->rc = -3;
    return;
  }
  renderRows(slice, S, ct, &tally);
  memFree(ct.X);
  slice->fillers = tally.fillers;
}
