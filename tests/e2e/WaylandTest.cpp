// The real viewer on a Wayland compositor: Debian's weston, headless, in a
// runtime folder of the test's own, the viewer on Qt's own Wayland platform,
// the screen read back with weston's screenshooter.
#include "Background.h"
#include "DirectionSphere.h"
#include "RunProgram.h"
#include "TestSupport.h"
#include "shell/Instance.h"

#include <gtest/gtest.h>

#include <lodepng.h>

#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <poll.h>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const char SOCKET[] = "skylumen-wayland";

// weston's headless screen.
const int SCREEN_W = 1024, SCREEN_H = 768;

double getSeconds() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

// Waits until the file name appears in the folder (told by inotify, not
// looked for over and over), at most seconds. True when it is there.
bool waitForCreation(const std::string &folder, const std::string &name, double seconds) {
  int watch = inotify_init1(IN_CLOEXEC);
  if (watch < 0) return false;
  inotify_add_watch(watch, folder.c_str(), IN_CREATE | IN_MOVED_TO);
  std::string path = folder + "/" + name;
  struct stat st;
  bool there = stat(path.c_str(), &st) == 0;
  for (double end = getSeconds() + seconds; !there && getSeconds() < end;) {
    struct pollfd p = {watch, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>((end - getSeconds()) * 1000) + 1) == 1) {
      char events[4096];
      if (read(watch, events, sizeof events) < 0) break;
    }
    there = stat(path.c_str(), &st) == 0;
  }
  close(watch);
  return there;
}

struct WaylandFixture : testing::Test {
  std::string folder;  // the viewer's program folder
  std::string runtime; // the runtime folder: the program folder, or a shorter one
  BackgroundProgram weston, viewer;

  void SetUp() override {
    if (!haveProgram("weston") || !haveProgram("weston-screenshooter"))
      GTEST_SKIP() << "weston missing";
    folder = makeScratchDir();
    chmod(folder.c_str(), 0700);
    runtime = folder;
    // A socket's path must fit in 108 bytes, which a deep scratch folder passes.
    char shorter[] = "/tmp/skylumen-wayland-XXXXXX";
    if (runtime.size() + sizeof SOCKET + 1 > 108) runtime = mkdtemp(shorter) ? shorter : "/tmp";
    std::string program = folder + "/Skylumen64";
    if (link(SKYLUMEN_VIEWER, program.c_str()) != 0)
      writeWholeFile(program, readWholeFile(SKYLUMEN_VIEWER));
    chmod(program.c_str(), 0755);
    // Settings saved by another desktop: a place Wayland does not let the
    // viewer take, which must stay in the settings as it was.
    writeWholeFile(folder + "/Skylumen.ini",
                   "[Window]\nLeft=40\nTop=50\nWidth=800\nDepth=600\nState=0\nStateLast=0\n"
                   "HideMenu=1\nHideTitle=0\n[AppBase]\nShowNone=1\nSmoothMinify=0\n");
    // The screenshooter is one of weston's debugging protocols.
    ASSERT_TRUE(weston.start(
        {"weston", "--backend=headless-backend.so", "--use-pixman", "--debug", "--no-config",
         "--idle-time=0", std::string("--socket=") + SOCKET, "--width=" + std::to_string(SCREEN_W),
         "--height=" + std::to_string(SCREEN_H), "--log=" + folder + "/weston.log"},
        {"XDG_RUNTIME_DIR=" + runtime}));
    ASSERT_TRUE(waitForCreation(runtime, SOCKET, 20))
        << "weston did not start: " << readWholeFile(folder + "/weston.log");
  }

  void TearDown() override {
    viewer.stop();
    weston.stop();
    if (runtime != folder) std::filesystem::remove_all(runtime);
  }

