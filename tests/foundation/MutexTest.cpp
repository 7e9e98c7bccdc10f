/*
 * Checks Mutex: makeMutex names a lock, and lockMutex and unlockMutex nest within the owning
 * thread while lockCount tracks the depth. With DiagTest set, the lock prints alerts for deep
 * nesting, a negative count, a long hold and a slow wait. The fixture reads DiagTest when each
 * test object is built and puts it back in TearDown, so a test may switch test mode freely.
 * isFreeForOthers probes the handle from a new thread, because the owning thread itself would be
 * let in again by a lock that nests.
 */
#include "foundation/Mutex.h"
#include "foundation/Diag.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Runs each test with the test flag as it asks and restores it after.
class MutexTest : public testing::Test {
protected:
  void TearDown() override { DiagTest = saved; }
  void setTestMode(bool on) { DiagTest = on ? 1 : 0; }
  // Members are initialised when the test object is built, so saved holds the flag before the test
  // body changes it.
  unsigned char saved = DiagTest.load();
};

// True when another thread can take the lock at once (and it releases it).
bool isFreeForOthers(Mutex *m) {
  bool taken = false;
  std::thread other([&] {
    // A probe that gets the lock must release it at once, or the checks that follow would see the
    // mutex still held.
    taken = m->handle.try_lock();
    if (taken) m->handle.unlock();
  });
  other.join();
  return taken;
}

TEST_F(MutexTest, ExcludesOtherThreads) {
  // With test mode off, the heavy contention below prints no alerts.
  setTestMode(false);
  Mutex *m = makeMutex(nullptr, "Counter");
  ASSERT_NE(m, nullptr);
  long total = 0;
  auto add = [&] {
    for (int i = 0; i < 20000; i++) {
      lockMutex(m);
      total++;
      unlockMutex(m);
    }
  };
  std::thread a(add), b(add);
  a.join();
  b.join();
  // Two threads each add 20000 under the lock; any update lost to a race would leave less than
  // 40000.
  EXPECT_EQ(total, 40000);
  freeMutex(m);
}

TEST_F(MutexTest, NestedLocksNeedEachUnlockAndAlertAtFourDeep) {
  setTestMode(true);
  Mutex *m = makeMutex(nullptr, "Nest");
  testing::internal::CaptureStdout();
  // Five nested locks by one thread all succeed, yet only one alert appears, at a depth of 4.
  for (int i = 0; i < 5; i++) EXPECT_EQ(lockMutex(m), 0);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "Mutex 'Nest' alert: waitcount=4\n");
  for (int i = 0; i < 4; i++) EXPECT_EQ(unlockMutex(m), 0);
  // After four of the five unlocks the lock is still held at depth 1.
  EXPECT_FALSE(isFreeForOthers(m));
  EXPECT_EQ(unlockMutex(m), 0);
  EXPECT_TRUE(isFreeForOthers(m));
  EXPECT_EQ(m->lockCount.load(), 0);
  freeMutex(m);
}

TEST_F(MutexTest, NegativeCountIsReportedAndReset) {
  setTestMode(true);
  Mutex *m = makeMutex(nullptr, "Neg");
  // A forced negative count is reported on the next lock and reset, so after that lock the count
  // is 1.
  m->lockCount = -3;
  testing::internal::CaptureStdout();
  lockMutex(m);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Mutex 'Neg' alert: negative wait count\n");
  EXPECT_EQ(m->lockCount.load(), 1);
  unlockMutex(m);
  freeMutex(m);
}

TEST_F(MutexTest, LongHoldIsReportedOnUnlock) {
  setTestMode(true);
  Mutex *m = makeMutex(nullptr, "Hold");
  lockMutex(m);
  // Holding the lock for a second makes the unlock report the hold time with one decimal.
  std::this_thread::sleep_for(1000ms);
  testing::internal::CaptureStdout();
  unlockMutex(m);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Mutex 'Hold' alert: lock was 1.0s\n");
  freeMutex(m);
}

TEST_F(MutexTest, SlowWaitIsReportedThenItsWholeLength) {
  setTestMode(true);
  Mutex *m = makeMutex(nullptr, "Wait");
  lockMutex(m);
  testing::internal::CaptureStdout();
  std::thread waiter([m] {
    lockMutex(m);
    unlockMutex(m);
  });
  // The waiter is blocked for 450 ms, past the 333 ms mark, so it prints the timeout alert first
  // and then, once it gets the lock, the whole length of its wait.
  std::this_thread::sleep_for(450ms);
  unlockMutex(m);
  waiter.join();
  std::string out = testing::internal::GetCapturedStdout();
  size_t timeout = out.find("Mutex 'Wait' alert: wait > 333ms\n");
  size_t whole = out.find("Mutex 'Wait' alert: wait was ");
  ASSERT_NE(timeout, std::string::npos) << out;
  ASSERT_NE(whole, std::string::npos) << out;
  EXPECT_LT(timeout, whole);
  double seconds = std::atof(out.c_str() + whole + std::strlen("Mutex 'Wait' alert: wait was "));
  EXPECT_GE(seconds, 0.333);
  freeMutex(m);
}

TEST_F(MutexTest, UnlockByOtherThreadChangesNothing) {
  setTestMode(true);
  Mutex *m = makeMutex(nullptr, "Own");
  testing::internal::CaptureStdout();
  // Unlocking a lock nobody holds returns -1 and prints the ownership message; the other thread's
  // unlock below prints it a second time and changes neither the lock nor its count.
  EXPECT_EQ(unlockMutex(m), -1); // never locked
  lockMutex(m);
  int rc = 0;
  std::thread other([&] { rc = unlockMutex(m); });
  other.join();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(rc, -1);
  EXPECT_EQ(out, "Mutex is not owned by current thread\nMutex is not owned by current thread\n");
  EXPECT_FALSE(isFreeForOthers(m));
  EXPECT_EQ(m->lockCount.load(), 1);
  EXPECT_EQ(unlockMutex(m), 0);
  EXPECT_TRUE(isFreeForOthers(m));
  freeMutex(m);
}

TEST_F(MutexTest, NullAndDisabled) {
  EXPECT_EQ(lockMutex(nullptr), -1);
  EXPECT_EQ(unlockMutex(nullptr), -1);
  freeMutex(nullptr);
  // Only the first 25 characters of the name are kept.
  Mutex *m = makeMutex(nullptr, "A name much longer than twenty-five characters");
  EXPECT_STREQ(m->name, "A name much longer than t");
  // A disabled mutex returns 0 from lock and unlock without taking the handle, so other threads
  // can still take it.
  m->disabled = true;
  EXPECT_EQ(lockMutex(m), 0);
  EXPECT_TRUE(isFreeForOthers(m));
  EXPECT_EQ(unlockMutex(m), 0);
  freeMutex(m);
}

} // namespace
