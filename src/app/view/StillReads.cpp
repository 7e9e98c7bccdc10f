/*
 * Keeps a process-wide list of stills that jobs are reading, each with its kind of job, under one
 * mutex so workers and the window thread can mark, unmark and query it. Marks are not merged: each
 * begin adds an entry and each end removes one, so a still stays read until every mark on it has
 * ended.
 */
#include "app/view/StillReads.h"

#include "app/Notify.h"
#include "view/PanView.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

struct StillRead {
  const Still *still;
  int kind;
};

std::mutex readsLock;
std::vector<StillRead> reads;

// Returns the kind of the first entry, or 0 when the still is unmarked; the kinds are non-zero, so
// 0 means not read.
int findStillRead(const Still *still) {
  std::lock_guard<std::mutex> hold(readsLock);
  for (const StillRead &r : reads)
    if (r.still == still) return r.kind;
  return 0;
}

} // namespace

void beginStillRead(const Still *still, int kind) {
  if (!still) return;
  std::lock_guard<std::mutex> hold(readsLock);
  reads.push_back({still, kind});
}

void endStillRead(const Still *still) {
  std::lock_guard<std::mutex> hold(readsLock);
  auto it = std::find_if(reads.begin(), reads.end(),
                         [still](const StillRead &r) { return r.still == still; });
  if (it != reads.end()) reads.erase(it);
}

bool isStillRead(const Still *still) {
  return still && findStillRead(still) != 0;
}

bool refuseStillRead(PanView *view, const Still *still) {
  int kind = still ? findStillRead(still) : 0;
  if (kind == 0) return false;
  notifyUser(view ? view->window : nullptr,
             kind == STILL_READ_SAVE
                 ? "Sorry; this image is being saved; please try again when that is done."
                 : "Sorry; this image is being resized for saving; please try again when that "
                   "is done.");
  return true;
}
