/*
 * Holds standalone helpers for path strings, small file operations, text tokens, hex digits,
 * number formatting, scale and contrast math, and clocks. The functions share no state. Most work
 * in place on caller buffers whose capacity is passed in or fixed by PATH_BUFFER, TOKEN_BUFFER or
 * a 25-byte rule, and diagnostics print only while Diag is set.
 */
#include "foundation/Utility.h"

#include "foundation/Diag.h"
#include "platform/MemoryStatus.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

char *copyChars(char *dest, const char *source, int size) {
  // A non-positive size leaves dest untouched and unterminated.
  if (size <= 0) {
    if (Diag) std::printf("[mfc]strncpy nom is 0\n");
    return dest;
  }
  if (!source) {
    if (Diag) std::printf("[mfc]strncpy source is NULL\n");
    dest[0] = 0;
    return dest;
  }
  int i = 0;
  // For example, size 4 and "hello" give "hel".
  for (; i < size - 1 && source[i]; i++) dest[i] = source[i];
  dest[i] = 0;
  return dest;
}

static bool isSeparator(char c) {
  return c == '/' || c == '\\' || c == ':';
}

const char *getPathFileName(const char *path) {
  const char *name = path;
  for (const char *p = path; *p; p++)
    if (isSeparator(*p)) name = p + 1;
  return name;
}

int addext(char *path, const char *ext, int size) {
  if (!path || !ext || size <= 0) return -1;
  // Only the last component is checked: "dir.v2/file" still gets an extension, while "a/.profile"
  // is left unchanged.
  if (std::strchr(getPathFileName(path), '.')) return 0;
  size_t len = std::strlen(path), extLen = std::strlen(ext);
  // This needs room for '.', ext and the NUL; for example, "abc" plus "txt" uses 8 bytes, so size
  // must be at least 8.
  if (len + extLen + 1 >= static_cast<size_t>(size)) {
    std::printf("addext: no room to add extension '.%s'\n", ext);
    return -1;
  }
  path[len] = '.';
  std::memcpy(path + len + 1, ext, extLen + 1);
  return 1;
}

bool isdirwrite(const char *folder) {
  if (!folder) {
    if (Diag) std::printf("isdirwrite called with NULL path!\n");
    return false;
  }
  char name[PATH_BUFFER];
  // Process and thread ids keep the probe names of concurrent callers apart.
  int n = snprintf(name, sizeof name, "%s/Temp_%d-%d.$$$", folder, getProcessId(), getThreadId());
  if (n < 0 || n >= static_cast<int>(sizeof name)) {
    std::printf("addptidn: no room to add PID & TID '%s'\n", folder);
    return false;
  }
  FILE *probe = std::fopen(name, "wb");
  if (!probe) return false;
  std::fclose(probe);
  std::remove(name);
  return true;
}

const char *getPathExt(const char *path) {
  // The search covers the whole path, so "a.b/c" gives "b/c".
  const char *dot = std::strrchr(path, '.');
  return dot ? dot + 1 : path + std::strlen(path);
}

void stripPathFileName(char *path) {
  // Only '/' counts here, unlike getPathFileName.
  char *slash = std::strrchr(path, '/');
  if (slash)
    *slash = 0;
  else
    path[0] = 0;
}

bool isFileExisting(const char *path) {
  struct stat st;
  return path && stat(path, &st) == 0 && !S_ISDIR(st.st_mode);
}

int64_t getFileSizeByName(const char *path) {
  struct stat st;
  // A missing file also gives 0, so it looks the same as an empty one.
  if (!path || !path[0] || stat(path, &st) != 0) return 0;
  return static_cast<int64_t>(st.st_size);
}

int64_t writeBytesToFile(const char *path, const void *bytes, int64_t count) {
  if (count < 0 || !path) return -1;
  FILE *out = std::fopen(path, "wb");
  if (!out) return -1;
  // A zero count skips fwrite, so bytes may then be null.
  size_t written = count ? std::fwrite(bytes, 1, static_cast<size_t>(count), out) : 0;
  bool flushed = std::fflush(out) == 0;
  bool closed = std::fclose(out) == 0;
  int64_t missing = count - static_cast<int64_t>(written);
  // A failed flush or close after a full write reports every byte as missing; for example, count
  // 100 gives 100, and count 0 gives -1.
  if (missing == 0 && (!flushed || !closed)) missing = count ? count : -1;
  return missing;
}

bool isImageFileName(const char *path) {
  static const char *const kinds[] = {"jpg", "gif", "png",  "svg", "bmp",
                                      "ico", "tif", "tiff", "jpeg"};
  if (!path || !std::strchr(path, '.')) return false;
  const char *ext = getPathExt(path);
  for (const char *kind : kinds)
    if (isEqualNoCase(ext, kind)) return true;
  return false;
}

