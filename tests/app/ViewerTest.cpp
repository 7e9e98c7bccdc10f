#include "ViewerFixture.h"

#include "app/Startup.h"
#include "app/ViewDraw.h"
#include "app/ViewLife.h"
#include "app/ViewLoad.h"
#include "app/ViewTitle.h"
#include "foundation/Utility.h"
#include "image/JPG.h"
#include "image/Levels.h"
#include "shell/Canvas.h"
#include "shell/ProgressBar.h"
#include "still/Still.h"

#include <QWidget>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

std::string titleOf(PanView *view) {
  return getWindowHandle(view->window)->windowTitle().toStdString();
}

// The direction shown at canvas pel (x, y), y from the bottom; false when
// the pel is no pel of the direction sphere.
bool readCanvasDirection(PanView *view, int x, int y, double *lon, double *lat) {
  Canvas *c = view->window->canvas;
  const uint8_t *p = c->pels + (static_cast<size_t>(y) * c->width + x) * 4;
  return readDirectionColour(p[2], p[1], p[0], lon, lat);
}

TEST_F(ViewerFixture, NamedPictureIsLoadedDrawnAndRemembered) {
  std::string path = addFile("dir_sphere.jpg",
                             makeDirectionSphereJpeg(1024, "GPano:PoseHeadingDegrees=\"0\" "
                                                           "GPano:InitialViewHeadingDegrees=\"60\" "
                                                           "GPano:InitialViewPitchDegrees=\"20\""));
  PanView *view = startViewer(path.c_str());
  ASSERT_NE(view->still, nullptr);
  EXPECT_EQ(view->loadresult, 0);
  EXPECT_EQ(view->loadkind, PVT_NAMED);
  EXPECT_STREQ(view->stillname->chars, path.c_str());
  EXPECT_EQ(getSetting("AppBase", "ImageLoad"), path);
  command(view, ID_REDRAWNOW);
  ASSERT_TRUE(view->drawn);
  EXPECT_EQ(titleOf(view).rfind("Skylumen - dir sphere; Sphere, ", 0), 0u) << titleOf(view);
  Canvas *c = view->window->canvas;
  double lon, lat;
  ASSERT_TRUE(readCanvasDirection(view, (c->width + 1) / 2, (c->height + 1) / 2, &lon, &lat));
  EXPECT_LT(getDirectionDistance(lon, lat, 60, 20), 1.0)
      << lon << " " << lat << " stance " << view->stance.yaw << " " << view->stance.pitch << " "
      << view->stance.power << " proj " << view->still->proj;
}

TEST_F(ViewerFixture, FailedLoadsFallBackAndSayWhy) {
  struct Case {
    const char *name;    // the file named, in the program's folder; null for none
    const char *bytes;   // its contents; null: the file does not exist
    bool saved;          // a last-viewed picture is recorded
    bool starters;       // the starter pictures are there
    int result;          // the load result
    int kind;            // what was loaded instead
    const char *message; // the start of the message shown, or empty
  } cases[] = {
      {"gone.jpg", nullptr, false, true, 1002, PVT_STARTER,
       "The selected image could not be loaded because it could not be found."},
      {"gone.jpg", nullptr, true, true, 1002, PVT_PERSIST,
       "The selected image could not be loaded because it could not be found."},
      {"junk.jpg", "this is no picture", false, true, 1004, PVT_STARTER,
       "The selected image could not be loaded because of a read error or other problem."},
      {"empty.jpg", "", false, true, 1004, PVT_STARTER, "The selected image could not be loaded"},
      {nullptr, nullptr, false, true, 0, PVT_STARTER, ""},
      {nullptr, nullptr, false, false, 1008, 0,
       "No specified or saved image could be loaded and the Starter image could not be found"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name ? c.name : "(no file)");
    folder = makeScratchDir();
    if (c.starters) addStarters();
    if (c.saved) {
      std::string last = addFile("last.jpg", makeDirectionSphereJpeg(256));
      setSetting("AppBase", "ImageLoad", last.c_str());
    }
    std::string path = c.name ? folder + "/" + c.name : "";
    if (c.bytes) addFile(c.name, c.bytes);
    setMessageBoxAnswer(IDOK);
    PanView *view = startViewer(c.name ? path.c_str() : nullptr);
    EXPECT_EQ(view->loadresult, c.result);
    EXPECT_EQ(view->loadkind, c.kind);
    EXPECT_EQ(std::string(getLastMessageBoxText()).rfind(c.message, 0), 0u)
        << getLastMessageBoxText();
    if (c.result == 1008) {
      EXPECT_EQ(view->still, nullptr);
      EXPECT_EQ(titleOf(view), "Skylumen - no image to show");
    } else {
      EXPECT_NE(view->still, nullptr);
    }
    stopViewer();
  }
}

