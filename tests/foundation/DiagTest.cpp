/*
 * Tests the log. formatLogStamp writes minutes, seconds and milliseconds with the minutes never
 * wrapped into hours. wlog drops entries until nameLog gives it a file, replaces an old file only
 * with the first entry after naming, and cuts long messages, saying so on standard output.
 */
#include "foundation/Diag.h"
#include "foundation/Utility.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

TEST(Wlog, StampCountsMinutesWithoutWrapping) {
  char stamp[20];
  formatLogStamp(125.5, stamp);
  EXPECT_STREQ(stamp, "2:05.500");
  // 3725.0425 seconds is 62 minutes and 5.0425 seconds, shown as 62 minutes rather than an hour
  // and 2.
  formatLogStamp(3725.0425, stamp);
  EXPECT_STREQ(stamp, "62:05.042");
  formatLogStamp(0, stamp);
  EXPECT_STREQ(stamp, "0:00.000");
}

TEST(Wlog, NamesThenReplacesOldLogAndTruncatesLongMessages) {
  std::string dir = makeScratchDir();
  std::string path = dir + "/Skylumen-log.txt";
  ASSERT_TRUE(writeWholeFile(path, "old run\n"));
  wlog(nullptr);
  // Naming alone leaves the old file as it was; the first entry replaces it.
  nameLog(path.c_str()); // names the log, writes nothing
  EXPECT_EQ(readWholeFile(path), "old run\n");

  wlog("first %d", 1);
  std::string big(600, 'x');
  testing::internal::CaptureStdout();
  wlog("%s", big.c_str());
  std::string out = testing::internal::GetCapturedStdout();
  wlog(nullptr);

  EXPECT_NE(out.find("wlog message truncated"), std::string::npos);
  std::string log = readWholeFile(path);
  EXPECT_EQ(log.find("old run"), std::string::npos);
  size_t first = log.find('\n');
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(log.substr(0, first).find(" first 1"), std::string::npos);
  std::string second = log.substr(first + 1);
  // Each line is a stamp, a space and the message, so the text after the first space is the
  // message.
  size_t blank = second.find(' ');
  ASSERT_NE(blank, std::string::npos);
  // A message of 600 characters keeps only its first 500.
  EXPECT_EQ(second.substr(blank + 1), std::string(500, 'x') + "\n");
}

// Before the log is named, entries go nowhere: no message (a format such as
// "%s" included) ever becomes the name of a file.
TEST(Wlog, EntriesBeforeNamingAreDroppedAndNameNoFile) {
  std::string dir = makeScratchDir();
  std::filesystem::path before = std::filesystem::current_path();
  // Working in the empty scratch folder makes any file named from a message show up there.
  std::filesystem::current_path(dir);
  wlog(nullptr);
  wlog("%s", "setupSysOrg get cores ...");
  wlog("proxWindow WM_SIZE newx,y: %d %d", 640, 480);
  wlog("%s", "third");
  std::filesystem::current_path(before);
  EXPECT_TRUE(std::filesystem::is_empty(dir));

  std::string path = dir + "/Skylumen-log.txt";
  nameLog(path.c_str());
  wlog("%s", "named");
  wlog(nullptr);
  std::string log = readWholeFile(path);
  EXPECT_NE(log.find(" named\n"), std::string::npos) << log;
  // An entry dropped before naming is not written once the log is named.
  EXPECT_EQ(log.find("third"), std::string::npos);
}
