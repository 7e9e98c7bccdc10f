/*
 * Builds, changes and inspects String values, each a header followed by its text in one block from
 * memAlloc and freed by freeString. Changing operations either hand back their input unchanged or
 * build a new String through makeString or makeStringf and free the input, as String.h gives case
 * by case. The length field counts bytes reserved, while the operations measure text by its NUL,
 * so reserved space beyond the text is dropped by the next copy. Numbers are read and written
 * through one cached C locale. A table-driven self-test closes the file.
 */
#include "foundation/String.h"

#include "foundation/Diag.h"
#include "foundation/Memory.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <locale.h>

// Vertical tab and form feed are not white space here, so they count as parts of words.
static bool isWhite(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Numbers are read and written with '.' whatever locale the process runs in.
static locale_t cLocale() {
  // A function-local static, so the locale is made once, on first use, and kept for the life of
  // the process.
  static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return c;
}

// Returns null so a constructor can refuse with a single return statement.
static String *refuseLength(int64_t length) {
  std::printf("Bad length for String: %d\n", static_cast<int>(length));
  return nullptr;
}

String *makeString(void *owner, const char *chars, int length) {
  if (length < 0) return refuseLength(length);
  // One block holds the header and length + 1 bytes of text, so a single memFree releases both.
  String *s = static_cast<String *>(memAlloc(sizeof(String) + static_cast<size_t>(length) + 1));
  if (!s) {
    std::printf("Could not malloc for String\n");
    return nullptr;
  }
  s->owner = owner;
  s->chars = reinterpret_cast<char *>(s + 1);
  s->length = length;
  if (chars) {
    int i = 0;
    for (; i < length && chars[i]; i++) s->chars[i] = chars[i];
    // The fill covers the rest and the terminator: chars "ab" with length 4 store 'a', 'b' and
    // three NULs.
    std::memset(s->chars + i, 0, static_cast<size_t>(length - i) + 1);
  } else {
    s->chars[0] = 0;
    // Both ends are zeroed, so the reserved buffer reads as empty and stays terminated even if the
    // caller fills it short of length.
    s->chars[length] = 0;
  }
  return s;
}

// A String of the first length bytes of text, owner null.
static String *makeStringn(const char *text, size_t length) {
  // The String length is an int, so a longer text is refused rather than truncated.
  if (length > INT_MAX) return refuseLength(static_cast<int64_t>(length));
  return makeString(nullptr, text, static_cast<int>(length));
}

String *makeStringc(const char *chars) {
  if (!chars) {
    if (Diag) std::printf("makeStringc called with NULL chars\n");
    return makeString(nullptr, nullptr, 0);
  }
  return makeStringn(chars, std::strlen(chars));
}

// True when the word must be quoted to come back whole from the command-line
// token reader.
static bool isWordToQuote(const char *word) {
  // An empty word, one that begins with a quote, or one holding a blank needs quoting; other
  // words, even with a '"' inside, are written bare.
  return !word[0] || word[0] == '"' || word[0] == '\'' || std::strchr(word, ' ');
}

String *makeStringCommandLine(int count, char *const *words) {
  size_t length = 0;
  // Room for the worst case: every character doubled, two quotes and a separating blank. The word
  // `say "hi"` (8 bytes) reserves 19 and is written as the 12 bytes `"say ""hi"""`.
  for (int i = 0; i < count; i++) length += 2 * std::strlen(words[i]) + 3;
  // With "" as the source, makeString copies nothing and zero-fills all length + 1 bytes.
  String *s = makeStringn("", length);
  if (!s) return nullptr;
  char *out = s->chars;
  for (int i = 0; i < count; i++) {
    if (i > 0) *out++ = ' ';
    bool quote = isWordToQuote(words[i]);
    if (quote) *out++ = '"';
    for (const char *p = words[i]; *p; p++) {
      if (quote && *p == '"') *out++ = '"';
      *out++ = *p;
    }
    if (quote) *out++ = '"';
  }
  *out = 0;
  return s;
}

String *makeStringv(const char *format, va_list args) {
  va_list measure;
  va_copy(measure, args);
  // The first pass only measures; it uses a copy because vsnprintf consumes a va_list and args is
  // needed again for the real write.
  int n = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (n < 0) return refuseLength(n);
  String *s = makeString(nullptr, nullptr, n);
  // n + 1 leaves room for the NUL, so the text fills the String exactly.
  if (s) std::vsnprintf(s->chars, static_cast<size_t>(n) + 1, format, args);
  return s;
}

String *makeStringf(const char *format, ...) {
  va_list args;
  va_start(args, format);
  String *s = makeStringv(format, args);
  va_end(args);
  return s;
}

String *makeStringd(double value) {
  char buf[32];
  // uselocale changes only the calling thread's locale, and the previous one is restored right
  // after formatting.
  locale_t previous = uselocale(cLocale());
  std::snprintf(buf, sizeof buf, "%g", value);
  uselocale(previous);
  return makeStringc(buf);
}

static String *makeStringTime(bool withTime) {
  time_t now = std::time(nullptr);
  struct tm t;
  // localtime_r fills the caller's struct instead of a shared one; tm_year counts from 1900 and
  // tm_mon from 0, hence the corrections below.
  localtime_r(&now, &t);
  if (!withTime) return makeStringf("%04d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
  return makeStringf("%04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                     t.tm_hour, t.tm_min, t.tm_sec);
}

String *makeStringNow() {
  return makeStringTime(true);
}

String *makeStringToday() {
  return makeStringTime(false);
}

String *makeStringNowGMT() {
  time_t now = std::time(nullptr);
  struct tm utc;
  gmtime_r(&now, &utc);
  utc.tm_isdst = 0;
  // The UTC calendar fields read back as local standard time.
  long offset = static_cast<long>(std::difftime(now, std::mktime(&utc)));
  char sign = offset >= 0 ? '+' : '-';
  // The sign is split off so minutes print positive: −12600 seconds gives "-3:30".
  long magnitude = offset >= 0 ? offset : -offset;
  String *stamp = makeStringNow();
  if (!stamp) return nullptr;
  String *s = makeStringf("%s [GMT %c%ld:%02ld]", stamp->chars, sign, magnitude / 3600,
                          magnitude % 3600 / 60);
  freeString(stamp);
  return s;
}

String *copyString(const String *s) {
  if (!s) return nullptr;
  // Measured by NUL rather than length, so a String reserved for 10 bytes but holding "ab" copies
  // to length 2.
  return makeStringn(s->chars, std::strlen(s->chars));
}

void freeString(String *s) {
  memFree(s);
}

int countString(const String *s, const char *text) {
  if (!s || !text || !text[0]) return 0;
  size_t step = std::strlen(text);
  int count = 0;
  // Each search resumes after the whole match, so occurrences never overlap: "ssss" holds "ss"
  // twice and "sss" once.
  for (const char *p = std::strstr(s->chars, text); p; p = std::strstr(p + step, text)) count++;
  return count;
}

String *changeString(String *s, const char *oldText, const char *newText) {
  if (!s || !oldText || !newText) return nullptr;
  // An empty oldText would match at every place without advancing, so it leaves the text
  // unchanged.
  if (!s->chars[0] || !oldText[0]) return s;
  int count = countString(s, oldText);
  if (count == 0) return s;
  int64_t oldLen = static_cast<int64_t>(std::strlen(oldText));
  int64_t newLen = static_cast<int64_t>(std::strlen(newText));
  // Worked in 64 bits so a long newText cannot overflow before the INT_MAX check. "fooless sssbar
  // ssss etc." (24 bytes) with "ss" → "ttt" has 4 matches: 24 + 4 = 28.
  int64_t length = static_cast<int64_t>(std::strlen(s->chars)) + (newLen - oldLen) * count;
  String *r = length <= INT_MAX ? makeString(nullptr, nullptr, static_cast<int>(length))
                                : refuseLength(length);
  if (r) {
    char *out = r->chars;
    const char *from = s->chars;
    // The same left-to-right, non-overlapping search as countString, so exactly count replacements
    // are written into the room measured.
    for (const char *p = std::strstr(from, oldText); p; p = std::strstr(from, oldText)) {
      std::memcpy(out, from, static_cast<size_t>(p - from));
      out += p - from;
      std::memcpy(out, newText, static_cast<size_t>(newLen));
      out += newLen;
      from = p + oldLen;
    }
    std::strcpy(out, from);
  }
  // The input is freed even when the new String could not be made.
  freeString(s);
  return r;
}

String *concatString(String *s, const char *chars) {
  if (!s) return nullptr;
  if (!chars) {
    freeString(s);
    return nullptr;
  }
  if (!chars[0]) return s;
  String *r = makeStringf("%s%s", s->chars, chars);
  freeString(s);
  return r;
}

String *stripwString(String *s) {
  if (!s) return nullptr;
  const char *text = s->chars;
  size_t len = std::strlen(text);
  // Nothing to strip, so no copy is made.
  if (len == 0 || (!isWhite(text[0]) && !isWhite(text[len - 1]))) return s;
  size_t start = 0;
  while (start < len && isWhite(text[start])) start++;
  while (len > start && isWhite(text[len - 1])) len--;
  String *r = makeStringn(text + start, len - start);
  freeString(s);
  return r;
}

String *UTFfromString(String *s) {
  if (!s) return nullptr;
  const unsigned char *in = reinterpret_cast<const unsigned char *>(s->chars);
  size_t len = 0;
  bool high = false;
  // One pass both measures the text and looks for a byte of 0x80 or more.
  for (; in[len]; len++) high |= in[len] >= 0x80;
  if (!high) return s;
  if (len * 2 > INT_MAX) return refuseLength(static_cast<int64_t>(len * 2));
  // Twice the length covers every byte becoming two; ASCII bytes take one, and the unused tail
  // stays NUL.
  String *r = makeString(nullptr, nullptr, static_cast<int>(len * 2));
  if (!r) return nullptr;
  unsigned char *out = reinterpret_cast<unsigned char *>(r->chars);
  for (size_t i = 0; i < len; i++) {
    unsigned char b = in[i];
    if (b < 0x80) {
      *out++ = b;
    } else {
      *out++ = static_cast<unsigned char>(0xC0 + (b >> 6));
      *out++ = static_cast<unsigned char>(0x80 + (b & 0x3F));
    }
  }
  *out = 0;
  freeString(s);
  return r;
}

String *UTFtoString(String *s) {
  if (!s) return nullptr;
  const unsigned char *in = reinterpret_cast<const unsigned char *>(s->chars);
  size_t len = std::strlen(s->chars);
  // Decoding never lengthens the text, so the input length is enough room.
  String *r = makeStringn(nullptr, len);
  if (!r) return nullptr;
  unsigned char *out = reinterpret_cast<unsigned char *>(r->chars);
  for (size_t i = 0; i < len; i++) {
    unsigned char b = in[i];
    // Reading in[i + 1] stays inside the text: after a last byte it is the NUL, which fails the
    // range test. 0xC3 0xB3 gives (3 << 6) | 0x33 = 0xF3, while a lone trailing 0xC3 is copied
    // unchanged.
    if (b >= 0xC0 && b <= 0xC3 && in[i + 1] >= 0x80 && in[i + 1] <= 0xBF) {
      *out++ = static_cast<unsigned char>(((b & 0x03) << 6) | (in[i + 1] & 0x3F));
      i++;
    } else {
      *out++ = b;
    }
  }
  *out = 0;
  freeString(s);
  return r;
}

// The first word at or after p, with its length in *length; null when only
// white space is left.
static const char *findNextWord(const char *p, size_t *length) {
  while (isWhite(*p)) p++;
  if (!*p) return nullptr;
  const char *end = p;
  while (*end && !isWhite(*end)) end++;
  *length = static_cast<size_t>(end - p);
  return p;
}

String *wordString(const String *s, int n) {
  if (!s || n <= 0) return nullptr;
  size_t length = 0;
  const char *word = findNextWord(s->chars, &length);
  while (word && --n > 0) word = findNextWord(word + length, &length);
  return word ? makeStringn(word, length) : nullptr;
}

int wordsString(const String *s) {
  if (!s) return 0;
  int count = 0;
  size_t length = 0;
  for (const char *p = findNextWord(s->chars, &length); p; p = findNextWord(p + length, &length))
    count++;
  return count;
}

bool isStringEmpty(const String *s) {
  if (!s) return true;
  for (const char *p = s->chars; *p; p++)
    if (!isWhite(*p)) return false;
  return true;
}

double doubleFromString(const String *s) {
  if (!s) return NAN;
  const char *p = s->chars;
  while (isWhite(*p)) p++;
  // The sign is handled here, so strtod_l never sees one, and a second sign fails the check below.
  bool negative = *p == '-';
  if (*p == '+' || *p == '-') p++;
  // Only a digit or a point may begin the number itself, after a sign too.
  if (!((*p >= '0' && *p <= '9') || *p == '.')) return NAN;
  char *end = nullptr;
  double value = strtod_l(p, &end, cLocale());
  // " -12.5 " is read as 12.5 with end at the trailing blank, which is then skipped, giving −12.5;
  // "123abc" stops at 'a' and gives NaN.
  if (end == p) return NAN;
  while (isWhite(*end)) end++;
  if (*end) return NAN;
  return negative ? -value : value;
}

const char *readDecimal(const char *p, double *value) {
  const char *q = p;
  while (isWhite(*q)) q++;
  // When no number is there, the original p comes back, not the position after the white space, so
  // the caller's place is unchanged.
  if (!((*q >= '0' && *q <= '9') || *q == '.')) return p;
  double v = 0;
  std::from_chars_result got = std::from_chars(q, q + std::strlen(q), v);
  // from_chars does not depend on the locale; an out-of-range value sets ec and is treated like no
  // number.
  if (got.ec != std::errc() || got.ptr == q) return p;
  *value = v;
  return got.ptr;
}

// --- Self-test ---

// Checks one result text against the expected one; prints the failure line.
static bool checkText(const char *op, int number, const String *result, const char *expected) {
  if (result && std::strcmp(result->chars, expected) == 0) return true;
  if (result)
    std::printf("%s %d bad %s\n", op, number, result->chars);
  else
    std::printf("%s fail %d\n", op, number);
  return false;
}

// Checks that an operation handed back its own input unchanged.
static bool checkSame(const char *op, int number, const String *result, const String *input) {
  // Compares pointers, not text: the operation must have returned the very String it was given.
  if (result == input) return true;
  std::printf("%s fail %d\n", op, number);
  return false;
}

static bool reportGroup(const char *op, bool passed, int quiet) {
  // "OK" lines need both the test flag and quiet 0; failures print whatever these are.
  if (passed && DiagTest && !quiet) std::printf("%s OK\n", op);
  return passed;
}

static bool testChangeString(int quiet) {
  struct Case {
    const char *text, *oldText, *newText, *expected; // expected null: input returned
  } cases[] = {
      {"fooless sssbar ssss etc.", "ss", "ttt", "foolettt tttsbar tttttt etc."},
      {"fooless sssbar ssss etc.", "ss", "t", "foolet tsbar tt etc."},
      {"fooless sssbar ssss etcss", "ss", "", "foole sbar  etc"},
      {"\nfooless sssbar! Yea,\twhatever ssss etc.", "", "ignored", nullptr},
      {"A string without any lowercase Zeds.", "z", "NewZ", nullptr},
  };
  bool passed = true;
  int number = 0;
  for (const Case &c : cases) {
    String *input = makeStringc(c.text);
    String *result = changeString(input, c.oldText, c.newText);
    number++;
    // When expected is null the result must be the input itself, so freeing the result frees the
    // input too.
    passed &= c.expected ? checkText("changeString", number, result, c.expected)
                         : checkSame("changeString", number, result, input);
    freeString(result);
  }
  return reportGroup("changeString", passed, quiet);
}

static bool testConcatString(int quiet) {
  struct Case {
    const char *text, *chars, *expected;
    bool same; // the input itself comes back
  } cases[] = {{"foo", "bar", "foobar", false},
               {"fred", "", "fred", true},
               {"", "123.78", "123.78", false},
               {"", "", "", true}};
  bool passed = true;
  int number = 0;
  for (const Case &c : cases) {
    String *input = makeStringc(c.text);
    String *result = concatString(input, c.chars);
    number++;
    bool ok = checkText("concatString", number, result, c.expected);
    if (ok && c.same) ok = checkSame("concatString", number, result, input);
    passed &= ok;
    freeString(result);
  }
  return reportGroup("concatString", passed, quiet);
}

static bool testCountString(int quiet) {
  struct Case {
    const char *text, *find;
    int expected;
  } cases[] = {{" feckless sss ssss", "ss", 4}, {"sssinbad ssoss \255ssss! s\ts sss", "ss", 6}};
  bool passed = true;
  int number = 0;
  for (const Case &c : cases) {
    String *s = makeStringc(c.text);
    int count = countString(s, c.find);
    number++;
    if (count != c.expected) {
      std::printf("countString %d bad %d\n", number, count);
      passed = false;
    }
    freeString(s);
  }
  return reportGroup("countString", passed, quiet);
}

static bool testIsStringEmpty(int quiet) {
  struct Case {
    const char *text;
    bool empty;
  } cases[] = {{" foo\t bar\n\n", false}, {"", true}, {" ", true}, {"\t\r\n", true}};
  bool passed = true;
  int number = 0;
  for (const Case &c : cases) {
    String *s = makeStringc(c.text);
    number++;
    if (isStringEmpty(s) != c.empty) {
      std::printf("isStringEmpty fail %d\n", number);
      passed = false;
    }
    freeString(s);
  }
  return reportGroup("isStringEmpty", passed, quiet);
}

// Runs a table of text-to-text cases through a consuming operation.
static bool testTextCases(const char *op, String *(*operation)(String *),
                          const char *const (*cases)[2], int count, int quiet) {
  bool passed = true;
  for (int i = 0; i < count; i++) {
    // The operation consumes the fresh String, so only the returned one is freed.
    String *result = operation(makeStringc(cases[i][0]));
    passed &= checkText(op, i + 1, result, cases[i][1]);
    freeString(result);
  }
  return reportGroup(op, passed, quiet);
}

static bool testStripAndUTF(int quiet) {
  static const char *const strip[][2] = {{" foo\t bar\n\n", "foo\t bar"}, {" 13", "13"}, {"", ""}};
  static const char *const from[][2] = {{" foo \363 bar ?", " foo \303\263 bar ?"},
                                        {"Hello world!", "Hello world!"}};
  static const char *const to[][2] = {{" foo \303\263 bar \303", " foo \363 bar \303"}};
  bool passed = testTextCases("stripwString", stripwString, strip, 3, quiet);
  passed &= testTextCases("UTFfromString", UTFfromString, from, 2, quiet);
  passed &= testTextCases("UTFtoString", UTFtoString, to, 1, quiet);
  return passed;
}

static bool testWordsString(int quiet) {
  struct Case {
    const char *text;
    int expected;
  } cases[] = {{" foo\t bar\tfred\r\njoe  tom\ndick    harry\n", 7},
               {"1 2 3", 3},
               {"word", 1},
               {"", 0},
               {"\t \n\r", 0}};
  bool passed = true;
  int number = 0;
  for (const Case &c : cases) {
    String *s = makeStringc(c.text);
    int count = wordsString(s);
    number++;
    if (count != c.expected) {
      std::printf("wordsString %d bad %d\n", number, count);
      passed = false;
    }
    freeString(s);
  }
  return reportGroup("wordsString", passed, quiet);
}

static bool testWordString(int quiet) {
  struct Case {
    const char *text;
    int n;
    const char *expected; // null: no such word
  } cases[] = {{" foo\t bar\tfred\r\nJoe\n", 1, "foo"},
               {" foo\t bar\tfred\r\nJoe\n", 4, "Joe"},
               {" foo\t bar\tfred\r\nJoe\n", 5, nullptr},
               {"simple", 1, "simple"}};
  bool passed = true;
  int number = 0;
  for (const Case &c : cases) {
    String *s = makeStringc(c.text);
    String *word = wordString(s, c.n);
    number++;
    if (c.expected) {
      passed &= checkText("wordString", number, word, c.expected);
    } else if (word) {
      std::printf("wordString %d bad %s\n", number, word->chars);
      passed = false;
    }
    freeString(word);
    freeString(s);
  }
  return reportGroup("wordString", passed, quiet);
}

// The number reader and the refusal of a negative length; these print only
// on failure.
static bool testNumberAndLength() {
  bool passed = true;
  String *s = makeStringc(" -12.5 ");
  if (doubleFromString(s) != -12.5) {
    std::printf("doubleFromString 1 bad %g\n", doubleFromString(s));
    passed = false;
  }
  freeString(s);
  s = makeStringc("123abc");
  if (!std::isnan(doubleFromString(s))) {
    std::printf("doubleFromString 2 bad %g\n", doubleFromString(s));
    passed = false;
  }
  freeString(s);
  if (!std::isnan(doubleFromString(nullptr))) {
    std::printf("doubleFromString fail 3\n");
    passed = false;
  }
  s = makeString(nullptr, "x", -1);
  if (s) {
    std::printf("makeString fail 1\n");
    passed = false;
    freeString(s);
  }
  return passed;
}

// Every group runs even after a failure, because &= does not short-circuit, so one run prints all
// failing cases.
int testString(int quiet) {
  bool passed = testChangeString(quiet);
  passed &= testConcatString(quiet);
  passed &= testCountString(quiet);
  passed &= testIsStringEmpty(quiet);
  passed &= testStripAndUTF(quiet);
  passed &= testWordsString(quiet);
  passed &= testWordString(quiet);
  passed &= testNumberAndLength();
  return passed ? 0 : -1;
}
