/*
 * Tests of the whole viewer as a user drives it. Each test starts the viewer from its own folder
 * and command line, sends window messages and commands, and pumps events until the application is
 * idle. It then checks the view's load result and kind, its picture and name, the window title and
 * canvas pels, message box texts, settings and job state. Pictures are mostly made as direction
 * spheres, whose pel colours give the direction shown, so what is drawn can be checked by angle.
 * Message boxes answer at once with the answer each test sets, and the last text shown is read
 * back.
 */
#include "ViewerFixture.h"

#include "app/Notify.h"
#include "app/Startup.h"
#include "app/view/StillReads.h"
#include "app/view/ViewDraw.h"
#include "app/view/ViewLife.h"
#include "app/view/ViewLoad.h"
#include "app/view/ViewTitle.h"
#include "foundation/Persistent.h"
#include "foundation/Utility.h"
#include "image/JPG.h"
#include "image/Levels.h"
#include "image/PNG.h"
#include "platform/Worker.h"
#include "shell/Canvas.h"
#include "shell/ProgressBar.h"
#include "still/Still.h"
#include "still/StillLoad.h"

#include <QWidget>
#include <cmath>
#include <cstring>
#include <lodepng.h>
#include <sys/stat.h>
#include <vector>

namespace {

// The title is read from the Qt widget behind the view's window.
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
  // The panorama metadata asks for an initial view at heading 60, pitch 20, and a pose heading of
  // 0.
  std::string path = addFile("dir_sphere.jpg",
                             makeDirectionSphereJpeg(1024, "GPano:PoseHeadingDegrees=\"0\" "
                                                           "GPano:InitialViewHeadingDegrees=\"60\" "
                                                           "GPano:InitialViewPitchDegrees=\"20\""));
  PanView *view = startViewer(path.c_str());
  ASSERT_NE(view->still, nullptr);
  EXPECT_EQ(view->load.loadresult, 0);
  EXPECT_EQ(view->load.loadkind, PVT_NAMED);
  EXPECT_STREQ(view->stillname->chars, path.c_str());
  // A named picture that loads is recorded as the last one viewed.
  EXPECT_EQ(getSetting("AppBase", "ImageLoad"), path);
  command(view, ID_REDRAWNOW);
  ASSERT_TRUE(view->drawn);
  // The underscore in dir_sphere.jpg shows as a space in the title.
  EXPECT_EQ(titleOf(view).rfind("Skylumen - dir sphere; Sphere, ", 0), 0u) << titleOf(view);
  Canvas *c = view->window->canvas;
  double lon, lat;
  // The canvas centre, rounded up for odd sizes, must show within one degree of the initial view.
  ASSERT_TRUE(readCanvasDirection(view, (c->width + 1) / 2, (c->height + 1) / 2, &lon, &lat));
  EXPECT_LT(getDirectionDistance(lon, lat, 60, 20), 1.0)
      << lon << " " << lat << " stance " << view->stance.yaw << " " << view->stance.pitch << " "
      << view->stance.power << " proj " << view->still->proj;
}

