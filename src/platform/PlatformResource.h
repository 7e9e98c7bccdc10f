// Data compiled into the program, found by type and name ("IMAGE", "starter").
#pragma once

#include <cstdint>

// The byte count of the resource of that type and name, or -1 when the
// program holds none.
int64_t getPlatformResourceSize(const char *type, const char *name);

// Copies the resource's bytes into dest, which holds size bytes (its whole
// size, as getPlatformResourceSize gives it). 0, or -1 when it cannot be read.
int copyPlatformResource(const char *type, const char *name, void *dest, int64_t size);
