#include "view/Render.h"

#include "foundation/Diag.h"
#include "foundation/Mutex.h"
#include "foundation/Utility.h"
#include "image/Image.h"
#include "image/Levels.h"
#include "view/PanView.h"
#include "view/RenderSlice.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <system_error>
#include <thread>

// A rendering: the bands of rows, their threads, and what the bands share.

namespace {

// The resolution of this rendering: half while dragging slowly, with a
// hysteresis between 11 and 23 frames per second.
int32_t choosePelstep(const PanView *view) {
  if (!view->dragging) return 1;
  double f = view->drawtime > 0 ? 1 / view->drawtime : 1e9;
  if (f >= 23) return 1;
  if (f <= 11) return 2;
  return view->pelstep >= 2 ? 2 : 1;
}

void runSlice(PanViewSlice *slice) {
  drawPanViewInsetSlice(slice);
}

// Runs the first slice on this thread and the others on threads of their
// own; a slice whose thread cannot be started runs on this thread too.
void runSlices(PanViewSlice *slices, int n) {
  std::thread threads[RENDER_MAX_SLICES];
  bool started[RENDER_MAX_SLICES] = {};
  for (int i = 1; i < n; i++) {
    try {
      threads[i] = std::thread(runSlice, &slices[i]);
      started[i] = true;
    } catch (const std::system_error &) {
      if (Diag) std::printf("Skylumen drawPanViewInset could not start thread\n");
    }
  }
  for (int i = 0; i < n; i++)
    if (!started[i]) drawPanViewInsetSlice(&slices[i]);
  for (int i = 0; i < n; i++)
    if (started[i]) threads[i].join();
}

// A grid spacing is a whole number of degrees that an int holds.
bool isWholeSpacing(double v) {
  return std::trunc(v) == v && std::fabs(v) <= 2147483647.0;
}

// The pre-averaged copies a smooth view of a sphere samples: made here, with
// the still mutex held, the first time a view of the still needs them;
// for a view whose copies are made in the background, those ready or none.
const ImageLevels *findRenderLevels(PanView *view) {
  if (!view->smooth || !isStillSphere(view->still)) return nullptr;
  if (view->smoothlater) return findImageLevels(view->still->image);
  return getImageLevels(view->still->image);
}

// Slices 0 and 1, 2 and 3, ... share their rows (a last slice without a
// partner keeps its own).
void pairSlices(PanViewSlice *slices, int n, RenderBandQueue *queues) {
  for (int i = 0; i + 1 < n; i += 2)
    render::shareSliceBands(&slices[i], &slices[i + 1], &queues[i / 2]);
}

} // namespace

int findRenderBasis(const PanView *view, RenderBasis *basis) {
  double rd, paov;
  int rc = getStillRAVs(view->still, &rd, &basis->ravx, &basis->ravy);
  if (rc < 0) return rc;
  if (!(basis->ravx > 0) || !(basis->ravy > 0)) return -1;
  rc = getPanViewPAOVs(view, &paov, &basis->paovx, &basis->paovy);
  if (rc < 0) return rc;
  basis->focal35 = getStillFocal35(view->still);
  basis->levels = nullptr;
  return 0;
}

int getPanViewSlices(int rows, int cores, int pelstep, int32_t *first, int32_t *count) {
  if (rows < 1) return 0;
  int n = std::max(1, std::min({cores, RENDER_MAX_SLICES, rows}));
  int r = rows / n;
  if (pelstep > 1) {
    r -= r % pelstep;
    if (r == 0) r = pelstep;
    n = std::min(n, (rows + r - 1) / r);
  }
  for (int i = 0; i < n; i++) {
    first[i] = i * r;
    count[i] = i < n - 1 ? r : rows - (n - 1) * r;
  }
  return n;
}

int drawPanViewInset(PanView *view, Image *image, double latspacing, double lonspacing) {
  if (!view) return -2;
  if (!isWholeSpacing(latspacing) || !isWholeSpacing(lonspacing)) return -2;
  if (!view->appbase) return -1;
  if (!image || !image->pels || image->x < 1 || image->y < 1) return -2;
  lockMutex(view->mutexstill);
  if (!view->still || !view->still->image) {
    std::printf("drawPanViewInset missing Still\n");
    unlockMutex(view->mutexstill);
    return -2;
  }
  view->pelstep = choosePelstep(view);
  view->firstfill = 0;
  view->fillercount = 0;
  double start = getPreciseSeconds();
  int32_t first[RENDER_MAX_SLICES], count[RENDER_MAX_SLICES];
  int n = getPanViewSlices(static_cast<int>(image->y), view->cores, view->pelstep, first, count);
  std::atomic<unsigned char> report{0};
  RenderBasis basis;
  int rc = findRenderBasis(view, &basis);
  if (rc == 0) basis.levels = findRenderLevels(view);
  PanViewSlice slices[RENDER_MAX_SLICES];
  RenderBandQueue queues[RENDER_MAX_SLICES / 2];
  for (int i = 0; i < n; i++)
    slices[i] = {i,
                 view,
                 image,
                 first[i],
                 count[i],
                 static_cast<int32_t>(latspacing),
                 static_cast<int32_t>(lonspacing),
                 0,
                 &report,
                 &basis,
                 0,
                 nullptr,
                 false};
  pairSlices(slices, n, queues);
  if (rc == 0) runSlices(slices, n);
  int32_t fillers = 0;
  for (int i = 0; i < n; i++) {
    fillers += slices[i].fillers;
    if (rc == 0) rc = slices[i].rc;
  }
  view->fillercount = fillers;
  view->firstfill = report.load();
  view->drawtime = getPreciseSeconds() - start;
  if (DiagTest && fillers > 0) std::printf("Filler count=%d pels\n", fillers);
  unlockMutex(view->mutexstill);
  return rc;
}
