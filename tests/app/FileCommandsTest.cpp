// Opening, saving (in place, under a new name, as a picture of the view),
// the names proposed, failed saves and the external viewer, driven through
// the view window's commands.
#include "CommandFixture.h"
#include "MakeHeif.h"
#include "RunProgram.h"
#include "app/commands/PressPoint.h"
#include "foundation/Persistent.h"
#include "foundation/Product.h"
#include "shell/Canvas.h"
#include "still/StillLoad.h"
#include "view/ViewGeometry.h"

#include <QImage>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A 600 x 400 photograph in four coloured quarters: red top left, green top
// right, blue bottom left, white bottom right.
std::string makeQuartersJpeg() {
  return encodeJpeg(600, 400, 3, JCS_RGB, 95, [](int r, unsigned char *s) {
    for (int i = 0; i < 600; i++, s += 3) {
      bool top = r < 200, left = i < 300;
      s[0] = top ? (left ? 230 : 20) : (left ? 20 : 230);
      s[1] = top ? (left ? 20 : 230) : (left ? 20 : 230);
      s[2] = top ? 20 : 230;
    }
  });
}

// The pels of a JPEG file as djpeg decodes them (empty when djpeg fails).
std::string decodeWithDjpeg(const std::string &path) {
  std::string out;
  return runProgram({"djpeg", "-ppm", path}, &out) == 0 ? out : std::string();
}

