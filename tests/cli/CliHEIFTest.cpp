// HEIC and AVIF pictures through skylumen-cli: a panorama made from a JPEG
// one shows the same views, and a HEIF file is never written into.
#include "CliFixtures.h"
#include "ComparePels.h"
#include "DirectionSphere.h"
#include "MakeHeif.h"

namespace {

Image *loadViewPng(const std::string &path) {
  Image *image = nullptr;
  testing::internal::CaptureStdout();
  loadImageFromFile(&image, path.c_str(), false, nullptr);
  testing::internal::GetCapturedStdout();
  return image;
}

// Renders one view of the picture into out; the exit status.
int renderTestView(const std::string &dir, const std::string &picture, const std::string &out) {
  RunResult r = runCli(dir, {"render", picture, "--yaw", "40", "--pitch", "15", "--fov", "90",
                             "--size", "320x240", "-o", out});
  EXPECT_EQ(r.status, 0) << r.err;
  return r.status;
}

} // namespace

// The HEIC and AVIF files made from a JPEG panorama are spheres too and
// show the same view of it.
TEST(CliHEIF, PanoramaShowsTheViewsOfItsJpeg) {
  NEED_HEIF_ENC();
  std::string dir = makeScratchDir();
  std::string jpeg = dir + "/pano.jpg";
  ASSERT_TRUE(writeWholeFile(jpeg, makeDirectionSphereJpeg(1024)));
  ASSERT_EQ(renderTestView(dir, jpeg, dir + "/jpeg.png"), 0);
  Image *reference = loadViewPng(dir + "/jpeg.png");
  ASSERT_NE(reference, nullptr);
  for (const HeifKind &kind : kHeifKinds) {
    SCOPED_TRACE(kind.ext);
    std::string path = encodeHeif(jpeg, kind);
    RunResult info = runCli(dir, {"info", path});
    EXPECT_NE(info.out.find("projection: Sphere"), std::string::npos) << info.out;
    std::string view = dir + "/" + kind.ext + ".png";
    ASSERT_EQ(renderTestView(dir, path, view), 0);
    Image *image = loadViewPng(view);
    EXPECT_GE(getImagePsnr(reference, image), 30);
    freeImage(image);
  }
  freeImage(reference);
}

// set does not write into a HEIF file: it says so, naming the file and the
// JPEG copy to make instead, and the file stays as it was; the copy carries
// the new position.
TEST(CliHEIF, SetWritesOnlyAJpegCopy) {
  NEED_HEIF_ENC();
  std::string dir = makeScratchDir();
  ASSERT_TRUE(writeWholeFile(dir + "/pano.jpg", makeDirectionSphereJpeg(512)));
  std::string heic = encodeHeif(dir + "/pano.jpg", kHeifKinds[0]);
  std::string before = readWholeFile(heic);
  RunResult r = runCli(dir, {"set", heic, "--lat", "10", "--lon", "20"});
  EXPECT_EQ(r.status, 1); // a failed command
  EXPECT_NE(r.err.find("'" + heic + "'"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("-o OUT.jpg"), std::string::npos) << r.err;
  EXPECT_EQ(readWholeFile(heic), before);

  r = runCli(dir, {"set", heic, "--lat", "10", "--lon", "20", "-o", dir + "/copy.jpg"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readWholeFile(heic), before);
  Still *copy = loadTestStill(dir + "/copy.jpg");
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(isStillFullSphere(copy));
  EXPECT_NEAR(copy->LatLon.lat, 10, 1e-6);
  EXPECT_NEAR(copy->LatLon.lon, 20, 1e-6);
  freeStill(copy);
}
