/*
 * Checks how AppBase reads its settings from the "AppBase" section of a Persistent store and
 * writes them back. Each test gets its own store in a fresh scratch folder, so every test starts
 * with no settings file. The fixture's set and get write and read one key at a time, and keysOf
 * reads the raw file text to check the order of the keys. TearDown resets the globals Diag and
 * DiagMsg, because readAppConsoleSettings sets them and they would otherwise carry over into the
 * next test.
 */
#include "app/AppBase.h"

#include "TestSupport.h"
#include "foundation/Diag.h"
#include "foundation/Persistent.h"
#include "foundation/String.h"
#include "geo/Units.h"
#include "shell/SysOrg.h"

#include <QApplication>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

// Fontconfig keeps a cache block for the life of the process; the console's
// text view makes it load, and the leak checker would count it as ours.
extern "C" const char *__lsan_default_suppressions() {
  // The leak checker reads this list when it starts; each line names one leak pattern to ignore.
  return "leak:libfontconfig.so\n";
}

namespace {

// Made once and kept to the end of the process, so that it is never torn
// down among the exit handlers after Qt's own statics.
QApplication *lastingApp;

// Only the console test needs an application; the early return keeps a process from ever making a
// second one.
void ensureApplication() {
  if (QCoreApplication::instance()) return;
  // Qt requires argc and argv to stay valid for the whole life of the application, so they are
  // static rather than locals.
  static int argc = 1;
  static char name[] = "test_app";
  static char *argv[] = {name, nullptr};
  lastingApp = new QApplication(argc, argv);
}

// The keys of a section in the order the file holds them.
std::vector<std::string> keysOf(const std::string &ini, const std::string &section) {
  std::vector<std::string> keys;
  std::istringstream in(ini);
  std::string line;
  bool inside = false;
  while (std::getline(in, line)) {
    // Dropping a trailing '\r' lets a file written with CRLF line ends give the same keys.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == '[') {
      // Any section header resets inside, so keys of a later section are not counted:
      // "[AppBase]\nA=1\n[Other]\nB=2" gives {"A"}.
      inside = line == "[" + section + "]";
      continue;
    }
    size_t eq = line.find('=');
    // Lines without '=' are skipped; the key is everything before the first '=', untrimmed, so "A
    // = 1" gives "A ".
    if (inside && eq != std::string::npos) keys.push_back(line.substr(0, eq));
  }
  return keys;
}

struct AppBaseFixture : testing::Test {
  SysOrg org{};
  AppBase app{};
  void SetUp() override {
    org.store = makePersistent(&org, makeScratchDir().c_str(), "Skylumen");
    ASSERT_NE(org.store, nullptr);
    app.sysOrg = &org;
  }
  void TearDown() override {
    freeUnits(app.units);
    setSysOrgConsole(&org, false);
    freePersistent(org.store);
    // readAppConsoleSettings sets these globals, so they are cleared here to keep one test's
    // console switches out of the next.
    Diag = 0;
    DiagMsg = 0;
  }
  void set(const char *key, const char *value) { savePersistent(org.store, "AppBase", key, value); }
  std::string get(const char *section, const char *key) {
    char value[300];
    readPersistent(org.store, section, key, value, sizeof value);
    return value;
  }
};

