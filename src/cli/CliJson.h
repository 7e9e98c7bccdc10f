// Writing JSON values: texts escaped so that any bytes give valid UTF-8
// JSON, numbers with null for unknown (NaN) and infinite values.
#pragma once

#include <cstdio>

// Writes the text as a JSON string; null gives null. Valid UTF-8 sequences
// are kept, control characters escaped, and bytes that are not UTF-8 are
// taken as Latin-1 characters.
void writeJsonString(FILE *out, const char *text);

// Writes the number in its shortest exact form ("%.15g"), or null.
void writeJsonNumber(FILE *out, double value);
