/*
 * Checks the per-run folder that a Transient owns. makeTransient creates it under a given
 * directory and writes a ReadMe; it clears files left by an earlier run and ends with a real
 * directory even where a link had that name. transientPath builds unique file names from the start
 * time and a shared counter, and freeTransient deletes the folder with everything in it. The
 * Opener fixture replaces PATH and the XDG data folders with a scratch tree and a scripted
 * xdg-mime, so findOpenerFor can be followed from an extension through a MIME type and a .desktop
 * file to an executable.
 */
#include "foundation/Transient.h"
#include "foundation/Diag.h"
#include "foundation/String.h"

#include "TakeText.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// SKYLUMEN_BITS is appended to the base name that the tests pass to makeTransient, so the expected
// folder name carries that number.
const std::string FOLDER_NAME = "Skylumen_transient" + std::to_string(SKYLUMEN_BITS);

// ReadMe.txt must match this byte for byte, CRLF line ends included.
const char README[] = "This folder contains transient files for Skylumen and will be deleted \r\n"
                      "(with its contents) when Skylumen is closed. \r\n\r\n"
                      "Please do not place your own data in this folder.";

// The path transientPath should give for base, extension and counter.
std::string expectedPath(const Transient *t, const char *base, int n, const char *ext) {
  // Only the last six digits of startTime are used: with startTime 9123456 and n 2, loc.gpx
  // becomes folder/_loc_123456_2.gpx.
  return std::string(t->folder) + "/_" + base + "_" + std::to_string(t->startTime % 1000000) + "_" +
         std::to_string(n) + "." + ext;
}

// Takes a path from transientPath as text ("(null)" for none).
std::string takePath(Transient *t, const char *name) {
  return takeText(transientPath(t, name));
}

// Diag is on only around makeTransient, so exactly one diagnostic line is captured. The two files
// written before freeTransient show that the folder is removed together with its contents, not
// only when it is empty.
TEST(Transient, MakesFolderWithReadMeAndRemovesItWithItsFiles) {
  std::string dir = makeScratchDir();
  FlagGuard diag(Diag);
  testing::internal::CaptureStdout();
  Transient *t = makeTransient(nullptr, dir.c_str(), "Skylumen_transient");
  std::string out = testing::internal::GetCapturedStdout();
  diag.restore();
  ASSERT_NE(t, nullptr);
  std::string folder = dir + "/" + FOLDER_NAME;
  EXPECT_EQ(t->folder, folder);
  EXPECT_EQ(out, "Transient dirname is '" + folder + "'\n");
  EXPECT_EQ(readWholeFile(folder + "/ReadMe.txt"), README);
  ASSERT_TRUE(writeWholeFile(takePath(t, "location.gpx"), "<gpx/>"));
  ASSERT_TRUE(writeWholeFile(takePath(t, "update.xml"), "<xml/>"));
  freeTransient(t);
  EXPECT_FALSE(fs::exists(folder));
  freeTransient(nullptr);
}

// Successful requests share one counter, so four names get 1 to 4. A slash, backslash or drive
// colon in the name, a null name or a null Transient give null and do not count. Only the last dot
// splits off the extension, and a name with no dot still ends in a dot.
TEST(Transient, PathsCountUpAndRefuseSeparators) {
  Transient *t = makeTransient(nullptr, makeScratchDir().c_str(), "Skylumen_transient");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(takePath(t, "loc.gpx"), expectedPath(t, "loc", 1, "gpx"));
  EXPECT_EQ(takePath(t, "loc.gpx"), expectedPath(t, "loc", 2, "gpx"));
  EXPECT_EQ(takePath(t, "noext"), expectedPath(t, "noext", 3, ""));
  EXPECT_EQ(takePath(t, "a.b.kml"), expectedPath(t, "a.b", 4, "kml"));
  for (const char *bad : {"sub/loc.gpx", "c:loc.gpx", "sub\\loc.gpx", "/"})
    EXPECT_EQ(takePath(t, bad), "(null)") << bad;
  EXPECT_EQ(takePath(t, nullptr), "(null)");
  EXPECT_EQ(takePath(nullptr, "loc.gpx"), "(null)");
  EXPECT_EQ(t->counter, 4);
  // Building a path does not create the file.
  EXPECT_FALSE(fs::exists(expectedPath(t, "loc", 1, "gpx")));
  freeTransient(t);
}