// The first setup writes the product section and returns 1; a second call finds the file and
// returns 0.
TEST_F(AppBaseFixture, FirstRunWritesProductSectionAndEveryKeyInOrder) {
  EXPECT_EQ(setupAppProductSection(&app), 1);
  EXPECT_EQ(get("Skylumen", "WebHelp").rfind("https://", 0), 0u);
  EXPECT_EQ(get("Skylumen", "Author"), SKYLUMEN_AUTHOR);
  EXPECT_EQ(setupAppProductSection(&app), 0); // the file exists now

  // All three reads and makeUnits fill every field first, so the save below writes each key, the
  // unit keys included.
  readAppConsoleSettings(&app);
  readAppDisplaySettings(&app);
  readAppBehaviourSettings(&app);
  app.units = makeUnits(&app, org.store);
  ASSERT_EQ(saveAppSettings(&app), 0);

  std::vector<std::string> expected = {"ShowNone",
                                       "ShowCompassPoints",
                                       "ShowCursorYawPitch",
                                       "ShowEnhancements",
                                       "ShowGrid",
                                       "ShowHorizonLine",
                                       "ShowNorthLine",
                                       "ShowPerformance",
                                       "ShowTilt",
                                       "ShowViewAngles",
                                       "ShowViewYawPitch",
                                       "ShowImageCamera",
                                       "ShowImageCopyright",
                                       "ShowImageDescription",
                                       "ShowImageExposure",
                                       "ShowImageGPS",
                                       "ShowImageStat",
                                       "ShowImageLens",
                                       "ShowImageTime",
                                       "Console",
                                       "ConsoleDiagnostics",
                                       "ConsoleMessages",
                                       "Metric",
                                       "Statute",
                                       "Nautical",
                                       "DegreesDec",
                                       "InitZoom",
                                       "PoleFill",
                                       "LastFolder",
                                       "UseICCsRGB",
                                       "SaveUnYaw",
                                       "EscExit",
                                       "Projection",
                                       "SmoothMinify"};
  // The comparison is of the whole list, so a key that is missing, repeated or out of order fails
  // it.
  EXPECT_EQ(keysOf(readWholeFile(org.store->file), "AppBase"), expected);

  const char *ones[] = {"ShowCompassPoints", "ShowCursorYawPitch", "ShowTilt",     "ShowViewAngles",
                        "ShowViewYawPitch",  "ShowImageCamera",    "ShowImageGPS", "ShowImageTime",
                        "PoleFill",          "LastFolder",         "SaveUnYaw",    "SmoothMinify"};
  const char *zeros[] = {"ShowNone",        "ShowEnhancements", "ShowGrid", "ShowHorizonLine",
                         "ShowNorthLine",   "ShowPerformance",  "Console",  "ConsoleDiagnostics",
                         "ConsoleMessages", "DegreesDec",       "InitZoom", "UseICCsRGB",
                         "EscExit",         "Projection"};
  // These are the defaults as saved on a first run, with no key set beforehand.
  for (const char *key : ones) EXPECT_EQ(get("AppBase", key), "1") << key;
  for (const char *key : zeros) EXPECT_EQ(get("AppBase", key), "0") << key;
}

// Only a value's first character counts: "10" is on, while "x" and "0" are off for both switches.
// Missing or empty keys keep the default, which is on for ShowTilt and off for ShowGrid.
TEST_F(AppBaseFixture, SwitchesReadByFirstCharacterAgainstTheirDefault) {
  struct Case {
    const char *value; // null: key missing
    bool tilt;         // ShowTilt, default on
    bool grid;         // ShowGrid, default off
  } cases[] = {
      {nullptr, true, false}, {"", true, false},  {"0", false, false},
      {"1", true, true},      {"10", true, true}, {"x", false, false},
  };
  // The case with no key must come first: set leaves each key in the file, so a later case could
  // no longer see it as missing.
  for (const Case &c : cases) {
    if (c.value) {
      set("ShowTilt", c.value);
      set("ShowGrid", c.value);
    }
    readAppDisplaySettings(&app);
    EXPECT_EQ(app.show.showTilt, c.tilt) << (c.value ? c.value : "(missing)");
    EXPECT_EQ(app.show.showGrid, c.grid) << (c.value ? c.value : "(missing)");
  }
}

// DegreesDec takes 1, 2, 5, 6 and 7, and InitZoom and Projection take 1, 2 and 3. Any other value
// gives 0, and so do negative numbers, text and numbers too large to read. "6 " with a trailing
// space still reads as 6.
TEST_F(AppBaseFixture, IntegersOutsideTheirSetsGiveZero) {
  struct Case {
    const char *value;
    int degrees;
    int zoom; // and the projection, whose set is the same
  } cases[] = {
      {"", 0, 0},  {"1", 1, 1},  {"2", 2, 2},   {"3", 0, 3},  {"5", 5, 0},           {"7", 7, 0},
      {"8", 0, 0}, {"-1", 0, 0}, {"abc", 0, 0}, {"6 ", 6, 0}, {"99999999999", 0, 0},
  };
  for (const Case &c : cases) {
    set("DegreesDec", c.value);
    set("InitZoom", c.value);
    set("Projection", c.value);
    readAppDisplaySettings(&app);
    EXPECT_EQ(app.degreesDec, c.degrees) << c.value;
    EXPECT_EQ(app.initZoom, c.zoom) << c.value;
    EXPECT_EQ(app.projection, c.zoom) << c.value;
  }
}

// Values changed in the file and in memory (showGrid) must both survive a save, read back into a
// fresh AppBase.
TEST_F(AppBaseFixture, ChangedSettingsRoundTrip) {
  set("ShowTilt", "0");
  set("DegreesDec", "6");
  set("InitZoom", "2");
  set("EscExit", "1");
  set("PoleFill", "0");
  readAppDisplaySettings(&app);
  readAppBehaviourSettings(&app);
  EXPECT_FALSE(app.show.showTilt);
  EXPECT_TRUE(app.escExit);
  EXPECT_FALSE(app.poleFill);
  app.show.showGrid = true;
  ASSERT_EQ(saveAppSettings(&app), 0);

  AppBase again{};
  again.sysOrg = &org;
  readAppDisplaySettings(&again);
  readAppBehaviourSettings(&again);
  EXPECT_FALSE(again.show.showTilt);
  EXPECT_TRUE(again.show.showGrid);
  EXPECT_EQ(again.degreesDec, 6);
  EXPECT_EQ(again.initZoom, 2);
  EXPECT_TRUE(again.escExit);
  EXPECT_FALSE(again.poleFill);
  // LastFolder was never set, so this is its default, which is on.
  EXPECT_TRUE(again.lastFolder);
}

