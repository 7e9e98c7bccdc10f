#include "CliFixtures.h"

#include "still/XMP.h"

// The starter pictures delivered with the program are full spheres that the
// projection decision finds on its own, with a location, a bearing and an
// initial view, and GPano XMP that other programs read.
TEST(CliStarter, DeliveredPicturesAreSpheres) {
  std::string dir = makeScratchDir();
  for (const std::string &path : {starterPath(), startminiPath()}) {
    Still *still = loadTestStill(path);
    ASSERT_NE(still, nullptr) << path;
    EXPECT_TRUE(isStillFullSphere(still)) << path;
    EXPECT_NE(still->xmp, nullptr);
    EXPECT_NEAR(still->LatLon.lat, 46.558, 1e-4);
    EXPECT_NEAR(still->LatLon.lon, 7.835, 1e-4);
    EXPECT_NEAR(still->bear, 45, 1e-6);
    EXPECT_EQ(still->initbear, 0);
    freeStill(still);
    if (haveProgram("exiftool")) {
      EXPECT_EQ(getExiftoolValue(path, "ProjectionType"), "equirectangular");
      EXPECT_NEAR(std::atof(getExiftoolValue(path, "GPSImgDirection").c_str()), 45, 1e-6);
    }
  }
  EXPECT_LT(readWholeFile(starterPath()).size(), 1500000u);
  EXPECT_LT(readWholeFile(startminiPath()).size(), readWholeFile(starterPath()).size());
}

// The generator makes the same kind of picture at any width it accepts.
TEST(CliStarter, GeneratorMakesASphere) {
  std::string dir = makeScratchDir();
  RunResult r = runCli(dir, {"make-starter", "--width", "600", "-o", dir + "/s.jpg"});
  ASSERT_EQ(r.status, 0) << r.err;
  expectFullSphereFile(dir + "/s.jpg", 600, 300);
  EXPECT_EQ(runCli(dir, {"make-starter", "--width", "601", "-o", dir + "/t.jpg"}).status, 2);
}