// 200 distinct names and a final counter of 200 from four threads show that no counter value is
// lost or handed out twice; the mutex guards only the test's own set.
TEST(Transient, PathsFromManyThreadsAreUnique) {
  Transient *t = makeTransient(nullptr, makeScratchDir().c_str(), "Skylumen_transient");
  std::set<std::string> paths;
  std::mutex pathsLock;
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; i++) {
    threads.emplace_back([&] {
      for (int k = 0; k < 50; k++) {
        std::string path = takePath(t, "view.jpg");
        std::lock_guard<std::mutex> hold(pathsLock);
        paths.insert(path);
      }
    });
  }
  for (std::thread &thread : threads) thread.join();
  EXPECT_EQ(paths.size(), 200u);
  EXPECT_EQ(t->counter, 200);
  freeTransient(t);
}

// Files left in a folder of the same name are deleted and the ReadMe is written again.
TEST(Transient, FolderLeftByCrashedRunIsEmptied) {
  std::string dir = makeScratchDir();
  std::string folder = dir + "/" + FOLDER_NAME;
  fs::create_directory(folder);
  ASSERT_TRUE(writeWholeFile(folder + "/_loc_123_7.gpx", "old"));
  Transient *t = makeTransient(nullptr, dir.c_str(), "Skylumen_transient");
  ASSERT_NE(t, nullptr);
  EXPECT_FALSE(fs::exists(folder + "/_loc_123_7.gpx"));
  EXPECT_EQ(readWholeFile(folder + "/ReadMe.txt"), README);
  freeTransient(t);
  EXPECT_FALSE(fs::exists(folder));
}

// With a directory link at the folder's name, t->folder must be a real directory, and freeing it
// must leave the linked directory's files in place.
TEST(Transient, LinkInPlaceOfTheFolderIsNotFollowed) {
  std::string dir = makeScratchDir();
  std::string precious = dir + "/Documents";
  fs::create_directory(precious);
  ASSERT_TRUE(writeWholeFile(precious + "/photo.jpg", "keep me"));
  fs::create_directory_symlink(precious, dir + "/" + FOLDER_NAME);
  Transient *t = makeTransient(nullptr, dir.c_str(), "Skylumen_transient");
  ASSERT_NE(t, nullptr);
  EXPECT_FALSE(fs::is_symlink(t->folder));
  EXPECT_TRUE(fs::is_directory(t->folder));
  freeTransient(t);
  EXPECT_EQ(readWholeFile(precious + "/photo.jpg"), "keep me");
}

// Puts a stand-in xdg-mime, MIME database and .desktop files in place of
// the desktop's own.
class Opener : public testing::Test {
protected:
  // The environment is saved before it is changed so TearDown can restore it. bin goes ahead of
  // PATH, XDG_DATA_HOME points at the scratch data and XDG_DATA_DIRS at a missing folder, so only
  // files written here are found.
  void SetUp() override {
    dir = makeScratchDir();
    for (const char *name : {"PATH", "XDG_DATA_HOME", "XDG_DATA_DIRS", "FAKE_DEFAULT"})
      saveEnv(name);
    fs::create_directories(dir + "/bin");
    fs::create_directories(dir + "/data/applications");
    fs::create_directories(dir + "/data/mime");
    // Both the weight 50 and weight 60 globs match .gpx, and the fake xdg-mime answers a default
    // only for the heavier type, so the gpx cases show the heavier glob winning. The cs flag makes
    // *.GPZ case-sensitive, so gpz matches nothing.
    writeWholeFile(dir + "/data/mime/globs2", "# weight:type:glob\n"
                                              "50:text/xml:*.gpx\n"
                                              "60:application/gpx+xml:*.gpx\n"
                                              "50:text/x-other:*.GPZ:cs\n");
    // The type of a file the database does not know is told only for the test
    // file that findOpenerFor must have written.
    writeProgram("xdg-mime",
                 "#!/bin/sh\n"
                 "case \"$2\" in\n"
                 "filetype) grep -q \"^Test file with extension 'skyq'$\" \"$3\" &&\n"
                 "  echo application/x-skyq ;;\n"
                 "default) case \"$3\" in application/gpx+xml|application/x-skyq|text/x-other)\n"
                 "  echo \"$FAKE_DEFAULT\" ;; esac ;;\n"
                 "esac\n");
    writeProgram("gpxview", "#!/bin/sh\n");
    // The Exec in the action group comes first and must be skipped; the entry's quoted gpxview is
    // then found on the new PATH.
    writeWholeFile(dir + "/data/applications/gpxview.desktop",
                   "[Desktop Action New]\nExec=/bin/false\n"
                   "[Desktop Entry]\nName=Viewer\nExec=\"gpxview\" --open %f\n");
    writeWholeFile(dir + "/data/applications/gone.desktop",
                   "[Desktop Entry]\nExec=no-such-program-here %u\n");
    setenv("PATH", (dir + "/bin:" + saved["PATH"]).c_str(), 1);
    setenv("XDG_DATA_HOME", (dir + "/data").c_str(), 1);
    setenv("XDG_DATA_DIRS", (dir + "/none").c_str(), 1);
    t = makeTransient(nullptr, dir.c_str(), "Skylumen_transient");
  }
  void TearDown() override {
    freeTransient(t);
    for (auto &[name, value] : saved) {
      // \x01 marks a variable that was unset when it was saved.
      if (value == "\x01")
        unsetenv(name.c_str());
      else
        setenv(name.c_str(), value.c_str(), 1);
    }
  }
  void saveEnv(const char *name) {
    const char *value = std::getenv(name);
    saved[name] = value ? value : "\x01";
  }
  void writeProgram(const char *name, const char *text) {
    std::string path = dir + "/bin/" + name;
    writeWholeFile(path, text);
    chmod(path.c_str(), 0755);
  }
  std::string findOpener(const char *extension) { return takeText(findOpenerFor(t, extension)); }
  std::string dir;
  std::map<std::string, std::string> saved;
  Transient *t = nullptr;
};