TEST_F(ViewerFixture, LastViewedPictureComesBackWithItsViewClamped) {
  std::string path = addFile("Pano.jpg", makeDirectionSphereJpeg(1024));
  setSetting("AppBase", "ImageLoad", path.c_str());
  setSetting("PanView", "ViewYaw", "30");
  setSetting("PanView", "ViewPitch", "-10");
  setSetting("PanView", "ViewPower", "99");
  setSetting("PanView", "ViewBright", "-7");
  setSetting("PanView", "ViewContrast", "0.25");
  setSetting("PanView", "ViewSatur", "nonsense");
  // Named again in other letters: the saved view is restored.
  std::string other = folder + "/pano.JPG";
  PanView *view = startViewer(other.c_str());
  ASSERT_NE(view->still, nullptr);
  EXPECT_EQ(view->loadkind, PVT_PERSIST);
  EXPECT_EQ(view->loadresult, 0);
  EXPECT_DOUBLE_EQ(view->stance.yaw, 30);
  EXPECT_DOUBLE_EQ(view->stance.pitch, -10);
  EXPECT_DOUBLE_EQ(view->enhance.bright, -1);
  EXPECT_DOUBLE_EQ(view->enhance.contrast, 0.25);
  EXPECT_DOUBLE_EQ(view->enhance.satur, 0);
  command(view, ID_REDRAWNOW);
  EXPECT_LE(view->stance.power, std::log10(2.0) + 1e-9) << "held to the sphere's zoom limit";
  EXPECT_TRUE(view->drawn);
}

TEST_F(ViewerFixture, SecondFileOfTheCommandLineOpensANewWindowOnceTheFirstIsShown) {
  std::string a = addFile("a.jpg", makeDirectionSphereJpeg(512));
  std::string b = addFile("b b.jpg", makeDirectionSphereJpeg(512));
  std::string line = a + " \"" + b + "\" -logall";
  PanView *first = startViewer(line.c_str());
  ASSERT_TRUE(pumpUntil([this] { return countAppPanViews(app) == 2; }));
  PanView *second = app->views;
  ASSERT_NE(second, first);
  ASSERT_TRUE(pumpUntil([second, b] {
    return second->stillname && b == second->stillname->chars && !second->loadstill;
  }));
  EXPECT_STREQ(first->stillname->chars, a.c_str());
  EXPECT_EQ(second->loadkind, PVT_NAMED);
}

TEST_F(ViewerFixture, CloseIsRefusedWhileLoadingOrWhenChangesWouldBeLost) {
  addStarters();
  PanView *view = startViewer(nullptr);
  ASSERT_NE(view->still, nullptr);
  QWidget *handle = getWindowHandle(view->window);

  int32_t result = 0;
  ProgressBar *bar = makeProgressBar(org, handle, "Loading image", false, ID_PANLOADDONE, &result);
  ASSERT_NE(bar, nullptr);
  sendWindowMessage(view->window, WM_CLOSE, 0, 0);
  EXPECT_EQ(countAppPanViews(app), 1);
  EXPECT_EQ(std::string(getLastMessageBoxText()).rfind("A background task is running", 0), 0u);
  closeProgressBar(bar, 0);
  pumpFor(50);

  view->still->changed = 1;
  setMessageBoxAnswer(IDNO);
  sendWindowMessage(view->window, WM_CLOSE, 0, 0);
  EXPECT_EQ(countAppPanViews(app), 1) << "No keeps the changed picture open";
  EXPECT_NE(std::string(getLastMessageBoxText()).find("Do you want to exit without saving?"),
            std::string::npos);

  // A second view shares the still: closing one of them asks nothing.
  command(view, ID_NEWVIEW);
  ASSERT_EQ(countAppPanViews(app), 2);
  setMessageBoxAnswer(IDNO);
  PanView *copy = app->views;
  sendWindowMessage(copy->window, WM_CLOSE, 0, 0);
  pumpFor(50);
  EXPECT_EQ(countAppPanViews(app), 1);
  EXPECT_STREQ(getLastMessageBoxText(), "");

  setMessageBoxAnswer(IDYES);
  sendWindowMessage(view->window, WM_CLOSE, 0, 0);
  pumpFor(50);
  EXPECT_EQ(countAppPanViews(app), 0);
}

