/*
 * Checks small shared helpers: number formatting, tokenising, path handling, file probes, hex and
 * gcd arithmetic, and clocks. Most cases use edge inputs such as null, zero, negative, non-finite
 * or oversized values.
 */
#include "foundation/Utility.h"
#include "foundation/Diag.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

// Trailing zeros and a bare point are dropped, and a rounded negative zero loses its sign: 3.10 at
// 2 decimals gives 3.1, -0.0001 gives 0, and both infinities give Inf.
TEST(Utility, FormatTrimmed) {
  struct Case {
    double value;
    int decimals;
    const char *text;
  } cases[] = {{-0.0001, 2, "0"},     {3.10, 2, "3.1"},   {12.5, 3, "12.5"}, {12.0, 3, "12"},
               {100, 0, "100"},       {-2.25, 1, "-2.2"}, {NAN, 2, "NaN"},   {INFINITY, 1, "Inf"},
               {-INFINITY, 1, "Inf"}, {1500, 2, "1500"}};
  for (const Case &c : cases) {
    char buf[25];
    EXPECT_STREQ(formatTrimmed(buf, c.value, c.decimals), c.text) << c.value;
  }
}

// niceStep rounds the magnitude up to a round step and keeps the sign, as 3.7 to 5 and -7 to -10.
// contrastCurve clamps input to 0..1 and leaves it unchanged at strength 0; at strength 1 it
// becomes a step between 0.4 and 0.5.
TEST(Utility, NiceStepAndContrastCurve) {
  EXPECT_DOUBLE_EQ(niceStep(3.7), 5);
  EXPECT_DOUBLE_EQ(niceStep(0.012), 0.02);
  EXPECT_DOUBLE_EQ(niceStep(100), 100);
  EXPECT_DOUBLE_EQ(niceStep(-7), -10);
  EXPECT_DOUBLE_EQ(niceStep(2.4), 2.5);
  EXPECT_DOUBLE_EQ(niceStep(0), 0);
  EXPECT_NEAR(contrastCurve(0.25, 0.5), 1.0 / 28, 1e-12);
  EXPECT_DOUBLE_EQ(contrastCurve(0.25, 0), 0.25);
  EXPECT_DOUBLE_EQ(contrastCurve(0.4, 1), 0);
  EXPECT_DOUBLE_EQ(contrastCurve(0.5, 1), 1);
  EXPECT_DOUBLE_EQ(contrastCurve(0.9, -1), 0.5);
  EXPECT_DOUBLE_EQ(contrastCurve(-3, 0.2), 0);
  EXPECT_DOUBLE_EQ(contrastCurve(1.2, 0.2), 1);
  EXPECT_LT(contrastCurve(0.25, -0.5), 0.5);
  EXPECT_GT(contrastCurve(0.25, -0.5), 0.25);
}

// Each call removes one token from the front of line and returns true for the quoted ones here;
// inside single quotes a doubled quote gives one quote.
TEST(Utility, CommandTokensWithQuotes) {
  char line[] = "  -diag \"My Pano 1.jpg\" 'it''s.jpg'";
  char token[TOKEN_BUFFER];
  EXPECT_FALSE(nextCommandToken(line, token));
  EXPECT_STREQ(token, "-diag");
  EXPECT_TRUE(nextCommandToken(line, token));
  EXPECT_STREQ(token, "My Pano 1.jpg");
  EXPECT_TRUE(nextCommandToken(line, token));
  EXPECT_STREQ(token, "it's.jpg");
  nextCommandToken(line, token);
  EXPECT_STREQ(token, "");
}

// The word is cut to 260 characters but consumed whole, so the next call gives next.
TEST(Utility, CommandTokenKeepsAtMost260Characters) {
  std::string word(400, 'a');
  std::string text = word + " next";
  char token[TOKEN_BUFFER];
  nextCommandToken(text.data(), token);
  EXPECT_EQ(std::string(token), std::string(260, 'a'));
  nextCommandToken(text.data(), token);
  EXPECT_STREQ(token, "next");
}

