/*
 * Tests loading stills from files. JPEG bytes are generated, Exif and XMP segments are spliced
 * into them, and the result is loaded through loadStillFromFile, usually via loadTestStill, which
 * captures the console output and either returns it or drops it. The tests then check the
 * projection the loader decides, the pose and initial view it takes from Exif and GPano, how it
 * applies orientation, when it fills the poles, its diagnostic lines, and that memInUse returns to
 * its earlier value once each still is freed. Malformed Exif is built directly with libexif, real
 * camera files are compared with exiftool's reading, and previews and HEIF input are covered at
 * the end.
 */
#include "still/StillLoad.h"
#include "foundation/Diag.h"
#include "foundation/File.h"
#include "foundation/Memory.h"
#include "foundation/Utility.h"
#include "image/Codec.h"
#include "image/JPG.h"

#include "DirectionSphere.h"
#include "ExifSegment.h"
#include "MakeHeif.h"
#include "StillFixtures.h"
#include "TakeText.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <libexif/exif-data.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace fixtures;

namespace {

// The APP1 segment of Exif data made directly with libexif, for values the
// Exif layer would never write.
std::string makeRawExifSegment(const std::function<void(ExifData *)> &fill) {
  // Intel byte order is set before any entry is added, so raw entry bytes supplied by fill are
  // read as little-endian.
  ExifData *data = exif_data_new();
  exif_data_set_byte_order(data, EXIF_BYTE_ORDER_INTEL);
  fill(data);
  unsigned char *bytes = nullptr;
  unsigned int size = 0;
  // libexif allocates the saved buffer; it is copied into the payload string and then released
  // with std::free.
  exif_data_save_data(data, &bytes, &size);
  std::string payload(reinterpret_cast<char *>(bytes), size);
  std::free(bytes);
  exif_data_unref(data);
  return makeSegment(0xE1, payload);
}

// Adds a GPS entry of format and components holding the raw bytes.
void addRawEntry(ExifData *data, ExifIfd ifd, int tag, ExifFormat format, int components,
                 const void *bytes, size_t size) {
  // Builds the entry by hand, so its format, component count and size need not agree with what the
  // tag normally holds; those mismatches are the broken input the tests want.
  ExifEntry *e = exif_entry_new();
  e->tag = ExifTag(tag);
  e->format = format;
  e->components = components;
  e->size = unsigned(size);
  e->data = static_cast<unsigned char *>(malloc(size));
  std::memcpy(e->data, bytes, size);
  exif_content_add_entry(data->ifd[ifd], e);
  // The IFD keeps its own reference to the entry once it is added, so dropping the local one here
  // leaves the entry in the data.
  exif_entry_unref(e);
}

// Loads the file into a new still; the code in *rc. The console output is
// returned in *out when asked for, otherwise swallowed.
Still *loadTestStill(const std::string &path, int *rc, std::string *out = nullptr) {
  // Output is always captured, because the loader prints to stdout and the tests either inspect
  // that text or discard it.
  Still *still = makeStill(nullptr);
  testing::internal::CaptureStdout();
  *rc = loadStillFromFile(still, path.c_str(), false, false, nullptr);
  std::string text = testing::internal::GetCapturedStdout();
  if (out) *out = text;
  return still;
}

std::string getExifText(const Still *still, int id) {
  return takeText(getExifString(still->exif, id));
}

// A pattern with strong columns that no edge test takes for a panorama.
void busyPel(int i, int j, unsigned char *rgb) {
  // The column multipliers make neighbouring columns and the bottom row differ strongly, so
  // neither the matching-edge test nor a uniform nadir can succeed.
  rgb[0] = (unsigned char)(i * 37 + j * 11);
  rgb[1] = (unsigned char)(i * 91);
  rgb[2] = (unsigned char)(j * 53 + i * 7);
}

} // namespace

