/*
 * Tests for writing a Still back to a JPEG file. They cover the segment walk of getMetaSegment,
 * saving new geography into EXIF and XMP while the scan data stays byte for byte, and the order of
 * segments written. They also cover fresh encoding once pels have changed, pole filling, reuse of
 * encoded bytes, updateStillExif, and writes that are refused or that fail. Helpers walk a file's
 * segments to its scan so written output can be compared with its source. The djpeg and exiftool
 * checks pass silently when those programs are absent.
 */
#include "still/StillWrite.h"

#include "EditFixtures.h"
#include "ExifSegment.h"
#include "TakeText.h"
#include "TestSupport.h"
#include "foundation/File.h"
#include "still/ExifTags.h"
#include "still/Meta.h"
#include "still/PoleFill.h"
#include "still/StillEdit.h"
#include "still/StillLoad.h"
#include "still/XMP.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <functional>
#include <string>
#include <vector>

namespace {

const uint8_t *asBytes(const std::string &s) {
  // The pointer views the string's own bytes and is valid only while that string is alive and
  // unchanged.
  return reinterpret_cast<const uint8_t *>(s.data());
}

// The kinds of a JPEG's segments up to its scan, and where the scan starts.
std::vector<int> getSegmentKinds(const std::string &jpeg, size_t *scan = nullptr) {
  Meta *meta = makeMeta(nullptr, asBytes(jpeg), int32_t(jpeg.size()));
  std::vector<int> kinds;
  int32_t at = 0, length = 0;
  for (;;) {
    // Each segment is a two-byte marker then a length that counts its own two bytes, so the next
    // one starts at at + length + 2.
    int kind = getMetaSegment(meta, at, nullptr, &length);
    kinds.push_back(kind);
    // The walk ends at SOS, leaving at on the SOS marker, or at the first place no segment can be
    // read.
    if (kind == MSEG_SOS || kind == MSEG_NONE) break;
    at += length + 2;
  }
  if (scan) *scan = size_t(at);
  freeMeta(meta);
  return kinds;
}

// The scan data and EOI of a JPEG.
std::string getScan(const std::string &jpeg) {
  size_t at = 0;
  getSegmentKinds(jpeg, &at);
  // The returned bytes include the SOS header, so a changed scan header also counts as a different
  // scan.
  return jpeg.substr(at);
}

int countKind(const std::vector<int> &kinds, int kind) {
  int n = 0;
  for (int k : kinds) n += k == kind;
  return n;
}

// The JPEG's JFIF APP0 segment cut out.
std::string dropJfif(const std::string &jpeg) {
  // APP0 is assumed to come right after SOI. Its big-endian length at bytes 4 and 5 covers itself,
  // so the rest starts at 4 + length; a length of 16 resumes at byte 20.
  size_t length = (uint8_t(jpeg[4]) << 8) | uint8_t(jpeg[5]);
  return jpeg.substr(0, 2) + jpeg.substr(4 + length);
}

Still *loadStill(const std::string &path) {
  Still *still = makeStill(nullptr);
  // The second false leaves pole filling at load off, the flag the pole test turns on.
  EXPECT_EQ(loadStillFromFile(still, path.c_str(), false, false, nullptr), 0) << path;
  return still;
}

// True when djpeg decodes the file without error or warning.
bool isDecodedCleanly(const std::string &path) {
  // Without djpeg the check is skipped by counting as a pass.
  if (!haveProgram("djpeg")) return true;
  std::string out;
  return fixtures::runProgram({"djpeg", "-outfile", "/dev/null", path}, &out) == 0;
}

std::vector<std::string> listFolder(const std::string &dir) {
  std::vector<std::string> names;
  DIR *d = opendir(dir.c_str());
  while (dirent *e = readdir(d)) names.push_back(e->d_name);
  closedir(d);
  return names;
}

TEST(StillWriteTest, SegmentWalkKinds) {
  std::string app0 = fixtures::makeSegment(0xE0, std::string("JFIF\0\1\2", 7));
  std::string icc = fixtures::makeSegment(0xE2, std::string("ICC_PROFILE\0\1\1", 14));
  std::string exif = fixtures::makeSegment(0xE1, std::string("Exif\0\0MM", 8));
  std::string xmp = fixtures::makeXmpSegment("<x/>");
  std::string com = fixtures::makeSegment(0xFE, "hi");
  // COM (0xFE) walks as OTHER. The lone RST marker has no length yet is still stepped over, and
  // the one byte after SOS is enough to end the walk.
  std::string jpeg = "\xFF\xD8" + app0 + exif + xmp + icc + com + "\xFF\xD0" + "\xFF\xDA\x01";
  EXPECT_EQ(getSegmentKinds(jpeg), (std::vector<int>{MSEG_SOI, MSEG_JFIF, MSEG_EXIF, MSEG_XMP,
                                                     MSEG_ICC, MSEG_OTHER, MSEG_RST, MSEG_SOS}));
  struct Case {
    std::string bytes;
    int kind;
    int32_t length;
  } cases[] = {
      {"\xFF\xD9", MSEG_EOI, 0},
      {"\xFF", MSEG_NONE, 0},                         // one byte left
      {"\x7F\xD8", MSEG_NONE, 0},                     // not a marker
      {std::string("\xFF\xE1\x00", 3), MSEG_NONE, 0}, // no room for a length
      {std::string("\xFF\xE1\x00\x10"
                   "Exif",
                   8),
       MSEG_NONE, 0},                                          // runs past the end
      {std::string("\xFF\xE0\x00\x06JFIF", 8), MSEG_OTHER, 6}, // too short for "JFIF\0"
      {std::string("\xFF\xE1\x00\x06"
                   "Exif",
                   8),
       MSEG_OTHER, 6}, // too short for "Exif\0"
      {std::string("\xFF\xE1\x00\x07"
                   "Exif\0",
                   9),
       MSEG_EXIF, 7},
  };
  for (const Case &c : cases) {
    Meta *meta = makeMeta(nullptr, asBytes(c.bytes), int32_t(c.bytes.size()));
    // Starting from -1 shows that getMetaSegment writes the length even when it finds nothing.
    int32_t length = -1;
    EXPECT_EQ(getMetaSegment(meta, 0, nullptr, &length), c.kind) << c.bytes;
    EXPECT_EQ(length, c.length);
    freeMeta(meta);
  }
  // Null bytes or a negative size give no Meta, and a null Meta walks as MSEG_NONE.
  EXPECT_EQ(makeMeta(nullptr, nullptr, 4), nullptr);
  EXPECT_EQ(makeMeta(nullptr, asBytes(jpeg), -1), nullptr);
  EXPECT_EQ(getMetaSegment(nullptr, 0, nullptr, nullptr), MSEG_NONE);
}

TEST(StillWriteTest, SavingNewGeographyKeepsTheScanData) {
  // The destination's upper-case .JPEG extension is accepted as a JPEG.
  std::string dir = makeScratchDir(), src = dir + "/pano.jpg", dst = dir + "/pano-geo.JPEG";
  std::string jpeg = fixtures::makeSphereJpeg(800, 400);
  ASSERT_TRUE(writeWholeFile(src, jpeg));
  Still *still = loadStill(src);
  ASSERT_TRUE(isStillFullSphere(still));
  setStillNumber(still, STN_LAT, 51.5);
  setStillNumber(still, STN_LON, -0.125);
  setStillNumber(still, STN_ELEVATION, 35);
  setStillNumber(still, STN_BEAR, 123.45);
  setStillNumber(still, STN_BEARTRUE, 1);
  ASSERT_EQ(writeStillFile(still, dst.c_str()), 0);
  // A successful write clears changed and keeps the still's Meta.
  EXPECT_FALSE(still->changed);
  ASSERT_NE(still->meta, nullptr);

  std::string written = readWholeFile(dst);
  // Equal scans show that only metadata was rewritten and the picture was not encoded again.
  EXPECT_EQ(getScan(written), getScan(jpeg));
  std::vector<int> kinds = getSegmentKinds(written);
  ASSERT_GE(kinds.size(), 5u);
  // The written order is SOI, JFIF, EXIF, then XMP, with exactly one EXIF and one XMP segment.
  EXPECT_EQ(std::vector<int>(kinds.begin(), kinds.begin() + 4),
            (std::vector<int>{MSEG_SOI, MSEG_JFIF, MSEG_EXIF, MSEG_XMP}));
  EXPECT_EQ(countKind(kinds, MSEG_EXIF), 1);
  EXPECT_EQ(countKind(kinds, MSEG_XMP), 1);
  EXPECT_TRUE(isDecodedCleanly(dst));
  if (haveProgram("exiftool")) {
    EXPECT_EQ(fixtures::readExiftoolTag(dst, "GPSLatitude"), "51.5");
    EXPECT_EQ(fixtures::readExiftoolTag(dst, "GPSLongitude"), "-0.125");
    EXPECT_EQ(fixtures::readExiftoolTag(dst, "GPSImgDirection"), "123.45");
    EXPECT_EQ(fixtures::readExiftoolTag(dst, "PoseHeadingDegrees"), "123.45");
    EXPECT_EQ(fixtures::readExiftoolTag(dst, "ProjectionType"), "equirectangular");
    EXPECT_EQ(fixtures::readExiftoolTag(dst, "Warning"), "");
  }

  // Saving over the picture's own file: read back, the values and the scan
  // are there.
  setStillNumber(still, STN_BEAR, 359.997);
  // Writing over the file the still was loaded from must still give the same scan and the new
  // values.
  ASSERT_EQ(writeStillFile(still, src.c_str()), 0);
  EXPECT_EQ(getScan(readWholeFile(src)), getScan(jpeg));
  Still *again = loadStill(src);
  EXPECT_EQ(again->bear, 0); // stored as 0, never as 360
  EXPECT_NEAR(again->LatLon.lat, 51.5, 1e-6);
  freeStill(again);
  freeStill(still);
}

TEST(StillWriteTest, SourceStartingWithExifIsWrittenExifThenXmpThenTheRest) {
  std::string dir = makeScratchDir(), src = dir + "/exif-first.jpg", dst = dir + "/out.jpg";
  // The source is made to start SOI, EXIF with no JFIF, so the write must not add one.
  std::string jpeg = dropJfif(fixtures::makeSphereJpeg(800, 400));
  jpeg = fixtures::insertAfterSoi(
      jpeg, makeExifSegment(8, 8, [](Exif *e) { setExifString(e, META_ARTIST, "Ann"); }));
  ASSERT_TRUE(writeWholeFile(src, jpeg));
  ASSERT_EQ(getSegmentKinds(jpeg)[1], MSEG_EXIF);
  Still *still = loadStill(src);
  ASSERT_TRUE(isStillSphere(still));
  setStillNumber(still, STN_BEAR, 10);
  ASSERT_EQ(writeStillFile(still, dst.c_str()), 0);
  std::string written = readWholeFile(dst);
  std::vector<int> kinds = getSegmentKinds(written);
  // EXIF stays first, the new XMP follows, then the source's other segments.
  EXPECT_EQ(std::vector<int>(kinds.begin(), kinds.begin() + 4),
            (std::vector<int>{MSEG_SOI, MSEG_EXIF, MSEG_XMP, MSEG_OTHER}));
  EXPECT_EQ(countKind(kinds, MSEG_EXIF), 1);
  EXPECT_EQ(countKind(kinds, MSEG_JFIF), 0);
  EXPECT_EQ(getScan(written), getScan(jpeg));
  EXPECT_TRUE(isDecodedCleanly(dst));
  if (haveProgram("exiftool")) {
    // The source's EXIF entries survive beside the new bearing.
    EXPECT_EQ(fixtures::readExiftoolTag(dst, "Artist"), "Ann");
    EXPECT_EQ(fixtures::readExiftoolTag(dst, "GPSImgDirection"), "10");
  }
  freeStill(still);
}

// A photograph stored on its side is turned upright at load only to be
// shown: saved, it keeps its picture data and its Orientation. Once its pels
// change (turned by the user, or changed by setStillPelsChanged) they are
// encoded afresh, upright, with Orientation 1.
TEST(StillWriteTest, PelsChangedAfterLoadAreEncodedAfresh) {
  std::string dir = makeScratchDir(), src = dir + "/side.jpg";
  // Orientation 6 marks the 64 x 48 picture as stored on its side; loaded, it is 48 pels wide.
  std::string jpeg = fixtures::insertAfterSoi(
      fixtures::makeJpeg(64, 48,
                         [](int i, int j, unsigned char *rgb) {
                           rgb[0] = uint8_t(4 * i), rgb[1] = uint8_t(5 * j), rgb[2] = 90;
                         }),
      makeExifSegment(64, 48, [](Exif *e) { setExifNumber(e, META_ORIENTATION, 6); }));
  ASSERT_TRUE(writeWholeFile(src, jpeg));
  struct Case {
    const char *what;
    std::function<void(Still *)> change;
    uint32_t x, y; // the pels saved, as loaded back
    double orient; // the Orientation saved
    bool sameScan; // the source's picture data kept
  } cases[] = {
      {"geography only", [](Still *s) { setStillNumber(s, STN_LAT, 1); }, 48, 64, 6, true},
      {"turned by the user", [](Still *s) { transformStill(s, 90, false, false); }, 64, 48, 1,
       false},
      {"pels changed in place", setStillPelsChanged, 48, 64, 1, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Still *still = loadStill(src);
    ASSERT_EQ(still->image->x, 48u);
    c.change(still);
    // Every case writes to the same file, overwriting the one before.
    std::string dst = dir + "/saved.jpg";
    ASSERT_EQ(writeStillFile(still, dst.c_str()), 0);
    freeStill(still);
    EXPECT_EQ(getScan(readWholeFile(dst)) == getScan(jpeg), c.sameScan);
    EXPECT_TRUE(isDecodedCleanly(dst));
    Still *back = loadStill(dst);
    EXPECT_EQ(back->image->x, c.x);
    EXPECT_EQ(back->image->y, c.y);
    EXPECT_EQ(back->loadorient, c.orient);
    freeStill(back);
  }
}

// A panorama whose black zenith is filled by a command is saved filled; one
// filled as it was loaded (to show it) keeps its file's picture data.
TEST(StillWriteTest, PolesFilledInPlaceReachTheFileUnlessFilledAtLoad) {
  std::string dir = makeScratchDir(), src = dir + "/capped.jpg";
  // The top 20 of 300 rows are black, which is what the zenith fill acts on.
  std::string jpeg = fixtures::makeJpeg(600, 300, [](int i, int j, unsigned char *rgb) {
    fixtures::spherePel(i, j, 600, 300, rgb);
    if (j >= 280) rgb[0] = rgb[1] = rgb[2] = 0; // the top rows
  });
  ASSERT_TRUE(writeWholeFile(src, jpeg));
  for (bool atLoad : {false, true}) {
    SCOPED_TRACE(atLoad ? "filled at load" : "filled by a command");
    Still *still = makeStill(nullptr);
    // Loading and filling print progress, which is captured only to keep it out of the test
    // output.
    testing::internal::CaptureStdout();
    ASSERT_EQ(loadStillFromFile(still, src.c_str(), false, atLoad, nullptr), 0);
    if (!atLoad) {
      ASSERT_EQ(fillStillAuto(still), 0);
    }
    testing::internal::GetCapturedStdout();
    // Both ways record the zenith as filled and report the still as changed.
    ASSERT_EQ(still->autofilled, POLE_FILLED_ZENITH);
    EXPECT_TRUE(isStillChanged(still));
    std::string dst = dir + "/saved.jpg";
    ASSERT_EQ(writeStillFile(still, dst.c_str()), 0);
    freeStill(still);
    EXPECT_EQ(getScan(readWholeFile(dst)) == getScan(jpeg), atLoad);
    EXPECT_TRUE(isDecodedCleanly(dst));
    Still *back = loadStill(dst);
    const uint8_t *top = getImagePel(back->image, 7, back->image->y - 1);
    // A sum above 30 means the top row is no longer black, which is true only when a command did
    // the fill.
    EXPECT_EQ(top[1] + top[2] + top[3] > 30, !atLoad) << "the zenith row as saved";
    freeStill(back);
  }
}

TEST(StillWriteTest, StillWithoutPackedBytesIsEncodedOnceAndKept) {
  std::string dir = makeScratchDir(), a = dir + "/a.jpg", b = dir + "/b.jpg";
  Still *still = fixtures::makeSphereStill(600, 300);
  // A still built in memory starts with no encoded bytes; the first write encodes and stores them,
  // and the second reuses the same buffer.
  ASSERT_EQ(still->image->jpgbytes, nullptr);
  ASSERT_EQ(writeStillFile(still, a.c_str()), 0);
  const uint8_t *bytes = still->image->jpgbytes;
  ASSERT_NE(bytes, nullptr);
  ASSERT_EQ(writeStillFile(still, b.c_str()), 0);
  EXPECT_EQ(still->image->jpgbytes, bytes);
  EXPECT_EQ(getScan(readWholeFile(a)), getScan(readWholeFile(b)));
  EXPECT_TRUE(isDecodedCleanly(b));
  freeStill(still);
}

TEST(StillWriteTest, UpdateStillExif) {
  Still *still = fixtures::makeSphereStill(600, 300);
  // Bearing 359.997 is written as 0, latitude as given, and the NaN longitude leaves no longitude
  // tag; the output includes a line marked "!! updateStillExif ...".
  still->bear = 359.997, still->LatLon.lat = 10, still->LatLon.lon = NAN, still->tilt = NAN;
  testing::internal::CaptureStdout();
  EXPECT_EQ(updateStillExif(still), 0);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("!! updateStillExif ..."), std::string::npos);
  EXPECT_EQ(getExifNumber(still->exif, META_BEARING), 0);
  EXPECT_EQ(getExifNumber(still->exif, META_LATITUDE), 10);
  EXPECT_TRUE(std::isnan(getExifNumber(still->exif, META_LONGITUDE)));
  // The bearing's reference goes with it: "M" for a magnetic one, removed
  // with it, never written without one.
  still->bear = 10, still->beartrue = 0;
  EXPECT_EQ(updateStillExif(still), 0);
  EXPECT_EQ(takeText(getExifString(still->exif, META_BEARING_TRUE)), "0");
  EXPECT_NE(findExifEntry(still->exif, EXIF_IFD_GPS, GPSTAG_IMG_DIRECTION_REF), nullptr);
  still->bear = NAN, still->LatLon.lat = NAN;
  EXPECT_EQ(updateStillExif(still), 0);
  EXPECT_EQ(findExifEntry(still->exif, EXIF_IFD_GPS, GPSTAG_IMG_DIRECTION_REF), nullptr);
  // A still with no bearing gets no reference even when beartrue is 0.
  Still *level = fixtures::makeSphereStill(600, 300);
  level->beartrue = 0;
  EXPECT_EQ(updateStillExif(level), 0);
  EXPECT_EQ(findExifEntry(level->exif, EXIF_IFD_GPS, GPSTAG_IMG_DIRECTION_REF), nullptr);
  freeStill(level);
  still->elevation = 1e12; // beyond what the tag holds
  // An elevation the tag cannot hold makes the update fail with a negative result.
  EXPECT_LT(updateStillExif(still), 0);
  Still *bare = makeStill(nullptr);
  // A still with no image or EXIF returns 1.
  EXPECT_EQ(updateStillExif(bare), 1);
  freeStill(bare);
  freeStill(still);
}

TEST(StillWriteTest, RefusalsWriteNothing) {
  std::string dir = makeScratchDir();
  Still *still = fixtures::makeSphereStill(600, 300);
  std::string png = dir + "/pano.png";
  // A .png name is refused with -25 and null arguments with -2; a folder that does not exist gives
  // -13 and prints the path.
  EXPECT_EQ(writeStillFile(still, png.c_str()), -25);
  EXPECT_EQ(writeStillFile(nullptr, png.c_str()), -2);
  EXPECT_EQ(writeStillFile(still, nullptr), -2);
  std::string missing = dir + "/no-such-folder/pano.jpg";
  testing::internal::CaptureStdout();
  EXPECT_EQ(writeStillFile(still, missing.c_str()), -13);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("writeStillFile could not open file '" + missing + "'"), std::string::npos);
  // None of the refusals left a file behind.
  EXPECT_EQ(listFolder(dir).size(), 2u); // "." and ".."
  freeStill(still);
}

TEST(StillWriteTest, FailedWriteLeavesTheOldFileAsItWas) {
  std::string dir = makeScratchDir(), path = dir + "/pano.jpg";
  std::string jpeg = fixtures::makeSphereJpeg(800, 400);
  ASSERT_TRUE(writeWholeFile(path, jpeg));
  Still *still = loadStill(path);
  setStillNumber(still, STN_BEAR, 200);
  // The device fills up after 1000 bytes of any file this process writes.
  int rc = runWithFileSizeLimit(1000, [&] { return writeStillFile(still, path.c_str()); });
  // The limited write returns -15 without touching the existing file.
  EXPECT_EQ(rc, -15);
  EXPECT_EQ(readWholeFile(path), jpeg);
  // ".", ".." and the original file only.
  EXPECT_EQ(listFolder(dir).size(), 3u); // no temporary file is left behind
  // The still stays marked changed, so the edit is not lost.
  EXPECT_TRUE(still->changed);
  freeStill(still);
}

} // namespace