// A settings file far larger than any the program writes is used as no
// file at all: the defaults hold, and saving the settings leaves it as it is.
TEST_F(AppBaseFixture, OversizedSettingsFileGivesDefaultsAndIsKept) {
  set("ShowTilt", "0");
  set("EscExit", "1");
  std::string path = org.store->file;
  std::string text = readWholeFile(path);
  // Each filler section adds a little over a hundred bytes, and the loop stops once the text is
  // past the limit.
  while (text.size() <= PERSISTENT_MAX_BYTES)
    text += "[Filler]\nKey=" + std::string(100, 'v') + "\n";
  ASSERT_TRUE(writeWholeFile(path, text));
  readAppDisplaySettings(&app);
  readAppBehaviourSettings(&app);
  EXPECT_TRUE(app.show.showTilt);
  EXPECT_FALSE(app.escExit);
  // The save returns -1 and does not write, so the file keeps its oversized text byte for byte.
  EXPECT_EQ(saveAppSettings(&app), -1);
  EXPECT_EQ(readWholeFile(path), text);
}

// An AppBase with no sysOrg has no store: the save returns -2, the setup returns -1, the read
// keeps the defaults and no load name is given.
TEST_F(AppBaseFixture, NothingWrittenWithoutAStore) {
  AppBase bare{};
  EXPECT_EQ(saveAppSettings(&bare), -2);
  EXPECT_EQ(setupAppProductSection(&bare), -1);
  readAppDisplaySettings(&bare);
  EXPECT_TRUE(bare.show.showTilt);
  EXPECT_EQ(getAppImageLoad(&bare), nullptr);
}

// With LastFolder on, saving a picture also records its name as the next load name. With it off,
// the load and save names are kept apart. The GPS name is a separate key either way.
TEST_F(AppBaseFixture, LastFolderKeepsLoadAndSaveNamesTogether) {
  EXPECT_EQ(getAppImageLoad(&app), nullptr);
  app.lastFolder = true;
  ASSERT_EQ(saveAppImageSave(&app, "/pics/saved.jpg"), 0);
  EXPECT_EQ(get("AppBase", "ImageLoad"), "/pics/saved.jpg");
  String *load = getAppImageLoad(&app);
  ASSERT_NE(load, nullptr);
  EXPECT_STREQ(load->chars, "/pics/saved.jpg");
  freeString(load);

  app.lastFolder = false;
  saveAppImageLoad(&app, "/other/loaded.jpg");
  EXPECT_EQ(get("AppBase", "ImageSave"), "/pics/saved.jpg");
  saveAppImageSave(&app, "/pics/second.jpg");
  EXPECT_EQ(get("AppBase", "ImageLoad"), "/other/loaded.jpg");

  saveAppGPSSave(&app, "/maps/here.gpx");
  String *gps = getAppGPSSave(&app);
  ASSERT_NE(gps, nullptr);
  EXPECT_STREQ(gps->chars, "/maps/here.gpx");
  freeString(gps);
}

// Console itself is not set in the file, so no console window is made; the two diagnostic keys
// still set Diag and DiagMsg.
TEST_F(AppBaseFixture, ConsoleSwitchesSetTheDiagnosticFlags) {
  set("ConsoleDiagnostics", "1");
  set("ConsoleMessages", "1");
  readAppConsoleSettings(&app);
  EXPECT_FALSE(app.console);
  EXPECT_TRUE(app.consoleDiagnostics);
  EXPECT_TRUE(app.consoleMessages);
  EXPECT_EQ(Diag, 1);
  EXPECT_EQ(DiagMsg, 1);
  EXPECT_EQ(org.console, nullptr);

  // Diag from the command line means a console whatever the file says.
  ensureApplication();
  set("ConsoleDiagnostics", "0");
  set("ConsoleMessages", "0");
  // Diag is left at 1, as if given on the command line. With Console off in the file it still
  // turns the console on, which makes Qt widgets; that is why the application was made first.
  DiagMsg = 0;
  readAppConsoleSettings(&app);
  EXPECT_TRUE(app.console);
  EXPECT_TRUE(app.consoleDiagnostics);
  EXPECT_FALSE(app.consoleMessages);
  EXPECT_NE(org.console, nullptr);
}

} // namespace
