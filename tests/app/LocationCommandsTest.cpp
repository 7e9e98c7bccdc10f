// The camera location of a picture saved as a GPX or KML file, shown on the
// web maps and handed to the desktop's GPX and KML viewers, and what these
// commands do for a picture without a location.
#include "CommandFixture.h"
#include "app/Notify.h"
#include "geo/Location.h"
#include "platform/Launch.h"
#include "shell/Canvas.h"
#include "shell/Web.h"

#include <cstdio>

namespace {

// Each test loads a generated direction-sphere JPEG and answers any message box with OK, then runs
// one location command through runAndOpened, which returns what the recording opener received.
// locate() writes a latitude and longitude into the still, so tests that call it take the located
// path, while APictureWithoutALocationSaysSo uses the picture as loaded. The viewer flags in
// app->facts decide whether a written GPX or KML file is handed to a program. The file selector
// answers decide where Save Location writes.
struct LocationCommands : CommandFixture {
  void SetUp() override {
    CommandFixture::SetUp();
    // A failed load stops the test here, because every command below works on the view's still.
    ASSERT_TRUE(load(addFile("place.jpg", makeDirectionSphereJpeg(256))));
    setMessageBoxAnswer(IDOK);
  }
  void locate() {
    // Six decimals are given so the tests can look for the exact strings 51.477928 and -0.001545
    // in the written files and in the map address.
    setStillNumber(view->still, STN_LAT, 51.477928);
    setStillNumber(view->still, STN_LON, -0.001545);
  }
  // Runs the command; what the recording opener was given (empty when the
  // command started no program).
  std::string runAndOpened(int id) {
    // The file named by opened is removed before each run, so nothing from an earlier run remains
    // at that path.
    std::remove(opened.c_str());
    int started = countProgramsStarted();
    command(view, id);
    // lastOpened counts as this command's result only if the number of started programs rose;
    // otherwise the empty string is returned.
    if (countProgramsStarted() == started) return "";
    return lastOpened();
  }
};

TEST_F(LocationCommands, APictureWithoutALocationSaysSo) {
  // Both viewers are marked present, so no command here can fail for want of a viewer; each must
  // stop for the missing location instead.
  app->facts.gpxViewer = app->facts.kmlViewer = true;
  for (int id : {ID_LOCSAVE, ID_LOCSHOWSAT, ID_LOCSHOWMAP, ID_LOCSHOWGPX, ID_DIRSHOWGPX,
                 ID_LOCSHOWKML, ID_DIRSHOWKML}) {
    SCOPED_TRACE(id);
    setFileSelectorAnswer(nullptr);
    notifyUser(nullptr, "-"); // forgets the last message
    EXPECT_EQ(runAndOpened(id), "") << "nothing is opened";
    // rfind from position 0 matches only at the start, so this checks that the message begins with
    // the text, whatever follows it.
    EXPECT_EQ(lastMessage().rfind("Sorry; this image has no camera location", 0), 0u)
        << lastMessage();
    // Each pass sets and stops its own selector answer, so no pending answer carries into the next
    // command.
    stopFileSelectorAnswers();
  }
}

TEST_F(LocationCommands, LocationIsSavedAsGpxOrKml) {
  locate();
  app->facts.gpxViewer = true;
  app->facts.kmlViewer = false;
  std::string gpx = folder + "/spot.gpx";
  // The name is answered without an extension, yet the save lands at spot.gpx, as the next check
  // expects.
  setFileSelectorAnswer((folder + "/spot").c_str());
  EXPECT_EQ(runAndOpened(ID_LOCSAVE), gpx) << "shown with the GPX viewer";
  // The selector is offered the picture's own name, with .jpg changed to .gpx.
  EXPECT_STREQ(getLastFileSelection()->name, "place.gpx");
  std::string text = readWholeFile(gpx);
  EXPECT_NE(text.find("lat=\"51.477928\" lon=\"-0.001545\""), std::string::npos) << text;
  // The saved path is remembered under AppBase GPSSave, and the next save starts its selector in
  // that folder.
  EXPECT_EQ(getSetting("AppBase", "GPSSave"), gpx);

  std::string kml = folder + "/spot.kml";
  setFileSelectorAnswer(kml.c_str());
  // The KML file is still written, but with kmlViewer off no program is started.
  EXPECT_EQ(runAndOpened(ID_LOCSAVE), "") << "no KML viewer";
  EXPECT_EQ(getLastFileSelection()->start, folder) << "the folder of the last location saved";
  EXPECT_NE(readWholeFile(kml).find("-0.001545,51.477928"), std::string::npos);
  EXPECT_EQ(getSetting("AppBase", "GPSSave"), kml);

  struct Case {
    std::string name, message;
  } failures[] = {
      {folder + "/spot.txt", "Unexpected extension 'txt' for Save Location; please try again."},
      {folder + "/missing/spot.gpx",
       "Sorry, could not write file '" + folder + "/missing/spot.gpx' for Save Location"},
  };
  // Neither failing save may create its file or replace the remembered GPSSave path, which is
  // checked once after the loop.
  for (const Case &c : failures) {
    SCOPED_TRACE(c.name);
    setFileSelectorAnswer(c.name.c_str());
    EXPECT_EQ(runAndOpened(ID_LOCSAVE), "");
    EXPECT_EQ(lastMessage().rfind(c.message, 0), 0u) << lastMessage();
    EXPECT_FALSE(isFileExisting(c.name.c_str()));
  }
  EXPECT_EQ(getSetting("AppBase", "GPSSave"), kml);
}

TEST_F(LocationCommands, MapsOpenTheAddressOfTheLocation) {
  locate();
  bool online = isNetworkAlive(app->web) > 0;
  struct Case {
    int id;
    char type;
  } cases[] = {{ID_LOCSHOWSAT, 'k'}, {ID_LOCSHOWMAP, 'm'}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.type);
    // The location appears twice, as the centre ll and as the marked query, and t carries the
    // case's type letter, at zoom 16.
    std::string address = std::string("https://") + SKYLUMEN_MAP_HOST +
                          "/maps?ll=51.477928,-0.001545&t=" + c.type +
                          "&z=16&q=loc:51.477928,-0.001545";
    notifyUser(nullptr, "-");
    std::string got = runAndOpened(c.id);
    // What is expected depends on the network: when it is live the address is opened, and when it
    // is not only the message appears.
    if (online) {
      EXPECT_EQ(got, address);
    } else {
      EXPECT_EQ(got, "");
      EXPECT_EQ(lastMessage(),
                "Sorry; the map cannot be shown because the network is not available.");
    }
  }
}

