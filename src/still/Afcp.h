// AFCP trailers: IPTC text and preview pictures that some programs append
// after a JPEG's end, found through offsets counted from the start of the
// file. A writer that changes the length of what comes before the trailer
// must move those offsets with it.
#pragma once

#include <cstdint>

// The offset of a well-formed AFCP trailer (its header, entries and end
// record all inside bytes[from, length)), or -1.
int64_t findAfcpTrailer(const uint8_t *bytes, int64_t length, int64_t from);

// A copy of the trailer that starts at start and runs to length, in a new
// buffer (memAlloc) for the caller to free, with every offset it holds moved
// by shift bytes; null when memory fails or an offset would leave the 32-bit
// range.
uint8_t *makeShiftedAfcpTrailer(const uint8_t *bytes, int64_t length, int64_t start, int64_t shift);