  // The screen as weston shows it, R, G, B pels top-down; empty when the
  // screenshooter fails.
  std::vector<unsigned char> shootScreen() {
    std::vector<unsigned char> rgb;
    char before[4096];
    if (!getcwd(before, sizeof before) || chdir(folder.c_str()) != 0) return rgb;
    std::string out;
    int rc = runProgram({"env", "XDG_RUNTIME_DIR=" + runtime,
                         std::string("WAYLAND_DISPLAY=") + SOCKET, "weston-screenshooter"},
                        "", &out);
    EXPECT_EQ(chdir(before), 0);
    if (rc != 0) return rgb;
    DIR *dir = opendir(folder.c_str());
    std::string shot;
    while (dirent *e = dir ? readdir(dir) : nullptr)
      if (std::string(e->d_name).rfind("wayland-screenshot", 0) == 0)
        shot = folder + "/" + e->d_name;
    if (dir) closedir(dir);
    unsigned char *pels = nullptr;
    unsigned w = 0, h = 0;
    if (!shot.empty() && lodepng_decode24_file(&pels, &w, &h, shot.c_str()) == 0 && w == SCREEN_W &&
        h == SCREEN_H)
      rgb.assign(pels, pels + size_t(w) * h * 3);
    std::free(pels);
    unlink(shot.c_str());
    return rgb;
  }
};

// The share of the screen that shows the direction sphere, and whether any
// of it shows the direction (lon, lat) within a degree.
double getSphereShare(const std::vector<unsigned char> &rgb, double lon, double lat, bool *seen) {
  long sphere = 0;
  *seen = false;
  for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
    double l = 0, b = 0;
    if (!readDirectionColour(rgb[i], rgb[i + 1], rgb[i + 2], &l, &b)) continue;
    sphere++;
    if (getDirectionDistance(l, b, lon, lat) < 1) *seen = true;
  }
  return double(sphere) / (SCREEN_W * SCREEN_H);
}

} // namespace

// The viewer draws its picture on weston and ends on SIGTERM, leaving the
// window's place kept in its settings as it was.
TEST_F(WaylandFixture, ViewerDrawsAndEndsOnSigterm) {
  std::string pano = folder + "/dir_sphere.jpg";
  writeWholeFile(pano, makeDirectionSphereJpeg(2048, "GPano:PoseHeadingDegrees=\"0\" "
                                                     "GPano:InitialViewHeadingDegrees=\"60\" "
                                                     "GPano:InitialViewPitchDegrees=\"20\""));
  ASSERT_TRUE(viewer.start({folder + "/Skylumen64", pano},
                           {"XDG_RUNTIME_DIR=" + runtime, std::string("WAYLAND_DISPLAY=") + SOCKET,
                            "QT_QPA_PLATFORM=wayland", "DISPLAY=",
                            "LSAN_OPTIONS=suppressions=" SKY_SOURCE_DIR "/tests/e2e/lsan.supp"}));
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1); // where the viewer's socket is asked
  EXPECT_EQ(waitForInstanceIdle((folder + "/Skylumen64").c_str(), 30000), 0)
      << "the viewer has drawn its picture";
  // The compositor puts what the viewer drew on the screen at its next frame.
  double share = 0;
  bool centre = false;
  for (double end = getSeconds() + 10; getSeconds() < end && !(share > 0.2 && centre);) {
    std::vector<unsigned char> rgb = shootScreen();
    if (!rgb.empty()) share = getSphereShare(rgb, 60, 20, &centre);
  }
  EXPECT_GT(share, 0.2) << "the picture is not on the screen";
  EXPECT_TRUE(centre) << "the initial view's direction is not shown";

  ASSERT_TRUE(viewer.running()) << "the viewer ended early";
  kill(viewer.pid(), SIGTERM);
  viewer.wait(10);
  EXPECT_FALSE(viewer.running()) << "the viewer did not end on SIGTERM";
  std::string settings = readWholeFile(folder + "/Skylumen.ini");
  EXPECT_NE(settings.find("Left=40\n"), std::string::npos) << settings;
  EXPECT_NE(settings.find("Top=50\n"), std::string::npos) << settings;
}