TEST_F(LocationCommands, ViewersGetTheLocationAndTheDirectionPressed) {
  locate();
  // A bearing of 0 gives the picture a direction as well as a location.
  setStillNumber(view->still, STN_BEAR, 0);
  app->facts.gpxViewer = app->facts.kmlViewer = true;
  // The view is drawn before the press, so the press at the canvas centre lands on a drawn picture
  // for the direction commands.
  command(view, ID_REDRAWNOW);
  press(view->window->canvas->width / 2, view->window->canvas->height / 2);
  struct Case {
    int id;
    const char *ext, *point, *line; // the line drawn for a direction, or null
  } cases[] = {
      {ID_LOCSHOWGPX, ".gpx", "lat=\"51.477928\" lon=\"-0.001545\"", nullptr},
      {ID_DIRSHOWGPX, ".gpx", "lat=\"51.477928\" lon=\"-0.001545\"", "<trk>"},
      {ID_LOCSHOWKML, ".kml", "-0.001545,51.477928", nullptr},
      {ID_DIRSHOWKML, ".kml", "-0.001545,51.477928", "<LineString>"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.id);
    std::string path = runAndOpened(c.id);
    ASSERT_GT(path.size(), 4u);
    EXPECT_EQ(path.substr(path.size() - 4), c.ext);
    std::string text = readWholeFile(path);
    EXPECT_NE(text.find(c.point), std::string::npos) << text;
    // When no line is expected, the search uses that format's line tag (ext[1] is 'g' only for
    // .gpx) and requires it to be absent.
    EXPECT_EQ(text.find(c.line ? c.line : (c.ext[1] == 'g' ? "<trk>" : "<LineString>")) !=
                  std::string::npos,
              c.line != nullptr);
  }
  app->facts.kmlViewer = false;
  // With the KML viewer off, the show command starts nothing and says why.
  EXPECT_EQ(runAndOpened(ID_LOCSHOWKML), "");
  EXPECT_EQ(lastMessage(), "Sorry; no program to open KML files was found on this computer.");
}

} // namespace
