/*
 * Tests the geography dialog on a grey still placed at Greenwich: the dialog shows the still's
 * location, elevation, bearing and tilt in the user's formats, checks each field as it is typed,
 * says on its first line why an entry is bad and colours that field red, and writes values into
 * the still only through Apply, Done or Reset. The Geography fixture opens the dialog on a still
 * of the test's choosing and keeps both, so value() reads back what reached the still and
 * canApply() reads the Apply button. Some tests send commands straight to the dialog, which reach
 * it even while their buttons are greyed.
 */
#include "FirstViewFixture.h"

#include "app/dialogs/GeogBox.h"
#include "geo/Units.h"

#include <QClipboard>
#include <QGuiApplication>
#include <cmath>
#include <string>

namespace {

// A photograph at the Greenwich meridian, 100 m up, facing 350 degrees,
// tilted 5 degrees down; not changed.
Still *makeGreenwichStill(uint32_t proj = STJ_PHOTO) {
  // A photograph gets a 35 mm focal length of 50; other projections pass NaN, so no focal length
  // is set on them.
  Still *still = makeGreyStill(600, 400, proj, 0, proj == STJ_PHOTO ? 50 : NAN);
  setStillNumber(still, STN_LAT, 51.4772);
  setStillNumber(still, STN_LON, -0.0014);
  setStillNumber(still, STN_ELEVATION, 100);
  setStillNumber(still, STN_BEAR, 350);
  setStillNumber(still, STN_TILT, -5);
  // Cleared after the settings above so each test starts from an unchanged still, and
  // isStillChanged reports only what the dialog did.
  still->changed = 0;
  return still;
}

struct Geography : FirstViewFixture {
  Still *still = nullptr;
  DialogBox *box = nullptr;

  // Shows the still in the first view, then runs the command that opens the dialog, and keeps its
  // box for the test's reads and presses.
  void open(Still *shown) {
    still = shown;
    show(still);
    command(view, ID_GEOGRAPHY);
    box = dialogOf(DIALOG_GEOGRAPHY);
    ASSERT_NE(box, nullptr);
  }
  // Reads the still itself, not the dialog's field, so it shows only what Apply, Done or Reset
  // wrote.
  double value(int kind) { return getStillNumber(still, kind); }
  bool canApply() { return isDialogItemEnabled(box, GEOG_APPLY); }
};

TEST_F(Geography, OpensWithTheStillsValuesInTheUsersFormats) {
  open(makeGreenwichStill());
  // Degrees, minutes and seconds: 0.4772º is 28.632', and 0.632' is 37.9"; 0.0014º west is 5.04",
  // shown as 05.0".
  EXPECT_EQ(text(box, GEOG_LOCATION), "N51º28'37.9\" W0º00'05.0\"");
  EXPECT_EQ(text(box, GEOG_ELEVATION), "+100");
  EXPECT_EQ(text(box, GEOG_UNIT), "m");
  EXPECT_EQ(text(box, GEOG_BEARING), "350");
  EXPECT_EQ(text(box, GEOG_TILT), "-5");
  EXPECT_EQ(text(box, GEOG_HINT), "º º or UTM"); // a photograph's location may be UTM too
  EXPECT_EQ(text(box, GEOG_LINE1), "Please enter or modify image geography values; delete values");
  EXPECT_EQ(text(box, GEOG_LINE2), "to clear any setting.");
  // Every field matches the still, so there is nothing to apply and Apply, Done and Reset are all
  // greyed.
  EXPECT_FALSE(canApply());
  EXPECT_FALSE(isDialogItemEnabled(box, GEOG_DONE));
  EXPECT_FALSE(isDialogItemEnabled(box, GEOG_RESET));
  EXPECT_EQ(box->handle->windowTitle().toStdString(), "Skylumen - Set image geography");
  EXPECT_FALSE(isStillChanged(still)) << "opening puts back the same values";

  // A second open while the dialog is up prints a failure line and opens nothing; stdout is
  // captured to see that line.
  testing::internal::CaptureStdout();
  command(view, ID_GEOGRAPHY);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "makeGeogBox failed\n");
}

