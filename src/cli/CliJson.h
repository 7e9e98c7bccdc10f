// Writing texts taken from files safely: JSON values (texts escaped so that
// any bytes give valid UTF-8 JSON, numbers with null for unknown and
// infinite values), and plain text with nothing a terminal would obey.
#pragma once

#include <cstdio>

// Writes the text as a JSON string; null gives null. Valid UTF-8 sequences
// are kept, control characters escaped, and bytes that are not UTF-8 are
// taken as Latin-1 characters.
void writeJsonString(FILE *out, const char *text);

// Writes the number in its shortest exact form ("%.15g"), or null.
void writeJsonNumber(FILE *out, double value);

// Writes the text for a terminal: valid UTF-8 as it is, but control
// characters (C0, DEL and C1) and bytes that are not UTF-8 as "\xHH" (the
// bytes of a C1 character each so), so that no escape sequence in a file's
// metadata reaches the terminal. Null writes nothing.
void writeSafeText(FILE *out, const char *text);
