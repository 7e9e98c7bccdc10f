/*
 * Checks the settings store. makePersistent forms the path dir/name.ini without touching the disk,
 * readPersistent copies a value into the caller's buffer and returns its length, savePersistent
 * writes the file back with one key set, and checkPersistentFile says whether the file can be
 * used. The Store fixture gives each test a fresh folder and store and frees the store when it
 * goes out of scope. Names match without regard to case, and other lines and the line-end style
 * are kept. Refused saves leave the file exactly as it was.
 */
#include "foundation/Persistent.h"
#include "foundation/Diag.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A store on Skylumen.ini in a fresh scratch folder.
struct Store {
  // store is built from dir, which works only because dir is declared before store and members are
  // initialised in that order.
  Store() : dir(makeScratchDir()), store(makePersistent(nullptr, dir.c_str(), "Skylumen")) {}
  ~Store() { freePersistent(store); }
  std::string file() const { return dir + "/Skylumen.ini"; }
  std::string read(const char *section, const char *key, int size = 300) {
    // The buffer starts full of 'x', so the strlen check below proves the call wrote a NUL right
    // after the text it counted.
    std::string buffer(static_cast<size_t>(size), 'x');
    int n = readPersistent(store, section, key, buffer.data(), size);
    EXPECT_EQ(n, static_cast<int>(std::strlen(buffer.c_str())));
    return buffer.c_str();
  }
  std::string dir;
  Persistent *store;
};

size_t countEntries(const std::string &dir) {
  size_t n = 0;
  // Counts every entry, so any temporary or stray file would show up.
  for (auto &entry : fs::directory_iterator(dir)) n += entry.exists() ? 1 : 0;
  return n;
}

TEST(Persistent, MakesTheIniPathWithoutTouchingFiles) {
  Store s;
  EXPECT_EQ(s.store->file, s.file());
  EXPECT_EQ(countEntries(s.dir), 0u);
}

