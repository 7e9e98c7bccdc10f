// String: counted, NUL-terminated 8-bit text in one guarded allocation.
//
// Every operation accepts a null String. Operations that change text never
// change a String in place: they make a new one and, where said below, free
// the one they were given ("consumes"), so a caller writes s = op(s, ...).
// White space is exactly blank, tab, line feed and carriage return.
#pragma once

#include <cstdarg>
#include <cstdint>

struct String {
  void *owner;    // who made it; set by makeString only, read by nobody here
  char *chars;    // the text, stored inline directly after this header
  int32_t length; // bytes reserved for text, not counting the NUL
};

// --- Constructors: each returns a new String or null ---
// Failures print "Bad length for String: %d\n" (negative or overflowing
// length) or "Could not malloc for String" on standard output.

// A String of the given owner and length. With chars, up to length bytes are
// copied (stopping at a NUL in chars, the rest NUL-filled); without, the text
// is empty and length bytes are reserved for the caller to fill.
String *makeString(void *owner, const char *chars, int length);

// A copy of the NUL-terminated chars; null chars give an empty String.
String *makeStringc(const char *chars);

// The printf-formatted text, in a String of exactly its length.
String *makeStringf(const char *format, ...) __attribute__((format(printf, 1, 2)));

// As makeStringf, with the arguments as a va_list.
String *makeStringv(const char *format, va_list args) __attribute__((format(printf, 1, 0)));

// The number formatted with "%g".
String *makeStringd(double value);

// The local date and time "YYYY-MM-DD hh:mm:ss".
String *makeStringNow();

// As makeStringNow followed by " [GMT +h:mm]", the local offset from GMT.
String *makeStringNowGMT();

// The local date alone, "YYYY-MM-DD".
String *makeStringToday();

// The command line of the words words[0] to words[count - 1]: joined by
// blanks, each word that is empty, holds a blank or begins with a quote
// written in '"' with its '"' doubled, so that nextCommandToken takes the
// non-empty words back one by one.
String *makeStringCommandLine(int count, char *const *words);

// A new String with the same text (measured by NUL scan), owner null; null
// for null.
String *copyString(const String *s);

// Returns the String's block to the allocator; null is ignored.
void freeString(String *s);

// --- Text operations ---

// Every non-overlapping occurrence of oldText, searched left to right,
// replaced by newText. Returns the new String and consumes s (also when the
// new one cannot be made: null). Returns s itself when the text is empty,
// oldText is empty or does not occur; null (s untouched) when an argument is
// null.
String *changeString(String *s, const char *oldText, const char *newText);

// The text followed by chars. Returns the new String and consumes s (null
// when it cannot be made); s itself when chars is empty; null when s is null,
// and null with s consumed when chars is null.
String *concatString(String *s, const char *chars);

// The text without leading and trailing white space. Returns s itself when
// the text is empty or starts and ends with non-white characters; otherwise a
// new String (null on failure) and s is consumed.
String *stripwString(String *s);

// The text encoded as UTF-8, each byte 0x80..0xFF taken as the Latin-1 code
// point of that value; the new String's length is twice the text length.
// Returns s itself when no byte is 0x80 or above; otherwise the new String,
// consuming s, or null, leaving s to the caller.
String *UTFfromString(String *s);

// The text decoded from UTF-8 to single bytes: a byte 0xC0..0xC3 followed by
// a byte 0x80..0xBF becomes one byte; every other byte is copied unchanged.
// Always a new String of length equal to the text length; consumes s on
// success, leaves it to the caller when the result is null.
String *UTFtoString(String *s);

// A new String holding the n-th word (counted from 1), or null when there is
// no such word. Does not consume s.
String *wordString(const String *s, int n);

// --- Queries (never consume) ---

// Number of non-overlapping occurrences of text; 0 when either is null or
// empty.
int countString(const String *s, const char *text);

// Number of words: maximal runs of characters other than white space.
int wordsString(const String *s);

// True when s is null or its text is empty or white space only.
bool isStringEmpty(const String *s);

// The number the whole text spells (white space around it allowed), or NaN.
double doubleFromString(const String *s);

// Reads a plain decimal number at p, after any white space: digits with an
// optional point and exponent, the same in every locale; no sign, and no
// hexadecimal, infinity or NaN. Returns the end of the number, or p when
// none is there (value then untouched).
const char *readDecimal(const char *p, double *value);

// Runs the String self-test cases. Returns 0 when all pass, -1 otherwise;
// every failing case prints a line. With the test flag on and quiet 0, prints
// "<operation> OK" for each group that passed.
int testString(int quiet);
