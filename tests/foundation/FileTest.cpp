/*
 * Checks makeFile and the calls on the File it returns against real files in scratch folders. The
 * access codes behave as follows: 0 opens for reading and creates a missing file, 1 empties the
 * file for writing, 2 appends, and 3 reads but returns null without a word when the file is
 * missing. writeFile, readFileInto, readFileString and fileSize work on the open handle until
 * freeFile closes it. Failures print one line naming the cause, so many checks capture standard
 * output and compare it exactly. Transfers return 0 on success, -1 for a null file, -28 over the
 * size limit, -14 for a failed read and -15 for a refused write.
 */
#include "foundation/File.h"
#include "foundation/Memory.h"
#include "foundation/Utility.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Runs f with standard output captured; returns what was printed.
template <typename F> std::string captured(F f) {
  // Everything f prints goes into the capture until GetCapturedStdout ends it, so f must not start
  // a capture of its own.
  testing::internal::CaptureStdout();
  f();
  return testing::internal::GetCapturedStdout();
}

} // namespace

TEST(File, MissingFileFailsSilentlyForCode3AndIsCreatedForCode0) {
  std::string dir = makeScratchDir();
  std::string path = dir + "/missing.bin";
  File *file = nullptr;
  // Access code 3 on a missing path gives null, prints nothing and leaves no file behind.
  EXPECT_EQ(captured([&] { file = makeFile(nullptr, path.c_str(), 3); }), "");
  EXPECT_EQ(file, nullptr);
  EXPECT_FALSE(isFileExisting(path.c_str()));

  // On the same path, code 0 creates the file empty and stores the owner pointer it was given,
  // here the address of dir.
  file = makeFile(&dir, path.c_str(), 0);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->owner, &dir);
  EXPECT_EQ(file->access, 0);
  // The stored name is the path exactly as passed.
  EXPECT_STREQ(file->name->chars, path.c_str());
  EXPECT_EQ(fileSize(file), 0);
  freeFile(file);
  EXPECT_TRUE(isFileExisting(path.c_str()));
  EXPECT_EQ(getFileSizeByName(path.c_str()), 0);
}

TEST(File, OpenFailuresNameTheCause) {
  std::string dir = makeScratchDir();
  struct Case {
    std::string path;
    int access;
    const char *cause; // null: nothing printed
  } cases[] = {
      {dir + "/no/such/folder.jpg", 1, "path not found"},
      {dir + "/no/such/folder.jpg", 3, nullptr},
      {dir, 0, "error code 21"}, // a folder is not a file
      {dir, 3, nullptr},
  };
  // Access 3 is silent both for a missing folder and for a folder named as the file, while 1 and 0
  // print the cause; a cause with no name is printed as a bare error number.
  for (const Case &c : cases) {
    File *file = nullptr;
    std::string out = captured([&] { file = makeFile(nullptr, c.path.c_str(), c.access); });
    EXPECT_EQ(file, nullptr) << c.path;
    // A null cause means the expected output is empty, not a message.
    std::string expected =
        c.cause ? "Error [" + std::string(c.cause) + "] creating file '" + c.path + "'\n" : "";
    EXPECT_EQ(out, expected);
  }
}

TEST(File, WriteTruncateAppendAndReadBack) {
  std::string path = makeScratchDir() + "/data.bin";
  // The old text is longer than anything written next, so a size of 0 right after opening with
  // code 1 proves the file was emptied.
  ASSERT_TRUE(writeWholeFile(path, "old contents that must go"));
  File *file = makeFile(nullptr, path.c_str(), 1);
  ASSERT_TRUE(file);
  EXPECT_EQ(fileSize(file), 0);
  EXPECT_EQ(writeFile(file, "hello", 5), 0);
  freeFile(file);

  file = makeFile(nullptr, path.c_str(), 2);
  ASSERT_TRUE(file);
  EXPECT_EQ(writeFile(file, " world", 6), 0);
  // A zero-length write still returns 0 and adds nothing, so the size is 5 + 6 = 11.
  EXPECT_EQ(writeFile(file, "", 0), 0);
  EXPECT_EQ(fileSize(file), 11);
  freeFile(file);
  EXPECT_EQ(readWholeFile(path), "hello world");

  file = makeFile(nullptr, path.c_str(), 3);
  ASSERT_TRUE(file);
  char buf[16] = {};
  int64_t got = -1;
  // Offset 6 and length 5 of "hello world" select "world".
  EXPECT_EQ(readFileInto(file, buf, 6, 5, &got), 0);
  EXPECT_EQ(got, 5);
  EXPECT_EQ(std::string(buf, 5), "world");
  // A read running past the end stops there and reports what it got.
  EXPECT_EQ(readFileInto(file, buf, 8, 16, &got), 0);
  // From offset 8 of an 11-byte file only 3 bytes remain, although 16 were asked for.
  EXPECT_EQ(got, 3);

  String *s = nullptr;
  // The String reports the 100 bytes requested as its length, but its text stops after the 9 bytes
  // left from offset 2 (11 - 2).
  EXPECT_EQ(readFileString(file, &s, 2, 100), 0);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->length, 100);
  EXPECT_STREQ(s->chars, "llo world");
  freeString(s);
  freeFile(file);
}

