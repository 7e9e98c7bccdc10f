// The real viewer stepping through a folder with Page Down and Page Up, and
// saving a change of geography with Ctrl+S.
#include "DesktopFixture.h"
#include "RunProgram.h"

#include <sys/stat.h>

namespace {

// The three pictures are the same bytes, so only the title tells them apart. The steps expect name
// order with numbers read as numbers (pic1, pic2, pic10), and notes.txt is never reached.
TEST_F(DesktopFixture, PageKeysStepThroughTheFolderInNameOrder) {
  std::string trip = folder + "/trip";
  mkdir(trip.c_str(), 0755);
  std::string picture = makeDirectionSphereJpeg(512);
  for (const char *name : {"pic10.jpg", "pic2.jpg", "pic1.jpg"})
    writeWholeFile(trip + "/" + name, picture);
  writeWholeFile(trip + "/notes.txt", "no picture");
  startViewer({trip + "/pic1.jpg"});
  std::string id = windowOf("^Skylumen - pic1; Sphere, ");
  ASSERT_FALSE(id.empty()) << "no window titled with the picture";
  // Next on pic10, the last picture, leaves the title unchanged, and ctrl+Next from pic1 goes
  // straight to pic10.
  struct Step {
    const char *key, *title;
  } steps[] = {
      {"Next", "Skylumen - pic2; "},  {"Next", "Skylumen - pic10; "},
      {"Next", "Skylumen - pic10; "}, {"Prior", "Skylumen - pic2; "},
      {"Prior", "Skylumen - pic1; "}, {"ctrl+Next", "Skylumen - pic10; "},
  };
  for (const Step &s : steps) {
    SCOPED_TRACE(std::string(s.key) + " to " + s.title);
    waitForLoadWindow();
    x.key(id, s.key);
    EXPECT_TRUE(waitIdle());
    // rfind at position 0 is 0 only when the title begins with the expected text.
    EXPECT_EQ(x.windowTitle(id).rfind(s.title, 0), 0u) << x.windowTitle(id);
  }
}

TEST_F(DesktopFixture, CtrlSSavesAChangeOfNorth) {
  if (!haveProgram("exiftool") || !haveProgram("djpeg"))
    GTEST_SKIP() << "exiftool or djpeg missing";
  std::string pano = addFile("north.jpg", makeDirectionSphereJpeg(1024));
  std::string before;
  // The decoded pels from before the save, compared with those after it to show the picture data
  // were not re-encoded.
  ASSERT_EQ(runProgram({"djpeg", "-ppm", pano}, &before), 0);
  startViewer({pano});
  std::string id = windowOf("^Skylumen - north; Sphere, ");
  ASSERT_FALSE(id.empty());
  ASSERT_TRUE(waitIdle());
  Screenshot shot = shoot(id);
  int cx, cy;
  centreOf(shot, &cx, &cy);
  // "Set North" from the context menu, pressed right of the centre: the
  // fifth item the keys reach (save view, enhance, fill zenith, the rotate
  // menu).
  x.xdotool({"mousemove", "--window", id, std::to_string(cx + 100), std::to_string(cy)});
  x.xdotool({"click", "3"});
  EXPECT_TRUE(waitIdle());
  x.xdotool({"key", "--delay", "80", "Down", "Down", "Down", "Down", "Down", "Return"});
  EXPECT_TRUE(waitIdle());
  x.key(id, "ctrl+s");
  std::string box = windowOf("^Skylumen notification$");
  ASSERT_FALSE(box.empty()) << "no message about the save";
  // Return closes the message box; the next windowOf expects no such window to be left.
  x.key(box, "Return");
  EXPECT_EQ(windowOf("^Skylumen notification$"), "");

  std::string direction, ref, after;
  runProgram({"exiftool", "-n", "-s3", "-GPSImgDirection", pano}, &direction);
  runProgram({"exiftool", "-s3", "-GPSImgDirectionRef", pano}, &ref);
  EXPECT_FALSE(direction.empty()) << "North saved";
  // The "0" prefix keeps std::stod from throwing when exiftool printed nothing. A value above 1
  // shows north was moved away from zero.
  EXPECT_GT(std::stod("0" + direction), 1);
  // Without -n, exiftool prints the reference as a word, so true north reads "True".
  EXPECT_EQ(ref.substr(0, 4), "True");
  ASSERT_EQ(runProgram({"djpeg", "-ppm", pano}, &after), 0);
  EXPECT_TRUE(after == before) << "the picture data are kept";
  EXPECT_EQ(x.windowTitle(id).rfind("Skylumen - north; Sphere, ", 0), 0u) << "still running";
}

} // namespace