TEST_F(Geography, BadEntriesAreRedSayWhyAndNeverChangeTheStill) {
  open(makeGreenwichStill());
  // Good coordinates with junk far beyond the longest entry read.
  std::string farJunk = "45 7" + std::string(620, ' ') + "junk";
  // The field typed into, the text typed and the message expected on the first line.
  struct Case {
    int field;
    const char *typed, *message;
  } cases[] = {
      {GEOG_LOCATION, farJunk.c_str(), "Please remove the trailing characters"},
      {GEOG_LOCATION, "0x10 5", "Latitude format is not valid"},
      {GEOG_LOCATION, "45 0x10", "Longitude format is not valid"},
      {GEOG_LOCATION, "31U 0x10 5000000", "UTM easting is not a number"},
      {GEOG_BEARING, "0x10", "Please remove the trailing characters"},
      {GEOG_BEARING, "inf", "Bearing format is not valid"},
      {GEOG_LOCATION, "91 10", "Latitude is out of range"},
      {GEOG_LOCATION, "-90.0001 10", "Latitude is out of range"},
      {GEOG_LOCATION, "61U 500000 5000000", "UTM zone is not 1 through 60"},
      {GEOG_LOCATION, "31I 500000 5000000", "UTM band character is not valid"},
      {GEOG_LOCATION, "31U 5000x0 5000000", "UTM easting is not a number"},
      {GEOG_LOCATION, "45", "Good latitude; please add a valid longitude"},
      {GEOG_LOCATION, "45 180.5", "Longitude is out of range"},
      {GEOG_LOCATION, "abc", "Latitude format is not valid"},
      {GEOG_LOCATION, "45 7 1 2 3", "Please remove the trailing characters"},
      {GEOG_ELEVATION, "abc", "Elevation format is not valid"},
      {GEOG_ELEVATION, "1300000001", "Elevation is out of range"},
      {GEOG_ELEVATION, "-21000001", "Elevation is out of range"},
      {GEOG_ELEVATION, "12 m", "Please remove the trailing characters"},
      {GEOG_BEARING, "nan", "Bearing format is not valid"},
      {GEOG_BEARING, "360.5", "Bearing is out of range"},
      {GEOG_BEARING, "-360.5", "Bearing is out of range"},
      {GEOG_TILT, "90.5", "Tilt is out of range"},
      {GEOG_TILT, "down", "Tilt format is not valid"},
  };
  // Each case replaces one field's text, so a bad entry stays only until the Reset sent at the end
  // of the case.
  for (const Case &c : cases) {
    type(box, c.field, c.typed);
    EXPECT_EQ(text(box, GEOG_LINE1), c.message) << c.typed;
    EXPECT_EQ(text(box, GEOG_LINE2), "");
    EXPECT_TRUE(isRed(box, c.field)) << c.typed;
    EXPECT_FALSE(canApply()) << c.typed;
    EXPECT_FALSE(isDialogItemEnabled(box, GEOG_DONE)) << c.typed;
    // A press that reaches the dialog all the same changes nothing.
    sendDialogCommand(box, GEOG_APPLY);
    EXPECT_FALSE(isStillChanged(still)) << c.typed;
    // Reset is offered once a good value changed; the program may reset.
    EXPECT_FALSE(isDialogItemEnabled(box, GEOG_RESET)) << c.typed;
    // Sent straight to the dialog because its button is greyed; putting back the still's values
    // lets the next case start with every field good.
    sendDialogCommand(box, GEOG_RESET);
    EXPECT_FALSE(isRed(box, c.field)) << "Reset makes every field good again";
  }
  // After every bad entry, direct Apply and Reset, the still keeps the values it was made with.
  EXPECT_DOUBLE_EQ(value(STN_LAT), 51.4772);
  EXPECT_DOUBLE_EQ(value(STN_ELEVATION), 100);
  EXPECT_DOUBLE_EQ(value(STN_BEAR), 350);
  EXPECT_DOUBLE_EQ(value(STN_TILT), -5);

  // Pasted lines: the field keeps the first, a latitude alone.
  QGuiApplication::clipboard()->setText(QStringLiteral("51.5\n-0.1"));
  // Pasted through the widget, as a user would, rather than typed with the fixture's helper.
  auto *edit = qobject_cast<QLineEdit *>(getDialogItem(box, GEOG_LOCATION));
  edit->selectAll();
  edit->paste();
  EXPECT_EQ(text(box, GEOG_LOCATION), "51.5");
  EXPECT_EQ(text(box, GEOG_LINE1), "Good latitude; please add a valid longitude");
  // Done with only a latitude in the location field writes nothing to the still.
  sendDialogCommand(box, GEOG_DONE);
  EXPECT_FALSE(isStillChanged(still));
}