TEST(StillLoadTest, SphereShapedPictureWithMatchingEdgesIsEquirectangular) {
  int rc = 0;
  // 400 by 200 is 2:1 and spherePel makes the left and right edges continue into each other, so
  // the picture is taken as a full equirectangular sphere even with no XMP.
  Still *still = loadTestStill(writeScratchFile("sphere.jpg", makeSphereJpeg(400, 200)), &rc);
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(still->proj, uint32_t(STJ_EQUIR));
  EXPECT_TRUE(isStillFullSphere(still));
  EXPECT_EQ(still->xmp, nullptr);
  ASSERT_NE(still->exif, nullptr);
  EXPECT_EQ(getExifText(still, META_SOFTWARE), "Skylumen 3.11");
  EXPECT_EQ(getExifNumber(still->exif, META_ORIENTATION), 1);
  EXPECT_EQ(still->tilt, 0);
  EXPECT_EQ(still->roll, 0);
  EXPECT_TRUE(std::isnan(still->bear));
  EXPECT_EQ(still->beartrue, 0);
  EXPECT_TRUE(std::isnan(still->initbear));
  EXPECT_EQ(still->changed, 0);
  String *name = getStillName(still);
  EXPECT_NE(std::string(name->chars).find("sphere.jpg"), std::string::npos);
  freeString(name);

  // Loaded once only.
  testing::internal::CaptureStdout();
  EXPECT_EQ(loadStillFromFile(still, "/nonexistent.jpg", false, false, nullptr), -1);
  EXPECT_NE(testing::internal::GetCapturedStdout(), ""); // reported
  freeStill(still);

  // A 3:1 partial sphere.
  still = loadTestStill(writeScratchFile("part.jpg", makeSphereJpeg(600, 200)), &rc);
  ASSERT_EQ(rc, 0);
  EXPECT_TRUE(isStillPartSphere(still));
  // At 600 pels for 360 degrees each pel is 0.6 degrees, so the 200 rows span 120 degrees
  // vertically.
  EXPECT_DOUBLE_EQ(getStillNumber(still, STN_RAVY), 120);
  freeStill(still);
}

// Neither the 2:1 shape nor an equirectangular tag is enough on its own: the edges must match as
// well, and a focal length makes a non-panorama a photograph rather than plain.
TEST(StillLoadTest, PicturesThatAreNotPanoramas) {
  const std::string busy = makeJpeg(400, 200, busyPel);
  // Edges that do not meet: a ramp from left to right, with a uniform nadir.
  const std::string ramp = makeJpeg(400, 200, [](int i, int j, unsigned char *rgb) {
    rgb[0] = rgb[2] = (unsigned char)(i * 255 / 399);
    rgb[1] = (unsigned char)(j < 20 ? 0 : j);
  });
  const std::string tagged = makeXmpSegment(makeGPanoPacket(
      "", "GPano:ProjectionType=\"equirectangular\" GPano:UsePanoramaViewer=\"True\"", ""));
  const std::string focal =
      makeExifSegment(400, 200, [](Exif *e) { setExifNumber(e, META_FOCAL35, 24); });
  struct Case {
    const char *what;
    std::string bytes;
    uint32_t proj;
  };
  const Case cases[] = {
      {"busy bottom row", busy, STJ_PLAIN},
      {"busy bottom row, with a focal length", insertAfterSoi(busy, focal), STJ_PHOTO},
      {"tagged equirectangular, edges apart", insertAfterSoi(ramp, tagged), STJ_PLAIN},
      {"4:3 with matching edges", makeSphereJpeg(400, 300), STJ_PLAIN},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    int rc = 0;
    Still *still = loadTestStill(writeScratchFile("flat.jpg", c.bytes), &rc);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(still->proj, c.proj);
    EXPECT_FALSE(isStillSphere(still));
    freeStill(still);
  }
}

