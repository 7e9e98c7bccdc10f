#include "DesktopFixture.h"
#include "MakeJpeg.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <vector>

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

// Starts openbox on the test's X server and waits until it runs.
bool startOpenbox(XSession &x, BackgroundProgram *manager) {
  return manager->start({"openbox", "--sm-disable", "--startup", "echo openbox-ready"},
                        {x.displayVariable()}) &&
         manager->waitForLine("openbox-ready", 20);
}

// The outer size the settings give the window, read back from them after
// the run, and the size of the window's inside as the X server has it.
struct RunSize {
  std::string saved; // "Width x Depth" from the settings
  std::string inner; // "width x height" of the window itself
};

// Under a window manager, which frames the window only once it is shown,
// the window keeps its size from run to run: the saved size is the outer
// one, frame included.
TEST_F(DesktopFixture, WindowKeepsItsSizeOverRestartsUnderAWindowManager) {
  if (!haveProgram("openbox")) GTEST_SKIP() << "openbox missing";
  BackgroundProgram manager;
  ASSERT_TRUE(startOpenbox(x, &manager)) << "openbox did not start";
  addStarters();
  writeWholeFile(folder + "/Skylumen.ini",
                 "[Window]\nLeft=40\nTop=40\nWidth=1024\nDepth=640\nState=0\nStateLast=0\n"
                 "HideMenu=0\nHideTitle=0\n[AppBase]\nShowNone=1\n");
  auto key = [](const std::string &ini, const std::string &name) {
    size_t at = ini.find("\n" + name + "=");
    return at == std::string::npos
               ? std::string()
               : ini.substr(at + name.size() + 2, ini.find('\n', at + 1) - at - name.size() - 2);
  };
  std::vector<RunSize> runs;
  for (int run = 1; run <= 3; run++) {
    SCOPED_TRACE(run);
    startViewer({});
    std::string id = windowOf("^Skylumen - Skylumen starter");
    ASSERT_FALSE(id.empty()) << "no window on the starter picture";
    std::string geometry = x.xdotool({"getwindowgeometry", id});
    size_t at = geometry.find("Geometry: ");
    std::string inner = at == std::string::npos ? "" : geometry.substr(at + 10);
    while (!inner.empty() && inner.back() == '\n') inner.pop_back();
    x.key(id, "ctrl+q");
    ASSERT_EQ(running.wait(20), 0);
    std::string ini = readWholeFile(folder + "/Skylumen.ini");
    runs.push_back({key(ini, "Width") + "x" + key(ini, "Depth"), inner});
    EXPECT_EQ(runs.back().saved, "1024x640") << ini;
    EXPECT_EQ(runs.back().inner, runs.front().inner) << "the window does not grow";
  }
  for (const RunSize &r : runs)
    std::printf("saved %s, window %s\n", r.saved.c_str(), r.inner.c_str());
}

// The window's place and inside size as the X server has them.
struct WindowPlace {
  int x = 0, y = 0, width = 0, height = 0;
};

bool getWindowPlace(XSession &x, const std::string &id, WindowPlace *p) {
  std::smatch m;
  std::string g = x.xdotool({"getwindowgeometry", id});
  if (!std::regex_search(g, m,
                         std::regex("Position: (-?[0-9]+),(-?[0-9]+)[^]*Geometry: "
                                    "([0-9]+)x([0-9]+)")))
    return false;
  *p = {std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4])};
  return true;
}

// Leaving full screen (F11 again, or Esc) or maximised (a double click on
// the title bar) gives a plain picture its window back where it was, at its
// size and zoom, under a window manager that reports the restored window
// only after the viewer has gone on.
TEST_F(DesktopFixture, LeavingFullScreenOrMaximisedGivesAPictureItsWindowBack) {
  if (!haveProgram("openbox")) GTEST_SKIP() << "openbox missing";
  BackgroundProgram manager;
  ASSERT_TRUE(startOpenbox(x, &manager)) << "openbox did not start";
  writeWholeFile(folder + "/Skylumen.ini",
                 "[Window]\nLeft=60\nTop=80\nWidth=1024\nDepth=640\nState=0\nStateLast=0\n"
                 "HideMenu=0\nHideTitle=0\n[AppBase]\nShowNone=1\n");
  std::string plain =
      addFile("plain.jpg", encodeJpeg(1200, 800, 3, JCS_RGB, 90, [](int r, unsigned char *samples) {
                for (int i = 0; i < 1200 * 3; i++)
                  samples[i] = static_cast<unsigned char>((i / 3 + r) & 0xFF);
              }));
  startViewer({plain});
  std::string id = windowOf("^Skylumen - plain; ");
  ASSERT_FALSE(id.empty()) << "no window on the plain picture";
  WindowPlace before, wide, after;
  ASSERT_TRUE(getWindowPlace(x, id, &before));
  std::string title = x.xdotool({"getwindowname", id});
  // The title bar, above the menu bar at the top of the window.
  std::string titleBarX = std::to_string(before.x + 200), titleBarY = std::to_string(before.y - 30);
  struct Way {
    const char *name;
    std::vector<std::string> widen, leave; // xdotool commands, or keys when one word
  } ways[] = {
      {"F11 twice", {"F11"}, {"F11"}},
      {"F11, Esc", {"F11"}, {"Escape"}},
      {"maximise, restore",
       {"mousemove", titleBarX, titleBarY, "click", "--repeat", "2", "--delay", "80", "1"},
       {"mousemove", titleBarX, "5", "click", "--repeat", "2", "--delay", "80", "1"}},
  };
  // The desktop reports the restored window after the viewer has gone on,
  // so the viewer may be idle before the last report comes: the title is
  // read again, the viewer idle each time, for a few seconds at most.
  auto waitForTitle = [&](const std::string &window, const std::string &wanted) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::string now = x.xdotool({"getwindowname", window});
    while (now != wanted && std::chrono::steady_clock::now() < end && waitIdle())
      now = x.xdotool({"getwindowname", window});
    return now;
  };
  auto act = [&](const std::vector<std::string> &what) {
    if (what.size() == 1)
      x.key(id, what[0]);
    else
      x.xdotool(what);
    return waitIdle();
  };
  for (const Way &way : ways) {
    SCOPED_TRACE(way.name);
    ASSERT_TRUE(act(way.widen));
    ASSERT_TRUE(getWindowPlace(x, id, &wide));
    EXPECT_EQ(wide.width, 1280) << "the window fills the screen's width";
    ASSERT_TRUE(act(way.leave));
    ASSERT_TRUE(getWindowPlace(x, id, &after));
    EXPECT_EQ(after.width, before.width);
    EXPECT_EQ(after.height, before.height);
    EXPECT_LE(std::abs(after.x - before.x), 2);
    EXPECT_LE(std::abs(after.y - before.y), 2);
    EXPECT_EQ(waitForTitle(id, title), title) << "the zoom fitted again";
  }
}

} // namespace
