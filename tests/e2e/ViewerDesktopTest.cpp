#include "DesktopFixture.h"

#include <sys/stat.h>

namespace {

const char SPHERE_ONE[] = "GPano:PoseHeadingDegrees=\"0\" GPano:InitialViewHeadingDegrees=\"60\" "
                          "GPano:InitialViewPitchDegrees=\"20\"";
const char SPHERE_TWO[] = "GPano:PoseHeadingDegrees=\"0\" GPano:InitialViewHeadingDegrees=\"-120\" "
                          "GPano:InitialViewPitchDegrees=\"-30\"";

// The centre of the window shows the direction expected, within a degree;
// right of it lies further round, above it higher up.
void expectCentredOn(DesktopFixture &t, const Screenshot &shot, double lon, double lat) {
  int cx, cy;
  DesktopFixture::centreOf(shot, &cx, &cy);
  double clon = 0, clat = 0, rlon = 0, rlat = 0, ulon = 0, ulat = 0;
  ASSERT_TRUE(t.directionAt(shot, cx, cy, &clon, &clat)) << "no sphere pel at the centre";
  EXPECT_LT(getDirectionDistance(clon, clat, lon, lat), 1.0) << clon << ", " << clat;
  ASSERT_TRUE(t.directionAt(shot, cx + 100, cy, &rlon, &rlat));
  ASSERT_TRUE(t.directionAt(shot, cx, cy - 100, &ulon, &ulat));
  EXPECT_GT(std::remainder(rlon - clon, 360), 2) << "right of the centre";
  EXPECT_GT(ulat, clat + 2) << "above the centre";
}

TEST_F(DesktopFixture, OpensAPanoramaAtItsInitialView) {
  std::string pano = addFile("dir_sphere.jpg", makeDirectionSphereJpeg(2048, SPHERE_ONE));
  startViewer({pano});
  std::string id = x.waitForWindow("^Skylumen - dir sphere; Sphere, ", 20);
  ASSERT_FALSE(id.empty()) << "no window titled with the picture";
  usleep(300000);
  Screenshot shot = shoot(id);
  EXPECT_EQ(shot.width, 800);
  EXPECT_EQ(shot.height, 600);
  expectCentredOn(*this, shot, 60, 20);
  if (HasFailure()) keep(shot, "opened");
}

TEST_F(DesktopFixture, SecondStartHandsItsPictureToTheRunningViewer) {
  std::string one = addFile("dir_sphere.jpg", makeDirectionSphereJpeg(2048, SPHERE_ONE));
  std::string two = addFile("second view.jpg", makeDirectionSphereJpeg(2048, SPHERE_TWO));
  startViewer({one});
  ASSERT_FALSE(x.waitForWindow("^Skylumen - dir sphere; Sphere, ", 20).empty());
  // From another working folder, by a relative name, with an option.
  char before[4096];
  ASSERT_NE(getcwd(before, sizeof before), nullptr);
  ASSERT_EQ(chdir(folder.c_str()), 0);
  int status = startAgain({"second view.jpg", "-logall"}, 15);
  ASSERT_EQ(chdir(before), 0);
  EXPECT_EQ(status, 0) << "the second start ends at once";
  std::string id = x.waitForWindow("^Skylumen - second view; Sphere, ", 20);
  ASSERT_FALSE(id.empty()) << "the running viewer did not open the picture";
  usleep(300000);
  Screenshot shot = shoot(id);
  expectCentredOn(*this, shot, -120, -30);
  struct stat st;
  EXPECT_NE(stat((folder + "/Skylumen-log.txt").c_str(), &st), 0)
      << "the second start writes no log";
  if (HasFailure()) keep(shot, "handed");
}

TEST_F(DesktopFixture, PictureThatFailsToLoadIsExplainedAndTheStarterShown) {
  addStarters();
  std::string broken = addFile("broken.jpg", "this is not a picture");
  startViewer({broken});
  std::string box = x.waitForWindow("^Skylumen notification$", 20);
  ASSERT_FALSE(box.empty()) << "no message box";
  x.key(box, "Return");
  EXPECT_TRUE(x.waitForNoWindow("^Skylumen notification$", 10));
  std::string id = x.waitForWindow("^Skylumen - Skylumen starter; Sphere, ", 20);
  EXPECT_FALSE(id.empty()) << "the starter picture is shown instead";
}

} // namespace
