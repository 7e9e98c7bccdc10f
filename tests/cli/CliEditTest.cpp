#include "CliFixtures.h"
#include "MakeJpeg.h"

#include "still/XMP.h"

#include <cstdlib>

namespace {

// A copy of the small starter in dir.
std::string copyStartmini(const std::string &dir) {
  std::string path = dir + "/mini.jpg";
  EXPECT_TRUE(writeWholeFile(path, readWholeFile(startminiPath())));
  return path;
}

} // namespace

// set writes the geography without touching the picture data; the input
// stays as it was when -o names another file.
TEST(CliEdit, SetKeepsTheScanAndTheInput) {
  std::string dir = makeScratchDir();
  std::string photo = writeHalvesPhoto(dir), out = dir + "/set.jpg";
  std::string before = readWholeFile(photo);
  RunResult r =
      runCli(dir, {"set", photo, "--lat", "-33.8568", "--lon", "151.2153", "--elevation", "12.5",
                   "--bearing", "-10", "--true-north", "--tilt", "-7.5", "-o", out});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(readWholeFile(photo), before);
  EXPECT_EQ(getScanBytes(readWholeFile(out)), getScanBytes(before));
  EXPECT_FALSE(getScanBytes(before).empty());

  Still *still = loadTestStill(out);
  ASSERT_NE(still, nullptr);
  EXPECT_NEAR(still->LatLon.lat, -33.8568, 1e-5);
  EXPECT_NEAR(still->LatLon.lon, 151.2153, 1e-5);
  EXPECT_NEAR(still->elevation, 12.5, 1e-6);
  EXPECT_NEAR(still->bear, 350, 1e-6);
  EXPECT_EQ(still->beartrue, 1);
  EXPECT_NEAR(still->tilt, -7.5, 1e-6);
  freeStill(still);

  if (!haveProgram("exiftool")) GTEST_SKIP() << "exiftool missing";
  EXPECT_NEAR(std::atof(getExiftoolValue(out, "GPSLatitude").c_str()), -33.8568, 1e-5);
  EXPECT_NEAR(std::atof(getExiftoolValue(out, "GPSLongitude").c_str()), 151.2153, 1e-5);
  EXPECT_NEAR(std::atof(getExiftoolValue(out, "GPSImgDirection").c_str()), 350, 1e-6);
  EXPECT_EQ(getExiftoolValue(out, "GPSImgDirectionRef"), "T");
}

// Without -o, set writes the picture back into its own file; 'none' makes
// a value unknown again.
TEST(CliEdit, SetInPlaceAndClearing) {
  std::string dir = makeScratchDir();
  std::string photo = writeHalvesPhoto(dir);
  ASSERT_EQ(runCli(dir, {"set", photo, "--lat", "10", "--lon", "20"}).status, 0);
  Still *still = loadTestStill(photo);
  ASSERT_NE(still, nullptr);
  EXPECT_NEAR(still->LatLon.lat, 10, 1e-6);
  freeStill(still);
  ASSERT_EQ(runCli(dir, {"set", photo, "--lat", "none", "--lon", "none"}).status, 0);
  still = loadTestStill(photo);
  ASSERT_NE(still, nullptr);
  EXPECT_TRUE(std::isnan(still->LatLon.lat));
  EXPECT_TRUE(std::isnan(still->LatLon.lon));
  freeStill(still);
  EXPECT_EQ(listOtherFiles(dir, {"photo.jpg"}), std::vector<std::string>{});
}

// The initial view of a panorama is given as a view of it: bearing = yaw +
// the picture's bearing.
TEST(CliEdit, SetInitialViewOfAPanorama) {
  std::string dir = makeScratchDir();
  std::string mini = copyStartmini(dir), out = dir + "/view.jpg";
  RunResult r = runCli(dir, {"set", mini, "--initial-view", "30,-10,0,0.5", "-o", out});
  ASSERT_EQ(r.status, 0) << r.err;
  Still *still = loadTestStill(out);
  ASSERT_NE(still, nullptr);
  EXPECT_NEAR(still->initbear, 75, 1e-6);
  EXPECT_NEAR(still->inittilt, -10, 1e-6);
  EXPECT_NEAR(still->initpower, 0.5, 0.01);
  freeStill(still);
  if (!haveProgram("exiftool")) GTEST_SKIP() << "exiftool missing";
  EXPECT_NEAR(std::atof(getExiftoolValue(out, "InitialViewHeadingDegrees").c_str()), 75, 1e-6);
  EXPECT_EQ(runCli(dir, {"set", mini, "--initial-view", "30,-10,0", "-o", out}).status, 2);
}