// A tag of the file as exiftool reads it, as a number text.
std::string readTag(const std::string &path, const char *tag) {
  std::string out;
  runProgram({"exiftool", "-n", "-s3", std::string("-") + tag, path}, &out);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

struct FileCommands : CommandFixture {
  // Sets North at a point right of the centre: a change of geography only.
  void setNorthOffCentre() {
    command(view, ID_REDRAWNOW);
    press(view->window->canvas->width * 3 / 4, view->window->canvas->height / 2);
    command(view, ID_SETNORTH);
  }
};

TEST_F(FileCommands, OpenAsksForAPictureFromTheFolderLastOpened) {
  std::string a = addPicture("a.jpg", makeDirectionSphereJpeg(256));
  std::string b = addPicture("b.jpg", makeDirectionSphereJpeg(256));
  ASSERT_TRUE(load(a));

  setFileSelectorAnswer(b.c_str());
  command(view, ID_PANOPEN);
  ASSERT_TRUE(waitForLoad(view));
  EXPECT_STREQ(view->stillname->chars, b.c_str());
  EXPECT_STREQ(getLastFileSelection()->start, pics.c_str());
  EXPECT_STREQ(getLastFileSelection()->title, "Skylumen - Select an image file name");

  setFileSelectorAnswer(nullptr);
  command(view, ID_PANOPEN);
  EXPECT_FALSE(isPanViewLoading(view)) << "nothing chosen, nothing loaded";
  EXPECT_STREQ(view->stillname->chars, b.c_str());

  setFileSelectorAnswer(a.c_str());
  command(view, ID_PANOPENNEW);
  ASSERT_TRUE(waitIdle());
  ASSERT_EQ(countAppPanViews(app), 2);
  PanView *second = app->views;
  ASSERT_NE(second->stillname, nullptr);
  EXPECT_EQ(a, second->stillname->chars);
  EXPECT_FALSE(isPanViewLoading(second));
  EXPECT_STREQ(view->stillname->chars, b.c_str());

  // While a picture loads, no other is asked for.
  std::string big = addPicture("big.jpg", makeDirectionSphereJpeg(4096));
  sendWindowMessage(view->window, WM_COMMAND, ID_PANLOAD,
                    reinterpret_cast<intptr_t>(makeStringc(big.c_str())));
  ASSERT_TRUE(isPanViewLoading(view));
  setMessageBoxAnswer(IDOK);
  sendWindowMessage(view->window, WM_COMMAND, ID_PANOPEN, 0);
  EXPECT_EQ(lastMessage().rfind("Sorry; Skylumen cannot open a new image while another", 0), 0u);
  EXPECT_TRUE(waitForLoad(view));
}

TEST_F(FileCommands, SaveWritesAChangedJpegInPlaceKeepingItsPictureData) {
  std::string photo = addPicture("photo.jpg", makeQuartersJpeg());
  std::string before = decodeWithDjpeg(photo);
  ASSERT_TRUE(load(photo));
  command(view, ID_PANSAVE);
  EXPECT_EQ(lastMessage(), "") << "an unchanged picture is not saved";

  setNorthOffCentre();
  ASSERT_TRUE(isStillChanged(view->still));
  double bear = getStillNumber(view->still, STN_BEAR);
  setMessageBoxAnswer(IDOK);
  command(view, ID_PANSAVE);
  EXPECT_EQ(lastMessage(), "Image successfully saved to '" + photo + "' (600 x 400).");
  EXPECT_FALSE(isStillChanged(view->still));
  EXPECT_EQ(getSetting("AppBase", "ImageSave"), photo);
  if (haveProgram("exiftool") && haveProgram("djpeg")) {
    EXPECT_NEAR(std::stod("0" + readTag(photo, "GPSImgDirection")), bear, 0.01);
    EXPECT_EQ(readTag(photo, "GPSImgDirectionRef"), "T");
    EXPECT_EQ(decodeWithDjpeg(photo), before) << "the picture data are kept";
  }

  // A changed PNG is not saved over itself.
  QImage png(300, 200, QImage::Format_RGB32);
  png.fill(0x336699);
  std::string pngPath = pics + "/flat.png";
  ASSERT_TRUE(png.save(QString::fromStdString(pngPath), "PNG"));
  std::string pngBytes = readWholeFile(pngPath);
  ASSERT_TRUE(load(pngPath));
  setNorthOffCentre();
  setMessageBoxAnswer(IDOK);
  command(view, ID_PANSAVE);
  EXPECT_EQ(lastMessage(), "");
  EXPECT_EQ(readWholeFile(pngPath), pngBytes);
}

// A changed HEIC picture is not written over either: the user is told why
// and pointed to a JPEG copy.
TEST_F(FileCommands, SaveOfAChangedHeicAsksForAJpegCopy) {
  NEED_HEIF_ENC();
  std::string photo = addPicture("phone.jpg", makeQuartersJpeg());
  std::string heic = encodeHeif(photo, kHeifKinds[0]);
  std::string bytes = readWholeFile(heic);
  ASSERT_TRUE(load(heic));
  setNorthOffCentre();
  setMessageBoxAnswer(IDOK);
  command(view, ID_PANSAVE);
  EXPECT_EQ(lastMessage(), "'" + heic +
                               "' is a HEIC or AVIF picture, which Skylumen reads but does not "
                               "write.\n\nPlease save a JPEG copy with \"Save image as ...\".");
  EXPECT_EQ(readWholeFile(heic), bytes);
  EXPECT_TRUE(isStillChanged(view->still));
}

TEST_F(FileCommands, TurnedPicturesAreSavedTurned) {
  std::string photo = addPicture("turn.jpg", makeQuartersJpeg());
  ASSERT_TRUE(load(photo));
  command(view, ID_STILLCWISE);
  ASSERT_EQ(view->still->image->x, 400u);
  command(view, ID_STILLMIRRORY);
  command(view, ID_PANSAVE);
  Still *back = makeStill(nullptr);
  ASSERT_EQ(loadStillFromFile(back, photo.c_str(), false, false, nullptr), 0);
  ASSERT_EQ(back->image->x, 400u);
  ASSERT_EQ(back->image->y, 600u);
  // Turned right, the blue bottom-left quarter went to the top left; then
  // mirrored top to bottom, to the bottom left (row 0 is the bottom row).
  const uint8_t *p = getImagePel(back->image, 50, 50);
  EXPECT_GT(p[3], 180);
  EXPECT_LT(p[1], 80);
  freeStill(back);
}

TEST_F(FileCommands, PanoramaSavedAsIsTurnedToTheViewAndShownTurned) {
  std::string pano =
      addPicture("pano.jpg", makeDirectionSphereJpeg(1024, "GPano:PoseHeadingDegrees=\"0\""));
  ASSERT_TRUE(load(pano));
  ASSERT_TRUE(app->saveUnYaw);
  view->stance.yaw = 60;
  command(view, ID_REDRAWALL);
  command(view, ID_REDRAWNOW);
  Still *old = view->still;
  std::string copy = pics + "/copy.jpg";
  setFileSelectorAnswer(copy.c_str());
  setMessageBoxAnswer(IDOK);
  command(view, ID_PANSAVEAS);
  EXPECT_EQ(lastMessage(), "Image successfully saved to '" + copy + "' (1024 x 512).");
  EXPECT_STREQ(getLastFileSelection()->name, "pano.jpg");
  EXPECT_NE(view->still, old) << "the view shows the turned picture";
  EXPECT_NEAR(view->stance.yaw, 0, 0.4);
  EXPECT_NEAR(getStillNumber(view->still, STN_BEAR), 60, 0.4);
  // The saved picture's centre column shows what the view looked at.
  Still *back = makeStill(nullptr);
  ASSERT_EQ(loadStillFromFile(back, copy.c_str(), false, false, nullptr), 0);
  const uint8_t *p = getImagePel(back->image, 512, 256);
  double lon, lat;
  ASSERT_TRUE(readDirectionColour(p[1], p[2], p[3], &lon, &lat));
  EXPECT_NEAR(lon, 60, 1);
  EXPECT_NEAR(getStillNumber(back, STN_BEAR), 60, 0.4);
  freeStill(back);
}

// A phone's partial photosphere is saved in place as the piece it is, not
// turned into a whole sphere: the view saved becomes its initial view.
TEST_F(FileCommands, PartialPhotosphereIsSavedAsItsPiece) {
  if (!haveProgram("exiftool")) GTEST_SKIP() << "exiftool not installed";
  std::string piece = addPicture("piece.jpg", makeQuartersJpeg());
  std::string out;
  ASSERT_EQ(
      runProgram(
          {"exiftool", "-q", "-overwrite_original", "-XMP-GPano:ProjectionType=equirectangular",
           "-XMP-GPano:FullPanoWidthPixels=4000", "-XMP-GPano:FullPanoHeightPixels=2000",
           "-XMP-GPano:CroppedAreaImageWidthPixels=600",
           "-XMP-GPano:CroppedAreaImageHeightPixels=400", "-XMP-GPano:CroppedAreaLeftPixels=1500",
           "-XMP-GPano:CroppedAreaTopPixels=600", piece},
          "", &out),
      0)
      << out;
  std::string data = decodeWithDjpeg(piece);
  ASSERT_TRUE(load(piece));
  ASSERT_TRUE(app->saveUnYaw);
  ASSERT_TRUE(isStillFullSphere(view->still));
  setNorthOffCentre();
  setMessageBoxAnswer(IDOK);
  command(view, ID_PANSAVE);
  EXPECT_EQ(lastMessage(), "Image successfully saved to '" + piece + "' (4000 x 2000).");
  EXPECT_EQ(readTag(piece, "ImageWidth"), "600");
  EXPECT_EQ(readTag(piece, "CroppedAreaLeftPixels"), "1500");
  EXPECT_NE(readTag(piece, "InitialViewHeadingDegrees"), "");
  if (haveProgram("djpeg")) {
    EXPECT_EQ(decodeWithDjpeg(piece), data) << "the picture data are kept";
  }
}

TEST_F(FileCommands, SavesProposeNamesFromThePictureAndTheLastSave) {
  std::string photo = addPicture("my_photo.jpg", makeQuartersJpeg());
  ASSERT_TRUE(load(photo));
  struct Case {
    int command;
    const char *lastSaved; // ImageSave, or empty
    const char *name;      // the name proposed
    const char *start;     // the start folder, below the program's folder
  } cases[] = {
      {ID_PANSAVEAS, "", "my_photo.jpg", "/pics"},
      {ID_VIEWSAVE, "", "my_photo_view.jpg", "/pics"},
      {ID_VIEWSAVE100, "/saved/last.JPEG", "my_photo_view.JPEG", "/saved"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string last = c.lastSaved[0] ? folder + c.lastSaved : "";
    savePersistent(org->store, "AppBase", "ImageSave", last.c_str());
    setFileSelectorAnswer(nullptr);
    command(view, c.command);
    EXPECT_TRUE(waitIdle());
    EXPECT_STREQ(getLastFileSelection()->name, c.name);
    EXPECT_EQ(getLastFileSelection()->start, folder + c.start);
    EXPECT_STREQ(getLastFileSelection()->title, "Skylumen - Save a JPEG image file name");
  }
}

TEST_F(FileCommands, FailedSavesSayWhyAndKeepTheOldFile) {
  std::string photo = addPicture("keep.jpg", makeQuartersJpeg());
  std::string bytes = readWholeFile(photo);
  ASSERT_TRUE(load(photo));
  setNorthOffCentre();
  struct Case {
    std::string name, reason;
  } cases[] = {
      {pics + "/" + std::string(300, 'n') + ".jpg", "the name is too long"},
      {pics + "/missing/x.jpg", "no such file or folder"},
      {pics + "/picture.png", "the name must end in .jpg or .jpeg"},
  };
  setMessageBoxAnswer(IDOK);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.reason);
    setFileSelectorAnswer(c.name.c_str());
    command(view, ID_PANSAVEAS);
    EXPECT_EQ(lastMessage().rfind("Sorry, an error occurred while saving image to '" + c.name, 0),
              0u)
        << lastMessage();
    EXPECT_NE(lastMessage().find(c.reason), std::string::npos) << lastMessage();
  }
  EXPECT_TRUE(isStillChanged(view->still)) << "the changes are still unsaved";
  EXPECT_EQ(readWholeFile(photo), bytes);
  EXPECT_EQ(countAppPanViews(app), 1);
}

