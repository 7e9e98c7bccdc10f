#include "DesktopFixture.h"

#include <sys/stat.h>

namespace {

// "#" turns the grid on for every view; Ctrl+Q ends the program, which
// writes its settings (and, with no diagnostic option, prints nothing); the
// next start without a file shows the last picture.
TEST_F(DesktopFixture, SettingsAndTheLastPictureOutliveTheRun) {
  std::string pano =
      addFile("remembered.jpg", makeDirectionSphereJpeg(1024, "GPano:PoseHeadingDegrees=\"0\""));
  startViewer({pano});
  std::string id = windowOf("^Skylumen - remembered; Sphere, ");
  ASSERT_FALSE(id.empty()) << "no window titled with the picture";
  x.key(id, "numbersign");
  ASSERT_TRUE(waitIdle());
  x.key(id, "ctrl+q");
  EXPECT_EQ(running.wait(20), 0) << "Ctrl+Q ends the program";
  EXPECT_EQ(running.output(), "") << "a run without diagnostics prints nothing";

  std::string ini = readWholeFile(folder + "/Skylumen.ini");
  EXPECT_NE(ini.find("\nShowGrid=1\n"), std::string::npos) << ini;
  EXPECT_NE(ini.find("\nImageLoad=" + pano + "\n"), std::string::npos) << ini;

  startViewer({});
  EXPECT_FALSE(windowOf("^Skylumen - remembered; Sphere, ").empty())
      << "a start with no file shows the last picture";
}

// With the console shown (which refuses to close), closing the last view
// window ends the program all the same: the settings are written, the
// transient folder is removed, and in test mode nothing is left unfreed
// (else a box would hold the exit).
TEST_F(DesktopFixture, TheRunEndsWithTheLastViewWindowWhenTheConsoleIsShown) {
  std::string pano =
      addFile("consoled.jpg", makeDirectionSphereJpeg(1024, "GPano:PoseHeadingDegrees=\"0\""));
  startViewer({pano, "-test"});
  std::string id = windowOf("^Skylumen - consoled; Sphere, ");
  ASSERT_FALSE(id.empty()) << "no window titled with the picture";
  EXPECT_FALSE(windowOf("^Skylumen console window$").empty()) << "the console shows";
  struct stat st;
  EXPECT_EQ(stat((folder + "/Skylumen_transient64").c_str(), &st), 0);
  x.key(id, "numbersign");
  ASSERT_TRUE(waitIdle());
  x.key(id, "ctrl+q");
  EXPECT_EQ(running.wait(20), 0) << "the program ends with its last view window";
  EXPECT_NE(running.output().find("makeAppBase initialised"), std::string::npos)
      << "what the console shows in test mode also reaches standard output";
  std::string ini = readWholeFile(folder + "/Skylumen.ini");
  EXPECT_NE(ini.find("\nShowGrid=1\n"), std::string::npos) << "the settings are written: " << ini;
  EXPECT_NE(stat((folder + "/Skylumen_transient64").c_str(), &st), 0)
      << "the transient folder is removed";
}

} // namespace
