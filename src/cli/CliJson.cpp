/*
 * Writes texts taken from files either as JSON strings or as plain text for a terminal, and
 * numbers as JSON. Both text writers walk the bytes, pass each whole valid UTF-8 sequence found by
 * getUtf8Length through unchanged, and escape every other byte on its own: writeJsonString through
 * writeJsonByte's escapes, writeSafeText as \xHH. writeSafeText also treats two-byte C1 controls
 * as not UTF-8, so each of their bytes is escaped.
 */
#include "cli/CliJson.h"

#include <cmath>
#include <cstdint>

namespace {

// The length of the valid UTF-8 sequence at s (2 to 4), or 0 when the bytes
// there are not one (overlong forms, surrogates and values past U+10FFFF
// included).
int getUtf8Length(const unsigned char *s) {
  unsigned char c = s[0];
  // Lead bytes below 0xC2 give 0: continuation bytes 0x80 to 0xBF can't start a sequence, and 0xC0
  // and 0xC1 could only start overlong two-byte forms; 0xF5 and up are refused just below.
  int n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
  if (n == 0 || c > 0xF4) return 0;
  // A NUL terminator fails the continuation test, so a sequence cut short at the end of the text
  // returns 0 before any byte past the NUL is read.
  for (int i = 1; i < n; i++)
    if ((s[i] & 0xC0) != 0x80) return 0;
  // These four checks on the second byte refuse overlong three-byte forms (E0), surrogates U+D800
  // to U+DFFF (ED), overlong four-byte forms (F0) and values past U+10FFFF (F4).
  if (c == 0xE0 && s[1] < 0xA0) return 0;
  if (c == 0xED && s[1] >= 0xA0) return 0;
  if (c == 0xF0 && s[1] < 0x90) return 0;
  if (c == 0xF4 && s[1] >= 0x90) return 0;
  return n;
}

void writeJsonByte(FILE *out, unsigned char c) {
  switch (c) {
  case '"':
    std::fputs("\\\"", out);
    break;
  case '\\':
    std::fputs("\\\\", out);
    break;
  case '\n':
    std::fputs("\\n", out);
    break;
  case '\r':
    std::fputs("\\r", out);
    break;
  case '\t':
    std::fputs("\\t", out);
    break;
  default:
    if (c < 0x20 || c >= 0x7F)
      std::fprintf(out, "\\u%04x", c);
    else
      std::fputc(c, out);
  }
}

// True for the two-byte UTF-8 forms of the C1 controls U+0080 to U+009F.
bool isC1Control(const unsigned char *s) {
  // s[1] is read only when s[0] is 0xC2; if it is then the NUL terminator, it fails the range
  // test.
  return s[0] == 0xC2 && s[1] >= 0x80 && s[1] <= 0x9F;
}

} // namespace

void writeSafeText(FILE *out, const char *text) {
  const unsigned char *s = reinterpret_cast<const unsigned char *>(text);
  while (s && *s) {
    // ASCII bytes skip the UTF-8 check. A C1 control such as C2 9B gets n 0 and leaves as
    // \xc2\x9b, one byte at a time.
    int n = *s >= 0x80 && !isC1Control(s) ? getUtf8Length(s) : 0;
    if (n > 0) {
      std::fwrite(s, 1, static_cast<size_t>(n), out);
      s += n;
    } else if (*s < 0x20 || *s >= 0x7F) {
      // An ESC byte, for one, is written as \x1b.
      std::fprintf(out, "\\x%02x", *s++);
    } else {
      std::fputc(*s++, out);
    }
  }
}

void writeJsonString(FILE *out, const char *text) {
  if (!text) {
    std::fputs("null", out);
    return;
  }
  std::fputc('"', out);
  const unsigned char *s = reinterpret_cast<const unsigned char *>(text);
  while (*s) {
    int n = *s >= 0x80 ? getUtf8Length(s) : 0;
    if (n > 0) {
      std::fwrite(s, 1, static_cast<size_t>(n), out);
      s += n;
    } else {
      writeJsonByte(out, *s++);
    }
  }
  std::fputc('"', out);
}

void writeJsonNumber(FILE *out, double value) {
  if (!std::isfinite(value))
    std::fputs("null", out);
  else
    std::fprintf(out, "%.15g", value == 0 ? 0.0 : value);
}