// The files in a folder, by name.
std::vector<std::string> listFolder(const std::string &path) {
  std::vector<std::string> names;
  if (DIR *dir = opendir(path.c_str())) {
    while (dirent *e = readdir(dir))
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    closedir(dir);
  }
  return names;
}

// Where the test below finds its disks: "full" holds pic.jpg and has no room
// for another copy; "ro" holds pic.jpg and cannot be written.
const char DISKS_VARIABLE[] = "SKYLUMEN_TEST_DISKS";

// Saves on the disks given; run only inside the next test.
struct SavesOnDisks : FileCommands {
  void SetUp() override {
    if (!std::getenv(DISKS_VARIABLE)) GTEST_SKIP() << "run by FileSystems.FullAndReadOnly";
    FileCommands::SetUp();
  }
};

TEST_F(SavesOnDisks, FullDiskOrReadOnlyFolderSayWhy) {
  const char *disks = std::getenv(DISKS_VARIABLE);
  setMessageBoxAnswer(IDOK);
  struct Case {
    std::string folder, reason;
    bool saveAs;
  } cases[] = {
      {std::string(disks) + "/full", "no space left on device", false},
      {std::string(disks) + "/ro", "read-only file system", false},
      {std::string(disks) + "/ro", "read-only file system", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.reason);
    std::string photo = c.folder + "/pic.jpg", bytes = readWholeFile(photo);
    ASSERT_TRUE(load(photo));
    setNorthOffCentre();
    std::string target = c.saveAs ? c.folder + "/new.jpg" : photo;
    if (c.saveAs) setFileSelectorAnswer(target.c_str());
    command(view, c.saveAs ? ID_PANSAVEAS : ID_PANSAVE);
    EXPECT_EQ(lastMessage().rfind("Sorry, an error occurred while saving image to '" + target, 0),
              0u)
        << lastMessage();
    EXPECT_NE(lastMessage().find(c.reason), std::string::npos) << lastMessage();
    EXPECT_EQ(readWholeFile(photo), bytes) << "the old file is whole";
    EXPECT_EQ(listFolder(c.folder), std::vector<std::string>{"pic.jpg"}) << "nothing left behind";
    EXPECT_TRUE(isStillChanged(view->still)) << "the change is still there to save";
    setMessageBoxAnswer(IDYES); // replaces the changed picture at the next load
  }
  EXPECT_EQ(countAppPanViews(app), 1);
}