// In a ;-separated list only the first name is used, and a name leading out of the applications
// folder with ../ is refused.
TEST_F(Opener, FollowsTheAssociationToTheProgram) {
  struct Case {
    const char *defaultApp;
    const char *extension;
    std::string program;
  } cases[] = {
      {"gpxview.desktop", "gpx", dir + "/bin/gpxview"}, // the heavier glob's type
      {"gpxview.desktop", "GPX", dir + "/bin/gpxview"},
      {"gpxview.desktop;other.desktop", "gpx", dir + "/bin/gpxview"},
      {"gpxview.desktop", "skyq", dir + "/bin/gpxview"}, // type by content
      {"gpxview.desktop", "gpz", "(null)"},              // case-sensitive glob
      {"gpxview.desktop", "kml", "(null)"},              // no type at all
      {"", "gpx", "(null)"},                             // no association
      {"gone.desktop", "gpx", "(null)"},                 // program not installed
      {"nowhere.desktop", "gpx", "(null)"},              // no such .desktop file
      {"../gpxview.desktop", "gpx", "(null)"},
  };
  for (const Case &c : cases) {
    setenv("FAKE_DEFAULT", c.defaultApp, 1);
    EXPECT_EQ(findOpener(c.extension), c.program) << c.defaultApp << " " << c.extension;
  }
  EXPECT_EQ(findOpener("g/px"), "(null)");
  // Each test file is deleted again.
  EXPECT_EQ(fs::directory_iterator(t->folder)->path().filename(), "ReadMe.txt");
  EXPECT_EQ(std::distance(fs::directory_iterator(t->folder), fs::directory_iterator()), 1);
}

// After emptyTransient the test file cannot be written, so findOpenerFor reports the failed open
// and gives null.
TEST_F(Opener, UnwritableTestFileGivesNull) {
  emptyTransient(t);
  testing::internal::CaptureStdout();
  std::string program = findOpener("gpx");
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(program, "(null)");
  // rfind at position 0 checks only the prefix, since the rest of the name holds the start time
  // and counter.
  EXPECT_EQ(
      out.rfind("Transient could not open file '" + std::string(t->folder) + "/_testfile_", 0), 0u)
      << out;
}

// On the real desktop only the shape of the answer is checked: null, or an absolute path that
// access reports as executable.
TEST(Transient, RealDesktopLookupGivesNullOrAProgram) {
  Transient *t = makeTransient(nullptr, makeScratchDir().c_str(), "Skylumen_transient");
  for (const char *extension : {"gpx", "kml", "txt"}) {
    String *program = findOpenerFor(t, extension);
    if (program) {
      EXPECT_EQ(program->chars[0], '/');
      EXPECT_EQ(access(program->chars, X_OK), 0) << program->chars;
    }
    freeString(program);
  }
  freeTransient(t);
}

} // namespace
