/*
 * Drives the real viewer on the fixture's X desktop with direction-sphere panoramas, whose pels
 * the fixture's directionAt turns back into directions, so a screenshot tells which way the view
 * looks. Each test adds a picture, starts the viewer, finds its window by a title pattern and
 * waits until the viewer is idle before shooting or inspecting it. The hand-off tests make a
 * second start, later or at the same moment, and check that one process ends up with the pictures;
 * they also check that a start facing a held claim with no one answering opens a window of its
 * own. Looker keeps a single screenshot, and refresh replaces it after each action, so its lookups
 * read the latest view.
 */
#include "DesktopFixture.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

namespace {

// The two pictures differ only in initial view, heading 60 and pitch 20 against -120 and -30, so a
// window's centre tells which of them it shows.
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
  // An ASSERT here returns from this helper only, so the remaining checks are skipped but the
  // calling test goes on.
  ASSERT_TRUE(t.directionAt(shot, cx, cy, &clon, &clat)) << "no sphere pel at the centre";
  EXPECT_LT(getDirectionDistance(clon, clat, lon, lat), 1.0) << clon << ", " << clat;
  // Screen y grows downwards, so cy - 100 lies 100 pels above the centre.
  ASSERT_TRUE(t.directionAt(shot, cx + 100, cy, &rlon, &rlat));
  ASSERT_TRUE(t.directionAt(shot, cx, cy - 100, &ulon, &ulat));
  // std::remainder wraps the difference into -180..180: with clon 179 and rlon -178 it gives 3,
  // not -357, so a view across the seam still counts as further round.
  EXPECT_GT(std::remainder(rlon - clon, 360), 2) << "right of the centre";
  EXPECT_GT(ulat, clat + 2) << "above the centre";
}

TEST_F(DesktopFixture, OpensAPanoramaAtItsInitialView) {
  std::string pano = addFile("dir_sphere.jpg", makeDirectionSphereJpeg(2048, SPHERE_ONE));
  startViewer({pano});
  std::string id = windowOf("^Skylumen - dir sphere; Sphere, ");
  ASSERT_FALSE(id.empty()) << "no window titled with the picture";
  ASSERT_TRUE(waitIdle());
  Screenshot shot = shoot(id);
  // A fresh start is expected to give a window 800 by 600 inside.
  EXPECT_EQ(shot.width, 800);
  EXPECT_EQ(shot.height, 600);
  expectCentredOn(*this, shot, 60, 20);
  // The screenshot is kept for inspection only when a check failed.
  if (HasFailure()) keep(shot, "opened");
}

TEST_F(DesktopFixture, SecondStartHandsItsPictureToTheRunningViewer) {
  std::string one = addFile("dir_sphere.jpg", makeDirectionSphereJpeg(2048, SPHERE_ONE));
  std::string two = addFile("second view.jpg", makeDirectionSphereJpeg(2048, SPHERE_TWO));
  startViewer({one});
  ASSERT_FALSE(windowOf("^Skylumen - dir sphere; Sphere, ").empty());
  // From another working folder, by a relative name, with an option.
  char before[4096];
  ASSERT_NE(getcwd(before, sizeof before), nullptr);
  // The second start runs from the pictures' folder, so it must resolve "second view.jpg", with
  // its space, against its own working folder.
  ASSERT_EQ(chdir(folder.c_str()), 0);
  int status = startAgain({"second view.jpg", "-logall"}, 15);
  // The folder is put back before the status is checked, so a failing check cannot leave it
  // changed for later tests.
  ASSERT_EQ(chdir(before), 0);
  EXPECT_EQ(status, 0) << "the second start ends at once";
  std::string id = windowOf("^Skylumen - second view; Sphere, ");
  ASSERT_FALSE(id.empty()) << "the running viewer did not open the picture";
  ASSERT_TRUE(waitIdle());
  Screenshot shot = shoot(id);
  expectCentredOn(*this, shot, -120, -30);
  // Even with -logall, the start that hands its picture over leaves no log file behind.
  struct stat st;
  EXPECT_NE(stat((folder + "/Skylumen-log.txt").c_str(), &st), 0)
      << "the second start writes no log";
  if (HasFailure()) keep(shot, "handed");
}

