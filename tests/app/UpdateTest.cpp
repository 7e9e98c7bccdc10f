/*
 * Tests of the update check. The fixture starts the viewer on the starter picture and points the
 * check at a local HTTPS server, whose certificate the view's web client is told to trust. Each
 * test sets UpdateLastCheck back to LONG_AGO so that a check is due, then calls getAppUpdateData
 * and waits for the application to go idle. It then reads the alert lines, the AppBase settings
 * and the Download menu item. endAlert ages the alert so that the next tick ends it, and
 * UpdateCount first rises at that point.
 */
#include "HttpsServer.h"
#include "RunProgram.h"
#include "ViewerFixture.h"

#include "app/Update.h"
#include "app/commands/Menus.h"
#include "app/view/ViewStatus.h"
#include "foundation/Mutex.h"
#include "foundation/Transient.h"
#include "shell/Menu.h"
#include "shell/Web.h"

#include <string>
#include <vector>

namespace {

// A last-check date far enough back that a check counts as due; tests put it back whenever they
// want another check on the same day.
const char LONG_AGO[] = "2000-01-01";

// Today's date as makeStringToday gives it, or empty when it gives none; compared with
// UpdateLastCheck to see whether a check was recorded.
std::string today() {
  String *day = makeStringToday();
  std::string text = day ? day->chars : "";
  freeString(day);
  return text;
}

// The viewer on the starter, its update data fetched from a local HTTPS
// server that serves each test's file.
struct UpdateCheck : ViewerFixture {
  // One server for the whole suite, started before the first test and stopped after the last; each
  // test chooses its file by path.
  static HttpsServer *server;
  PanView *view = nullptr;

  static void SetUpTestSuite() { startSuiteServer(&server); }
  static void TearDownTestSuite() {
    stopSuiteServer(&server);
    // Clears the update address, which would otherwise still name this suite's stopped server.
    setAppUpdateAddress(nullptr);
  }

  void SetUp() override {
    ViewerFixture::SetUp();
    addStarters();
    // No check of its own at the first drawing: each test starts its own.
    setSetting("AppBase", "UpdateLastCheck", today().c_str());
    view = startViewer(nullptr);
    command(view, ID_REDRAWNOW);
    ASSERT_TRUE(app->redraw.firstDrawDone);
    // app only exists once startViewer has run, so the trust file can be given only now; it lets
    // the fetch accept the local server's certificate.
    setWebTrustFile(app->web, server->certificate.c_str());
    // From here a check is due again, for each test to start itself.
    setSetting("AppBase", "UpdateLastCheck", LONG_AGO);
  }

  // Runs a check against the path to its end; getAppUpdateData's result.
  int check(const std::string &path, bool forced = false) {
    // The address is set before every call, so one test can switch files; a test expects 0 from a
    // check that was started and 1 when today's check had already run.
    setAppUpdateAddress(server->url(path).c_str());
    int rc = getAppUpdateData(app, forced);
    // The fetch and its results run in the background; idle means the settings and the alert can
    // be read.
    EXPECT_TRUE(waitIdle());
    return rc;
  }

  std::vector<std::string> alertLines() {
    std::vector<std::string> lines;
    EXPECT_EQ(getPanViewStatusLines(view, STATUS_ALERT, &lines), 0);
    return lines;
  }

  // Lets the alert's 7 seconds pass for the tick.
  void endAlert() {
    lockMutex(app->viewsMutex);
    // 7100 ms back is a tenth of a second past the alert's span; the change is made under the
    // views mutex.
    app->update.alertStart -= 7100;
    unlockMutex(app->viewsMutex);
    // A drawing pass runs the tick, which sees the aged alert and ends it.
    drawAppPanViews();
    EXPECT_TRUE(waitIdle());
  }