// Results: 1002 for a file not found, 1004 for an unreadable one, 1008 when nothing at all could
// be shown. Kind 0 means nothing was loaded.
TEST_F(ViewerFixture, FailedLoadsFallBackAndSayWhy) {
  struct Case {
    const char *name;    // the file named, in the program's folder; null for none
    const char *bytes;   // its contents; null: the file does not exist
    bool saved;          // a last-viewed picture is recorded
    bool starters;       // the starter pictures are there
    int result;          // the load result
    int kind;            // what was loaded instead
    const char *message; // the start of the message shown ('@' the file), or empty
  } cases[] = {
      {"gone.jpg", nullptr, false, true, 1002, PVT_STARTER,
       "The selected image '@' could not be loaded because it could not be found."},
      {"gone.jpg", nullptr, true, true, 1002, PVT_PERSIST,
       "The selected image '@' could not be loaded because it could not be found."},
      {"junk.jpg", "this is no picture", false, true, 1004, PVT_STARTER,
       "The selected image '@' could not be loaded because of a read error or other problem."},
      {"empty.jpg", "", false, true, 1004, PVT_STARTER,
       "The selected image '@' could not be loaded"},
      {nullptr, nullptr, false, true, 0, PVT_STARTER, ""},
      {nullptr, nullptr, false, false, 1008, 0,
       "No specified or saved image could be loaded and the Starter image could not be found"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name ? c.name : "(no file)");
    // Each case gets a fresh folder, so settings and starters from earlier cases are gone;
    // stopViewer at the end frees that case's viewer.
    folder = makeScratchDir();
    if (c.starters) addStarters();
    if (c.saved) {
      std::string last = addFile("last.jpg", makeDirectionSphereJpeg(256));
      setSetting("AppBase", "ImageLoad", last.c_str());
    }
    // Without a name, path stays empty and nothing is put in place of '@'.
    std::string path = c.name ? folder + "/" + c.name : "";
    if (c.bytes) addFile(c.name, c.bytes);
    setMessageBoxAnswer(IDOK);
    PanView *view = startViewer(c.name ? path.c_str() : nullptr);
    EXPECT_EQ(view->load.loadresult, c.result);
    EXPECT_EQ(view->load.loadkind, c.kind);
    std::string message = c.message;
    // The '@' in the expected message is replaced by the file's full path.
    if (message.find('@') != std::string::npos) message.replace(message.find('@'), 1, path);
    EXPECT_EQ(std::string(getLastMessageBoxText()).rfind(message, 0), 0u)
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
  // The saved view values are deliberately out of range or unreadable, to see how they are
  // clamped.
  setSetting("AppBase", "ImageLoad", path.c_str());
  setSetting("PanView", "ViewYaw", "30");
  setSetting("PanView", "ViewPitch", "-10");
  setSetting("PanView", "ViewPower", "99");
  setSetting("PanView", "ViewBright", "-7");
  setSetting("PanView", "ViewContrast", "0.25");
  setSetting("PanView", "ViewSatur", "nonsense");
  // Named again by another path to the same file: the saved view is restored.
  std::string other = folder + "/./Pano.jpg";
  PanView *view = startViewer(other.c_str());
  ASSERT_NE(view->still, nullptr);
  EXPECT_EQ(view->load.loadkind, PVT_PERSIST);
  EXPECT_EQ(view->load.loadresult, 0);
  EXPECT_DOUBLE_EQ(view->stance.yaw, 30);
  EXPECT_DOUBLE_EQ(view->stance.pitch, -10);
  // Brightness -7 is held to -1, and the unreadable saturation becomes 0.
  EXPECT_DOUBLE_EQ(view->enhance.bright, -1);
  EXPECT_DOUBLE_EQ(view->enhance.contrast, 0.25);
  EXPECT_DOUBLE_EQ(view->enhance.satur, 0);
  command(view, ID_REDRAWNOW);
  // Power 99 is held at the first drawing to the sphere's limit, log10(2).
  EXPECT_LE(view->stance.power, std::log10(2.0) + 1e-9) << "held to the sphere's zoom limit";
  EXPECT_TRUE(view->drawn);
}

TEST_F(ViewerFixture, SecondFileOfTheCommandLineOpensANewWindowOnceTheFirstIsShown) {
  std::string a = addFile("a.jpg", makeDirectionSphereJpeg(512));
  std::string b = addFile("b b.jpg", makeDirectionSphereJpeg(512));
  // The second name has a space and is quoted; -logall is an option and opens no window.
  std::string line = a + " \"" + b + "\" -logall";
  PanView *first = startViewer(line.c_str());
  ASSERT_TRUE(waitIdle());
  ASSERT_EQ(countAppPanViews(app), 2);
  // The newer view is first in app->views.
  PanView *second = app->views;
  ASSERT_NE(second, first);
  ASSERT_NE(second->stillname, nullptr);
  EXPECT_EQ(b, second->stillname->chars);
  EXPECT_STREQ(first->stillname->chars, a.c_str());
  EXPECT_EQ(second->load.loadkind, PVT_NAMED);
}

TEST_F(ViewerFixture, CloseIsRefusedWhileAJobReadsThePictureOrWhenChangesWouldBeLost) {
  addStarters();
  PanView *view = startViewer(nullptr);
  ASSERT_NE(view->still, nullptr);

  // A read mark on the still stands for a running job; while it is set, close is refused with a
  // message.
  beginStillRead(view->still, STILL_READ_SAVE);
  sendWindowMessage(view->window, WM_CLOSE, 0, 0);
  EXPECT_EQ(countAppPanViews(app), 1);
  EXPECT_EQ(std::string(getLastMessageBoxText()).rfind("A background task is running", 0), 0u);
  endStillRead(view->still);

  // A changed still makes close ask; the answer No keeps the window.
  view->still->changed = 1;
  setMessageBoxAnswer(IDNO);
  sendWindowMessage(view->window, WM_CLOSE, 0, 0);
  EXPECT_EQ(countAppPanViews(app), 1) << "No keeps the changed picture open";
  EXPECT_EQ(std::string(getLastMessageBoxText())
                .rfind("The image 'Skylumen_starter.jpg' in this view has been changed (e.g., a "
                       "new geography setting or fill) but has not been saved.\n\nDo you want to "
                       "exit without saving?",
                       0),
            0u)
      << getLastMessageBoxText();

  // A second view shares the still: closing one of them asks nothing.
  command(view, ID_NEWVIEW);
  ASSERT_EQ(countAppPanViews(app), 2);
  setMessageBoxAnswer(IDNO);
  PanView *copy = app->views;
  sendWindowMessage(copy->window, WM_CLOSE, 0, 0);
  EXPECT_TRUE(waitIdle());
  EXPECT_EQ(countAppPanViews(app), 1);
  EXPECT_STREQ(getLastMessageBoxText(), "");

  setMessageBoxAnswer(IDYES);
  sendWindowMessage(view->window, WM_CLOSE, 0, 0);
  EXPECT_TRUE(waitIdle());
  EXPECT_EQ(countAppPanViews(app), 0);
}

// Exit asks of each window whose picture has changed, naming the picture.
TEST_F(ViewerFixture, ExitNamesEachChangedPicture) {
  std::string a = addFile("a.jpg", makeDirectionSphereJpeg(256));
  std::string b = addFile("b.jpg", makeDirectionSphereJpeg(256));
  PanView *first = startViewer((a + " " + b).c_str());
  ASSERT_TRUE(waitIdle());
  ASSERT_EQ(countAppPanViews(app), 2);
  // Both stills are marked changed, so exit has two questions to ask.
  for (PanView *view = app->views; view; view = view->next) view->still->changed = 1;
  setMessageBoxAnswer(IDNO);
  command(first, ID_EXIT);
  EXPECT_TRUE(waitIdle());
  EXPECT_EQ(countAppPanViews(app), 2) << "No keeps each window";
  // Each window's own close names its own file.
  for (PanView *view = app->views; view; view = view->next) {
    setMessageBoxAnswer(IDNO);
    sendWindowMessage(view->window, WM_CLOSE, 0, 0);
    std::string name = getPathFileName(view->stillname->chars);
    EXPECT_EQ(
        std::string(getLastMessageBoxText()).rfind("The image '" + name + "' in this view", 0), 0u)
        << getLastMessageBoxText();
  }
  // Yes to every question lets exit close both windows.
  setMessageBoxAnswer(IDYES);
  command(first, ID_EXIT);
  EXPECT_TRUE(waitIdle());
  EXPECT_EQ(countAppPanViews(app), 0);
}

// A load that runs is given up by Esc, or by closing its window, which
// then closes at once.
TEST_F(ViewerFixture, EscOrCloseGivesUpALoad) {
  addStarters();
  PanView *view = startViewer(nullptr);
  std::string pano = addFile("pano.jpg", makeDirectionSphereJpeg(1024));
  send(view, ID_PANLOAD, reinterpret_cast<intptr_t>(makeStringc(pano.c_str())));
  ASSERT_TRUE(isPanViewLoading(view));
  // Character 27 is Esc; the load is already given up when the message returns, before any idle
  // wait.
  sendWindowMessage(view->window, WM_CHAR, 27, 1);
  EXPECT_FALSE(isPanViewLoading(view)) << "Esc gives the load up";
  EXPECT_TRUE(waitIdle());
  // The picture the job may still finish reading is never installed.
  EXPECT_EQ(view->still, nullptr) << "nothing of it is installed later";
  EXPECT_FALSE(isSysOrgDialogOpen(org, DIALOG_PROGRESS));
  EXPECT_STREQ(getLastMessageBoxText(), "") << "giving up is no failure";

  send(view, ID_PANLOAD, reinterpret_cast<intptr_t>(makeStringc(pano.c_str())));
  ASSERT_TRUE(isPanViewLoading(view));
  // Closing during a load needs no answer and removes the view at once.
  sendWindowMessage(view->window, WM_CLOSE, 0, 0);
  EXPECT_EQ(countAppPanViews(app), 0) << "the window closes at once";
  EXPECT_TRUE(waitIdle());
}

// The load owns what it loads: until the window's thread takes it, the
// view has no picture and counts as loading, however far the job has got.
TEST_F(ViewerFixture, OnlyTheWindowsThreadInstallsALoadedPicture) {
  addStarters();
  PanView *view = startViewer(nullptr);
  std::string pano = addFile("pano.jpg", makeDirectionSphereJpeg(1024));
  send(view, ID_PANLOAD, reinterpret_cast<intptr_t>(makeStringc(pano.c_str())));
  ASSERT_TRUE(isPanViewLoading(view));
  // waitJob returns 0 once the job has finished, yet the view still counts as loading until the
  // window's thread runs.
  ASSERT_EQ(waitJob(view->load.loadjob, 20000), 0) << "the job has loaded the picture";
  EXPECT_TRUE(isPanViewLoading(view));
  EXPECT_EQ(view->still, nullptr);
  ASSERT_NE(view->stillname, nullptr);
  // The view still has the starter's name until the new picture is installed.
  EXPECT_STRNE(view->stillname->chars, pano.c_str());
  EXPECT_TRUE(waitIdle());
  EXPECT_FALSE(isPanViewLoading(view));
  ASSERT_NE(view->still, nullptr);
  EXPECT_STREQ(view->stillname->chars, pano.c_str());
}

// A pipe (or any file that is not a regular file) is refused at once, with
// the file named; nothing waits for a writer.
TEST_F(ViewerFixture, NamedPipeIsRefusedAtOnce) {
  addStarters();
  PanView *view = startViewer(nullptr);
  std::string pipe = folder + "/pipe.jpg";
  // Mode 0600 makes a FIFO the test's own process may read and write.
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  setMessageBoxAnswer(IDOK);
  command(view, ID_PANLOAD, reinterpret_cast<intptr_t>(makeStringc(pipe.c_str())));
  ASSERT_TRUE(waitIdle()) << "the load does not hang on the pipe";
  // 1004 is the same result as for an unreadable file, but the message gives the reason.
  EXPECT_EQ(view->load.loadresult, 1004);
  EXPECT_EQ(std::string(getLastMessageBoxText()),
            "The selected image '" + pipe +
                "' could not be loaded because it is not a regular file.\n\nPlease use 'Image -> "
                "Open image' to choose an image to view.");
  ASSERT_NE(view->still, nullptr) << "the starter is shown instead";
}

// Names differ when their letters do: after viewing pic.jpg, a start with
// Pic.jpg shows Pic.jpg. When the file named is the last-viewed one and it
// cannot be loaded any more, that is reported.
TEST_F(ViewerFixture, NamedFileIsTheLastViewedOnlyWhenItIsTheSameFile) {
  addStarters();
  std::string lower = addFile("pic.jpg", makeDirectionSphereJpeg(256));
  std::string upper = addFile("Pic.jpg", makeDirectionSphereJpeg(512));
  setSetting("AppBase", "ImageLoad", lower.c_str());
  setSetting("PanView", "ViewYaw", "30");
  // The last-viewed setting names pic.jpg and the start names Pic.jpg; the 512-pel width proves
  // Pic.jpg was loaded.
  PanView *view = startViewer(upper.c_str());
  ASSERT_NE(view->still, nullptr);
  EXPECT_STREQ(view->stillname->chars, upper.c_str());
  EXPECT_EQ(view->load.loadkind, PVT_NAMED);
  EXPECT_EQ(view->still->image->x, 512u);
  stopViewer();

  std::string gone = folder + "/gone.jpg";
  // The last-viewed file and the named one are the same missing file; the result is 1002, and the
  // message says the file could not be found.
  setSetting("AppBase", "ImageLoad", gone.c_str());
  setMessageBoxAnswer(IDOK);
  view = startViewer(gone.c_str());
  EXPECT_EQ(view->load.loadresult, 1002) << "the named file was not found";
  EXPECT_NE(std::string(getLastMessageBoxText()).find("could not be found"), std::string::npos);
}

// A panorama's averaged copies for zoomed-out views are made in the
// background once it is shown (no drawing makes them), and drawn when ready;
// with smoothing off none are made.
TEST_F(ViewerFixture, AveragedCopiesAreMadeInTheBackgroundAfterTheFirstDrawing) {
  std::string path = addFile("sphere.jpg", makeDirectionSphereJpeg(1024));
  PanView *view = startViewer(path.c_str());
  ASSERT_NE(view->still, nullptr);
  // Smoothing is on by default, and the copies are made later, in the background.
  EXPECT_TRUE(view->smooth && view->smoothlater);
  ASSERT_TRUE(waitIdle());
  ASSERT_NE(findImageLevels(view->still->image), nullptr);
  ASSERT_NE(view->drawn, 0);

  // Minifying smoothing is turned off, then applied to the views before the reload.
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
  // -1 marks the draw time, so a redraw that does not render leaves it unchanged.
  view->drawtime = -1;
  command(view, ID_REDRAWNOW);
  EXPECT_EQ(view->drawtime, -1) << "the kept picture was copied again";
  // ID_REDRAWALL makes the next drawing render again, which sets a positive time.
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
    // Byte 2 is red in the canvas's byte order; red must exceed green and blue by more than 60.
    EXPECT_GT(p[2], p[1] + 60) << x << "," << y;
    EXPECT_GT(p[2], p[0] + 60) << x << "," << y;
  }
  DiagTest = 0;
}

