/*
 * Checks the String type and the helpers around it. The text lies right behind the header in the
 * same allocation, length records the space reserved, and chars always ends in a NUL. Constructors
 * build Strings from text, formats, numbers, the clock and an argument list. Transforms such as
 * changeString, concatString, stripwString and the UTF pair take a String and return the result;
 * the tests expect the input to be used up when a result is returned. testString runs a built-in
 * self-test whose output depends on test mode.
 */
#include "foundation/String.h"
#include "foundation/Diag.h"
#include "foundation/Memory.h"
#include "foundation/Utility.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <regex>
#include <string>
#include <vector>

TEST(String, SelfTestPassesQuietly) {
  int64_t before = memInUse();
  testing::internal::CaptureStdout();
  // The self-test passes, prints only its refusal of a negative length, and frees everything it
  // allocated, since memInUse ends where it began.
  int rc = testString(1);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(rc, 0);
  // The negative-length case prints its refusal; nothing else is printed.
  EXPECT_EQ(out, "Bad length for String: -1\n");
  EXPECT_EQ(memInUse(), before);
}

TEST(String, SelfTestReportsEachGroupInTestMode) {
  FlagGuard test(DiagTest);
  testing::internal::CaptureStdout();
  // With test mode on, each group of the self-test prints its own OK line.
  int rc = testString(0);
  std::string out = testing::internal::GetCapturedStdout();
  test.restore();
  EXPECT_EQ(rc, 0);
  for (const char *group :
       {"changeString", "concatString", "countString", "isStringEmpty", "stripwString",
        "UTFfromString", "UTFtoString", "wordsString", "wordString"})
    EXPECT_NE(out.find(std::string(group) + " OK\n"), std::string::npos) << group;
}

TEST(String, MakeStringCopiesAtMostLengthAndReservesBuffers) {
  // Only 3 of the 6 characters are copied, and the owner stored is the address that was passed in.
  String *s = makeString(&s, "abcdef", 3);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->owner, &s);
  EXPECT_EQ(s->length, 3);
  EXPECT_STREQ(s->chars, "abc");
  EXPECT_EQ(s->chars, reinterpret_cast<char *>(s + 1));
  freeString(s);

  // Copying stops at the NUL of "ab", but length stays 5 and the rest is zero-filled, terminator
  // included, so 6 bytes are compared.
  s = makeString(nullptr, "ab", 5); // stops at the NUL, storage NUL-filled
  ASSERT_TRUE(s);
  EXPECT_EQ(s->length, 5);
  EXPECT_EQ(std::memcmp(s->chars, "ab\0\0\0\0", 6), 0);
  freeString(s);

  // Null text still reserves 10 bytes plus the terminator at index 10, starting out empty.
  s = makeString(nullptr, nullptr, 10);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->length, 10);
  EXPECT_STREQ(s->chars, "");
  EXPECT_EQ(s->chars[10], 0);
  freeString(s);
}

TEST(String, FormattedConstructors) {
  // "a", "42" and "2.2", joined by dashes, make the 8 characters expected.
  String *s = makeStringf("%s-%d-%.1f", "a", 42, 2.25);
  ASSERT_TRUE(s);
  EXPECT_STREQ(s->chars, "a-42-2.2");
  EXPECT_EQ(s->length, 8);
  freeString(s);

  // A small number comes out in exponent form, with a two-digit exponent.
  s = makeStringd(1.5e-7);
  EXPECT_STREQ(s->chars, "1.5e-07");
  freeString(s);

  testing::internal::CaptureStdout();
  // Null text gives an empty String and prints nothing.
  s = makeStringc(nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->length, 0);
  freeString(s);
}

