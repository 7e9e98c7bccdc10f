// Helpers shared by the fuzz targets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A scratch folder of this process for readers that take a path, made on
// first use (in /dev/shm when it exists, so the file traffic stays in memory).
const std::string &getFuzzFolder();

// Writes the bytes to the file at path, replacing it; true on success.
bool writeFuzzFile(const std::string &path, const uint8_t *data, size_t size);

// Aborts with the message on standard error: an invariant of a reader broke,
// which libFuzzer reports as a crash with the input that caused it.
[[noreturn]] void failFuzz(const char *message);