// Each limit is accepted, while the bad cases above fall just past it: latitude 91 and -90.0001,
// longitude 180.5, elevation 1300000001 and -21000001, bearing 360.5 and -360.5, tilt 90.5, UTM
// zone 61.
TEST_F(Geography, BoundariesOfEachRangeAreGood) {
  open(makeGreenwichStill());
  struct Case {
    int field;
    const char *typed, *message;
  } cases[] = {
      {GEOG_LOCATION, "90 180", "Location coordinates are good"},
      {GEOG_LOCATION, "-90 -180", "Location coordinates are good"},
      {GEOG_LOCATION, "30T 453312 4797966", "Location coordinates are good"},
      {GEOG_LOCATION, "60X 500000 9000000", "Location coordinates are good"},
      {GEOG_ELEVATION, "1300000000", "Elevation is good"},
      {GEOG_ELEVATION, "-21000000", "Elevation is good"},
      {GEOG_BEARING, "360", "Bearing is good"},
      {GEOG_BEARING, "-360", "Bearing is good"},
      {GEOG_TILT, "90", "Tilt is good"},
      {GEOG_TILT, "-90", "Tilt is good"},
  };
  for (const Case &c : cases) {
    type(box, c.field, c.typed);
    EXPECT_EQ(text(box, GEOG_LINE1), c.message) << c.typed;
    EXPECT_FALSE(isRed(box, c.field)) << c.typed;
    EXPECT_TRUE(canApply()) << c.typed;
    // Putting the still's values back means the next case changes only its own field against the
    // still, so canApply reflects that field alone.
    sendDialogCommand(box, GEOG_RESET);
  }
}

TEST_F(Geography, ApplyPutsTheValuesIntoTheStillAndResetTakesThemBack) {
  open(makeGreenwichStill());
  // Kept so the true-North mark can be compared after Apply.
  double trueNorth = value(STN_BEARTRUE);
  type(box, GEOG_LOCATION, "45.5 7.25");
  EXPECT_EQ(text(box, GEOG_LINE1), "Location coordinates are good");
  type(box, GEOG_ELEVATION, "1234");
  // Stored as 340 after Apply: -20 plus 360.
  type(box, GEOG_BEARING, "-20");
  // An empty field clears the setting; after Apply the tilt reads NaN.
  type(box, GEOG_TILT, "");
  EXPECT_EQ(text(box, GEOG_LINE1), "Tilt setting cleared");
  EXPECT_TRUE(canApply());
  EXPECT_TRUE(isDialogItemEnabled(box, GEOG_RESET));
  press(box, GEOG_APPLY);
  EXPECT_DOUBLE_EQ(value(STN_LAT), 45.5);
  EXPECT_DOUBLE_EQ(value(STN_LON), 7.25);
  EXPECT_DOUBLE_EQ(value(STN_ELEVATION), 1234);
  EXPECT_DOUBLE_EQ(value(STN_BEAR), 340);
  double mark = value(STN_BEARTRUE);
  // NaN never equals NaN, so a mark that was NaN before must still be NaN.
  EXPECT_TRUE(mark == trueNorth || (std::isnan(mark) && std::isnan(trueNorth)))
      << "a still that had a bearing keeps its true-North mark";
  EXPECT_TRUE(std::isnan(value(STN_TILT)));
  EXPECT_TRUE(isStillChanged(still)) << "closing or replacing it now asks about saving";
  // The fields now match the still, so there is nothing left to apply.
  EXPECT_FALSE(canApply()) << "Apply shows the instructions again";
  EXPECT_EQ(text(box, GEOG_LINE1), "Please enter or modify image geography values; delete values");

  // Reset writes the values the dialog opened with back into the still, undoing the Apply above,
  // not just the fields.
  press(box, GEOG_RESET);
  EXPECT_DOUBLE_EQ(value(STN_LAT), 51.4772);
  EXPECT_DOUBLE_EQ(value(STN_LON), -0.0014);
  EXPECT_DOUBLE_EQ(value(STN_TILT), -5);
  // The location field shows the restored value in the user's format again.
  EXPECT_EQ(text(box, GEOG_LOCATION), "N51º28'37.9\" W0º00'05.0\"");

  // A cleared location removes the camera position; Done closes.
  type(box, GEOG_LOCATION, "");
  EXPECT_EQ(text(box, GEOG_LINE1), "Location coordinates cleared");
  EXPECT_TRUE(canApply());
  // Done applies the cleared location and then closes; the wait lets the close finish before the
  // dialog is looked for.
  press(box, GEOG_DONE);
  EXPECT_TRUE(std::isnan(value(STN_LAT)));
  EXPECT_TRUE(std::isnan(value(STN_LON)));
  EXPECT_TRUE(waitIdle());
  EXPECT_EQ(dialogOf(DIALOG_GEOGRAPHY), nullptr);
}