TEST(String, ClockTexts) {
  String *now = makeStringNow();
  String *gmt = makeStringNowGMT();
  String *today = makeStringToday();
  ASSERT_TRUE(now && gmt && today);
  // The local time is date and clock time; the GMT form adds the offset in brackets.
  EXPECT_TRUE(std::regex_match(now->chars, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")));
  EXPECT_TRUE(std::regex_match(
      gmt->chars, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \[GMT [+-]\d+:\d\d\])")));
  EXPECT_TRUE(std::regex_match(today->chars, std::regex(R"(\d{4}-\d\d-\d\d)")));
  freeString(now);
  freeString(gmt);
  freeString(today);
}

TEST(String, GMTOffsetOfStandardTime) {
  // The offset is that of standard time, also while daylight saving is in force.
  struct Case {
    const char *zone, *suffix;
  } cases[] = {{"UTC0", " [GMT +0:00]"},
               {"CET-1CEST,M3.5.0,M10.5.0/3", " [GMT +1:00]"},
               {"NST3:30NDT,M3.2.0,M11.1.0", " [GMT -3:30]"},
               {"IST-5:30", " [GMT +5:30]"}};
  const char *saved = std::getenv("TZ");
  std::string previous = saved ? saved : "";
  for (const Case &c : cases) {
    // tzset makes the C library read the new TZ before the clock text is built.
    setenv("TZ", c.zone, 1);
    tzset();
    String *s = makeStringNowGMT();
    ASSERT_TRUE(s);
    std::string text = s->chars;
    freeString(s);
    // The suffix starts at index 19, straight after the 19-character date and clock text.
    ASSERT_GT(text.size(), 19u);
    EXPECT_EQ(text.substr(19), c.suffix) << c.zone;
  }
  // TZ is restored, or removed if it was unset, so later tests run in the original zone.
  if (saved)
    setenv("TZ", previous.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

TEST(String, NullInputsAreHarmless) {
  // Every helper given a null String returns null, 0 or true, and freeing null does nothing.
  EXPECT_EQ(copyString(nullptr), nullptr);
  EXPECT_EQ(changeString(nullptr, "a", "b"), nullptr);
  EXPECT_EQ(concatString(nullptr, "a"), nullptr);
  EXPECT_EQ(stripwString(nullptr), nullptr);
  EXPECT_EQ(UTFfromString(nullptr), nullptr);
  EXPECT_EQ(UTFtoString(nullptr), nullptr);
  EXPECT_EQ(wordString(nullptr, 1), nullptr);
  EXPECT_EQ(countString(nullptr, "a"), 0);
  EXPECT_EQ(wordsString(nullptr), 0);
  EXPECT_TRUE(isStringEmpty(nullptr));
  freeString(nullptr);

  String *s = makeStringc("abc");
  EXPECT_EQ(changeString(s, nullptr, "x"), nullptr); // s is not consumed
  EXPECT_EQ(countString(s, ""), 0);
  // Word numbers start at 1, so word 0 does not exist.
  EXPECT_EQ(wordString(s, 0), nullptr);
  EXPECT_EQ(concatString(s, nullptr), nullptr); // consumed: ASan sees any leak
}

TEST(String, ChangeStringGrowsAndShrinksExactly) {
  // Each of the two one-byte X grows to three bytes, so 5 + 2 × 2 = 9.
  String *s = changeString(makeStringc("aXbXc"), "X", "<->");
  ASSERT_TRUE(s);
  EXPECT_STREQ(s->chars, "a<->b<->c");
  EXPECT_EQ(s->length, 9);
  // Removing both three-byte matches takes 9 - 2 × 3 = 3.
  s = changeString(s, "<->", "");
  EXPECT_STREQ(s->chars, "abc");
  EXPECT_EQ(s->length, 3);
  freeString(s);
}

TEST(String, StripOfWhiteOnlyGivesNewEmptyString) {
  String *s = makeStringc(" \t\r\n");
  // Only r is freed afterwards, because the input String is used up by the call.
  String *r = stripwString(s);
  ASSERT_TRUE(r);
  EXPECT_STREQ(r->chars, "");
  EXPECT_EQ(r->length, 0);
  freeString(r);
  // Vertical tab and form feed are not white space.
  s = makeStringc("\v x \f");
  // With nothing to strip the same String comes back, and "\v", "x" and "\f" count as three words.
  EXPECT_EQ(stripwString(s), s);
  EXPECT_EQ(wordsString(s), 3);
  freeString(s);
}

TEST(String, UTFRoundTripsEveryByte) {
  std::string all;
  // Bytes 1 to 255 are used; a 0 byte would end the text.
  for (int b = 1; b < 256; b++) all += static_cast<char>(b);
  String *s = UTFfromString(makeStringc(all.c_str()));
  ASSERT_TRUE(s);
  // Length reserves two bytes for each of the 255 input bytes (510), while the text holds 127
  // single bytes plus 128 bytes of two each, 383 in all.
  EXPECT_EQ(s->length, 2 * 255);
  EXPECT_EQ(std::strlen(s->chars), 127u + 2 * 128u);
  s = UTFtoString(s);
  ASSERT_TRUE(s);
  EXPECT_EQ(std::string(s->chars), all);
  freeString(s);
}

TEST(String, UTFtoStringKeepsLongerSequences) {
  // A three-byte sequence (euro sign) and a lead byte above 0xC3 pass through.
  String *s = UTFtoString(makeStringc("\xE2\x82\xAC \xC4\x80 \xC2\xB0"));
  ASSERT_TRUE(s);
  // Only the last pair is folded into one byte; length stays 9, the input's byte count, while the
  // text is now one byte shorter.
  EXPECT_STREQ(s->chars, "\xE2\x82\xAC \xC4\x80 \xB0");
  EXPECT_EQ(s->length, 9);
  freeString(s);
}

TEST(String, DoubleFromString) {
  struct Case {
    const char *text;
    double value; // NaN: no number
  } cases[] = {{" -12.5 ", -12.5}, {"+3", 3},        {".5", 0.5},     {"-.25e2", -25},
               {"1e3\n", 1000},    {"\t42\r\n", 42}, {"123abc", NAN}, {"abc", NAN},
               {"", NAN},          {"  ", NAN},      {"-", NAN},      {"--5", NAN},
               {"- 5", NAN},       {"inf", NAN},     {"1 2", NAN},    {"\v5", NAN}};
  for (const Case &c : cases) {
    String *s = makeStringc(c.text);
    double v = doubleFromString(s);
    if (std::isnan(c.value))
      EXPECT_TRUE(std::isnan(v)) << "'" << c.text << "' gave " << v;
    else
      EXPECT_DOUBLE_EQ(v, c.value) << "'" << c.text << "'";
    freeString(s);
  }
}

TEST(String, WordsOfHighBytes) {
  // High bytes count as word characters, so three words are found and word 2 is the middle one.
  String *s = makeStringc("\xB0 \xE9t\xE9  x");
  EXPECT_EQ(wordsString(s), 3);
  String *w = wordString(s, 2);
  ASSERT_TRUE(w);
  EXPECT_STREQ(w->chars, "\xE9t\xE9");
  freeString(w);
  freeString(s);
}

// The command line of a list of words gives the same words back through the
// command-line token reader, quotes, blanks and options kept.
TEST(String, CommandLineRoundTripsThroughTheTokenReader) {
  std::vector<std::vector<std::string>> cases = {
      {"my pano.jpg", "-diag", "it's"},
      {"\"quoted\"", "'single'", "in \"the\" middle", "-DiagStub"},
      {"plain"},
  };
  for (const auto &words : cases) {
    std::vector<char *> argv;
    for (const std::string &w : words) argv.push_back(const_cast<char *>(w.c_str()));
    String *line = makeStringCommandLine(static_cast<int>(argv.size()), argv.data());
    ASSERT_NE(line, nullptr);
    std::vector<std::string> back;
    char token[TOKEN_BUFFER];
    // The same line->chars is passed on every call, so the reader keeps its own place between
    // calls, and an empty token ends the loop.
    for (nextCommandToken(line->chars, token); token[0]; nextCommandToken(line->chars, token))
      back.push_back(token);
    EXPECT_EQ(back, words);
    freeString(line);
  }
  char one[] = "my pano.jpg", two[] = "-diag", three[] = "it's";
  char *argv[] = {one, two, three};
  String *line = makeStringCommandLine(3, argv);
  // Only the word containing a blank is quoted, while the apostrophe and the option stay as they
  // are.
  EXPECT_STREQ(line->chars, "\"my pano.jpg\" -diag it's");
  freeString(line);
}
