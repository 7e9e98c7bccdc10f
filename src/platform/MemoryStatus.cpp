#include "platform/MemoryStatus.h"

#include <cstdio>
#include <cstring>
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
    if (found) return static_cast<uint64_t>(kib) * 1024u;
  }
  long pages = sysconf(_SC_AVPHYS_PAGES);
  long size = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || size <= 0) return 0;
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(size);
}

int getProcessId() {
  return static_cast<int>(getpid());
}

int getThreadId() {
  return static_cast<int>(syscall(SYS_gettid));
}