// Two starts at the same moment: one becomes the viewer, the other hands it
// its picture and ends; one process shows both pictures.
TEST_F(DesktopFixture, SimultaneousStartsMakeOneViewerWithTwoWindows) {
  std::string one = addFile("first.jpg", makeDirectionSphereJpeg(1024, SPHERE_ONE));
  std::string two = addFile("second.jpg", makeDirectionSphereJpeg(1024, SPHERE_TWO));
  BackgroundProgram other;
  startViewer({one});
  // The second start runs as its own process, at once, so both race for the claim.
  ASSERT_TRUE(other.start({viewer, two}, viewerEnvironment()));
  // Whichever of the two did not claim the program hands its file over and
  // ends; the other keeps running.
  int firstEnded = -1, otherEnded = -1;
  // Both starts are polled, each wait given 0.05 seconds, for at most 300 rounds; the loop stops
  // once either has ended with status 0.
  for (int i = 0; i < 300 && firstEnded != 0 && otherEnded != 0; i++) {
    firstEnded = running.wait(0.05);
    otherEnded = other.wait(0.05);
  }
  // Comparing the two bools with != is an exclusive or: exactly one start ended with status 0.
  EXPECT_TRUE((firstEnded == 0) != (otherEnded == 0))
      << "exactly one start ends (" << firstEnded << ", " << otherEnded << ")";
  EXPECT_FALSE(windowOf("^Skylumen - first; Sphere, ").empty());
  EXPECT_FALSE(windowOf("^Skylumen - second; Sphere, ").empty());
  // Two windows in all shows that neither picture was opened twice.
  EXPECT_EQ(x.findWindows("^Skylumen - (first|second); Sphere, ").size(), 2u);
  other.stop();
}

// A start that finds the program claimed but nobody answering (a viewer that
// hangs) says so on its terminal and opens a window of its own, with a
// transient folder of its own, rather than vanishing.
TEST_F(DesktopFixture, StartThatCannotHandOffOpensItsOwnWindow) {
  std::string pano = addFile("alone.jpg", makeDirectionSphereJpeg(1024, SPHERE_ONE));
  char path[4096];
  formatInstanceClaimPath(viewer.c_str(), path, sizeof path);
  int claim = open(path, O_RDWR | O_CREAT, 0600);
  ASSERT_GE(claim, 0);
  // Holding an exclusive flock on the viewer's claim file makes the program look taken while
  // nothing answers.
  ASSERT_EQ(flock(claim, LOCK_EX), 0) << "the claim of a viewer that does not answer";
  std::string err = folder + "/err.txt";
  BackgroundProgram alone;
  // The shell takes viewer, picture and error file as $0, $1 and $2, so names need no quoting;
  // exec puts the viewer in the shell's place, with standard error in err.txt.
  ASSERT_TRUE(alone.start({"sh", "-c", "exec \"$0\" \"$1\" 2>\"$2\"", viewer, pano, err},
                          viewerEnvironment()));
  // Thirty seconds leaves room for the 5-second wait the message below reports.
  EXPECT_FALSE(x.waitForWindow("^Skylumen - alone; Sphere, ", 30).empty()) << readWholeFile(err);
  EXPECT_NE(readWholeFile(err).find("did not take this start's files within 5 seconds; opening a "
                                    "window of its own"),
            std::string::npos)
      << readWholeFile(err);
  struct stat st;
  // No transient folder appears in the program folder, which the held claim stands for.
  EXPECT_NE(stat((folder + "/Skylumen_transient64").c_str(), &st), 0)
      << "the folder of the viewer that holds the program is not touched";
  alone.stop();
  // The claim is let go only after the lone viewer has been stopped.
  close(claim);
}

TEST_F(DesktopFixture, InitialViewRollIsDrawnLevel) {
  std::string pano =
      addFile("rolled.jpg", makeDirectionSphereJpeg(2048, "GPano:PoseHeadingDegrees=\"0\" "
                                                          "GPano:PoseRollDegrees=\"0\" "
                                                          "GPano:InitialViewHeadingDegrees=\"30\" "
                                                          "GPano:InitialViewRollDegrees=\"10\""));
  startViewer({pano});
  std::string id = windowOf("^Skylumen - rolled; Sphere, ");
  ASSERT_FALSE(id.empty());
  ASSERT_TRUE(waitIdle());
  Screenshot shot = shoot(id);
  // With an initial roll of 10, the centre is still expected at heading 30, pitch 0.
  expectCentredOn(*this, shot, 30, 0);
  if (HasFailure()) keep(shot, "rolled");
}

TEST_F(DesktopFixture, PictureThatFailsToLoadIsExplainedAndTheStarterShown) {
  addStarters();
  std::string broken = addFile("broken.jpg", "this is not a picture");
  startViewer({broken});
  std::string box = windowOf("^Skylumen notification$");
  ASSERT_FALSE(box.empty()) << "no message box";
  // Return dismisses the box; only afterwards is it expected gone and the starter shown.
  x.key(box, "Return");
  EXPECT_EQ(windowOf("^Skylumen notification$"), "");
  std::string id = windowOf("^Skylumen - Skylumen starter; Sphere, ");
  EXPECT_FALSE(id.empty()) << "the starter picture is shown instead";
}

} // namespace