TEST(File, LimitsAndFailedTransfers) {
  std::string path = makeScratchDir() + "/small.txt";
  ASSERT_TRUE(writeWholeFile(path, "abc"));
  File *file = makeFile(nullptr, path.c_str(), 0);
  ASSERT_TRUE(file);
  char buf[8] = "xxxxxxx";
  int64_t got = -1;
  std::string out;

  // Over the limit: refused before anything is touched, nothing printed.
  out = captured([&] { EXPECT_EQ(readFileInto(file, buf, 0, 1000000000, &got), -28); });
  EXPECT_EQ(out, "");
  // Even a refused read sets got to 0, while buf keeps its old contents.
  EXPECT_EQ(got, 0);
  EXPECT_STREQ(buf, "xxxxxxx");
  String *s = makeStringc("keep");
  String *before = s;
  // On refusal *s is set to null although it held a String, so the test frees the old one through
  // its own copy, before.
  EXPECT_EQ(readFileString(file, &s, 0, 1000000000), -28);
  EXPECT_EQ(s, nullptr);
  freeString(before);
  // Writes over the limit are refused with the same -28.
  EXPECT_EQ(writeFile(file, buf, 1000000000), -28);

  // Offset 10 lies past the end of a 3-byte file; the message carries "error code 0" rather than a
  // named cause.
  out = captured([&] { EXPECT_EQ(readFileInto(file, buf, 10, 4, &got), -14); });
  EXPECT_EQ(out, "Error [error code 0] reading file '" + path + "'\n");
  // Reading at offset 3, exactly the end, also fails and nulls s.
  out = captured([&] { EXPECT_EQ(readFileString(file, &s, 3, 4), -14); });
  EXPECT_NE(out.find("] reading file '"), std::string::npos);
  EXPECT_EQ(s, nullptr);

  // The file was opened for reading only.
  out = captured([&] { EXPECT_EQ(writeFile(file, "z", 1), -15); });
  EXPECT_EQ(out, "Error [access denied] writing file '" + path + "'\n");
  freeFile(file);
  // The refused write left the contents untouched.
  EXPECT_EQ(readWholeFile(path), "abc");
}

TEST(File, BadAccessCodeOpensForReading) {
  std::string path = makeScratchDir() + "/odd.bin";
  File *file = nullptr;
  // An unknown code prints a complaint, yet the file is opened for reading and created if missing,
  // as code 0 would do.
  std::string out = captured([&] { file = makeFile(nullptr, path.c_str(), 7); });
  EXPECT_EQ(out, "makeFile bad access code 7 for '" + path + "'\n");
  ASSERT_TRUE(file);
  EXPECT_TRUE(isFileExisting(path.c_str()));
  out = captured([&] { EXPECT_EQ(writeFile(file, "z", 1), -15); });
  EXPECT_EQ(out, "Error [access denied] writing file '" + path + "'\n");
  freeFile(file);
}

TEST(File, NullArguments) {
  int64_t got = 0;
  char buf[4];
  String *s = nullptr;
  // A null path gives no File, and each transfer on a null File returns -1 without touching its
  // buffers.
  EXPECT_EQ(makeFile(nullptr, nullptr, 0), nullptr);
  EXPECT_EQ(fileSize(nullptr), 0);
  EXPECT_EQ(readFileInto(nullptr, buf, 0, 1, &got), -1);
  EXPECT_EQ(readFileString(nullptr, &s, 0, 1), -1);
  EXPECT_EQ(writeFile(nullptr, buf, 1), -1);
  freeFile(nullptr);
}

TEST(File, LargeTransferRoundTrips) {
  std::string path = makeScratchDir() + "/large.bin";
  // 3 << 20 is 3,145,728 bytes, filled with a varying pattern so that any chunk read back out of
  // place fails the comparison.
  std::vector<char> data(3 << 20);
  for (size_t i = 0; i < data.size(); i++) data[i] = static_cast<char>(i * 131 + (i >> 9));
  File *file = makeFile(nullptr, path.c_str(), 1);
  ASSERT_TRUE(file);
  EXPECT_EQ(writeFile(file, data.data(), static_cast<int64_t>(data.size())), 0);
  freeFile(file);
  file = makeFile(nullptr, path.c_str(), 0);
  ASSERT_TRUE(file);
  std::vector<char> back(data.size());
  int64_t got = 0;
  // One call reads the whole file back and reports every byte.
  EXPECT_EQ(readFileInto(file, back.data(), 0, static_cast<int64_t>(back.size()), &got), 0);
  EXPECT_EQ(got, static_cast<int64_t>(data.size()));
  EXPECT_TRUE(back == data);
  freeFile(file);
}