// fill --auto finds a black zenith and paints it; the written file holds
// the filled pels.
TEST(CliEdit, FillPaintsTheMissingPole) {
  std::string dir = makeScratchDir();
  Still *mini = loadTestStill(startminiPath());
  ASSERT_NE(mini, nullptr);
  Image *image = copyImage(mini->image);
  freeStill(mini);
  for (uint32_t j = image->y - 40; j < image->y; j++)
    for (uint32_t i = 0; i < image->x; i++) {
      uint8_t *p = getImagePel(image, i, j);
      p[1] = p[2] = p[3] = 0;
    }
  ASSERT_EQ(writeImageFile(image, PT_PNG, (dir + "/black.png").c_str()), 0);
  freeImage(image);

  RunResult r = runCli(dir, {"fill", dir + "/black.png", "--auto", "-o", dir + "/filled.jpg"});
  ASSERT_EQ(r.status, 0) << r.err;
  Still *filled = loadTestStill(dir + "/filled.jpg");
  ASSERT_NE(filled, nullptr);
  EXPECT_TRUE(isStillFullSphere(filled));
  uint32_t top = getBlockColour(filled->image, 500, filled->image->y - 8, 8);
  EXPECT_GT((top >> 16) + ((top >> 8) & 0xFF) + (top & 0xFF), 150u) << std::hex << top;
  freeStill(filled);

  // A pitch below the horizon cannot start a zenith fill.
  r = runCli(dir, {"fill", startminiPath(), "--zenith", "-20", "-o", dir + "/z.jpg"});
  EXPECT_EQ(r.status, 1);
  r = runCli(dir, {"fill", startminiPath(), "--zenith", "60", "-o", dir + "/z.jpg"});
  ASSERT_EQ(r.status, 0) << r.err;
  Still *z = loadTestStill(dir + "/z.jpg");
  ASSERT_NE(z, nullptr);
  // Above 60 degrees the sky is now one smooth cap: the same colour all round.
  EXPECT_EQ(getBlockColour(z->image, 0, 500, 4) >> 4 & 0x0F0F0F,
            getBlockColour(z->image, 600, 500, 4) >> 4 & 0x0F0F0F);
  freeStill(z);
}

// expand makes a full sphere of a partial one, the picture at the bottom.
TEST(CliEdit, ExpandMakesAFullSphere) {
  std::string dir = makeScratchDir();
  Image *image = makeTestImage(
      1200, 400, [](uint32_t, uint32_t j) { return j < 40 ? 0x405030u : 0x6080A0u + (j / 40); });
  ASSERT_EQ(writeImageFile(image, PT_PNG, (dir + "/part.png").c_str()), 0);
  freeImage(image);
  Still *part = loadTestStill(dir + "/part.png");
  ASSERT_NE(part, nullptr);
  EXPECT_TRUE(isStillPartSphere(part));
  freeStill(part);
  RunResult r = runCli(dir, {"expand", dir + "/part.png", "-o", dir + "/full.jpg"});
  ASSERT_EQ(r.status, 0) << r.err;
  expectFullSphereFile(dir + "/full.jpg", 1200, 600);
}

