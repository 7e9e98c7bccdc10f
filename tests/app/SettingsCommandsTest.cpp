/*
 * Tests the commands that change settings: display and behaviour switches, initial zoom, units and
 * coordinate formats, console and diagnostics, logging, and the test commands. endRun stops the
 * viewer, which writes the settings; getSetting then reads the written AppBase values. countDrawn
 * sums the drawn flag over every view in app->views, so two freshly drawn views count 2 and views
 * still awaiting a redraw count less.
 */
#include "FirstViewFixture.h"

#include "app/view/ViewStatus.h"
#include "geo/Units.h"

#include <string>
#include <vector>

namespace {

struct Settings : FirstViewFixture {
  // Ends the run as the last window's close does; the settings are written.
  void endRun() { stopViewer(); }
  int countDrawn() {
    int n = 0;
    for (PanView *v = app->views; v; v = v->next) n += v->drawn;
    return n;
  }
};

// Each switch flips for every view, redraws, and reaches the settings file.
TEST_F(Settings, EverySwitchFlipsRedrawsAndIsWrittenAtTheEnd) {
  struct Case {
    int id;
    bool AppShow::*show; // the display switch, or null
    bool AppBase::*base; // else the behaviour switch
    const char *key;
    bool all; // every view is drawn anew
  } cases[] = {
      {ID_SHOWNONE, &AppShow::showNone, nullptr, "ShowNone", true},
      {ID_SHOWCPS, &AppShow::showCompassPoints, nullptr, "ShowCompassPoints", false},
      {ID_SHOWGRID, &AppShow::showGrid, nullptr, "ShowGrid", true},
      {ID_SHOWHLI, &AppShow::showHorizonLine, nullptr, "ShowHorizonLine", true},
      {ID_SHOWNLI, &AppShow::showNorthLine, nullptr, "ShowNorthLine", true},
      {ID_SHOWTIL, &AppShow::showTilt, nullptr, "ShowTilt", false},
      {ID_SHOWCYP, &AppShow::showCursorYawPitch, nullptr, "ShowCursorYawPitch", false},
      {ID_SHOWENH, &AppShow::showEnhancements, nullptr, "ShowEnhancements", false},
      {ID_SHOWPRF, &AppShow::showPerformance, nullptr, "ShowPerformance", false},
      {ID_SHOWVEX, &AppShow::showViewAngles, nullptr, "ShowViewAngles", false},
      {ID_SHOWVYP, &AppShow::showViewYawPitch, nullptr, "ShowViewYawPitch", false},
      {ID_SHOWCAM, &AppShow::showImageCamera, nullptr, "ShowImageCamera", false},
      {ID_SHOWCPY, &AppShow::showImageCopyright, nullptr, "ShowImageCopyright", false},
      {ID_SHOWDES, &AppShow::showImageDescription, nullptr, "ShowImageDescription", false},
      {ID_SHOWEXP, &AppShow::showImageExposure, nullptr, "ShowImageExposure", false},
      {ID_SHOWGPS, &AppShow::showImageGPS, nullptr, "ShowImageGPS", false},
      {ID_SHOWIMS, &AppShow::showImageStat, nullptr, "ShowImageStat", false},
      {ID_SHOWLEN, &AppShow::showImageLens, nullptr, "ShowImageLens", false},
      {ID_SHOWTIM, &AppShow::showImageTime, nullptr, "ShowImageTime", false},
      {ID_LASTFOLDER, nullptr, &AppBase::lastFolder, "LastFolder", false},
      {ID_POLEFILL, nullptr, &AppBase::poleFill, "PoleFill", false},
      {ID_SAVEUNYAW, nullptr, &AppBase::saveUnYaw, "SaveUnYaw", false},
      {ID_USEICCSRGB, nullptr, &AppBase::useICCsRGB, "UseICCsRGB", false},
  };
  // A second view is opened so that each switch can be seen to act on every view, not only on the
  // view that issues it.
  command(view, ID_NEWVIEW);
  ASSERT_EQ(countAppPanViews(app), 2);
  std::vector<bool> flipped;
  for (const Case &c : cases) {
    // A reference through the member pointer, into app->show or into app itself, lets the flip be
    // read directly.
    bool &field = c.show ? app->show.*c.show : app->*c.base;
    bool before = field;
    // Both views are drawn before each switch, so countDrawn starts from 2.
    command(view, ID_REDRAWNOW);
    ASSERT_EQ(countDrawn(), 2);
    // The command is sent as a WM_COMMAND window message rather than through command(), so the
    // window's message handling is what gets tested.
    sendWindowMessage(view->window, WM_COMMAND, static_cast<uintptr_t>(c.id), 0);
    EXPECT_EQ(field, !before) << c.key;
    if (c.all) {
      // For switches marked all, no view is drawn straight after the message; both are drawn only
      // once waitIdle lets the redraw run.
      EXPECT_EQ(countDrawn(), 0) << c.key << " has every view drawn anew";
    }
    EXPECT_TRUE(waitIdle());
    EXPECT_EQ(countDrawn(), 2) << c.key << " is drawn";
    // The new value is kept so it can be compared, as "1" or "0", with the settings written after
    // the run ends.
    flipped.push_back(!before);
  }
  endRun();
  for (size_t i = 0; i < std::size(cases); i++)
    EXPECT_EQ(getSetting("AppBase", cases[i].key), flipped[i] ? "1" : "0") << cases[i].key;
}

TEST_F(Settings, ShowNoneClearsEveryViewsInversion) {
  command(view, ID_INVERTHIDE);
  EXPECT_EQ(view->inverthide, 1);
  command(view, ID_SHOWNONE);
  EXPECT_EQ(view->inverthide, 0) << "every view follows the new setting";
  EXPECT_TRUE(app->show.showNone);
}

TEST_F(Settings, ValuesUnitsAndFormatsAreWrittenAtTheEnd) {
  setMessageBoxAnswer(IDOK);
  // The first choice of minimum zoom sets initZoom to 1 and explains itself in a message box.
  command(view, ID_INITZOOMMIN);
  EXPECT_EQ(app->initZoom, 1);
  EXPECT_STREQ(getLastMessageBoxText(), "Initial zoom on load of a new Image will now be minimum "
                                        "zoom (for the image type), if possible.");
  setMessageBoxAnswer(IDOK); // forgets the last box
  command(view, ID_INITZOOMMIN);
  EXPECT_STREQ(getLastMessageBoxText(), "") << "choosing it again shows no box";
  command(view, ID_INITZOOM100);
  // Choosing 100% zoom sets initZoom to 3, and this last choice is what gets saved.
  EXPECT_EQ(app->initZoom, 3);

  command(view, ID_UNITSNAUTICAL);
  // Nautical units take entry 2 of the units table, which is saved as Nautical 2.
  EXPECT_EQ(getUnitsEntry(app->units, 2)->unit, UNITS_NAUTICAL);
  command(view, ID_DEGUTM);
  EXPECT_EQ(app->degreesDec, 2);
  String *location = formatAppLocation(app, 43.33, -1.5);
  ASSERT_NE(location, nullptr);
  // 43.33 N, 1.5 W falls in UTM zone 30, since (-1.5 + 180) / 6 = 29.75, and in latitude band T,
  // which covers 40 to 48 degrees north.
  EXPECT_EQ(std::string(location->chars).find("30T "), 0u) << location->chars;
  freeString(location);
  // Seven decimals then replace UTM; the last format chosen is the one saved.
  command(view, ID_DEGDEC7);
  EXPECT_EQ(app->degreesDec, 7);
  endRun();
  EXPECT_EQ(getSetting("AppBase", "InitZoom"), "3");
  EXPECT_EQ(getSetting("AppBase", "DegreesDec"), "7");
  EXPECT_EQ(getSetting("AppBase", "Metric"), "1");
  EXPECT_EQ(getSetting("AppBase", "Nautical"), "2");
}

TEST_F(Settings, ConsoleKeepsTheDiagnosticWishesWhileItIsOff) {
  ASSERT_FALSE(app->console);
  // With the console off, asking for diagnostics only records the wish in consoleDiagnostics.
  command(view, ID_DIAG);
  EXPECT_TRUE(app->consoleDiagnostics) << "the wish is recorded";
  EXPECT_EQ(Diag, 0) << "but Diag stays off without the console";
  // Opening the console puts the recorded wish into effect, so Diag becomes 1.
  command(view, ID_CONSOLE);
  EXPECT_TRUE(app->console);
  EXPECT_NE(org->console, nullptr);
  EXPECT_EQ(Diag, 1);
  command(view, ID_DIAGMSG);
  EXPECT_EQ(DiagMsg, 1);
  // Turning Diag off also turns DiagMsg off.
  command(view, ID_DIAG);
  EXPECT_EQ(Diag, 0);
  EXPECT_EQ(DiagMsg, 0) << "DiagMsg goes with Diag";
  // Diag is wished on again and then the console is closed: Diag drops to 0, but the wish stays
  // and is saved as ConsoleDiagnostics 1 with Console 0.
  command(view, ID_DIAG);
  command(view, ID_CONSOLE);
  EXPECT_EQ(org->console, nullptr);
  EXPECT_EQ(Diag, 0);
  EXPECT_TRUE(app->consoleDiagnostics);
  endRun();
  EXPECT_EQ(getSetting("AppBase", "Console"), "0");
  EXPECT_EQ(getSetting("AppBase", "ConsoleDiagnostics"), "1");
}

TEST_F(Settings, LoggingStartsWithItsLineInAFreshLog) {
  std::string log = folder + "/Skylumen-log.txt";
  // The log is written to a file in the test folder so that its text can be read back.
  nameLog(log.c_str());
  command(view, ID_LOGEXTRA);
  EXPECT_EQ(LogExtra, 1);
  command(view, ID_LOGMSG);
  // The second press undoes the first, so messages are logged on and then off before extras are
  // turned off.
  command(view, ID_LOGMSG);
  command(view, ID_LOGEXTRA);
  EXPECT_EQ(LogExtra, 0);
  EXPECT_EQ(LogMsg, 0);
  wlog(nullptr);
  std::string text = readWholeFile(log);
  size_t first = text.find('\n');
  ASSERT_NE(first, std::string::npos) << text;
  // In the fresh log, the extras start marker must be on the first line.
  EXPECT_NE(text.substr(0, first).find("----- log extras start 20"), std::string::npos) << text;
  EXPECT_NE(text.find("----- log messages start"), std::string::npos);
  EXPECT_NE(text.find("----- log messages stop"), std::string::npos);
  EXPECT_NE(text.find("----- log extras stop"), std::string::npos);
}

TEST_F(Settings, TestCommandsPrintTheirFindings) {
  setMessageBoxAnswer(IDOK);
  command(view, ID_PING);
  EXPECT_STREQ(getLastMessageBoxText(),
               "ID_PING message successfully received by window's winproc.");

  // Stdout is captured over ID_TEST, ID_TESTACTION and ID_TEST again; the output must hold Test=1,
  // the findings on the starter picture, and Test=0, leaving DiagTest at 0.
  testing::internal::CaptureStdout();
  command(view, ID_TEST);
  command(view, ID_TESTACTION);
  command(view, ID_TEST);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Test=1\n"), std::string::npos);
  EXPECT_NE(out.find("Still: Skylumen_starter.jpg\n"), std::string::npos) << out;
  EXPECT_NE(out.find("  anglex,y at view centre [0]: "), std::string::npos) << out;
  EXPECT_NE(out.find("angleY at centre [0]: 180\n"), std::string::npos) << "a full sphere";
  EXPECT_NE(out.find("testString done rc=0\n"), std::string::npos);
  EXPECT_NE(out.find("testUTMs   done rc=0\n"), std::string::npos);
  EXPECT_NE(out.find("Test=0\n"), std::string::npos);
  EXPECT_EQ(DiagTest, 0);
}

} // namespace