TEST(StillLoadTest, OrientationIsTurnedIntoUprightPels) {
  // Stored sideways: the top quarter red, the rest green.
  const std::string jpeg = makeJpeg(64, 40, [](int, int j, unsigned char *rgb) {
    // Rows are counted from the bottom, so rows 30 to 39 of 40 are the stored top quarter.
    bool top = j >= 30;
    rgb[0] = top ? 255 : 0;
    rgb[1] = top ? 0 : 255;
    rgb[2] = 0;
  });
  const std::string exif = makeExifSegment(64, 40, [](Exif *e) {
    setExifNumber(e, META_FOCAL35, 35);
    setExifNumber(e, META_ORIENTATION, 6);
  });
  int rc = 0;
  std::string out;
  Still *still = loadTestStill(writeScratchFile("rot6.jpg", insertAfterSoi(jpeg, exif)), &rc, &out);
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(still->proj, uint32_t(STJ_PHOTO));
  EXPECT_EQ(getStillFocal35(still), 35);
  ASSERT_EQ(still->image->x, 40u);
  ASSERT_EQ(still->image->y, 64u);
  // A quarter turn clockwise puts the stored top on the right.
  EXPECT_GT(getImagePel(still->image, 39, 32)[1], 200);
  EXPECT_LT(getImagePel(still->image, 0, 32)[1], 50);
  EXPECT_EQ(getExifNumber(still->exif, META_ORIENTATION), 1);
  // The loader reports orientation 6 as a 90 degree turn with no mirroring, giving a 40 by 64
  // image.
  EXPECT_NE(out.find("initStillFromImage orient=6 rot=90 mirx=0 miry=0 Image=40,64\n"),
            std::string::npos);
  freeStill(still);

  struct Case {
    int orientation;
    uint32_t x, y;
    bool red; // whether pel (0, 0) (bottom left) is red after loading
  };
  const Case cases[] = {{1, 64, 40, false}, {2, 64, 40, false}, {3, 64, 40, true},
                        {4, 64, 40, true},  {5, 40, 64, true},  {7, 40, 64, false},
                        {8, 40, 64, true},  {9, 64, 40, false}, {0, 64, 40, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.orientation);
    std::string seg = makeExifSegment(
        64, 40, [&](Exif *e) { setExifNumber(e, META_ORIENTATION, c.orientation); });
    still = loadTestStill(writeScratchFile("rot.jpg", insertAfterSoi(jpeg, seg)), &rc);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(still->image->x, c.x);
    EXPECT_EQ(still->image->y, c.y);
    // Pel (0, 0) is bottom left, so orientations that bring the stored top quarter to the bottom
    // of the left side read as red.
    EXPECT_EQ(getImagePel(still->image, 0, 0)[1] > 200, c.red);
    // Only orientations 2 to 8 are applied and reset to 1; 0 and 9 fall outside that range and are
    // left as read, with the pels untouched.
    bool transformed = c.orientation >= 2 && c.orientation <= 8;
    EXPECT_EQ(getExifNumber(still->exif, META_ORIENTATION), transformed ? 1 : c.orientation);
    freeStill(still);
  }

  // A sphere keeps its pels whatever its orientation says.
  std::string seg =
      makeExifSegment(400, 200, [](Exif *e) { setExifNumber(e, META_ORIENTATION, 6); });
  still = loadTestStill(
      writeScratchFile("sphere6.jpg", insertAfterSoi(makeSphereJpeg(400, 200), seg)), &rc, &out);
  ASSERT_EQ(rc, 0);
  // A sphere's pels are never turned, so its Exif orientation 6 is kept and the loader says why in
  // its output.
  EXPECT_TRUE(isStillFullSphere(still));
  EXPECT_EQ(still->image->x, 400u);
  EXPECT_EQ(getExifNumber(still->exif, META_ORIENTATION), 6);
  EXPECT_NE(out.find("initStillFromImage orient=6 for spherical Still\n"), std::string::npos);
  freeStill(still);
}

TEST(StillLoadTest, PoseAndInitialViewFromExifAndXMP) {
  const std::string sphere = makeSphereJpeg(400, 200);
  const std::string exif = makeExifSegment(400, 200, [](Exif *e) {
    setExifNumber(e, META_TILT, 10);
    setExifNumber(e, META_BEARING, 100);
    setExifNumber(e, META_BEARING_TRUE, 0);
    setExifNumber(e, META_LATITUDE, -33.5);
    setExifNumber(e, META_ALTITUDE, -12.5);
  });
  const std::string view = "<GPano:InitialViewHeadingDegrees>30</GPano:InitialViewHeadingDegrees>"
                           "<GPano:InitialViewPitchDegrees>-5</GPano:InitialViewPitchDegrees>"
                           "<GPano:InitialViewRollDegrees>2</GPano:InitialViewRollDegrees>"
                           "<GPano:InitialCameraDolly>0.5</GPano:InitialCameraDolly>";
  const std::string pose = "GPano:PoseHeadingDegrees=\"200\" GPano:PosePitchDegrees=\"5\"";
  struct Case {
    const char *what;
    std::string segments;
    double bear, beartrue, tilt, roll, initbear, inittilt, initroll, initpower;
  };
  const double n = NAN, power = 0.30103;
  // An Exif tilt of 10 is ignored for a sphere, so tilt reads 0 and the initial view stays unknown
  // without XMP.
  const Case cases[] = {
      {"Exif only: a sphere carries no tilt", exif, 100, 0, 0, 0, n, n, n, n},
      {"another program's pose", exif + makeXmpSegment(makeGPanoPacket("", pose, view)), 200, 1, 5,
       0, 30, -5, 2, power},
      {"our own packet: pose from Exif",
       exif + makeXmpSegment(makeGPanoPacket("Skylumen 3.11", pose, view)), 100, 0, 0, 0, 30, -5, 2,
       power},
      {"unknown bearing: no initial bearing",
       makeXmpSegment(makeGPanoPacket("Skylumen 3.11", "", view)), n, 0, 0, 0, n, -5, 2, power},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    int rc = 0;
    Still *still =
        loadTestStill(writeScratchFile("pose.jpg", insertAfterSoi(sphere, c.segments)), &rc);
    ASSERT_EQ(rc, 0);
    ASSERT_TRUE(isStillFullSphere(still));
    const double got[] = {still->bear,     still->beartrue, still->tilt,     still->roll,
                          still->initbear, still->inittilt, still->initroll, still->initpower};
    const double want[] = {c.bear,     c.beartrue, c.tilt,     c.roll,
                           c.initbear, c.inittilt, c.initroll, c.initpower};
    for (int i = 0; i < 8; i++) {
      // NaN never equals NaN, so unknown values are checked with isnan instead of a near
      // comparison.
      if (std::isnan(want[i]))
        EXPECT_TRUE(std::isnan(got[i])) << i;
      else
        EXPECT_NEAR(got[i], want[i], 1e-9) << i;
    }
    EXPECT_EQ(still->changed, 0);
    freeStill(still);
  }

  // The pose of a photograph is Exif's, tilt and all; its XMP is not consulted.
  const std::string photo = makeJpeg(300, 200, busyPel);
  std::string seg = makeExifSegment(300, 200, [](Exif *e) {
    setExifNumber(e, META_TILT, 10);
    setExifNumber(e, META_BEARING, 100);
    setExifNumber(e, META_BEARING_TRUE, 1);
  });
  int rc = 0;
  Still *still = loadTestStill(
      writeScratchFile("photo.jpg", insertAfterSoi(photo, seg + makeXmpSegment(makeGPanoPacket(
                                                                    "", pose, view)))),
      &rc);
  ASSERT_EQ(rc, 0);
  // For a photograph the tilt is kept from Exif, unlike the sphere cases above, and the GPano pose
  // and view are ignored.
  EXPECT_EQ(still->tilt, 10);
  EXPECT_EQ(still->bear, 100);
  EXPECT_EQ(still->beartrue, 1);
  EXPECT_TRUE(std::isnan(still->initbear));
  EXPECT_NE(still->xmp, nullptr); // kept for writing back
  freeStill(still);
}