// A panorama's averaged copies for zoomed-out views are made in the
// background once it is shown (no drawing makes them), and drawn when ready;
// with smoothing off none are made.
TEST_F(ViewerFixture, AveragedCopiesAreMadeInTheBackgroundAfterTheFirstDrawing) {
  std::string path = addFile("sphere.jpg", makeDirectionSphereJpeg(1024));
  PanView *view = startViewer(path.c_str());
  ASSERT_NE(view->still, nullptr);
  EXPECT_TRUE(view->smooth && view->smoothlater);
  ASSERT_TRUE(pumpUntil([view] { return findImageLevels(view->still->image) != nullptr; }));
  ASSERT_TRUE(pumpUntil([view] { return view->drawn != 0; }));

  app->smoothMinify = false;
  applyAppViewSettings(app);
  sendWindowMessage(view->window, WM_COMMAND, ID_PANLOAD,
                    reinterpret_cast<intptr_t>(makeStringc(path.c_str())));
  ASSERT_TRUE(waitForLoad(view));
  command(view, ID_REDRAWNOW);
  ASSERT_TRUE(view->drawn);
  EXPECT_EQ(findImageLevels(view->still->image), nullptr);
}

TEST_F(ViewerFixture, RedrawWithNothingChangedDoesNotRenderAgain) {
  addStarters();
  PanView *view = startViewer(nullptr);
  command(view, ID_REDRAWNOW);
  ASSERT_TRUE(view->drawn);
  settleViewLevels(view); // the averaged copies ask for one more
  view->drawtime = -1;
  command(view, ID_REDRAWNOW);
  EXPECT_EQ(view->drawtime, -1) << "the kept picture was copied again";
  command(view, ID_REDRAWALL);
  command(view, ID_REDRAWNOW);
  EXPECT_GT(view->drawtime, 0);
}

TEST_F(ViewerFixture, TestModeMarksTheCanvasCentre) {
  addStarters();
  PanView *view = startViewer(nullptr);
  DiagTest = 1;
  command(view, ID_REDRAWALL);
  command(view, ID_REDRAWNOW);
  Canvas *c = view->window->canvas;
  // The cross's bars and the centre lines are red over the picture.
  int cx = (c->width + 1) / 2, cy = (c->height + 1) / 2;
  for (auto [x, y] : {std::pair{cx + 5, cy}, std::pair{cx, cy - 6}, std::pair{cx, cy + 60}}) {
    const uint8_t *p = c->pels + (static_cast<size_t>(y) * c->width + x) * 4;
    EXPECT_GT(p[2], p[1] + 60) << x << "," << y;
    EXPECT_GT(p[2], p[0] + 60) << x << "," << y;
  }
  DiagTest = 0;
}

TEST(ViewerCommandLine, WordsSurviveTheRoundTrip) {
  const char *argv[] = {"Skylumen64",     "my pano.jpg", "-Diag", "it's.jpg",
                        "\"quoted\".jpg", "'x",          nullptr};
  String *line = makeCommandLine(6, const_cast<char **>(argv), false);
  ASSERT_NE(line, nullptr);
  std::vector<std::string> words;
  std::vector<char> rest(line->chars, line->chars + std::strlen(line->chars) + 1);
  char word[TOKEN_BUFFER];
  for (;;) {
    bool quoted = nextCommandToken(rest.data(), word);
    if (!word[0] && !quoted) break;
    words.push_back(word);
  }
  freeString(line);
  std::vector<std::string> expected = {"my pano.jpg", "-Diag", "it's.jpg", "\"quoted\".jpg", "'x"};
  EXPECT_EQ(words, expected);

  Diag = DiagTest = LogExtra = 0;
  EXPECT_FALSE(readViewerOptions("a.jpg -DIAG -unknown -diagstub"));
  EXPECT_EQ(Diag, 1);
  EXPECT_EQ(DiagTest, 0);
  EXPECT_TRUE(readViewerOptions("-test -LogAll"));
  EXPECT_EQ(DiagTest, 1);
  EXPECT_EQ(LogExtra, 1);
  Diag = DiagTest = LogExtra = 0;
}

} // namespace

namespace {

TEST_F(ViewerFixture, PictureHandedOverDuringALoadOpensWhenTheLoadEnds) {
  addStarters();
  PanView *view = startViewer(nullptr);
  std::string big =
      addFile("big.jpg", encodeJpeg(8192, 4096, 3, JCS_RGB, 75,
                                    [](int, unsigned char *s) { std::memset(s, 90, 8192 * 3); }));
  std::string small = addFile("small one.jpg", makeDirectionSphereJpeg(256));
  String *name = makeStringc(big.c_str());
  sendWindowMessage(view->window, WM_COMMAND, ID_PANLOAD, reinterpret_cast<intptr_t>(name));
  ASSERT_TRUE(isPanViewLoading(view));
  std::string line = "\"" + small + "\"";
  CopyData hand = {101, static_cast<uint32_t>(line.size() + 1), line.c_str()};
  sendWindowMessage(view->window, WM_COPYDATA, 101, reinterpret_cast<intptr_t>(&hand));
  ASSERT_TRUE(pumpUntil([this] { return countAppPanViews(app) == 2; }, 20000));
  PanView *second = app->views;
  ASSERT_TRUE(pumpUntil([second, small] {
    return second->stillname && small == second->stillname->chars && !second->loadstill;
  }));
  EXPECT_STREQ(view->stillname->chars, big.c_str()) << "the first view kept its own picture";
}

} // namespace