// A band whose GPano cropped area says it sits 150 rows below the zenith of a
// 1200 x 600 sphere is placed there, with both poles painted; a pitch below
// its bottom edge (-45 degrees) would leave nothing of it and is refused.
TEST(CliEdit, ExpandPlacesTheBandWhereItsCroppedAreaSays) {
  std::string dir = makeScratchDir();
  std::string jpeg = encodeJpeg(1200, 300, 3, JCS_RGB, 95, [](int r, unsigned char *row) {
    for (int i = 0; i < 1200; i++) {
      row[3 * i] = static_cast<unsigned char>(r < 150 ? 60 : 200); // light above its middle
      row[3 * i + 1] = 120;
      row[3 * i + 2] = 90; // each row one colour, so the picture wraps
    }
  });
  std::string packet =
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
      "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\" "
      "xmlns:GPano=\"http://ns.google.com/photos/1.0/panorama/\" "
      "GPano:ProjectionType=\"equirectangular\" GPano:FullPanoWidthPixels=\"2400\" "
      "GPano:FullPanoHeightPixels=\"1200\" GPano:CroppedAreaImageWidthPixels=\"2400\" "
      "GPano:CroppedAreaImageHeightPixels=\"600\" GPano:CroppedAreaLeftPixels=\"0\" "
      "GPano:CroppedAreaTopPixels=\"300\"/></rdf:RDF></x:xmpmeta>";
  std::string payload = std::string("http://ns.adobe.com/xap/1.0/", 29) + packet;
  std::string segment = "\xFF\xE1";
  segment += static_cast<char>((payload.size() + 2) >> 8);
  segment += static_cast<char>((payload.size() + 2) & 0xFF);
  ASSERT_TRUE(
      writeWholeFile(dir + "/band.jpg", jpeg.substr(0, 2) + segment + payload + jpeg.substr(2)));

  RunResult r = runCli(dir, {"expand", dir + "/band.jpg", "-o", dir + "/full.jpg"});
  ASSERT_EQ(r.status, 0) << r.err;
  expectFullSphereFile(dir + "/full.jpg", 1200, 600);
  Still *full = loadTestStill(dir + "/full.jpg");
  ASSERT_NE(full, nullptr);
  // Rows count from the bottom: the band's dark upper half lies above the
  // horizon (row 300), its light lower half below it.
  EXPECT_LT(getBlockColour(full->image, 100, 360, 8) >> 16, 90u);
  EXPECT_GT(getBlockColour(full->image, 100, 240, 8) >> 16, 170u);
  freeStill(full);

  r = runCli(dir, {"expand", dir + "/band.jpg", "--pitch", "0", "-o", dir + "/low.jpg"});
  EXPECT_EQ(r.status, 0) << r.err;
  r = runCli(dir, {"expand", dir + "/band.jpg", "--pitch", "-50", "-o", dir + "/none.jpg"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(listOtherFiles(dir, {"band.jpg", "full.jpg", "low.jpg"}), std::vector<std::string>{});
}

// unyaw turns the panorama: the bearing of the centre follows.
TEST(CliEdit, UnyawTurnsTheBearing) {
  std::string dir = makeScratchDir();
  RunResult r = runCli(dir, {"unyaw", startminiPath(), "--yaw", "90", "-o", dir + "/u.jpg"});
  ASSERT_EQ(r.status, 0) << r.err;
  Still *u = loadTestStill(dir + "/u.jpg");
  ASSERT_NE(u, nullptr);
  EXPECT_TRUE(isStillFullSphere(u));
  EXPECT_NEAR(u->bear, 135, 360.0 / 1024);
  freeStill(u);
  if (!haveProgram("exiftool")) GTEST_SKIP() << "exiftool missing";
  EXPECT_NEAR(std::atof(getExiftoolValue(dir + "/u.jpg", "PoseHeadingDegrees").c_str()), 135,
              360.0 / 1024);
}

TEST(CliEdit, RotateTurnsAndMirrorsAPhotograph) {
  std::string dir = makeScratchDir();
  std::string photo = writeHalvesPhoto(dir);
  const uint32_t red = 0xD02020u, blue = 0x2020D0u;
  struct Case {
    const char *option;
    uint32_t x, y;
    uint32_t lowLeft; // the colour at the bottom left
  };
  const Case cases[] = {{"--cw", 200, 300, blue},
                        {"--ccw", 200, 300, red},
                        {"--mirror-x", 300, 200, blue},
                        {"--mirror-y", 300, 200, red}};
  for (const Case &c : cases) {
    std::string out = dir + "/turned.jpg";
    RunResult r = runCli(dir, {"rotate", photo, c.option, "-o", out});
    ASSERT_EQ(r.status, 0) << c.option << r.err;
    Still *still = loadTestStill(out);
    ASSERT_NE(still, nullptr);
    EXPECT_EQ(still->image->x, c.x) << c.option;
    EXPECT_EQ(still->image->y, c.y) << c.option;
    uint32_t got = getBlockColour(still->image, 10, 10, 8);
    EXPECT_EQ(got >> 20, c.lowLeft >> 20) << c.option << std::hex << " " << got;
    EXPECT_EQ(got & 0xF0, c.lowLeft & 0xF0) << c.option << std::hex << " " << got;
    freeStill(still);
  }
}

TEST(CliEdit, ResizeKeepsTheShape) {
  std::string dir = makeScratchDir();
  std::string photo = writeHalvesPhoto(dir);
  struct Case {
    std::string file;
    const char *option;
    const char *value;
    uint32_t x, y;
    bool sphere;
  };
  const Case cases[] = {{startminiPath(), "--width", "512", 512, 256, true},
                        {startminiPath(), "--height", "300", 600, 300, true},
                        {photo, "--height", "100", 150, 100, false}};
  for (const Case &c : cases) {
    RunResult r = runCli(dir, {"resize", c.file, c.option, c.value, "-o", dir + "/small.jpg"});
    ASSERT_EQ(r.status, 0) << r.err;
    Still *still = loadTestStill(dir + "/small.jpg");
    ASSERT_NE(still, nullptr);
    EXPECT_EQ(still->image->x, c.x);
    EXPECT_EQ(still->image->y, c.y);
    EXPECT_EQ(isStillFullSphere(still), c.sphere);
    freeStill(still);
  }
}
