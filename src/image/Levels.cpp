#include "image/Levels.h"

#include "foundation/Memory.h"
#include "platform/Worker.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <list>
#include <mutex>
#include <new>
#include <thread>

namespace {

// Levels stop when a side would fall below this many pels.
const uint32_t LEVEL_MIN_SIDE = 2;

// One level is made from the one before by bands of rows on this many
// threads at most (the first level reads the whole picture once).
const int LEVEL_THREADS = 4;

// Makes the levels one at a time: a view and the load of another view's
// picture may ask at once. Also held to attach levels to an image.
std::mutex levelsMutex;

// A build as a job of its own (startImageLevels).
struct LevelsBuild {
  Image *image;
  void (*done)(Image *);
  std::atomic<bool> stop{false};
  bool attached; // the levels were attached to the image
};

// The builds started and not yet ended or stopped, guarded by buildsMutex.
// An entry is made before its job can end and taken out by whoever ends it
// first: the job's end on the window's thread, or stopImageLevels. Never
// destroyed: a build may still run while the program ends.
struct LevelsRun {
  const Image *image;
  Job *job;
  LevelsBuild *build;
};
std::mutex &buildsMutex = *new std::mutex;
std::list<LevelsRun> &builds = *new std::list<LevelsRun>;

// How long freeing or changing an image waits for its build to stop; a
// build looks at its stop flag every row, so this is never reached in
// practice.
const int LEVELS_STOP_MS = 10000;

bool isStopped(const std::atomic<bool> *stop) {
  return stop && stop->load(std::memory_order_relaxed);
}

// Rows j0 .. j1 - 1 of a level of x by y pels from the level before (ix by
// iy); stops early once *stop is set (stop may be null).
void averageRows(const uint8_t *in, uint32_t ix, uint32_t iy, uint8_t *out, uint32_t x, uint32_t j0,
                 uint32_t j1, const std::atomic<bool> *stop) {
  for (uint32_t j = j0; j < j1 && !isStopped(stop); j++) {
    const uint8_t *r0 = in + static_cast<uint64_t>(std::min(2 * j, iy - 1)) * ix * 4;
    const uint8_t *r1 = in + static_cast<uint64_t>(std::min(2 * j + 1, iy - 1)) * ix * 4;
    uint8_t *o = out + static_cast<uint64_t>(j) * x * 4;
    for (uint32_t i = 0; i < x; i++) {
      uint32_t a = 8 * i, b = std::min(2 * i + 1, ix - 1) * 4;
      for (int c = 0; c < 4; c++)
        o[4 * i + c] =
            static_cast<uint8_t>((r0[a + c] + r0[b + c] + r1[a + c] + r1[b + c] + 2) >> 2);
    }
  }
}

void averageLevel(const uint8_t *in, uint32_t ix, uint32_t iy, uint8_t *out, uint32_t x, uint32_t y,
                  const std::atomic<bool> *stop) {
  int n = static_cast<int>(std::min<uint64_t>(LEVEL_THREADS, static_cast<uint64_t>(x) * y >> 18));
  unsigned cores = std::thread::hardware_concurrency();
  n = std::max(1, std::min(n, static_cast<int>(cores > 0 ? cores : 1)));
  std::thread threads[LEVEL_THREADS];
  uint32_t step = (y + n - 1) / n;
  for (int t = 1; t < n; t++) {
    uint32_t j0 = std::min(y, t * step), j1 = std::min(y, j0 + step);
    threads[t] = std::thread(averageRows, in, ix, iy, out, x, j0, j1, stop);
  }
  averageRows(in, ix, iy, out, x, 0, std::min(y, step), stop);
  for (int t = 1; t < n; t++) threads[t].join();
}

// The levels of the image; null when memory fails or *stop was set.
ImageLevels *makeImageLevels(const Image *image, const std::atomic<bool> *stop) {
  ImageLevels plan{};
  plan.x[0] = image->x;
  plan.y[0] = image->y;
  uint64_t pels = 0;
  for (int k = 1; k <= IMAGE_LEVELS_MAX; k++) {
    uint32_t x = (plan.x[k - 1] + 1) / 2, y = (plan.y[k - 1] + 1) / 2;
    if (x < LEVEL_MIN_SIDE || y < LEVEL_MIN_SIDE) break;
    plan.x[k] = x;
    plan.y[k] = y;
    plan.offset[k] = pels;
    pels += static_cast<uint64_t>(x) * y;
    plan.count = k;
  }
  if (plan.count == 0 || pels * 4 > SIZE_MAX) return nullptr;
  ImageLevels *levels = static_cast<ImageLevels *>(memAlloc(sizeof(ImageLevels)));
  if (!levels) return nullptr;
  *levels = plan;
  levels->pels = static_cast<uint8_t *>(memAlloc(static_cast<size_t>(pels * 4)));
  if (!levels->pels) {
    memFree(levels);
    return nullptr;
  }
  const uint8_t *in = image->pels;
  for (int k = 1; k <= levels->count; k++) {
    uint8_t *out = levels->pels + levels->offset[k] * 4;
    averageLevel(in, levels->x[k - 1], levels->y[k - 1], out, levels->x[k], levels->y[k], stop);
    in = out;
  }
  if (isStopped(stop)) {
    freeImageLevels(levels);
    return nullptr;
  }
  return levels;
}

bool hasLevelsSize(const Image *image) {
  return image && image->pels && image->x >= 4 && image->y >= 4;
}

// Sets the image's levels for every reader at once.
void attachLevels(Image *image, ImageLevels *levels) {
  __atomic_store_n(&image->levels, levels, __ATOMIC_RELEASE);
}

// The work of a build: makes the levels and attaches them unless stopped.
int hacerImageLevels(Job *job) {
  LevelsBuild *b = static_cast<LevelsBuild *>(getJobData(job));
  ImageLevels *made = makeImageLevels(b->image, &b->stop);
  {
    std::lock_guard<std::mutex> lock(levelsMutex);
    if (made && !b->stop.load() && !b->image->levels) {
      attachLevels(b->image, made);
      made = nullptr;
      b->attached = true;
    }
  }
  freeImageLevels(made);
  return 0;
}

// The end of a build (on the window's thread): unless it was stopped, it
// leaves the list and tells done.
void endImageLevels(Job *job) {
  if (!isJobFinished(job)) return;
  LevelsBuild *b = static_cast<LevelsBuild *>(getJobData(job));
  bool mine = false;
  {
    std::lock_guard<std::mutex> lock(buildsMutex);
    for (auto it = builds.begin(); it != builds.end(); ++it)
      if (it->job == job) {
        builds.erase(it);
        mine = true;
        break;
      }
  }
  if (!mine) return; // stopped: stopImageLevels lets the job go
  if (b->attached && b->done) b->done(b->image);
  dropJob(job);
}

void freeLevelsBuild(void *data) {
  delete static_cast<LevelsBuild *>(data);
}

const JobKind LEVELS_JOB = {"imageLevels", hacerImageLevels, endImageLevels, freeLevelsBuild,
                            false};

} // namespace

