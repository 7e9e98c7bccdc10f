// What skylumen-cli reads and writes at the edges: output files that are not
// regular files, names as long as the file system allows, a full disk,
// pictures whose data end early or claim more than they hold, and metadata
// that a terminal would obey.
#include "CliFixtures.h"
#include "MakeJpeg.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

// A 256 x 256 JPEG of smooth colours, made by the library directly.
std::string makeSmoothJpeg() {
  return encodeJpeg(256, 256, 3, JCS_RGB, 90, [](int r, unsigned char *row) {
    for (int i = 0; i < 256; i++) {
      row[3 * i] = static_cast<unsigned char>(i);
      row[3 * i + 1] = static_cast<unsigned char>(r);
      row[3 * i + 2] = 200;
    }
  });
}

bool isFifo(const std::string &path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

} // namespace

// Devices and pipes are refused as outputs, by name or through a link, and
// stay what they were; nothing is left beside them.
TEST(CliFiles, SpecialOutputsAreNeverReplaced) {
  std::string dir = makeScratchDir();
  std::string photo = writeHalvesPhoto(dir);
  ASSERT_EQ(mkfifo((dir + "/pipe.jpg").c_str(), 0644), 0);
  ASSERT_EQ(symlink("pipe.jpg", (dir + "/link.jpg").c_str()), 0);
  std::vector<std::string> known = {"photo.jpg", "pipe.jpg", "link.jpg"};
  // A device of its own (root may make one), so a fault harms no real one.
  bool device = mknod((dir + "/null.jpg").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
  if (device) known.push_back("null.jpg");
  for (const std::string &out : {std::string("pipe.jpg"), std::string("link.jpg"),
                                 std::string(device ? "null.jpg" : "pipe.jpg")}) {
    RunResult r = runCli(dir, {"render", photo, "--size", "64x48", "-o", dir + "/" + out});
    EXPECT_EQ(r.status, 1) << out;
    EXPECT_NE(r.err.find("is not a regular file"), std::string::npos) << r.err;
  }
  EXPECT_TRUE(isFifo(dir + "/pipe.jpg"));
  struct stat st;
  EXPECT_TRUE(lstat((dir + "/link.jpg").c_str(), &st) == 0 && S_ISLNK(st.st_mode));
  if (device) {
    EXPECT_TRUE(lstat((dir + "/null.jpg").c_str(), &st) == 0 && S_ISCHR(st.st_mode));
  }
  EXPECT_EQ(listOtherFiles(dir, known), std::vector<std::string>{});
}

// An output name as long as a file name may be is written like any other.
TEST(CliFiles, LongestOutputNames) {
  std::string dir = makeScratchDir();
  std::string photo = writeHalvesPhoto(dir);
  for (size_t length : {250u, 255u}) {
    std::string name = std::string(length - 4, 'v') + ".jpg";
    RunResult r = runCli(dir, {"render", photo, "--size", "64x48", "-o", dir + "/" + name});
    EXPECT_EQ(r.status, 0) << length << ": " << r.err;
    EXPECT_GT(readWholeFile(dir + "/" + name).size(), 100u) << length;
    unlink((dir + "/" + name).c_str());
  }
  EXPECT_EQ(listOtherFiles(dir, {"photo.jpg"}), std::vector<std::string>{});
}

// A full disk is named as such and leaves no temporary file. The disk is a
// small memory file system of the test's own (where the system allows one).
TEST(CliFiles, FullDiskIsNamed) {
  if (!haveProgram("unshare")) GTEST_SKIP() << "unshare missing";
  std::string dir = makeScratchDir(), full = dir + "/full";
  std::string photo = writeHalvesPhoto(dir);
  ASSERT_EQ(mkdir(full.c_str(), 0755), 0);
  const char *script = "mount -t tmpfs -o size=16k none \"$1\" || exit 99\n"
                       "\"$2\" render \"$3\" --size 1280x960 -o \"$1/v.jpg\"\n"
                       "rc=$?; ls -A \"$1\"; exit $rc\n";
  RunResult r =
      runCaptured(dir, {"unshare", "-rm", "sh", "-c", script, "sh", full, SKYLUMEN_CLI, photo});
  if (r.status == 99) GTEST_SKIP() << "no file system of our own here: " << r.err;
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("no space left on device"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, ""); // the listing of the full disk: nothing left there
}

// A picture whose data end early is shown with the rest grey and said to be
// truncated; one whose data end at once, or that claims far more pels than
// its data hold, is refused as damaged, at once.
TEST(CliFiles, TruncatedAndHollowPictures) {
  std::string dir = makeScratchDir();
  std::string jpeg = makeSmoothJpeg();
  ASSERT_TRUE(writeWholeFile(dir + "/cut.jpg", jpeg.substr(0, jpeg.size() * 6 / 10)));
  RunResult r = runCli(dir, {"info", "--json", dir + "/cut.jpg"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("'" + dir + "/cut.jpg' is truncated"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("Premature end"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("\"truncated\":true"), std::string::npos) << r.out;
  Still *cut = loadTestStill(dir + "/cut.jpg");
  ASSERT_NE(cut, nullptr);
  EXPECT_EQ(getBlockColour(cut->image, 100, 0, 8), 0x808080u); // the bottom rows are missing
  EXPECT_EQ(cut->image->truncated, 1);
  freeStill(cut);

  std::string hollow = jpeg.substr(0, 2000);
  ASSERT_TRUE(setJpegFrameSize(&hollow, 20000, 20000));
  ASSERT_TRUE(writeWholeFile(dir + "/hollow.jpg", hollow));
  ASSERT_TRUE(writeWholeFile(dir + "/stub.jpg", jpeg.substr(0, 1000)));
  for (const char *name : {"/hollow.jpg", "/stub.jpg"}) {
    r = runCli(dir, {"info", dir + name});
    EXPECT_EQ(r.status, 1) << name;
    EXPECT_NE(r.err.find("damaged"), std::string::npos) << r.err;
  }
}

// info shows the Exif a file holds, "no Exif" when it holds none, and
// escapes the control characters of texts.
TEST(CliFiles, InfoShowsOnlyWhatTheFileHolds) {
  std::string dir = makeScratchDir();
  ASSERT_TRUE(writeWholeFile(dir + "/bare.jpg", makeSmoothJpeg()));
  RunResult r = runCli(dir, {"info", dir + "/bare.jpg"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("exif: no Exif\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Software"), std::string::npos) << r.out;
  r = runCli(dir, {"info", "--json", dir + "/bare.jpg"});
  EXPECT_NE(r.out.find("\"exif\":null"), std::string::npos) << r.out;

  Image *image = makeTestImage(300, 200, [](uint32_t, uint32_t) { return 0x808080u; });
  Exif *exif = makeExif(nullptr, 300, 200, nullptr);
  setExifString(exif, META_DESCRIPTION,
                "\x1b]0;owned\x07\x1b[31mred\xc2\x9b"
                "2J");
  Still *still = makeStill(nullptr);
  ASSERT_EQ(initStillFromImage(still, image, exif, nullptr), 0);
  ASSERT_EQ(writeStillFile(still, (dir + "/escape.jpg").c_str()), 0);
  freeStill(still);
  r = runCli(dir, {"info", dir + "/escape.jpg"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
  EXPECT_EQ(r.out.find('\x07'), std::string::npos);
  EXPECT_EQ(r.out.find("\xc2\x9b"), std::string::npos);
  EXPECT_NE(r.out.find("Description: \\x1b]0;owned\\x07\\x1b[31mred\\xc2\\x9b2J\n"),
            std::string::npos)
      << r.out;
}
