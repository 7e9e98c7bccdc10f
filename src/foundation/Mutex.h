// Mutex: the one lock type, named and recursive. With the test flag on it
// watches for slow waits, long holds and runaway nesting and reports them on
// standard output as "Mutex '<name>' alert: ...".
#pragma once

#include <atomic>
#include <mutex>
#include <thread>

struct Mutex {
  void *owner;                         // the object that made it
  char name[26];                       // up to 25 characters, for the alerts
  double lockTime;                     // wall-clock seconds at the last lock (test mode)
  std::atomic<int> lockCount;          // locks taken minus released (test mode)
  std::recursive_timed_mutex handle;   // recursive for the holding thread
  std::atomic<std::thread::id> holder; // the thread that holds it, or none
  int depth;                           // nesting of the holder's locks
  bool disabled;                       // when set, lock and unlock do nothing
};

// A new unlocked Mutex with the owner and name (cut to 25 characters), or
// null after printing "Could not malloc for Mutex".
Mutex *makeMutex(void *owner, const char *name);

// Destroys the lock and frees the record; null is ignored. The Mutex must not
// be held.
void freeMutex(Mutex *m);

// Waits for the lock; the holding thread may lock again, each lock needing
// its unlock. In test mode a wait over 333 ms, a nesting of 4 to 10 and a
// negative count are reported. Returns 0 with the lock; -1 without it, for a
// null Mutex or a failed wait ("Mutex wait failed (rc=%d)").
int lockMutex(Mutex *m);

// Releases one lock. In test mode a hold over 0.567 s is reported. A thread
// that does not hold the lock gets "Mutex is not owned by current thread"
// and nothing changes. Returns 0 when released, -1 otherwise.
int unlockMutex(Mutex *m);
