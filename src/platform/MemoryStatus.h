// What the operating system says about memory and the running process.
#pragma once

#include <cstddef>
#include <cstdint>

// Physical memory available to new allocations, in bytes (MemAvailable of
// /proc/meminfo, else free pages from sysconf); 0 when it cannot be read.
uint64_t getAvailablePhysicalMemory();

// Asks the system to back the whole large pages (2 MiB) within n bytes from
// area with large pages when first touched: a big picture read out of order
// (a view turned about a pole) then misses the address cache far less.
// Only a hint; nothing happens where the system has no such pages.
void adviseLargePages(void *area, size_t n);

// The process id and a small number for the calling thread.
int getProcessId();
int getThreadId();
