#include "foundation/Memory.h"

#include "foundation/Diag.h"
#include "platform/MemoryStatus.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

// Block layout: 8-byte size, user area, 4 guard bytes, 4-byte caller note.
static const size_t HEADER = 8;
static const unsigned char GUARD[4] = {0x5a, 0xa5, 0x5a, 0xa5};

// Requests below this size skip the free-memory query: the heap itself fails
// long before so little memory is nine tenths of what is available, and the
// query costs a file read.
static const size_t QUERY_FLOOR = 1u << 20;

// Blocks from this size on ask for large pages (pictures and their copies).
static const size_t LARGE_PAGES_FLOOR = 8u << 20;

static std::mutex countLock;
static int64_t outstanding = 0;

bool isMemoryAvailable(uint64_t n) {
  if (n > SIZE_MAX - 16) return false;
  if (n < QUERY_FLOOR) return true;
  uint64_t available = getAvailablePhysicalMemory();
  return n <= available * 9 / 10;
}

void *memAlloc(size_t n) {
  if (!isMemoryAvailable(n)) return nullptr;
  unsigned char *block = static_cast<unsigned char *>(std::malloc(n + 16));
  if (!block) return nullptr;
  uint64_t size = n;
  std::memcpy(block, &size, sizeof size);
  std::memcpy(block + HEADER + n, GUARD, sizeof GUARD);
  if (DiagTest) {
    uint32_t note = static_cast<uint32_t>(
        reinterpret_cast<uintptr_t>(__builtin_extract_return_addr(__builtin_return_address(0))));
    std::memcpy(block + HEADER + n + 4, &note, sizeof note);
  }
  if (n >= LARGE_PAGES_FLOOR) adviseLargePages(block + HEADER, n);
  std::lock_guard<std::mutex> hold(countLock);
  outstanding += static_cast<int64_t>(n);
  return block + HEADER;
}

static void checkGuard(unsigned char *area, size_t n) {
  const unsigned char *g = area + n;
  if (std::memcmp(g, GUARD, sizeof GUARD) != 0)
    std::printf("*=* malloc overrun? %02x%02x%02x%02x [s/b %02x%02x%02x%02x]\n", g[0], g[1], g[2],
                g[3], GUARD[0], GUARD[1], GUARD[2], GUARD[3]);
  std::memset(area, 0, n);
}

void memFree(void *area) {
  if (!area) return;
  unsigned char *block = static_cast<unsigned char *>(area) - HEADER;
  uint64_t size;
  std::memcpy(&size, block, sizeof size);
  if (DiagTest) checkGuard(static_cast<unsigned char *>(area), size);
  {
    std::lock_guard<std::mutex> hold(countLock);
    outstanding -= static_cast<int64_t>(size);
  }
  std::free(block);
}

int64_t memInUse() {
  std::lock_guard<std::mutex> hold(countLock);
  return outstanding;
}

static thread_local const char *noteFunction = "";
static thread_local const char *noteFile = "";
static thread_local int noteLine = 0;

void noteCaller(const char *function, const char *file, int line) {
  noteFunction = function ? function : "";
  noteFile = file ? file : "";
  noteLine = line;
}

void printCallers(const char *function, const char *file, int line) {
  std::printf("  caller  function: %s (at %d in %s)\n", noteFunction, noteLine, noteFile);
  std::printf("  current function: %s (at %d in %s)\n", function ? function : "", line,
              file ? file : "");
}