  std::string downloadItem() {
    // The main menu is built afresh and fitted to the view so that the Download item carries its
    // current text, read into a 100-byte buffer before the menu is freed.
    Menu *bar = makeAppMenu(view, "menumain");
    Fitmenu(bar, view, true);
    char text[100] = "";
    bool enabled, checked;
    getMenuItemState(bar, ID_DOWNLOAD, &enabled, &checked, text, sizeof text);
    freeMenu(bar);
    return text;
  }
};

HttpsServer *UpdateCheck::server;

TEST_F(UpdateCheck, NewerVersionIsAnnouncedThreeTimesAtMost) {
  ASSERT_EQ(check("/appdata/newer"), 0);
  EXPECT_TRUE(app->update.alertActive);
  EXPECT_EQ(alertLines(), (std::vector<std::string>{"Skylumen 3.12 is now available",
                                                    "Please use the Help menu to download"}));
  EXPECT_EQ(getSetting("AppBase", "UpdateVersion"), "3.12");
  EXPECT_EQ(getSetting("AppBase", "UpdateVersionDate"), "2027-01-02");
  EXPECT_EQ(getSetting("AppBase", "UpdateLastCheck"), today());
  EXPECT_EQ(getSetting("AppBase", "UpdateCount"), "") << "no alert has ended yet";
  EXPECT_EQ(downloadItem(), "Download Skylumen 3.12");
  endAlert();
  EXPECT_FALSE(app->update.alertActive);
  EXPECT_TRUE(alertLines().empty());
  EXPECT_EQ(getSetting("AppBase", "UpdateCount"), "1");

  // A second check on the same day returns 1 and shows nothing.
  EXPECT_EQ(check("/appdata/newer"), 1) << "checked today already";
  // Each due check shows the alert again, and its end raises the count to 2 and then to 3.
  for (const char *count : {"2", "3"}) {
    setSetting("AppBase", "UpdateLastCheck", LONG_AGO);
    ASSERT_EQ(check("/appdata/newer"), 0);
    EXPECT_TRUE(app->update.alertActive);
    endAlert();
    EXPECT_EQ(getSetting("AppBase", "UpdateCount"), count);
  }
  setSetting("AppBase", "UpdateLastCheck", LONG_AGO);
  ASSERT_EQ(check("/appdata/newer"), 0);
  EXPECT_FALSE(app->update.alertActive) << "three times for one version";
  EXPECT_EQ(getSetting("AppBase", "UpdateCount"), "3");

  // "U" checks again today and shows the alert again.
  setAppUpdateAddress(server->url("/appdata/newer").c_str());
  // The 'U' key starts a check at once, even though one was recorded today; the count reads 1
  // after its alert, so the keyed check started the count over.
  sendWindowMessage(view->window, WM_CHAR, 'U', 1);
  EXPECT_TRUE(waitIdle());
  EXPECT_TRUE(app->update.alertActive);
  endAlert();
  EXPECT_EQ(getSetting("AppBase", "UpdateCount"), "1");

  // Each key names itself, whatever was typed before it ("u" in test mode).
  DiagTest = 1;
  // With DiagTest set, each key prints a line naming itself; stdout is captured to check that the
  // three lines come in the order typed.
  testing::internal::CaptureStdout();
  for (char key : {'u', 'U', 'u'}) {
    sendWindowMessage(view->window, WM_CHAR, static_cast<unsigned char>(key), 1);
    EXPECT_TRUE(waitIdle());
    endAlert();
  }
  std::string out = testing::internal::GetCapturedStdout();
  DiagTest = 0;
  // Each search starts where the previous match was found, so all three matches together prove the
  // order u, U, u.
  size_t first = out.find("'u' pressed ...\n"), second = out.find("'U' pressed ...\n", first);
  ASSERT_NE(first, std::string::npos) << out;
  ASSERT_NE(second, std::string::npos) << out;
  EXPECT_NE(out.find("'u' pressed ...\n", second), std::string::npos) << out;

  // A newer version still starts the count again.
  setSetting("AppBase", "UpdateCount", "3");
  setSetting("AppBase", "UpdateLastCheck", LONG_AGO);
  ASSERT_EQ(check("/appdata/newest"), 0);
  EXPECT_TRUE(app->update.alertActive);
  EXPECT_EQ(getSetting("AppBase", "UpdateCount"), "0");
  EXPECT_EQ(downloadItem(), "Download Skylumen 3.13");
}

// A file naming the version already running records it and today's check, and clears the count
// from 2 to 0; no alert is shown and the menu keeps its plain download text.
TEST_F(UpdateCheck, ThisVersionShowsNothing) {
  setSetting("AppBase", "UpdateCount", "2");
  ASSERT_EQ(check("/appdata/same"), 0);
  EXPECT_FALSE(app->update.alertActive);
  EXPECT_TRUE(alertLines().empty());
  EXPECT_EQ(getSetting("AppBase", "UpdateVersion"), "3.11");
  EXPECT_EQ(getSetting("AppBase", "UpdateCount"), "0");
  EXPECT_EQ(getSetting("AppBase", "UpdateLastCheck"), today());
  EXPECT_EQ(downloadItem(), "Download from website");
}

TEST_F(UpdateCheck, ReaderTakesCaseCdataAndUnknownElementsAndKeepsTenCharacters) {
  ASSERT_EQ(check("/appdata/styled"), 0);
  EXPECT_TRUE(app->update.alertActive);
  EXPECT_EQ(getSetting("AppBase", "UpdateVersion"), "3.12");
  EXPECT_EQ(getSetting("AppBase", "UpdateVersionDate"), "2027-01-02");
}

// Broken files, a missing path and servers that fail all leave the three settings as set here and
// show no message. Because UpdateLastCheck stays LONG_AGO, each following call of check tries
// again.
TEST_F(UpdateCheck, FailuresAreQuietAndLeaveTheSettingsAsTheyWere) {
  setSetting("AppBase", "UpdateVersion", "3.12");
  setSetting("AppBase", "UpdateCount", "1");
  for (const char *path : {"/appdata/unclosed", "/appdata/wrongroot", "/appdata/other", "/gone",
                           "/mute", "/nothing-here"}) {
    setMessageBoxAnswer(IDOK);
    ASSERT_EQ(check(path), 0) << path;
    EXPECT_FALSE(app->update.alertActive) << path;
    EXPECT_STREQ(getLastMessageBoxText(), "") << path << ": the user sees nothing";
    EXPECT_EQ(getSetting("AppBase", "UpdateLastCheck"), LONG_AGO) << path << " is tried again";
    EXPECT_EQ(getSetting("AppBase", "UpdateVersion"), "3.12") << path;
    EXPECT_EQ(getSetting("AppBase", "UpdateCount"), "1") << path;
    // The other product's file came with a version before its name: that
    // value stays read, though nothing was written.
    if (std::string(path) == "/appdata/other") {
      ASSERT_NE(app->update.updateVersion, nullptr);
      EXPECT_STREQ(app->update.updateVersion->chars, "3.14");
    }
  }
  // A forced check still runs after the failures and records today.
  EXPECT_EQ(check("/appdata/same", true), 0) << "a later check can run";
  EXPECT_EQ(getSetting("AppBase", "UpdateLastCheck"), today());
}

TEST_F(UpdateCheck, TheEndOfTheRunGivesUpACheckThatHangs) {
  // A server that answers a byte every 0.3 s would hold the check for its
  // whole 10 seconds.
  setAppUpdateAddress(server->url("/drip").c_str());
  // Returns 0 as the check starts; the server's slow answer keeps it running.
  ASSERT_EQ(getAppUpdateData(app, false), 0);
  // Not idle within 300 ms, so the check is still running when it is stopped.
  EXPECT_FALSE(waitIdle(300)) << "the check runs";
  double start = getPreciseSeconds();
  // The time taken shows that stopping does not wait out the check's own limit.
  stopAppUpdateCheck();
  double took = getPreciseSeconds() - start;
  std::printf("stopAppUpdateCheck took %.3f s\n", took);
  EXPECT_LT(took, 2.0) << "not the check's 10 seconds";
  EXPECT_TRUE(waitIdle());
  EXPECT_FALSE(app->update.updateRunning);
  std::string out;
  // Lists the transient folder, hidden files included, to see that no file named with .download-
  // is left.
  runProgram({"ls", "-A", app->sysOrg->transient->folder}, &out);
  EXPECT_EQ(out.find(".download-"), std::string::npos) << "its partial file is removed: " << out;
  EXPECT_EQ(getSetting("AppBase", "UpdateLastCheck"), LONG_AGO) << "it is tried again";
}

} // namespace