// A full disk and a read-only folder of the test's own (memory file systems
// in a namespace, where the system allows one) for the test above.
TEST(FileSystems, FullAndReadOnly) {
  if (!haveProgram("unshare")) GTEST_SKIP() << "unshare missing";
  std::string dir = makeScratchDir();
  std::string photo = makeDirectionSphereJpeg(1024);
  ASSERT_TRUE(writeWholeFile(dir + "/pic.jpg", photo));
  mkdir((dir + "/full").c_str(), 0755);
  mkdir((dir + "/ro").c_str(), 0755);
  std::string size = std::to_string((photo.size() / 4096 + 3) * 4);
  const char *script = "mount -t tmpfs -o size=\"$3\"k none \"$1/full\" || exit 99\n"
                       "mount -t tmpfs -o size=1m none \"$1/ro\" || exit 99\n"
                       "cp \"$1/pic.jpg\" \"$1/full/\" && cp \"$1/pic.jpg\" \"$1/ro/\" || exit 98\n"
                       "mount -o remount,ro \"$1/ro\" || exit 99\n"
                       "exec \"$2\" --gtest_filter=SavesOnDisks.FullDiskOrReadOnlyFolderSayWhy\n";
  char self[4096] = "";
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
  setenv(DISKS_VARIABLE, dir.c_str(), 1);
  std::string out;
  int rc = runProgram({"unshare", "-rm", "sh", "-c", script, "sh", dir, self, size}, "", &out);
  unsetenv(DISKS_VARIABLE);
  if (rc == 99) GTEST_SKIP() << "no file system of our own here: " << out;
  EXPECT_EQ(rc, 0) << out;
  EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
  EXPECT_EQ(out.find("SKIPPED"), std::string::npos) << out;
}