namespace {

// The direction at (x, y) of a fresh screenshot of the window.
struct Looker {
  // A reference to the fixture, so a Looker must not outlive its test.
  DesktopFixture &t;
  std::string id;
  Screenshot shot;
  // A fresh screenshot once the viewer has done what it was asked.
  void refresh() {
    // EXPECT rather than ASSERT, so a viewer that never goes idle is reported and still shot.
    EXPECT_TRUE(t.waitIdle());
    shot = t.shoot(id);
  }
  bool at(int x, int y, double *lon, double *lat) { return t.directionAt(shot, x, y, lon, lat); }
  bool centre(double *lon, double *lat) {
    int cx, cy;
    DesktopFixture::centreOf(shot, &cx, &cy);
    return at(cx, cy, lon, lat);
  }
  // The angle 200 pels across the centre spans.
  double span() {
    int cx, cy;
    DesktopFixture::centreOf(shot, &cx, &cy);
    double l1, b1, l2, b2;
    // -1 when either end misses the sphere; the test's check that the span is above 0 catches it.
    if (!at(cx - 100, cy, &l1, &b1) || !at(cx + 100, cy, &l2, &b2)) return -1;
    return getDirectionDistance(l1, b1, l2, b2);
  }
};

TEST_F(DesktopFixture, KeysDragAndTheContextMenuTurnAndZoomTheView) {
  std::string pano =
      addFile("keys.jpg", makeDirectionSphereJpeg(2048, "GPano:PoseHeadingDegrees=\"0\" "
                                                        "GPano:InitialViewHeadingDegrees=\"0\" "
                                                        "GPano:InitialViewPitchDegrees=\"0\""));
  startViewer({pano});
  Looker look{*this, windowOf("^Skylumen - keys; Sphere, "), {}};
  ASSERT_FALSE(look.id.empty());
  // Lookups need the loaded picture drawn, so the first refresh follows the load.
  waitForLoadWindow();
  look.refresh();
  double lon, lat;
  ASSERT_TRUE(look.centre(&lon, &lat));
  EXPECT_LT(getDirectionDistance(lon, lat, 0, 0), 1.0);

  struct Step {
    const char *keys;
    double lon, lat; // the centre after them
  } steps[] = {{"Right", 15, 0}, {"Up", 15, 5}, {"h", 15, 0}};
  for (const Step &s : steps) {
    x.key(look.id, s.keys);
    look.refresh();
    ASSERT_TRUE(look.centre(&lon, &lat)) << s.keys;
    EXPECT_LT(getDirectionDistance(lon, lat, s.lon, s.lat), 1.0)
        << s.keys << ": " << lon << ", " << lat;
  }
  x.key(look.id, "z");
  look.refresh();
  ASSERT_TRUE(look.centre(&lon, &lat));
  EXPECT_GT(lat, 89) << "the zenith";
  // h levels the view from the zenith, so both spans are measured along the horizon.
  x.key(look.id, "h");
  look.refresh();
  double wide = look.span();
  x.key(look.id, "i");
  look.refresh();
  double narrow = look.span();
  EXPECT_GT(wide, 0);
  // A 3 percent margin keeps rounding in directionAt from passing a zoom that did nothing.
  EXPECT_LT(narrow, wide * 0.97) << "200 pels span a smaller angle after zooming in";

  // The direction grabbed with the left button stays under the mouse.
  int cx, cy;
  centreOf(look.shot, &cx, &cy);
  double glon, glat;
  ASSERT_TRUE(look.at(cx - 150, cy, &glon, &glat));
  x.xdotool({"mousemove", "--window", look.id, std::to_string(cx - 150), std::to_string(cy)});
  x.xdotool({"mousedown", "1"});
  // Ten moves of 20 right and 8 down take the mouse from (cx - 150, cy) to (cx + 50, cy + 80),
  // where the grabbed direction is looked up.
  for (int i = 1; i <= 10; i++)
    x.xdotool({"mousemove", "--window", look.id, std::to_string(cx - 150 + 20 * i),
               std::to_string(cy + 8 * i)});
  x.xdotool({"mouseup", "1"});
  look.refresh();
  ASSERT_TRUE(look.at(cx + 50, cy + 80, &lon, &lat));
  EXPECT_LT(getDirectionDistance(lon, lat, glon, glat), 1.0) << lon << ", " << lat;

  // The context menu, item chosen by its key: "Zoom &in" zooms about the point.
  std::string before = x.windowTitle(look.id);
  x.xdotool({"mousemove", "--window", look.id, std::to_string(cx), std::to_string(cy)});
  // The right button opens the context menu at the centre; the key i then picks the item marked by
  // it.
  x.xdotool({"click", "3"});
  EXPECT_TRUE(waitIdle());
  x.xdotool({"key", "i"});
  EXPECT_TRUE(waitIdle());
  std::string after = x.windowTitle(look.id);
  // The title carries the zoom, so a changed title shows the menu item acted.
  EXPECT_NE(after, before) << "the zoom in the title changed";
  // look.shot is the last refreshed screenshot, taken before the menu zoom.
  if (HasFailure()) keep(look.shot, "keys");
}

} // namespace