TEST(ViewerCommandLine, WordsSurviveTheRoundTrip) {
  const char *argv[] = {"Skylumen64",     "my pano.jpg", "-Diag", "it's.jpg",
                        "\"quoted\".jpg", "'x",          nullptr};
  // Six words are given; the program name is left out of the line, and the others are quoted so
  // that spaces and quote marks survive.
  String *line = makeCommandLine(6, const_cast<char **>(argv), false);
  ASSERT_NE(line, nullptr);
  std::vector<std::string> words;
  std::vector<char> rest(line->chars, line->chars + std::strlen(line->chars) + 1);
  char word[TOKEN_BUFFER];
  for (;;) {
    // Each call takes the next word off rest; an empty word that was quoted would still be kept.
    bool quoted = nextCommandToken(rest.data(), word);
    if (!word[0] && !quoted) break;
    words.push_back(word);
  }
  freeString(line);
  std::vector<std::string> expected = {"my pano.jpg", "-Diag", "it's.jpg", "\"quoted\".jpg", "'x"};
  EXPECT_EQ(words, expected);

  Diag = DiagTest = LogExtra = 0;
  // -DIAG sets Diag whatever its case, while -unknown and -diagstub leave DiagTest at 0; this line
  // returns false.
  EXPECT_FALSE(readViewerOptions("a.jpg -DIAG -unknown -diagstub"));
  EXPECT_EQ(Diag, 1);
  EXPECT_EQ(DiagTest, 0);
  // -test sets DiagTest, -LogAll sets LogExtra, and the call returns true.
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
  // An 8192 by 4096 picture of one grey level keeps the load running long enough to hand over a
  // name.
  std::string big =
      addFile("big.jpg", encodeJpeg(8192, 4096, 3, JCS_RGB, 75,
                                    [](int, unsigned char *s) { std::memset(s, 90, 8192 * 3); }));
  std::string small = addFile("small one.jpg", makeDirectionSphereJpeg(256));
  String *name = makeStringc(big.c_str());
  sendWindowMessage(view->window, WM_COMMAND, ID_PANLOAD, reinterpret_cast<intptr_t>(name));
  ASSERT_TRUE(isPanViewLoading(view));
  std::string line = "\"" + small + "\"";
  // The copied text includes its ending NUL, so the count is size + 1, tagged 101 like the
  // message.
  CopyData hand = {101, static_cast<uint32_t>(line.size() + 1), line.c_str()};
  sendWindowMessage(view->window, WM_COPYDATA, 101, reinterpret_cast<intptr_t>(&hand));
  ASSERT_TRUE(waitIdle());
  ASSERT_EQ(countAppPanViews(app), 2);
  PanView *second = app->views;
  ASSERT_NE(second->stillname, nullptr);
  EXPECT_EQ(small, second->stillname->chars);
  // The handed-over name opens a second view rather than replacing the first view's load.
  EXPECT_STREQ(view->stillname->chars, big.c_str()) << "the first view kept its own picture";
}

} // namespace