static char upperAscii(char c) {
  // Only ASCII letters change, so other bytes must match exactly.
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

bool isEqualNoCase(const char *a, const char *b) {
  // Two nulls are equal; a single null is not.
  if (!a || !b) return a == b;
  for (; *a && *b; a++, b++)
    if (upperAscii(*a) != upperAscii(*b)) return false;
  // A prefix is unequal, because both texts must end together.
  return *a == *b;
}

// Copies a quoted token starting behind the opening quote; returns the
// position of the character that ended it.
static const char *scanQuoted(const char *p, char quote, char *token, int *kept) {
  for (; *p; p++) {
    if (*p == quote) {
      // A doubled quote steps onto the second one, which is then copied, so 'it''s' yields it's.
      if (p[1] != quote) return p;
      p++;
    }
    // Characters past TOKEN_BUFFER - 1 are dropped, but scanning still runs to the token's end.
    if (*kept < TOKEN_BUFFER - 1) token[(*kept)++] = *p;
  }
  return p;
}

bool nextCommandToken(char *line, char *token) {
  const char *p = line;
  while (*p == ' ') p++;
  int kept = 0;
  bool quoted = *p == '"' || *p == '\'';
  if (quoted) {
    p = scanQuoted(p + 1, *p, token, &kept);
  } else {
    for (; *p && *p != ' '; p++)
      if (kept < TOKEN_BUFFER - 1) token[kept++] = *p;
  }
  token[kept] = 0;
  // An unclosed quote runs to the end of the line.
  if (*p) p++; // the character that ended the token goes too
  // memmove is needed because the source and the destination overlap within line.
  std::memmove(line, p, std::strlen(p) + 1);
  return quoted;
}

void writeHexByte(char *out, unsigned char byte, bool upper) {
  const char *digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  out[0] = digits[byte >> 4];
  out[1] = digits[byte & 15];
}

static int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

unsigned char readHexPair(const char *in, bool *error) {
  int hi = hexValue(in[0]);
  // The second digit is not read when the first is already invalid.
  int lo = hi < 0 ? -1 : hexValue(in[1]);
  if (hi < 0 || lo < 0) {
    if (error) *error = true;
    return 0;
  }
  // For example, "7F" gives 127.
  return static_cast<unsigned char>(hi * 16 + lo);
}

char *formatTrimmed(char *buf, double value, int decimals) {
  if (std::isnan(value)) return copyChars(buf, "NaN", 25);
  if (std::isinf(value)) return copyChars(buf, "Inf", 25);
  snprintf(buf, 25, "%1.*f", decimals, value);
  if (decimals > 0 && std::strchr(buf, '.')) {
    size_t n = std::strlen(buf);
    while (n > 0 && buf[n - 1] == '0') buf[--n] = 0;
    if (n > 0 && buf[n - 1] == '.') buf[--n] = 0;
  }
  // For example, -0.0001 at 2 decimals gives "-0.00", which the trimming turns into "-0" and this
  // line into "0".
  if (std::strcmp(buf, "-0") == 0) copyChars(buf, "0", 25);
  return buf;
}

static bool isDigitChar(char c) {
  return c >= '0' && c <= '9';
}

// Turns each '-' before a digit into an en dash, except, with
// afterDigits set, one that follows a digit.
static void putEnDashes(char *buf, int size, bool afterDigits) {
  static const char dash[] = "\xE2\x80\x93"; // en dash
  size_t len = std::strlen(buf);
  for (size_t i = 0; buf[i]; i++) {
    // At the end of the text buf[i + 1] is the NUL, which is no digit.
    if (buf[i] != '-' || !isDigitChar(buf[i + 1])) continue;
    // For dashForNegative, the hyphen in "3-4" stays.
    if (!afterDigits && i > 0 && isDigitChar(buf[i - 1])) continue;
    // Each dash needs 2 extra bytes; when they do not fit, this and every later hyphen stay.
    if (len + 2 >= static_cast<size_t>(size)) return;
    // Moving len - i bytes from i + 1 carries the NUL along.
    std::memmove(buf + i + 3, buf + i + 1, len - i);
    std::memcpy(buf + i, dash, 3);
    len += 2;
    // Together with the loop's i++, this steps past all 3 dash bytes.
    i += 2;
  }
}

void dashForMinus(char *buf, int size) {
  putEnDashes(buf, size, true);
}

void dashForNegative(char *buf, int size) {
  putEnDashes(buf, size, false);
}

int getGcd(int a, int b) {
  if (a <= 0 || b < 0) return 0;
  while (b) {
    // For example, 12 and 18 step through (18,12), (12,6) and (6,0), giving 6.
    int r = a % b;
    a = b;
    b = r;
  }
  return a;
}

double niceStep(double x) {
  if (x == 0) return 0;
  double m = std::fabs(x);
  // p is the power of ten at or below |x|, so c lies in [1, 10).
  double p = std::pow(10.0, std::floor(std::log10(m)));
  double c = m / p;
  // Only c == 1 gets here, meaning |x| is already a power of ten.
  if (c <= 1) return x;
  // For example, -0.03 has p 0.01 and c 3, so the step is 5 and the result -0.05.
  double step = c <= 2 ? 2 : c <= 2.5 ? 2.5 : c <= 5 ? 5 : 10;
  return std::copysign(step * p, x);
}

double contrastCurve(double c, double d) {
  if (c <= 0) return 0;
  if (c >= 1) return 1;
  // Full strength turns the curve into a step at 0.5.
  if (d >= 1) return c >= 0.5 ? 1 : 0;
  if (d <= -1) return 0.5;
  if (d > -0.001 && d < 0.001) return c;
  // The exponent is (1 + d) / (1 - d); for example, c 0.25 and d 1/3 give 1 / (1 + 3²) = 0.1.
  return 1 / (1 + std::pow((1 - c) / c, (1 + d) / (1 - d)));
}

double getWallSeconds() {
  auto now = std::chrono::system_clock::now().time_since_epoch();
  return static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count()) /
         1000.0;
}

double getPreciseSeconds() {
  auto now = std::chrono::steady_clock::now().time_since_epoch();
  int64_t us = std::chrono::duration_cast<std::chrono::microseconds>(now).count();
  // Whole seconds and the fraction are converted separately, so large counts keep their
  // microseconds.
  return static_cast<double>(us / 1000000) + static_cast<double>(us % 1000000) / 1e6;
}

uint32_t getTickCount() {
  // The cast keeps the low 32 bits of the millisecond count, so readings wrap every 2^32 ms.
  return static_cast<uint32_t>(static_cast<uint64_t>(getPreciseSeconds() * 1000));
}