TEST_F(FileCommands, ChangedPictureIsReplacedOnlyWhenTheUserAgrees) {
  std::string a = addPicture("a.jpg", makeQuartersJpeg());
  std::string b = addPicture("b.jpg", makeDirectionSphereJpeg(256));
  ASSERT_TRUE(load(a));
  setNorthOffCentre();
  setMessageBoxAnswer(IDNO);
  command(view, ID_PANLOAD, reinterpret_cast<intptr_t>(makeStringc(b.c_str())));
  EXPECT_FALSE(isPanViewLoading(view));
  EXPECT_STREQ(view->stillname->chars, a.c_str());
  EXPECT_NE(lastMessage().find("Do you want to replace it without saving?"), std::string::npos);
  setMessageBoxAnswer(IDYES);
  EXPECT_TRUE(load(b));
  EXPECT_STREQ(view->stillname->chars, b.c_str());
}

TEST_F(FileCommands, ExternalViewerGetsTheFile) {
  std::string photo = addPicture("shown.jpg", makeQuartersJpeg());
  ASSERT_TRUE(load(photo));
  sendWindowMessage(view->window, WM_CHAR, 'x', 1);
  EXPECT_TRUE(waitIdle());
  EXPECT_EQ(lastOpened(), photo);
}

// The help pages, the website, the download page and the external viewer
// say so when no program can show them: when the desktop's opener cannot
// start, and when it starts but gives up (as xdg-open does without a
// browser).
TEST_F(FileCommands, OpenersThatShowNothingSaySo) {
  std::string photo = addPicture("shown.jpg", makeQuartersJpeg());
  ASSERT_TRUE(load(photo));
  mkdir((folder + "/help").c_str(), 0755);
  std::string help = addFile("help/index.html", "<html></html>");
  std::string giveUp = addFile("no-browser.sh", "#!/bin/sh\nexit 3\n");
  chmod(giveUp.c_str(), 0755);
  std::string site = SKYLUMEN_WEBSITE;
  while (site.back() == '/') site.pop_back();
  struct Case {
    int id;
    std::string message;
  } cases[] = {
      {ID_HELP, "Sorry, no program could be started to show the help pages '" + help + "'."},
      {ID_WEBSITE, "Sorry, no program could be started to show '" + site + "'."},
      {ID_DOWNLOAD, "Sorry, no program could be started to show '" + site + "/download.html'."},
      {ID_VIEWWITH, "Sorry, no program could be started to show '" + photo + "'."},
  };
  for (const char *opener : {giveUp.c_str(), "/nonexistent/opener"}) {
    setenv("SKYLUMEN_OPENER", opener, 1);
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(opener) + " " + std::to_string(c.id));
      setMessageBoxAnswer(IDOK);
      command(view, c.id);
      EXPECT_TRUE(waitIdle());
      EXPECT_EQ(lastMessage(), c.message);
    }
  }
  // An opener that succeeds says nothing.
  setenv("SKYLUMEN_OPENER", "true", 1);
  setMessageBoxAnswer(IDOK);
  command(view, ID_HELP);
  EXPECT_TRUE(waitIdle());
  EXPECT_EQ(lastMessage(), "");
}

} // namespace
