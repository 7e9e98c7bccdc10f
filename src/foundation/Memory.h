// The guarded allocator every record comes from, and the per-thread note of
// the calling function that error reports print.
#pragma once

#include <cstddef>
#include <cstdint>

// A user area of n bytes, or null. Refuses a request above nine tenths of the
// physical memory now available, or when the heap fails. Each block carries
// its size in front and the guard bytes 5a a5 5a a5 behind.
void *memAlloc(size_t n);

// True when memAlloc's rule allows a block of n bytes now: for work that
// will need n bytes in all, asked before any of it is allocated or done.
bool isMemoryAvailable(uint64_t n);

// Returns a block to the heap; null is ignored. With the test flag on, reports
// a changed guard ("*=* malloc overrun? ...") and clears the user area first.
void memFree(void *area);

// The number of user bytes handed out and not yet freed.
int64_t memInUse();

// Notes the calling function for the current thread, before a call that may
// report an error.
void noteCaller(const char *function, const char *file, int line);

// Prints the noted caller and the current function, for error paths.
void printCallers(const char *function, const char *file, int line);
