#include "foundation/Mutex.h"

#include "foundation/Diag.h"
#include "foundation/Memory.h"
#include "foundation/Utility.h"

#include <chrono>
#include <cstdio>
#include <new>
#include <system_error>

// In test mode a wait longer than this is reported, then waited out.
static const int ALERT_WAIT_MS = 333;
// In test mode a hold longer than this is reported on unlock.
static const double ALERT_HOLD_SECONDS = 0.567;

Mutex *makeMutex(void *owner, const char *name) {
  void *block = memAlloc(sizeof(Mutex));
  if (!block) {
    std::printf("Could not malloc for Mutex\n");
    return nullptr;
  }
  // The record holds a std mutex, so it is constructed in place (all fields
  // zeroed first) and destroyed in freeMutex.
  Mutex *m = new (block) Mutex();
  m->owner = owner;
  copyChars(m->name, name, sizeof m->name);
  return m;
}

void freeMutex(Mutex *m) {
  if (!m) return;
  m->~Mutex();
  memFree(m);
}

// Waits without limit. std reports a failed wait (a broken lock, nesting
// beyond the system's limit) only by throwing, so it is turned into the
// error number here. Returns 0 with the lock, else the error number.
static int waitMutex(Mutex *m) {
  try {
    m->handle.lock();
  } catch (const std::system_error &e) {
    return e.code().value() ? e.code().value() : -1;
  }
  return 0;
}

// Records the calling thread as holder once it has the lock.
static void noteHolder(Mutex *m) {
  if (m->depth++ == 0) m->holder.store(std::this_thread::get_id());
}

static void checkLockCount(Mutex *m) {
  int count = m->lockCount.load();
  if (count < 0) {
    std::printf("Mutex '%s' alert: negative wait count\n", m->name);
    m->lockCount.store(0);
  } else if (count >= 4 && count <= 10) {
    std::printf("Mutex '%s' alert: waitcount=%d\n", m->name, count);
  }
}

static int lockMutexWatched(Mutex *m) {
  checkLockCount(m);
  double start = getWallSeconds();
  if (!m->handle.try_lock_for(std::chrono::milliseconds(ALERT_WAIT_MS))) {
    std::printf("Mutex '%s' alert: wait > %dms\n", m->name, ALERT_WAIT_MS);
    int rc = waitMutex(m);
    if (rc != 0) {
      std::printf("Mutex wait failed (rc=%d)\n", rc);
      m->lockCount--;
      return -1;
    }
    std::printf("Mutex '%s' alert: wait was %0.3fs\n", m->name, getWallSeconds() - start);
  }
  noteHolder(m);
  m->lockTime = getWallSeconds();
  m->lockCount++;
  return 0;
}

int lockMutex(Mutex *m) {
  if (!m) return -1;
  if (m->disabled) return 0;
  if (DiagTest) return lockMutexWatched(m);
  int rc = waitMutex(m);
  if (rc != 0) {
    std::printf("Mutex wait failed (rc=%d)\n", rc);
    return -1;
  }
  noteHolder(m);
  return 0;
}

int unlockMutex(Mutex *m) {
  if (!m) return -1;
  if (m->disabled) return 0;
  // depth belongs to the holder, so it is read only once that is known
  if (m->holder.load() != std::this_thread::get_id() || m->depth == 0) {
    std::printf("Mutex is not owned by current thread\n");
    return -1;
  }
  if (DiagTest) {
    double held = getWallSeconds() - m->lockTime;
    if (held > ALERT_HOLD_SECONDS)
      std::printf("Mutex '%s' alert: lock was %0.1fs\n", m->name, held);
    m->lockCount--;
  }
  if (--m->depth == 0) m->holder.store(std::thread::id());
  m->handle.unlock();
  return 0;
}