TEST(Persistent, MissingFileReadsEmpty) {
  Store s;
  char buffer[12] = "stale";
  // A missing file reads as 0 with the buffer emptied, and the read creates nothing.
  EXPECT_EQ(readPersistent(s.store, "AppBase", "Units", buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(countEntries(s.dir), 0u);
}

TEST(Persistent, ReadIsBoundedByTheBuffer) {
  Store s;
  ASSERT_EQ(savePersistent(s.store, "PanView", "Name", "0123456789"), 0);
  // A 2-byte buffer holds one character plus the NUL, 11 bytes hold all 10 characters, and 1 byte
  // holds only the NUL.
  EXPECT_EQ(s.read("PanView", "Name", 2), "0");
  EXPECT_EQ(s.read("PanView", "Name", 11), "0123456789");
  EXPECT_EQ(s.read("PanView", "Name", 1), "");
}

TEST(Persistent, NullStoreDoesNothing) {
  char buffer[4] = "abc";
  // A null store returns -2 and leaves the buffer untouched.
  EXPECT_EQ(readPersistent(nullptr, "A", "b", buffer, sizeof buffer), -2);
  EXPECT_STREQ(buffer, "abc");
  EXPECT_EQ(savePersistent(nullptr, "A", "b", "1"), -2);
  freePersistent(nullptr);
}

TEST(Persistent, SaveIntoMissingFolderFailsAndCreatesNothing) {
  std::string dir = makeScratchDir();
  std::string missing = dir + "/gone";
  Persistent *store = makePersistent(nullptr, missing.c_str(), "Skylumen");
  // A save into a folder that does not exist fails without creating the folder.
  EXPECT_EQ(savePersistent(store, "AppBase", "Units", "km"), -1);
  char buffer[8];
  EXPECT_EQ(readPersistent(store, "AppBase", "Units", buffer, sizeof buffer), 0);
  EXPECT_FALSE(fs::exists(missing));
  EXPECT_EQ(countEntries(dir), 0u);
  freePersistent(store);
}

TEST(Persistent, NamesMatchWithoutRegardToCase) {
  Store s;
  ASSERT_EQ(savePersistent(s.store, "AppBase", "Units", "km"), 0);
  EXPECT_EQ(s.read("APPBASE", "units"), "km");
  // Saving under another case replaces the existing key, and the section and key keep the spelling
  // they were first written with.
  ASSERT_EQ(savePersistent(s.store, "appbase", "UNITS", "mi"), 0);
  EXPECT_EQ(s.read("AppBase", "Units"), "mi");
  EXPECT_EQ(readWholeFile(s.file()), "[AppBase]\nUnits=mi\n");
}

TEST(Persistent, WritesInPlaceAndKeepsOtherLines) {
  Store s;
  ASSERT_TRUE(writeWholeFile(s.file(), "; kept\n"
                                       "[Window]\n"
                                       " Left = 10 \n"
                                       "Top=20\n"
                                       "\n"
                                       "[PanView]\n"
                                       "Zoom=1\n"));
  // Blanks around the name and the value are trimmed, and a key belonging to another section or to
  // no section is not found.
  EXPECT_EQ(s.read("window", "left"), "10");
  EXPECT_EQ(s.read("Window", "Zoom"), "");
  EXPECT_EQ(s.read("Nowhere", "Left"), "");
  // The replaced line is written without its blanks, a new key goes after the last key of its
  // section and before the blank line, and a new section is added at the end.
  ASSERT_EQ(savePersistent(s.store, "Window", "LEFT", "30"), 0);
  ASSERT_EQ(savePersistent(s.store, "Window", "Width", "640"), 0);
  ASSERT_EQ(savePersistent(s.store, "Console", "Top", "5"), 0);
  EXPECT_EQ(readWholeFile(s.file()), "; kept\n"
                                     "[Window]\n"
                                     "Left=30\n"
                                     "Top=20\n"
                                     "Width=640\n"
                                     "\n"
                                     "[PanView]\n"
                                     "Zoom=1\n"
                                     "[Console]\n"
                                     "Top=5\n");
  EXPECT_EQ(s.read("Console", "Top"), "5");
  EXPECT_EQ(s.read("Window", "Top"), "20");
}

TEST(Persistent, EmptyValuesReadAsEmptyText) {
  Store s;
  ASSERT_TRUE(writeWholeFile(s.file(), "[AppBase]\nUnits=\nGrid=   \n"));
  EXPECT_EQ(s.read("AppBase", "Units"), "");
  // A value of blanks alone reads as empty, even into a 1-byte buffer.
  EXPECT_EQ(s.read("AppBase", "Grid", 1), "");
}

TEST(Persistent, StrayCarriageReturnsAreBlanks) {
  // Mixed line ends: a value must read the same before and after another
  // key's save rewrites the file with one kind of line end.
  Store s;
  // The Zoom line ends in two CRs before its LF; they are trimmed as blanks both before and after
  // the rewrite.
  ASSERT_TRUE(writeWholeFile(s.file(), "[AppBase]\nUnits=0\r\nZoom=3\r\r\n"));
  EXPECT_EQ(s.read("AppBase", "Zoom"), "3");
  ASSERT_EQ(savePersistent(s.store, "AppBase", "Units", "D"), 0);
  EXPECT_EQ(s.read("AppBase", "Zoom"), "3");
  EXPECT_EQ(s.read("AppBase", "Units"), "D");
}

TEST(Persistent, KeepsCarriageReturnLineEnds) {
  Store s;
  ASSERT_TRUE(writeWholeFile(s.file(), "[AppBase]\r\nUnits=km\r\n"));
  EXPECT_EQ(s.read("AppBase", "Units"), "km");
  ASSERT_EQ(savePersistent(s.store, "AppBase", "Grid", "1"), 0);
  // The added line gets the same CR LF ending as the lines already there.
  EXPECT_EQ(readWholeFile(s.file()), "[AppBase]\r\nUnits=km\r\nGrid=1\r\n");
}

TEST(Persistent, RefusedWritesLeaveTheSettingsWhole) {
  Store s;
  ASSERT_EQ(savePersistent(s.store, "AppBase", "Units", "km"), 0);
  // A line break would smuggle in lines of its own.
  EXPECT_EQ(savePersistent(s.store, "AppBase", "Name", "a.jpg\n[Window]\nLeft=1"), -1);
  // The refused save left the file and its contents unchanged.
  EXPECT_EQ(readWholeFile(s.file()), "[AppBase]\nUnits=km\n");
  EXPECT_EQ(countEntries(s.dir), 1u); // no temporary file left behind
  // Folder permissions do not stop root, so this part runs only for other users. Mode 0500 lets
  // the folder be read but stops new files in it, so the save fails; 0700 is then restored so
  // later steps can write there again.
  if (geteuid() != 0) {
    chmod(s.dir.c_str(), 0500);
    EXPECT_EQ(savePersistent(s.store, "AppBase", "Units", "mi"), -1);
    chmod(s.dir.c_str(), 0700);
    EXPECT_EQ(readWholeFile(s.file()), "[AppBase]\nUnits=km\n");
  }
  // Settings that exist but cannot be read are never replaced by a new file.
  std::string other = s.dir + "/Other.ini";
  // A folder named like the settings file stands for settings that exist but cannot be read.
  fs::create_directory(other);
  Persistent *unreadable = makePersistent(nullptr, s.dir.c_str(), "Other");
  EXPECT_EQ(savePersistent(unreadable, "AppBase", "Units", "mi"), -1);
  EXPECT_TRUE(fs::is_directory(other));
  freePersistent(unreadable);
}

// A settings file past the size limit is not the program's: it reads as
// empty and is left as it is, while one just at the limit is used.
TEST(Persistent, OversizedFileIsLeftAloneAndReadsEmpty) {
  Store s;
  EXPECT_EQ(checkPersistentFile(s.store), 0); // missing
  std::string head = "[AppBase]\nUnits=km\n";
  // Each filler line is 2 + 78 + 1 = 81 bytes, a comment line that holds no setting.
  std::string filler = "; " + std::string(78, 'x') + "\n";
  std::string fits = head;
  while (fits.size() + filler.size() <= PERSISTENT_MAX_BYTES) fits += filler;
  // The last line is padded with ';' so the text lands exactly on the limit; the cases after it
  // are 2 bytes over and 162 bytes over.
  fits += std::string(PERSISTENT_MAX_BYTES - fits.size() - 1, ';') + "\n";
  ASSERT_EQ(fits.size(), size_t(PERSISTENT_MAX_BYTES));
  struct Case {
    std::string text;
    bool usable;
  } cases[] = {{fits, true}, {fits + ";\n", false}, {fits + filler + filler, false}};
  for (const Case &c : cases) {
    ASSERT_TRUE(writeWholeFile(s.file(), c.text));
    EXPECT_EQ(checkPersistentFile(s.store), c.usable ? 0 : -1) << c.text.size();
    EXPECT_EQ(s.read("AppBase", "Units"), c.usable ? "km" : "") << c.text.size();
    // A file over the limit refuses saves too, so it is never cut down or rewritten.
    EXPECT_EQ(savePersistent(s.store, "AppBase", "Grid", "1"), c.usable ? 0 : -1);
    if (!c.usable) {
      EXPECT_EQ(readWholeFile(s.file()), c.text) << "left alone";
    }
  }
  EXPECT_EQ(checkPersistentFile(nullptr), -2);
  fs::remove(s.file());
  // A folder in place of the file makes the check fail.
  fs::create_directory(s.file());
  EXPECT_EQ(checkPersistentFile(s.store), -1); // a folder
}

TEST(Persistent, LongValueIsReportedAndWritten) {
  Store s;
  std::string value(300, 'v');
  FlagGuard diag(Diag);
  testing::internal::CaptureStdout();
  // While the guard holds Diag, a 300-character value is reported yet still saved whole.
  EXPECT_EQ(savePersistent(s.store, "PanView", "Name", value.c_str()), 0);
  EXPECT_NE(testing::internal::GetCapturedStdout(), ""); // reported
  diag.restore();
  // A 400-byte buffer reads back all 300 characters.
  EXPECT_EQ(s.read("PanView", "Name", 400), value);
}

TEST(Persistent, ConcurrentSavesKeepEveryKey) {
  Store s;
  auto save = [&](const char *prefix) {
    for (int i = 0; i < 40; i++) {
      std::string key = prefix + std::to_string(i);
      EXPECT_EQ(savePersistent(s.store, "AppBase", key.c_str(), key.c_str()), 0);
    }
  };
  // Two threads save 40 different keys each into one section; every key must survive, so one save
  // must never overwrite another's rewrite with an older copy of the file.
  std::thread ui(save, "ui"), worker(save, "worker");
  ui.join();
  worker.join();
  for (int i = 0; i < 40; i++) {
    for (const char *prefix : {"ui", "worker"}) {
      std::string key = prefix + std::to_string(i);
      EXPECT_EQ(s.read("AppBase", key.c_str()), key);
    }
  }
}

} // namespace
