// The real viewer on a private X server: a program folder of its own with
// the viewer linked in and chosen settings, the viewer started there, and
// its window read back as the screen shows it.
#pragma once

#include "Background.h"
#include "DirectionSphere.h"
#include "TestSupport.h"
#include "XSession.h"
#include "shell/Instance.h"

#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

struct DesktopFixture : testing::Test {
  XSession x;
  std::string folder; // the viewer's program folder
  std::string viewer; // its program file there
  BackgroundProgram running;

  void SetUp() override {
    if (!haveProgram("Xvfb") || !haveProgram("xdotool") || !haveProgram("xwd"))
      GTEST_SKIP() << "Xvfb, xdotool or xwd missing";
    ASSERT_TRUE(x.start()) << "the X server did not start";
    folder = makeScratchDir();
    chmod(folder.c_str(), 0700);                  // also the viewer's runtime folder
    setenv("XDG_RUNTIME_DIR", folder.c_str(), 1); // where its socket is asked
    viewer = folder + "/Skylumen64";
    if (link(SKYLUMEN_VIEWER, viewer.c_str()) != 0)
      writeWholeFile(viewer, readWholeFile(SKYLUMEN_VIEWER));
    chmod(viewer.c_str(), 0755);
    // A window of known place and size, without bars, status or overlays,
    // and without the smoothing of minified views, which blends the colours
    // of the direction pictures where a view pel spans many picture pels.
    writeWholeFile(folder + "/Skylumen.ini",
                   "[Window]\nLeft=40\nTop=40\nWidth=800\nDepth=600\nState=0\nStateLast=0\n"
                   "HideMenu=1\nHideTitle=1\n[AppBase]\nShowNone=1\nSmoothMinify=0\n");
  }

  void TearDown() override {
    running.stop();
    x.stop();
  }

  void addStarters() {
    for (const char *name : {"Skylumen_starter.jpg", "Skylumen_startmini.jpg"})
      writeWholeFile(folder + "/" + name,
                     readWholeFile(std::string(SKY_SOURCE_DIR) + "/data/" + name));
  }

  std::string addFile(const std::string &name, const std::string &bytes) {
    writeWholeFile(folder + "/" + name, bytes);
    return folder + "/" + name;
  }

  std::vector<std::string> viewerEnvironment() {
    return {x.displayVariable(), "QT_QPA_PLATFORM=xcb", "XDG_RUNTIME_DIR=" + folder,
            "LSAN_OPTIONS=suppressions=" SKY_SOURCE_DIR "/tests/e2e/lsan.supp"};
  }

  // Starts the viewer with the arguments, kept running.
  void startViewer(const std::vector<std::string> &args) {
    std::vector<std::string> argv = {viewer};
    argv.insert(argv.end(), args.begin(), args.end());
    ASSERT_TRUE(running.start(argv, viewerEnvironment()));
  }

  // Runs a second start of the viewer to its end; its exit status.
  int startAgain(const std::vector<std::string> &args, double seconds) {
    BackgroundProgram second;
    std::vector<std::string> argv = {viewer};
    argv.insert(argv.end(), args.begin(), args.end());
    if (!second.start(argv, viewerEnvironment())) return -1;
    return second.wait(seconds);
  }

  // Waits until the viewer is idle: what the X server has sent it (keys and
  // clicks of a moment ago included) is handled, no job, load or redraw is
  // pending, and its window shows the result. True when it said so within
  // the seconds.
  bool waitIdle(double seconds = 90) {
    return waitForInstanceIdle(viewer.c_str(), static_cast<int>(seconds * 1000)) == 0;
  }

  // Waits until no load's progress window is up: one shown takes the
  // keyboard focus from the view for a moment, even after the picture's
  // title is there, so a key pressed then is lost.
  void waitForLoadWindow() {
    EXPECT_TRUE(waitIdle());
    EXPECT_TRUE(x.findWindows("^Loading image$").empty());
  }

  // Once the viewer is idle, its visible window whose title matches the
  // regular expression; empty when there is none.
  std::string windowOf(const std::string &title) {
    EXPECT_TRUE(waitIdle()) << "waiting for " << title;
    std::vector<std::string> ids = x.findWindows(title);
    return ids.empty() ? "" : ids[0];
  }

  // The window's picture; a failed read fails the test.
  Screenshot shoot(const std::string &id) {
    Screenshot shot;
    EXPECT_TRUE(x.screenshot(id, &shot));
    return shot;
  }

  // The direction shown at (x, y) from the top-left of the window.
  bool directionAt(const Screenshot &shot, int px, int py, double *lon, double *lat) {
    if (px < 0 || py < 0 || px >= shot.width || py >= shot.height) return false;
    const uint8_t *p = shot.at(px, py);
    return readDirectionColour(p[0], p[1], p[2], lon, lat);
  }

  // The canvas pel the view centres on: ((w + 1) / 2, (h + 1) / 2) counted
  // from the bottom, as a top-down point.
  static void centreOf(const Screenshot &shot, int *px, int *py) {
    *px = (shot.width + 1) / 2;
    *py = shot.height - 1 - (shot.height + 1) / 2;
  }

  // Saves the shot beside the test's files when a check fails.
  void keep(const Screenshot &shot, const char *name) {
    XSession::savePng(shot, folder + "/" + name + ".png");
  }
};