namespace {

// A huge panorama is first shown from a reduced decode, which can be turned
// while the full picture decodes; the full picture then replaces it in the
// stance the user left, with much the same pels.
TEST_F(ViewerFixture, PictureUnderTheQuickPictureSizeIsDecodedOnce) {
  addStarters();
  PanView *view = startViewer(nullptr);
  // Wide enough for a quick picture (4096 / 2 pels), too small to need one.
  std::string path = addFile("sphere.jpg", makeDirectionSphereJpeg(4096));
  uint64_t before = getJpgDecodeCount();
  sendWindowMessage(view->window, WM_COMMAND, ID_PANLOAD,
                    reinterpret_cast<intptr_t>(makeStringc(path.c_str())));
  ASSERT_TRUE(waitForLoad(view));
  ASSERT_EQ(view->loadresult, 0);
  EXPECT_EQ(view->preview, 0);
  EXPECT_EQ(getJpgDecodeCount() - before, 1u);
}

TEST_F(ViewerFixture, HugePanoramaShowsAQuickPictureFirst) {
  addStarters();
  PanView *view = startViewer(nullptr);
  auto fill = [](int r, unsigned char *s) {
    for (int i = 0; i < 8192; i++) {
      s[3 * i] = static_cast<unsigned char>(i / 32);
      s[3 * i + 1] = static_cast<unsigned char>(r / 16);
      s[3 * i + 2] = 90;
    }
  };
  std::string big = addFile("huge.jpg", encodeJpeg(8192, 4096, 3, JCS_RGB, 75, fill));
  uint64_t before = getJpgDecodeCount();
  sendWindowMessage(view->window, WM_COMMAND, ID_PANLOAD,
                    reinterpret_cast<intptr_t>(makeStringc(big.c_str())));
  ASSERT_TRUE(pumpUntil([view] { return view->preview != 0; }, 20000));
  ASSERT_EQ(view->preview, 1) << "the quick picture comes before the full one";
  ASSERT_NE(view->still, nullptr);
  EXPECT_EQ(view->still->fullwidth, 8192u);
  EXPECT_LE(view->still->image->x, 2048u * 2);
  movePanViewStance(view, 30, 10, 0, 0.1);
  ::stance turned = view->stance;
  int quick = getImagePel(view->still->image, view->still->image->x / 2, 0)[1];
  ASSERT_TRUE(waitForLoad(view));
  ASSERT_TRUE(pumpUntil([view] { return view->preview == 2; }));
  ASSERT_NE(view->still, nullptr);
  EXPECT_EQ(view->still->fullwidth, 0u);
  EXPECT_EQ(view->still->image->x, 8192u);
  EXPECT_EQ(view->loadkind, PVT_NAMED);
  EXPECT_EQ(view->stance.yaw, turned.yaw);
  EXPECT_EQ(view->stance.pitch, turned.pitch);
  EXPECT_EQ(view->stance.power, turned.power);
  EXPECT_NEAR(quick, getImagePel(view->still->image, 4096, 0)[1], 3) << "the same colours";
  EXPECT_EQ(getJpgDecodeCount() - before, 2u) << "the quick picture and the full one";
}

} // namespace

namespace {

TEST_F(ViewerFixture, DamagedAndOversizedPicturesAreExplained) {
  addStarters();
  std::string whole = makeDirectionSphereJpeg(512);
  // Cut in the middle of its picture data: shown, grey where data miss.
  std::string cut = addFile("cut.jpg", whole.substr(0, whole.size() * 2 / 3));
  setMessageBoxAnswer(IDOK);
  PanView *view = startViewer(cut.c_str());
  EXPECT_EQ(view->loadresult, 0);
  EXPECT_EQ(view->loadkind, PVT_NAMED);
  EXPECT_NE(std::string(getLastMessageBoxText()).find("is damaged"), std::string::npos)
      << getLastMessageBoxText();
  stopViewer();

  // A small file claiming a picture too big for any memory.
  folder = makeScratchDir();
  addStarters();
  std::string huge = whole;
  ASSERT_TRUE(setJpegFrameSize(&huge, 65000, 65000));
  std::string path = addFile("huge.jpg", huge);
  setMessageBoxAnswer(IDOK);
  view = startViewer(path.c_str());
  EXPECT_TRUE(view->loadresult == 1003 || view->loadresult == 1004) << view->loadresult;
  EXPECT_EQ(view->loadkind, PVT_STARTER) << "the starter is shown instead";
}

} // namespace
