// What the operating system says about memory and the running process.
#pragma once

#include <cstdint>

// Physical memory available to new allocations, in bytes (MemAvailable of
// /proc/meminfo, else free pages from sysconf); 0 when it cannot be read.
uint64_t getAvailablePhysicalMemory();

// The process id and a small number for the calling thread.
int getProcessId();
int getThreadId();
