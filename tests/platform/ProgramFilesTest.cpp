/*
 * Tests how the program finds its own files: the share folder derived from a bin folder, data
 * files looked up beside the binary before the installed share folder, and the path of the running
 * binary. Each lookup writes into the caller's buffer and returns 0, or -1 when the result does
 * not fit or no file is found.
 */
#include "platform/ProgramFiles.h"

#include "TestSupport.h"

#include <climits>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

TEST(ProgramFiles, ShareFolderBesideTheBinFolder) {
  char out[PATH_MAX];
  EXPECT_EQ(getProgramShareFolder("/usr/bin", out, sizeof out), 0);
  EXPECT_STREQ(out, "/usr/share/skylumen");
  EXPECT_EQ(getProgramShareFolder("/bin", out, sizeof out), 0);
  EXPECT_STREQ(out, "/share/skylumen");
  // "/usr/share/skylumen" needs 20 bytes with its terminator, so a 10-byte buffer gives -1.
  EXPECT_EQ(getProgramShareFolder("/usr/bin", out, 10), -1);
}

// A shipped file is taken from the program's folder first, then from the
// shared-data folder of an installed program.
TEST(ProgramFiles, DataFileFromTheProgramFolderThenTheShareFolder) {
  std::string prefix = makeScratchDir();
  std::string bin = prefix + "/bin", share = prefix + "/share/skylumen";
  ASSERT_EQ(system(("mkdir -p " + bin + " " + share + "/help").c_str()), 0);
  // The share folder derived from bin/deeper would be prefix/bin/share/skylumen, which was never
  // made.
  EXPECT_FALSE(isProgramInstalled((bin + "/deeper").c_str()));
  EXPECT_TRUE(isProgramInstalled(bin.c_str()));
  ASSERT_TRUE(writeWholeFile(share + "/Skylumen_starter.jpg", "shared"));
  ASSERT_TRUE(writeWholeFile(share + "/help/index.html", "help"));
  char out[PATH_MAX];
  EXPECT_EQ(getProgramDataFile(bin.c_str(), "Skylumen_starter.jpg", out, sizeof out), 0);
  EXPECT_EQ(std::string(out), share + "/Skylumen_starter.jpg");
  EXPECT_EQ(getProgramDataFile(bin.c_str(), "help/index.html", out, sizeof out), 0);
  EXPECT_EQ(std::string(out), share + "/help/index.html");
  ASSERT_TRUE(writeWholeFile(bin + "/Skylumen_starter.jpg", "beside"));
  // Once a copy exists beside the binary it is found before the one in the share folder.
  EXPECT_EQ(getProgramDataFile(bin.c_str(), "Skylumen_starter.jpg", out, sizeof out), 0);
  EXPECT_EQ(std::string(out), bin + "/Skylumen_starter.jpg");
  EXPECT_EQ(getProgramDataFile(bin.c_str(), "Skylumen_startmini.jpg", out, sizeof out), -1);
  // After a miss the buffer still holds the first place tried, beside the binary.
  EXPECT_EQ(std::string(out), bin + "/Skylumen_startmini.jpg");
  // Eight bytes hold neither candidate path, so the lookup gives -1 even though the file exists.
  EXPECT_EQ(getProgramDataFile(bin.c_str(), "Skylumen_starter.jpg", out, 8), -1);
}

TEST(ProgramFiles, ProgramFileIsThisTest) {
  char out[PATH_MAX];
  std::string path = getProgramFile(out, sizeof out);
  EXPECT_EQ(path.substr(path.rfind('/')), "/test_platform");
}
