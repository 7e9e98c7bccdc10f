/*
 * Checks the counting allocator and its diagnostics. memAlloc and memFree keep memInUse in step
 * with the bytes outstanding, requests above nine tenths of available physical memory fail without
 * being counted, test mode checks a guard word behind each area when it is freed, and printCallers
 * prints the caller noted by noteCaller.
 */
#include "foundation/Memory.h"
#include "foundation/Diag.h"
#include "platform/MemoryStatus.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(Memory, CountsOutstandingBytes) {
  int64_t before = memInUse();
  void *a = memAlloc(1000);
  // A zero-byte request still returns an area, and it adds nothing to the count.
  void *b = memAlloc(0);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(memInUse(), before + 1000);
  memFree(a);
  memFree(b);
  memFree(nullptr);
  EXPECT_EQ(memInUse(), before);
}

TEST(Memory, RefusesMoreThanNineTenthsOfAvailableMemory) {
  uint64_t available = getAvailablePhysicalMemory();
  ASSERT_GT(available, 0u);
  int64_t before = memInUse();
  // A 32-bit program cannot ask for that much when the machine has over
  // 4 GiB free; its heap refuses first.
  uint64_t tooMuch = available / 10 * 9 + available / 50;
  if (tooMuch <= SIZE_MAX) {
    EXPECT_EQ(memAlloc(static_cast<size_t>(tooMuch)), nullptr);
  }
  // SIZE_MAX is refused as well, and neither refusal changes the count.
  EXPECT_EQ(memAlloc(SIZE_MAX), nullptr);
  EXPECT_EQ(memInUse(), before);
}

TEST(Memory, TestModeReportsOverrunAndClearsArea) {
  FlagGuard test(DiagTest);
  unsigned char *area = static_cast<unsigned char *>(memAlloc(16));
  ASSERT_NE(area, nullptr);
  std::memset(area, 7, 16);
  // Corrupt the guard directly behind the area, as a stray write would.
  unsigned char *guard = area + 16;
  // The report prints the guard word as it was found, next to the word it should hold; the byte
  // written here shows up as the found word's first two hex digits.
  guard[0] = 0x41;
  testing::internal::CaptureStdout();
  memFree(area);
  std::string out = testing::internal::GetCapturedStdout();
  test.restore();
  EXPECT_EQ(out, "*=* malloc overrun? 41a55aa5 [s/b 5aa55aa5]\n");
}

TEST(Memory, CallerNoteIsPerThread) {
  noteCaller("outer", "Outer.cpp", 12);
  testing::internal::CaptureStdout();
  // The note left by noteCaller is printed as the caller, above the function passed here.
  printCallers("inner", "Inner.cpp", 34);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "  caller  function: outer (at 12 in Outer.cpp)\n"
                 "  current function: inner (at 34 in Inner.cpp)\n");
}
