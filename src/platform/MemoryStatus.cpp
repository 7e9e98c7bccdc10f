/*
 * Reads memory and process facts from Linux: /proc/meminfo and sysconf for free memory, madvise
 * for large pages, and the kernel's own thread id.
 */
#include "platform/MemoryStatus.h"

#include <cstdio>
#include <cstring>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

uint64_t getAvailablePhysicalMemory() {
  FILE *info = std::fopen("/proc/meminfo", "r");
  if (info) {
    char line[128];
    unsigned long long kib = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, info))
      found = std::sscanf(line, "MemAvailable: %llu kB", &kib) == 1;
    std::fclose(info);
    // MemAvailable is given in KiB: 2048 kB gives 2097152 bytes.
    if (found) return static_cast<uint64_t>(kib) * 1024u;
  }
  long pages = sysconf(_SC_AVPHYS_PAGES);
  long size = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || size <= 0) return 0;
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(size);
}

void adviseLargePages(void *area, size_t n) {
#if defined(MADV_HUGEPAGE)
  const uintptr_t large = uintptr_t(2) << 20;
  // Only whole, aligned 2 MiB blocks are advised. For example, area 0x1F0000 with n 0x500000
  // rounds to 0x200000 through 0x600000, which is 4 MiB.
  uintptr_t start = (reinterpret_cast<uintptr_t>(area) + large - 1) & ~(large - 1);
  uintptr_t end = (reinterpret_cast<uintptr_t>(area) + n) & ~(large - 1);
  if (end > start) madvise(reinterpret_cast<void *>(start), end - start, MADV_HUGEPAGE);
#else
  (void)area, (void)n;
#endif
}

int getProcessId() {
  return static_cast<int>(getpid());
}

int getThreadId() {
  return static_cast<int>(syscall(SYS_gettid));
}
