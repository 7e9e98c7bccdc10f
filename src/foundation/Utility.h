// Small helpers for paths, text, numbers and clocks.
#pragma once

#include <climits>
#include <cstdint>

// Size of a path buffer: the longest path and its NUL.
#define PATH_BUFFER (PATH_MAX + 1)

// Size of a command-line token buffer: 260 characters and a NUL.
#define TOKEN_BUFFER 261

// Copies at most size - 1 characters of source and always terminates within
// size. A null source stores the empty text. Returns dest.
char *copyChars(char *dest, const char *source, int size);

// --- Paths (separators '/', '\\' and ':') ---

// Appends '.' and ext when the last path component has no '.': returns 1; 0
// when it has one; -1 when there is no room within size or an argument is bad.
int addext(char *path, const char *ext, int size);

// True when a file can be created in the folder (a probe file is made and
// deleted again).
bool isdirwrite(const char *folder);

// The text after the last '.' anywhere in the path, or its terminating NUL.
const char *getPathExt(const char *path);

// The text after the last '\\', '/' or ':', or the whole path.
const char *getPathFileName(const char *path);

// Cuts the path in place at its last '/'; a path without one becomes empty.
void stripPathFileName(char *path);

// True when the path exists and is not a directory.
bool isFileExisting(const char *path);

// The size in bytes of the named file; 0 when empty name or not queryable.
int64_t getFileSizeByName(const char *path);

// Creates or truncates the file and writes count bytes. 0 on success, the
// number of bytes not written on a short write, -1 for a negative count or a
// file that cannot be opened.
int64_t writeBytesToFile(const char *path, const void *bytes, int64_t count);

// True when the extension names an image type the program opens.
bool isImageFileName(const char *path);

// --- Text ---

// True when the texts are equal after upper-casing ASCII letters.
bool isEqualNoCase(const char *a, const char *b);

// Takes the next token off the front of a writable command line into token
// (TOKEN_BUFFER bytes). A token in '"' or '\'' runs to the matching quote, a
// doubled quote standing for one; the result is then true. An empty token
// means the line is used up.
bool nextCommandToken(char *line, char *token);

// Writes a byte as two hex digits (no NUL) into out.
void writeHexByte(char *out, unsigned char byte, bool upper);

// Reads two hex digits as a byte; sets *error and gives 0 on a non-hex digit.
unsigned char readHexPair(const char *in, bool *error);

// Formats value with the given decimals into buf (25 bytes), dropping
// trailing zeros and point; "-0" becomes "0", NaN "NaN", infinities "Inf".
char *formatTrimmed(char *buf, double value, int decimals);

// In place, every '-' followed by a digit becomes an en dash (UTF-8).
// buf must have room for the longer text; size is its capacity.
void dashForMinus(char *buf, int size);

// The same for negative numbers alone: a '-' that follows a digit (in a
// date "2021-07-14", a range "3-4") is no minus sign and stays.
void dashForNegative(char *buf, int size);

// --- Numbers ---

// Euclid's greatest common divisor for a > 0 and b >= 0, else 0.
int getGcd(int a, int b);

// A tidy step for scales: x rounded up in size to 2, 2.5, 5 or 10 times a
// power of ten, keeping its sign; x itself when its mantissa is at most 1.
double niceStep(double x);

// Maps c in 0..1 through an S-curve of strength d in -1..1.
double contrastCurve(double c, double d);

// --- Clocks ---

// Seconds since 1970, millisecond resolution.
double getWallSeconds();

// Seconds on a steady high-resolution clock, microsecond resolution.
double getPreciseSeconds();

// Milliseconds on the steady clock, wrapping round after 49.7 days; the
// difference of two readings (as unsigned numbers) is the time between them.
uint32_t getTickCount();