const ImageLevels *getImageLevels(Image *image) {
  if (!hasLevelsSize(image)) return nullptr;
  std::lock_guard<std::mutex> lock(levelsMutex);
  if (!image->levels) attachLevels(image, makeImageLevels(image, nullptr));
  return image->levels;
}

const ImageLevels *findImageLevels(const Image *image) {
  return image ? __atomic_load_n(&image->levels, __ATOMIC_ACQUIRE) : nullptr;
}

bool startImageLevels(Image *image, void (*done)(Image *image)) {
  if (!hasLevelsSize(image) || findImageLevels(image)) return false;
  // The entry is made under the lock before the job can end, so that a stop
  // that takes the lock next always finds it.
  std::lock_guard<std::mutex> lock(buildsMutex);
  for (const LevelsRun &r : builds)
    if (r.image == image) return false;
  LevelsBuild *b = new (std::nothrow) LevelsBuild();
  if (!b) return false;
  b->image = image;
  b->done = done;
  Job *job = startJob(&LEVELS_JOB, b);
  if (!job) {
    delete b;
    return false;
  }
  builds.push_back({image, job, b});
  return true;
}

void stopImageLevels(const Image *image) {
  if (!image) return;
  Job *job = nullptr;
  {
    std::lock_guard<std::mutex> lock(buildsMutex);
    for (auto it = builds.begin(); it != builds.end(); ++it)
      if (it->image == image) {
        it->build->stop.store(true);
        job = it->job;
        builds.erase(it);
        break;
      }
  }
  if (!job) return;
  cancelJob(job);
  if (waitJob(job, LEVELS_STOP_MS) != 0) std::printf("stopImageLevels: the build did not stop\n");
  dropJob(job);
}

void freeImageLevels(ImageLevels *levels) {
  if (!levels) return;
  memFree(levels->pels);
  memFree(levels);
}