// addext gives 1 when it appends, 0 when an extension is already there and -1 when it cannot;
// abcd.jpg needs 9 bytes, one more than tight holds. A dot in a folder name does not count for
// addext, yet getPathExt returns everything after the last dot.
TEST(Utility, AddextAndPathParts) {
  char path[PATH_BUFFER] = "/pics/view";
  EXPECT_EQ(addext(path, "jpg", sizeof path), 1);
  EXPECT_STREQ(path, "/pics/view.jpg");
  EXPECT_EQ(addext(path, "png", sizeof path), 0);
  char dotted[PATH_BUFFER] = "/my.pics/view";
  EXPECT_EQ(addext(dotted, "jpg", sizeof dotted), 1);
  char tight[8] = "abcd";
  testing::internal::CaptureStdout();
  EXPECT_EQ(addext(tight, "jpg", sizeof tight), -1);
  EXPECT_NE(testing::internal::GetCapturedStdout(), ""); // reported
  EXPECT_EQ(addext(nullptr, "jpg", 10), -1);

  EXPECT_STREQ(getPathExt("/a.b/c"), "b/c");
  EXPECT_STREQ(getPathExt("/a/c"), "");
  EXPECT_STREQ(getPathFileName("/a/b/c.jpg"), "c.jpg");
  EXPECT_STREQ(getPathFileName("c.jpg"), "c.jpg");
  char folder[] = "/a/b/c.jpg";
  stripPathFileName(folder);
  EXPECT_STREQ(folder, "/a/b");
  char bare[] = "c.jpg";
  stripPathFileName(bare);
  EXPECT_STREQ(bare, "");
}

TEST(Utility, ImageNamesAndCase) {
  EXPECT_TRUE(isImageFileName("x/Pano.JPG"));
  EXPECT_TRUE(isImageFileName("a.tiff"));
  EXPECT_FALSE(isImageFileName("a.webm"));
  EXPECT_FALSE(isImageFileName("jpg"));
  EXPECT_FALSE(isImageFileName(nullptr));
  EXPECT_TRUE(isEqualNoCase("AppBase", "APPBASE"));
  EXPECT_FALSE(isEqualNoCase("AppBase", "AppBas"));
}

TEST(Utility, FilesAndFolders) {
  std::string dir = makeScratchDir();
  EXPECT_TRUE(isdirwrite(dir.c_str()));
  EXPECT_FALSE(isdirwrite((dir + "/missing").c_str()));
  std::string file = dir + "/bytes.bin";
  EXPECT_EQ(writeBytesToFile(file.c_str(), "hello", 5), 0);
  EXPECT_TRUE(isFileExisting(file.c_str()));
  EXPECT_FALSE(isFileExisting(dir.c_str()));
  EXPECT_EQ(getFileSizeByName(file.c_str()), 5);
  EXPECT_EQ(getFileSizeByName(""), 0);
  EXPECT_EQ(writeBytesToFile(file.c_str(), "x", -1), -1);
  EXPECT_EQ(writeBytesToFile((dir + "/no/such").c_str(), "x", 1), -1);
}

// getGcd gives 0 when the first number is 0 or either number is negative, and gives the first
// number when the second is 0.
TEST(Utility, HexGcdDashAndCopy) {
  char hex[2];
  writeHexByte(hex, 0xAB, true);
  EXPECT_EQ(std::string(hex, 2), "AB");
  writeHexByte(hex, 0xAB, false);
  EXPECT_EQ(std::string(hex, 2), "ab");
  bool error = false;
  EXPECT_EQ(readHexPair("aB", &error), 0xAB);
  EXPECT_FALSE(error);
  EXPECT_EQ(readHexPair("g1", &error), 0);
  EXPECT_TRUE(error);

  EXPECT_EQ(getGcd(1920, 1080), 120);
  EXPECT_EQ(getGcd(7, 0), 7);
  EXPECT_EQ(getGcd(0, 5), 0);
  EXPECT_EQ(getGcd(5, -1), 0);

  // Only a hyphen starting a number or standing between digits is replaced. Each replacement grows
  // the text by two bytes, which is why the size is passed.
  char text[32] = "-5 to -x and 3-4";
  dashForMinus(text, sizeof text);
  EXPECT_STREQ(text, "\xE2\x80\x93"
                     "5 to -x and 3\xE2\x80\x93"
                     "4");

  char small[4];
  EXPECT_STREQ(copyChars(small, "abcdef", sizeof small), "abc");
  EXPECT_STREQ(copyChars(small, nullptr, sizeof small), "");
}

TEST(Utility, ClocksAdvance) {
  double wall = getWallSeconds();
  EXPECT_GT(wall, 1.7e9);
  double a = getPreciseSeconds();
  double b = getPreciseSeconds();
  EXPECT_GE(b, a);
}