namespace {

// A panorama too small for a quick picture is decoded once.
TEST_F(ViewerFixture, PictureUnderTheQuickPictureSizeIsDecodedOnce) {
  addStarters();
  PanView *view = startViewer(nullptr);
  // Wide enough for a quick picture (4096 / 2 pels), too small to need one.
  std::string path = addFile("sphere.jpg", makeDirectionSphereJpeg(4096));
  uint64_t before = getJpgDecodeCount();
  sendWindowMessage(view->window, WM_COMMAND, ID_PANLOAD,
                    reinterpret_cast<intptr_t>(makeStringc(path.c_str())));
  ASSERT_TRUE(waitForLoad(view));
  ASSERT_EQ(view->load.loadresult, 0);
  // preview 0 means no quick picture was shown.
  EXPECT_EQ(view->load.preview, 0);
  EXPECT_EQ(getJpgDecodeCount() - before, 1u);
}

// A huge panorama is first shown from a reduced decode, which can be turned
// while the full picture decodes; the full picture then replaces it in the
// stance the user left, with much the same pels.
TEST_F(ViewerFixture, HugePanoramaShowsAQuickPictureFirst) {
  addStarters();
  PanView *view = startViewer(nullptr);
  auto fill = [](int r, unsigned char *s) {
    for (int i = 0; i < 8192; i++) {
      // Each pel's first byte rises with its column over 32 columns, its second with its row over
      // 16 rows, and its third is a constant 90.
      s[3 * i] = static_cast<unsigned char>(i / 32);
      s[3 * i + 1] = static_cast<unsigned char>(r / 16);
      s[3 * i + 2] = 90;
    }
  };
  std::string big = addFile("huge.jpg", encodeJpeg(8192, 4096, 3, JCS_RGB, 75, fill));
  uint64_t before = getJpgDecodeCount();
  sendWindowMessage(view->window, WM_COMMAND, ID_PANLOAD,
                    reinterpret_cast<intptr_t>(makeStringc(big.c_str())));
  // preview 1 means the quick picture is installed, with the full size kept in fullwidth.
  ASSERT_TRUE(pumpUntil([view] { return view->load.preview != 0; }, 20000));
  ASSERT_EQ(view->load.preview, 1) << "the quick picture comes before the full one";
  ASSERT_NE(view->still, nullptr);
  EXPECT_EQ(view->still->fullwidth, 8192u);
  EXPECT_LE(view->still->image->x, 2048u * 2);
  // The view is turned while the full picture decodes, and that stance must survive the swap.
  movePanViewStance(view, 30, 10, 0, 0.1);
  ::stance turned = view->stance;
  // One byte of the pel in the middle of the top row, taken from the quick picture and compared
  // with the full picture's at column 4096.
  int quick = getImagePel(view->still->image, view->still->image->x / 2, 0)[1];
  ASSERT_TRUE(waitForLoad(view));
  ASSERT_EQ(view->load.preview, 2);
  ASSERT_NE(view->still, nullptr);
  // fullwidth 0 marks the picture as no longer reduced.
  EXPECT_EQ(view->still->fullwidth, 0u);
  EXPECT_EQ(view->still->image->x, 8192u);
  EXPECT_EQ(view->load.loadkind, PVT_NAMED);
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
  EXPECT_EQ(view->load.loadresult, 0);
  EXPECT_EQ(view->load.loadkind, PVT_NAMED);
  EXPECT_NE(std::string(getLastMessageBoxText()).find("is damaged"), std::string::npos)
      << getLastMessageBoxText();
  stopViewer();

  // A small file claiming a picture too big for any memory.
  folder = makeScratchDir();
  addStarters();
  std::string huge = whole;
  // The frame header claims 65000 by 65000 pels; either too big (1003) or unreadable (1004) is
  // accepted.
  ASSERT_TRUE(setJpegFrameSize(&huge, 65000, 65000));
  std::string path = addFile("huge.jpg", huge);
  setMessageBoxAnswer(IDOK);
  view = startViewer(path.c_str());
  EXPECT_TRUE(view->load.loadresult == 1003 || view->load.loadresult == 1004)
      << view->load.loadresult;
  EXPECT_EQ(view->load.loadkind, PVT_STARTER) << "the starter is shown instead";
  stopViewer();

  // A PNG header claiming 100000 x 100000 pels, which no memory here holds.
  folder = makeScratchDir();
  addStarters();
  Image *small = makeImage(nullptr, nullptr, TRGB32, 4, 4);
  int64_t length = 0;
  uint8_t *bytes = getImagePNG(small, &length);
  std::string png(reinterpret_cast<char *>(bytes), size_t(length));
  freeImage(small);
  // PNG's IHDR chunk puts width at byte 16 and height at byte 20, big-endian; k % 4 writes the
  // same 100000 into both fields.
  for (int k = 0; k < 8; k++) png[16 + k] = char(100000 >> (24 - 8 * (k % 4)));
  // The chunk's CRC is computed again from its length field at byte 8, so the changed header reads
  // as valid.
  lodepng_chunk_generate_crc(reinterpret_cast<unsigned char *>(png.data()) + 8);
  path = addFile("vast.png", png);
  view = startViewer(path.c_str());
  EXPECT_EQ(view->load.loadresult, 1003);
  EXPECT_EQ(std::string(getLastMessageBoxText()),
            "The selected image '" + path +
                "' could not be loaded because it is too big.\n\nPlease use 'Image -> Open image' "
                "to choose an image to view.");
}

// Moving the window writes its placement once the move has ended, in one
// write of the settings, never at every step of a drag.
TEST_F(ViewerFixture, AWindowDragWritesTheSettingsOnceItHasEnded) {
  addStarters();
  PanView *view = startViewer(nullptr);
  QWidget *frame = getWindowHandle(view->window);
  frame->show();
  ASSERT_TRUE(waitIdle());
  long before = countPersistentWrites();
  QPoint at = frame->pos();
  // Sixty small moves, each with its events processed, stand for a drag.
  for (int i = 1; i <= 60; i++) {
    frame->move(at + QPoint(i, i));
    QCoreApplication::processEvents();
  }
  EXPECT_EQ(countPersistentWrites(), before) << "nothing is written while the window moves";
  EXPECT_TRUE(waitIdle());
  // Once idle, after the move has ended, exactly one write has stored the placement.
  EXPECT_EQ(countPersistentWrites() - before, 1) << "one write once the drag has ended";
  EXPECT_EQ(getSetting("Window", "Left"), std::to_string(frame->frameGeometry().x()));
  EXPECT_EQ(getSetting("Window", "Top"), std::to_string(frame->frameGeometry().y()));
}

// A save writes the file as a job: the command returns at once, and the
// result is told when the job has ended.
TEST_F(ViewerFixture, SavingRunsAsAJob) {
  addStarters();
  std::string pano = addFile("pano.jpg", makeDirectionSphereJpeg(1024));
  PanView *view = startViewer(pano.c_str());
  ASSERT_NE(view->still, nullptr);
  setStillNumber(view->still, STN_BEAR, 12);
  setMessageBoxAnswer(IDOK);
  // "-" is put in as the last message, so that a message from the save would replace it.
  notifyUser(nullptr, "-");
  send(view, ID_PANSAVE);
  EXPECT_NE(view->load.savejob, nullptr) << "the save runs";
  EXPECT_STREQ(getLastMessageBoxText(), "-") << "and is not told yet";
  // The still is marked read while the job runs, and the mark is cleared when it ends.
  EXPECT_TRUE(isStillRead(view->still)) << "nothing may change the picture meanwhile";
  ASSERT_TRUE(waitIdle());
  EXPECT_EQ(view->load.savejob, nullptr);
  EXPECT_FALSE(isStillRead(view->still));
  EXPECT_EQ(std::string(getLastMessageBoxText()),
            "Image successfully saved to '" + pano + "' (1024 x 512).");
  EXPECT_FALSE(isStillChanged(view->still));
  Still *back = makeStill(nullptr);
  // Loading the file again shows that the bearing of 12 was written into it.
  ASSERT_EQ(loadStillFromFile(back, pano.c_str(), false, false, nullptr), 0);
  EXPECT_DOUBLE_EQ(getStillNumber(back, STN_BEAR), 12);
  freeStill(back);
}

} // namespace
