#include "DesktopFixture.h"

namespace {

// "#" turns the grid on for every view; Ctrl+Q ends the program, which
// writes its settings; the next start without a file shows the last picture.
TEST_F(DesktopFixture, SettingsAndTheLastPictureOutliveTheRun) {
  std::string pano =
      addFile("remembered.jpg", makeDirectionSphereJpeg(1024, "GPano:PoseHeadingDegrees=\"0\""));
  startViewer({pano});
  std::string id = x.waitForWindow("^Skylumen - remembered; Sphere, ", 20);
  ASSERT_FALSE(id.empty()) << "no window titled with the picture";
  x.key(id, "numbersign");
  usleep(300000);
  x.key(id, "ctrl+q");
  EXPECT_EQ(running.wait(20), 0) << "Ctrl+Q ends the program";

  std::string ini = readWholeFile(folder + "/Skylumen.ini");
  EXPECT_NE(ini.find("\nShowGrid=1\n"), std::string::npos) << ini;
  EXPECT_NE(ini.find("\nImageLoad=" + pano + "\n"), std::string::npos) << ini;

  startViewer({});
  EXPECT_FALSE(x.waitForWindow("^Skylumen - remembered; Sphere, ", 20).empty())
      << "a start with no file shows the last picture";
}

} // namespace
