#include "image/Levels.h"

#include "foundation/Memory.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <list>
#include <mutex>
#include <system_error>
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

// A build on a thread of its own (startImageLevels).
struct LevelsJob {
  const Image *image;
  std::atomic<bool> stop{false};
};

// The running builds, guarded by jobsMutex; jobsDone tells of one ending.
// Never destroyed: a build may still run while the program ends.
std::mutex &jobsMutex = *new std::mutex;
std::condition_variable &jobsDone = *new std::condition_variable;
std::list<LevelsJob> &jobs = *new std::list<LevelsJob>;
std::atomic<int> jobCount{0};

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

// The thread of a build: makes the levels, attaches them unless stopped,
// tells done, and leaves the list of builds.
void runLevelsJob(LevelsJob *job, Image *image, void (*done)(Image *)) {
  ImageLevels *made = makeImageLevels(image, &job->stop);
  bool attached = false;
  {
    std::lock_guard<std::mutex> lock(levelsMutex);
    if (made && !job->stop.load() && !image->levels) {
      attachLevels(image, made);
      made = nullptr;
      attached = true;
    }
  }
  freeImageLevels(made);
  if (attached && done) done(image);
  std::lock_guard<std::mutex> lock(jobsMutex);
  jobs.remove_if([job](const LevelsJob &j) { return &j == job; });
  jobCount--;
  jobsDone.notify_all();
}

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
  std::lock_guard<std::mutex> lock(jobsMutex);
  for (const LevelsJob &j : jobs)
    if (j.image == image) return false;
  LevelsJob *job = &jobs.emplace_back();
  job->image = image;
  try {
    std::thread(runLevelsJob, job, image, done).detach();
  } catch (const std::system_error &) {
    jobs.pop_back();
    return false;
  }
  jobCount++;
  return true;
}

void stopImageLevels(const Image *image) {
  if (!image || jobCount.load() == 0) return;
  std::unique_lock<std::mutex> lock(jobsMutex);
  auto running = [image]() {
    for (LevelsJob &j : jobs)
      if (j.image == image) {
        j.stop.store(true);
        return true;
      }
    return false;
  };
  jobsDone.wait(lock, [&running]() { return !running(); });
}

void freeImageLevels(ImageLevels *levels) {
  if (!levels) return;
  memFree(levels->pels);
  memFree(levels);
}