TEST(StillLoadTest, PolesAreFilledOnlyWhenAskedAndOnlyOnFullSpheres) {
  // Panoramas with a black cap over the top tenth.
  auto capped = [](int x, int y) {
    return makeJpeg(x, y, [=](int i, int j, unsigned char *rgb) {
      spherePel(i, j, x, y, rgb);
      // The black cap covers the rows from y - y / 10 up, which is rows 180 to 199 of a 200-row
      // picture.
      if (j >= y - y / 10) rgb[0] = rgb[1] = rgb[2] = 0;
    });
  };
  struct Case {
    const char *what;
    int x, y;
    bool autofill, filled;
  };
  const Case cases[] = {{"full sphere, fill asked", 400, 200, true, true},
                        {"full sphere, fill not asked", 400, 200, false, false},
                        {"partial sphere, fill asked", 600, 200, true, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = writeScratchFile("capped.jpg", capped(c.x, c.y));
    Still *still = makeStill(nullptr);
    testing::internal::CaptureStdout();
    ASSERT_EQ(loadStillFromFile(still, path.c_str(), false, c.autofill, nullptr), 0);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(still->proj, uint32_t(STJ_EQUIR));
    EXPECT_EQ(still->autofilled, c.filled ? 1 : 0);
    // The top row is y - 1 because rows are counted from the bottom; after a fill its colour bytes
    // are no longer all zero.
    const uint8_t *top = getImagePel(still->image, 7, still->image->y - 1);
    EXPECT_EQ(top[1] + top[2] + top[3] > 0, c.filled);
    freeStill(still);
  }
}

// With the diagnostic and test flags on, a load tells what it decided.
TEST(StillLoadTest, DiagnosticLinesOfALoad) {
  const std::string packet = makeGPanoPacket(
      "", "GPano:ProjectionType=\"equirectangular\" GPano:UsePanoramaViewer=\"True\"", "");
  std::string path = writeScratchFile(
      "diag.jpg", insertAfterSoi(makeSphereJpeg(400, 200), makeXmpSegment(packet)));
  FlagGuard diag(Diag);
  FlagGuard test(DiagTest);
  int rc = 0;
  std::string out;
  Still *still = loadTestStill(path, &rc, &out);
  // The flags are restored as soon as the load returns, so only the load runs with them on and the
  // assertions below cannot leave them set.
  diag.restore();
  test.restore();
  EXPECT_EQ(rc, 0);
  const char *lines[] = {
      "loadStillFromFile good; 400x200:\n",
      "initStillFromImage getStillForm=2, proj=3\n",
      "initStillFromImage Bear=nan True=0 Exif_sRGB=1 tilt=0 roll=0\n",
      "initStillFromImage XMP version: nan; equir=1 usepv=1\n",
      "initStillFromImage spherical pose: bear=nan [T=0] tilt=0 roll=0\n",
      "               initviews: bear=nan tilt=nan roll=nan power=nan\n",
  };
  for (const char *line : lines) EXPECT_NE(out.find(line), std::string::npos) << line << out;
  // Each expected line is searched for anywhere in the output, and no line may report invalid
  // states.
  EXPECT_EQ(out.find("invalid States"), std::string::npos);
  freeStill(still);
}

// Broken metadata never fails a load, leaks nothing, and leaves NaN.
TEST(StillLoadTest, BadMetadataLoadsWithUnknownValues) {
  const std::string jpeg = makeJpeg(120, 80, busyPel);
  const std::string good = makeExifSegment(120, 80, [](Exif *e) {
    setExifNumber(e, META_LATITUDE, 10);
    setExifNumber(e, META_LONGITUDE, 20);
  });
  // Offsets that point past the end: the block cut to 40 bytes of its payload.
  std::string cut = good.substr(0, 44);
  // The 44 bytes kept are the two marker bytes, the two length bytes and 40 bytes of payload, so
  // the length field is set to 42, the payload plus the length bytes themselves.
  cut[2] = 0, cut[3] = 42;
  // Latitude rationals 10/0, 30/0 and 0/0 and a tilt of 5/0 all have zero denominators, so each
  // must come back as NaN rather than as a division result.
  const uint32_t zeroDen[6] = {10, 0, 30, 0, 0, 0};
  const std::string zero = makeRawExifSegment([&](ExifData *d) {
    addRawEntry(d, EXIF_IFD_GPS, 2, EXIF_FORMAT_RATIONAL, 3, zeroDen, sizeof zeroDen);
    addRawEntry(d, EXIF_IFD_GPS, 1, EXIF_FORMAT_ASCII, 2, "N", 2);
    const int32_t tilt[2] = {5, 0};
    addRawEntry(d, EXIF_IFD_EXIF, 37893, EXIF_FORMAT_SRATIONAL, 1, tilt, sizeof tilt);
  });
  // Longitude 20/1 degrees and 30/1 minutes give 20 + 30/60 = 20.5; it is read even without a
  // reference tag, while the missing latitude stays NaN.
  const uint32_t lonValue[6] = {20, 1, 30, 1, 0, 1};
  const std::string noRef = makeRawExifSegment([&](ExifData *d) {
    addRawEntry(d, EXIF_IFD_GPS, 4, EXIF_FORMAT_RATIONAL, 3, lonValue, sizeof lonValue);
  });
  struct Case {
    const char *what;
    std::string bytes;
    double lat, lon, tilt;
  };
  const double n = NAN;
  const Case cases[] = {
      {"Exif cut short", insertAfterSoi(jpeg, cut), n, n, n},
      {"zero denominators", insertAfterSoi(jpeg, zero), n, n, n},
      {"no longitude reference", insertAfterSoi(jpeg, noRef), n, 20.5, n},
      {"XMP not well-formed", insertAfterSoi(jpeg, good + makeXmpSegment("<x:xmpmeta><rdf:RDF>")),
       10, 20, n},
      {"XMP after the tables",
       insertAfterDqt(insertAfterSoi(jpeg, good), makeXmpSegment(makeGPanoPacket("", "", ""))), 10,
       20, n},
      {"orientation 9",
       insertAfterSoi(
           jpeg, makeExifSegment(120, 80, [](Exif *e) { setExifNumber(e, META_ORIENTATION, 9); })),
       n, n, n},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Memory is measured per case, so a leak is charged to the case that made it.
    int64_t before = memInUse();
    int rc = 0;
    Still *still = loadTestStill(writeScratchFile("bad.jpg", c.bytes), &rc);
    EXPECT_EQ(rc, 0);
    ASSERT_NE(still->image, nullptr);
    ASSERT_NE(still->exif, nullptr);
    const double got[] = {still->LatLon.lat, still->LatLon.lon, still->tilt};
    const double want[] = {c.lat, c.lon, c.tilt};
    for (int i = 0; i < 3; i++) {
      if (std::isnan(want[i]))
        EXPECT_TRUE(std::isnan(got[i])) << i;
      else
        EXPECT_DOUBLE_EQ(got[i], want[i]) << i;
    }
    // In each case XMP is either malformed, placed where it is not read, or absent, so no XMP
    // record is kept.
    EXPECT_EQ(still->xmp, nullptr);
    freeStill(still);
    EXPECT_EQ(memInUse(), before);
  }
}

TEST(StillLoadTest, FailedLoadsLeaveNoImage) {
  int64_t before = memInUse();
  struct Case {
    const char *what;
    std::string name, bytes;
  };
  const Case cases[] = {
      {"no such file", "", ""},
      {"not a picture", "junk.jpg", std::string(100, 'x')},
      {"truncated JPEG", "cut.jpg", makeSphereJpeg(64, 32).substr(0, 300)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // With no name, the path is a file in a scratch folder that is never written.
    std::string path =
        c.name.empty() ? makeScratchDir() + "/missing.jpg" : writeScratchFile(c.name, c.bytes);
    int rc = 0;
    std::string out;
    Still *still = loadTestStill(path, &rc, &out);
    EXPECT_LT(rc, 0);
    EXPECT_EQ(still->image, nullptr);
    // A failed load leaves the still with neither an image nor a name, so it could be loaded
    // again.
    EXPECT_EQ(still->name, nullptr);
    EXPECT_NE(out.find("loadStillFromFile could not load image for Still [rc="), std::string::npos)
        << out;
    freeStill(still);
  }
  // A null still is refused with -2 before any file is opened.
  EXPECT_EQ(loadStillFromFile(nullptr, "x.jpg", false, false, nullptr), -2);
  EXPECT_EQ(memInUse(), before);
}

TEST(StillLoadTest, InitStillFromImageTakesItsRecords) {
  int64_t before = memInUse();
  int rc = 0;
  Still *still = makeStill(nullptr);
  Image *image = makeImage(nullptr, &rc, TRGB32, 30, 20);
  // The still takes the image; since no Exif was given, an empty Exif record with orientation 1 is
  // made for it.
  ASSERT_EQ(initStillFromImage(still, image, nullptr, nullptr), 0);
  EXPECT_EQ(still->proj, uint32_t(STJ_PLAIN));
  ASSERT_NE(still->exif, nullptr); // an empty one was made
  EXPECT_EQ(getExifNumber(still->exif, META_ORIENTATION), 1);

  // A second image is refused and freed with its records.
  testing::internal::CaptureStdout();
  // The still already holds an image, so this one is refused, and the image and the Exif passed
  // with it are freed, as the memory check at the end confirms.
  EXPECT_EQ(initStillFromImage(still, makeImage(nullptr, &rc, TRGB32, 30, 20),
                               makeExif(nullptr, 30, 20, nullptr), nullptr),
            -2);
  EXPECT_EQ(initStillFromImage(
                nullptr, makeImage(nullptr, &rc, TRGB32, 30, 20), nullptr,
                makeXMPFromString(nullptr, makeStringc(makeGPanoPacket("", "", "").c_str()), "x")),
            -2);
  EXPECT_EQ(initStillFromImage(still, nullptr, nullptr, nullptr), -2);
  // All three refusals print one line each.
  EXPECT_EQ(countLines(testing::internal::GetCapturedStdout()), 3); // each refusal reported
  // The refused calls leave the first image in place.
  EXPECT_EQ(still->image, image);
  freeStill(still);
  EXPECT_EQ(memInUse(), before);
}

// exiftool's latitude, longitude and image direction of every JPEG in a
// folder, by file name; NaN for what it does not find.
std::map<std::string, std::vector<double>> readGpsWithExiftool(const std::string &folder) {
  std::string out;
  runProgram({"exiftool", "-n", "-T", "-FileName", "-GPSLatitude", "-GPSLongitude",
              "-GPSImgDirection", "-ext", "jpg", folder},
             &out);
  std::map<std::string, std::vector<double>> files;
  size_t at = 0;
  while (at < out.size()) {
    size_t end = out.find('\n', at);
    if (end == std::string::npos) end = out.size();
    std::string line = out.substr(at, end - at) + "\t";
    at = end + 1;
    std::vector<std::string> fields;
    for (size_t p = 0, q; (q = line.find('\t', p)) != std::string::npos; p = q + 1)
      fields.push_back(line.substr(p, q - p));
    // Lines that do not split into four fields, such as blank ones, are skipped.
    if (fields.size() != 4) continue;
    std::vector<double> values;
    for (int i = 1; i < 4; i++) {
      char *stop = nullptr;
      double v = std::strtod(fields[i].c_str(), &stop);
      // A field counts only if strtod consumes all of it, so empty fields and exiftool's
      // placeholder for a missing tag become NaN.
      values.push_back(stop && *stop == 0 && !fields[i].empty() ? v : NAN);
    }
    files[fields[0]] = values;
  }
  return files;
}

// Real files from cameras: every picture among them loads, and the position
// and bearing the still takes from Exif are what exiftool reads.
TEST(StillLoadTest, CameraFilesLoadAsExiftoolReadsThem) {
  NEED_SAMPLES();
  const std::string folder = samplesDir() + "/camera-files";
  std::map<std::string, std::vector<double>> gps;
  // Without exiftool the map stays empty, files are loaded without comparison, and the compared
  // count is not checked.
  if (haveProgram("exiftool")) gps = readGpsWithExiftool(folder);
  int64_t before = memInUse();
  int compared = 0, pictures = 0;
  for (const auto &entry : std::filesystem::directory_iterator(folder)) {
    std::string path = entry.path().string();
    if (!isImageFileName(path.c_str())) continue;
    SCOPED_TRACE(path);
    pictures++;
    int rc = 0;
    Still *still = loadTestStill(path, &rc);
    EXPECT_EQ(rc, 0);
    if (rc != 0) {
      freeStill(still);
      continue;
    }
    // Every loaded file must get one of the projections from STJ_PLAIN to STJ_EQUIR.
    EXPECT_TRUE(still->proj >= STJ_PLAIN && still->proj <= STJ_EQUIR);
    EXPECT_NE(still->exif, nullptr);
    auto found = gps.find(entry.path().filename().string());
    if (found != gps.end()) {
      const double got[] = {still->LatLon.lat, still->LatLon.lon, still->bear};
      for (int i = 0; i < 3; i++) {
        double want = found->second[size_t(i)];
        if (std::isnan(want))
          EXPECT_TRUE(std::isnan(got[i])) << i;
        else
          EXPECT_NEAR(got[i], want, 1e-6) << i;
      }
      compared++;
    }
    freeStill(still);
  }
  EXPECT_GT(pictures, 30);
  if (!gps.empty()) {
    EXPECT_GT(compared, 30);
  }
  EXPECT_EQ(memInUse(), before);
}

namespace {

struct StillGuard {
  Still *still;
  // Frees the still when the scope ends, so an ASSERT that returns early still balances memory.
  ~StillGuard() { freeStill(still); }
};

// A preview stands for its full picture: the same size, angles, projection,
// pose and initial view, its pels the full ones averaged 8 x 8; files that
// are too small or not decoded by the JPEG library get none.
TEST(StillLoadTest, PreviewStandsForTheFullPicture) {
  std::string path = writeScratchFile(
      "pano.jpg", makeDirectionSphereJpeg(1024, "GPano:InitialViewHeadingDegrees=\"60\" "
                                                "GPano:PoseHeadingDegrees=\"20\""));
  int rc = 0;
  StillGuard full{loadTestStill(path, &rc)};
  ASSERT_EQ(rc, 0);
  StillGuard preview{makeStill(nullptr)};
  testing::internal::CaptureStdout();
  // A 128 wide preview of the 1024 wide sphere is an eighth of its width.
  rc = loadStillPreview(preview.still, path.c_str(), false, true, 128, 0);
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(rc, 0);
  ASSERT_EQ(preview.still->image->x, 128u); // 1/8
  EXPECT_EQ(preview.still->fullwidth, 1024u);
  EXPECT_EQ(preview.still->packed, nullptr);
  // The preview reports the full picture's size, angles and bearings rather than its own, so
  // callers can treat it as the full picture.
  for (int kind : {STN_X, STN_Y, STN_RAVX, STN_RAVY, STN_BEAR, STN_INITBEAR})
    EXPECT_EQ(getStillNumber(preview.still, kind), getStillNumber(full.still, kind)) << kind;
  EXPECT_EQ(getStillProj(preview.still), getStillProj(full.still));
  double yp, pp, yf, pf;
  // Pel coordinates given to a preview are in full-picture units, so (700, 300) gives the same
  // angles for both.
  ASSERT_EQ(getStillXYangles(preview.still, 700, 300, &yp, &pp), 0);
  ASSERT_EQ(getStillXYangles(full.still, 700, 300, &yf, &pf), 0);
  EXPECT_EQ(yp, yf);
  EXPECT_EQ(pp, pf);
  // Pel (40, 20) of the preview: full pels (320..327, 160..167).
  int sum = 0;
  for (uint32_t j = 160; j < 168; j++)
    for (uint32_t i = 320; i < 328; i++) sum += getImagePel(full.still->image, i, j)[1];
  // Green is compared within 3 of the 8 by 8 average to allow for the decoder's own rounding.
  EXPECT_NEAR(getImagePel(preview.still->image, 40, 20)[1], sum / 64.0, 3);

  StillGuard none{makeStill(nullptr)};
  EXPECT_EQ(loadStillPreview(none.still, path.c_str(), false, false, 600, 0), 1); // 1/2 is 512
  // A file holding only a PNG signature is not decoded by the JPEG library, so no preview is made.
  std::string png = writeScratchFile("flat.png", std::string("\x89PNG\r\n\x1a\n", 8));
  EXPECT_EQ(loadStillPreview(none.still, png.c_str(), false, false, 64, 0), 1);
  EXPECT_EQ(none.still->image, nullptr);
}

// --- HEIC and AVIF from phones ---

// A phone's photograph in HEIF: its Exif is read (position, lens), and its
// Orientation tag does not turn the pels again: the decoder has applied the
// file's own rotation, which the tag only repeats.
TEST(StillLoadTest, HeifPhotoReadsItsExif) {
  NEED_HEIF_ENC();
  std::string dir = makeScratchDir();
  std::string exif = makeExifSegment(64, 48, [](Exif *e) {
    setExifNumber(e, META_ORIENTATION, 6);
    setExifNumber(e, META_LATITUDE, -33.5);
    setExifNumber(e, META_LONGITUDE, 151.25);
    setExifNumber(e, META_FOCAL35, 28);
  });
  ASSERT_TRUE(writeWholeFile(dir + "/phone.jpg", insertAfterSoi(makeJpeg(64, 48, busyPel), exif)));
  for (const HeifKind &kind : kHeifKinds) {
    SCOPED_TRACE(kind.ext);
    int rc = 0;
    StillGuard photo{loadTestStill(encodeHeif(dir + "/phone.jpg", kind), &rc)};
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(photo.still->image->x, 64u);
    EXPECT_EQ(photo.still->image->y, 48u);
    // The decoder has already turned the pels, so the size stays 64 by 48 and the orientation
    // reads 1.
    EXPECT_EQ(getExifNumber(photo.still->exif, META_ORIENTATION), 1);
    EXPECT_EQ(photo.still->proj, unsigned(STJ_PHOTO));
    EXPECT_NEAR(photo.still->LatLon.lat, -33.5, 1e-6);
    EXPECT_NEAR(photo.still->LatLon.lon, 151.25, 1e-6);
    // A HEIF file has no JPEG bytes to keep, so packed stays null.
    EXPECT_EQ(photo.still->packed, nullptr); // no JPEG bytes to keep
  }
}

// A HEIF panorama is a sphere, as the JPEG it was made from, and its GPano
// pose and initial view are read.
TEST(StillLoadTest, HeifPanoramaIsASphereWithItsGPano) {
  NEED_HEIF_ENC();
  std::string packet = makeGPanoPacket("",
                                       "GPano:ProjectionType=\"equirectangular\" "
                                       "GPano:PoseHeadingDegrees=\"30\" "
                                       "GPano:InitialViewHeadingDegrees=\"50\"",
                                       "");
  std::string jpeg = writeScratchFile(
      "pano.jpg", insertAfterSoi(makeSphereJpeg(512, 256), makeXmpSegment(packet)));
  for (const HeifKind &kind : kHeifKinds) {
    SCOPED_TRACE(kind.ext);
    int rc = 0;
    StillGuard pano{loadTestStill(encodeHeif(jpeg, kind), &rc)};
    ASSERT_EQ(rc, 0);
    EXPECT_TRUE(isStillFullSphere(pano.still));
    EXPECT_EQ(pano.still->bear, 30);
    // A GPano pose heading sets beartrue to 1, as for a JPEG carrying another program's packet.
    EXPECT_EQ(pano.still->beartrue, 1);
    EXPECT_EQ(pano.still->initbear, 50);
  }
}

// A picture below the preview's size is decoded once: the preview reads its
// size from the frame header and decodes nothing; one at the size is decoded
// reduced, then in full.
TEST(StillLoadTest, PictureUnderThePreviewSizeIsDecodedOnce) {
  std::string path = writeScratchFile("small.jpg", makeDirectionSphereJpeg(1024));
  const double pels = 1024.0 * 512;
  // A minimum of one pel more than the picture is refused with 1 and decodes nothing; a minimum
  // equal to the picture decodes once reduced for the preview and once in full for the load.
  for (double minpels : {pels + 1, pels}) {
    uint64_t before = getJpgDecodeCount();
    StillGuard preview{makeStill(nullptr)}, full{makeStill(nullptr)};
    int rc = loadStillPreview(preview.still, path.c_str(), false, false, 128, minpels);
    ASSERT_EQ(rc, minpels > pels ? 1 : 0) << minpels;
    EXPECT_EQ(getJpgDecodeCount() - before, minpels > pels ? 0u : 1u) << minpels;
    ASSERT_EQ(loadStillFromFile(full.still, path.c_str(), false, false, nullptr), 0);
    EXPECT_EQ(getJpgDecodeCount() - before, minpels > pels ? 1u : 2u) << minpels;
  }
}

} // namespace