// Apply and Done follow what there is to apply: a mended typo offers them
// again, and after Apply, Done still closes the dialog.
TEST_F(Geography, ButtonsFollowWhatThereIsToApply) {
  open(makeGreenwichStill());
  type(box, GEOG_BEARING, "95");
  EXPECT_TRUE(canApply());
  type(box, GEOG_BEARING, "95x");
  EXPECT_FALSE(canApply());
  EXPECT_FALSE(isDialogItemEnabled(box, GEOG_DONE));
  // Removes the trailing x, leaving 95.
  qobject_cast<QLineEdit *>(getDialogItem(box, GEOG_BEARING))->backspace();
  EXPECT_EQ(text(box, GEOG_LINE1), "Bearing is good");
  EXPECT_TRUE(canApply()) << "the mended value differs from the still's";
  EXPECT_TRUE(isDialogItemEnabled(box, GEOG_DONE));
  type(box, GEOG_BEARING, "350");
  EXPECT_FALSE(canApply()) << "back to the still's own value";
  EXPECT_FALSE(isDialogItemEnabled(box, GEOG_DONE));
  type(box, GEOG_BEARING, "95");
  press(box, GEOG_APPLY);
  EXPECT_DOUBLE_EQ(value(STN_BEAR), 95);
  EXPECT_FALSE(canApply()) << "nothing more to apply";
  // With nothing to apply, Done is enabled after an Apply, yet greyed while Apply is greyed before
  // any Apply.
  EXPECT_TRUE(isDialogItemEnabled(box, GEOG_DONE)) << "Done closes";
  // A bad entry greys Done even after an Apply.
  type(box, GEOG_BEARING, "95x");
  EXPECT_FALSE(isDialogItemEnabled(box, GEOG_DONE));
  // Mended back to the applied value: nothing to apply, but Done may close.
  qobject_cast<QLineEdit *>(getDialogItem(box, GEOG_BEARING))->backspace();
  EXPECT_FALSE(canApply());
  EXPECT_TRUE(isDialogItemEnabled(box, GEOG_DONE));
  press(box, GEOG_DONE);
  EXPECT_TRUE(waitIdle());
  EXPECT_EQ(dialogOf(DIALOG_GEOGRAPHY), nullptr);
  // Done with nothing to apply leaves the applied bearing as it was.
  EXPECT_DOUBLE_EQ(value(STN_BEAR), 95);
}

TEST_F(Geography, StatuteUnitsShowFeetAndABearingMadeNewIsTrueNorth) {
  toggleUnits(app->units, 2); // Statute shown second
  toggleUnits(app->units, 1); // Metric off: Statute first
  Still *shown = makeGreenwichStill();
  setStillNumber(shown, STN_BEAR, NAN);
  shown->changed = 0;
  open(shown);
  EXPECT_EQ(text(box, GEOG_UNIT), "feet");
  // 100 m times 3.28084 is 328.084 feet, shown rounded as 328.
  EXPECT_EQ(text(box, GEOG_ELEVATION), "+328");
  EXPECT_EQ(text(box, GEOG_BEARING), "");
  type(box, GEOG_BEARING, "90");
  press(box, GEOG_APPLY);
  // The rounded 328 feet in the field is what Apply converts back, so the elevation moves a little
  // away from 100 m.
  EXPECT_NEAR(value(STN_ELEVATION), 328 / 3.28084, 1e-9) << "about 99.97 metres";
  EXPECT_DOUBLE_EQ(value(STN_BEAR), 90);
  // The still had no bearing before, so the new bearing is marked as true North.
  EXPECT_DOUBLE_EQ(value(STN_BEARTRUE), 1);
}

TEST_F(Geography, APanoramaHasNoTiltFieldAndKeepsItsTilt) {
  open(makeGreenwichStill(STJ_EQUIR));
  // A panorama's dialog has no tilt field at all.
  EXPECT_EQ(getDialogItem(box, GEOG_TILT), nullptr);
  EXPECT_EQ(text(box, GEOG_HINT), "º º or UTM");
  // A UTM entry in zone 30, band T, converted to latitude and longitude on Apply.
  type(box, GEOG_LOCATION, "30T 453312 4797966");
  press(box, GEOG_APPLY);
  EXPECT_NEAR(value(STN_LAT), 43.33, 0.01);
  EXPECT_DOUBLE_EQ(value(STN_TILT), -5) << "the tilt the dialog does not show stays";
}

TEST_F(Geography, ReplacingTheViewsStillClosesTheDialog) {
  open(makeGreenwichStill());
  type(box, GEOG_LOCATION, "10 10");
  // The still is replaced while an unapplied location is typed in the field.
  show(makeGreyStill(300, 200, STJ_PHOTO, 0, 35));
  EXPECT_TRUE(waitIdle());
  EXPECT_EQ(dialogOf(DIALOG_GEOGRAPHY), nullptr);
  // The new still has no latitude: the typed location was applied neither to the old still nor to
  // the new one.
  EXPECT_TRUE(std::isnan(getStillNumber(view->still, STN_LAT)));
}

} // namespace
