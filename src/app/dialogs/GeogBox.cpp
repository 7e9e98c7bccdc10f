#include "app/dialogs/GeogBox.h"

#include "app/AppBase.h"
#include "app/AppViews.h"
#include "app/commands/CommandHandlers.h"
#include "app/commands/Commands.h"
#include "app/dialogs/AppDialog.h"
#include "app/view/ViewStatus.h"
#include "foundation/Diag.h"
#include "foundation/Memory.h"
#include "foundation/Mutex.h"
#include "foundation/Result.h"
#include "foundation/String.h"
#include "geo/Geography.h"
#include "geo/Units.h"
#include "shell/DialogBox.h"
#include "shell/SysOrg.h"
#include "shell/Window.h"
#include "still/Still.h"
#include "view/PanView.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <mutex>

// --- The templates "geogdlg" (a 360 still) and "geogdlgt" (with tilt) ---

#define GEOG_COMMON_CONTROLS                                                                       \
  {GEOG_LINE1, CONTROL_TEXT, "", 0, 0, 3}, {GEOG_LINE2, CONTROL_TEXT, "", 1, 0, 3},                \
      {21, CONTROL_TEXT, "Location:", 2, 0, 1}, {GEOG_LOCATION, CONTROL_EDIT, "", 2, 1, 1},        \
      {41, CONTROL_TEXT, "Elevation:", 3, 0, 1}, {GEOG_ELEVATION, CONTROL_EDIT, "", 3, 1, 1},      \
      {GEOG_UNIT, CONTROL_TEXT, "m", 3, 2, 1}, {31, CONTROL_TEXT, "Bearing:", 4, 0, 1},            \
      {GEOG_BEARING, CONTROL_EDIT, "", 4, 1, 1}, {33, CONTROL_TEXT, "º", 4, 2, 1},                 \
      {GEOG_RESET, CONTROL_BUTTON, "Reset", 6, 0, 1},                                              \
      {GEOG_APPLY, CONTROL_DEFBUTTON, "Apply", 6, 1, 1}, {                                         \
    GEOG_DONE, CONTROL_BUTTON, "Done", 6, 2, 1                                                     \
  }

// Every still's location may be given in degrees or as UTM.
static const DialogControl GEOGDLG[] = {
    GEOG_COMMON_CONTROLS,
    {GEOG_HINT, CONTROL_TEXT, "º º or UTM", 2, 2, 1},
};

static const DialogControl GEOGDLGT[] = {
    GEOG_COMMON_CONTROLS,
    {GEOG_HINT, CONTROL_TEXT, "º º or UTM", 2, 2, 1},
    {51, CONTROL_TEXT, "Tilt:", 5, 0, 1},
    {GEOG_TILT, CONTROL_EDIT, "", 5, 1, 1},
    {53, CONTROL_TEXT, "º", 5, 2, 1},
};
#undef GEOG_COMMON_CONTROLS

static const DialogTemplate GEOG_TEMPLATE = {"geogdlg", GEOGDLG, std::size(GEOGDLG)};
static const DialogTemplate GEOGT_TEMPLATE = {"geogdlgt", GEOGDLGT, std::size(GEOGDLGT)};

// --- The still the dialog works on ---

// The view's still was replaced or edited, or the view goes: the values
// shown are no longer the still's, so the dialog lets go of it and closes.
static void letGoGeogStill(GeogBox *g) {
  if (!g->still) return;
  letGoStill(g->still);
  g->still = nullptr;
  postDialogClose(g->dialog->handle);
}

// --- Entry checks ---

// The message for a reader's result in a field: its own for a good or a
// cleared entry, else the geography family's words for the failure.
struct FieldMessage {
  int field;
  int code;
  const char *text;
};

static const FieldMessage FIELD_MESSAGES[] = {
    {GEOG_LOCATION, 0, "Location coordinates are good"},
    {GEOG_LOCATION, -1001, "Location coordinates cleared"},
    {GEOG_BEARING, 0, "Bearing is good"},
    {GEOG_BEARING, -1001, "Bearing setting cleared"},
    {GEOG_ELEVATION, 0, "Elevation is good"},
    {GEOG_ELEVATION, -1001, "Elevation setting cleared"},
    {GEOG_TILT, 0, "Tilt is good"},
    {GEOG_TILT, -1001, "Tilt setting cleared"},
};

static const char *getFieldMessage(int field, int code) {
  for (const FieldMessage &m : FIELD_MESSAGES)
    if (m.field == field && m.code == code) return m.text;
  return code <= -1011 && code >= -1099 ? describeResult(RESULT_GEOGRAPHY, code) : "";
}

// The longest entry read; a longer one is refused whole.
static const int GEOG_ENTRY_MAX = 600;

static bool isAllGood(const GeogBox *g) {
  return g->locationGood && g->bearingGood && g->elevationGood && g->tiltGood;
}

// Takes a reader's result for one value: a good value is kept, an empty
// field clears it. Returns whether the value changed.
static bool takeFieldValue(int rc, double value, double *kept, bool *good) {
  double previous = *kept;
  *good = rc == 0 || rc == -1001;
  if (rc == 0) {
    *kept = value;
    return std::isnan(previous) || value != previous;
  }
  if (rc == -1001) {
    *kept = NAN;
    return !std::isnan(previous);
  }
  return false;
}

// Reads the field's text with its reader into the record; the reader's
// result, with *changed telling whether a value changed.
static int readGeogField(GeogBox *g, int field, const String *text, bool *changed) {
  double value = NAN;
  int rc;
  switch (field) {
  case GEOG_LOCATION: {
    LatLon position{NAN, NAN};
    rc = latLonFromString(text, &position);
    bool lat = takeFieldValue(rc, position.lat, &g->newLat, &g->locationGood);
    bool lon = takeFieldValue(rc, position.lon, &g->newLon, &g->locationGood);
    *changed = lat || lon;
    return rc;
  }
  case GEOG_BEARING:
    rc = bearingFromString(text, &value);
    *changed = takeFieldValue(rc, value, &g->newBear, &g->bearingGood);
    return rc;
  case GEOG_ELEVATION:
    rc = elevationFromString(text, &value);
    if (!g->metric) value /= FEET_PER_METRE;
    *changed = takeFieldValue(rc, value, &g->newElevation, &g->elevationGood);
    return rc;
  default:
    rc = tiltFromString(text, &value);
    *changed = takeFieldValue(rc, value, &g->newTilt, &g->tiltGood);
    return rc;
  }
}

static bool *getFieldGood(GeogBox *g, int field) {
  switch (field) {
  case GEOG_LOCATION:
    return &g->locationGood;
  case GEOG_BEARING:
    return &g->bearingGood;
  case GEOG_ELEVATION:
    return &g->elevationGood;
  default:
    return &g->tiltGood;
  }
}

static bool isSameValue(double a, double b) {
  return a == b || (std::isnan(a) && std::isnan(b));
}

// True when the entries differ from the values last filled in or put.
static bool isGeogPending(const GeogBox *g) {
  return !isSameValue(g->newLat, g->putLat) || !isSameValue(g->newLon, g->putLon) ||
         !isSameValue(g->newBear, g->putBear) || !isSameValue(g->newElevation, g->putElevation) ||
         !isSameValue(g->newTilt, g->putTilt);
}

// Takes the entries as the values put: nothing is pending.
static void keepGeogPut(GeogBox *g) {
  g->putLat = g->newLat;
  g->putLon = g->newLon;
  g->putBear = g->newBear;
  g->putElevation = g->newElevation;
  g->putTilt = g->newTilt;
}

// Apply while every entry is good and differs from what was put; Done
// while every entry is good and there is something to apply, or something
// was applied (Done then just closes).
static void offerGeogButtons(GeogBox *g) {
  bool good = isAllGood(g), pending = good && isGeogPending(g);
  enableDialogItem(g->dialog, GEOG_APPLY, pending);
  enableDialogItem(g->dialog, GEOG_DONE, pending || (good && g->applied));
}

// An entry changed: check it, colour it, say what was found and offer the
// buttons that suit.
static void checkGeogField(GeogBox *g, int field) {
  DialogBox *box = g->dialog;
  // One character more than an entry may hold shows a longer one, whose
  // end would otherwise be cut off unread.
  char text[GEOG_ENTRY_MAX + 2];
  int length = getDialogItemText(box, field, text, sizeof text);
  String *s = length <= GEOG_ENTRY_MAX ? makeStringc(text) : nullptr;
  bool *good = getFieldGood(g, field);
  bool wasGood = *good, changed = false;
  int rc = s ? readGeogField(g, field, s, &changed) : length > GEOG_ENTRY_MAX ? -1099 : -3;
  freeString(s);
  if (!s) *good = false;
  if (*good != wasGood) paintAppDialogField(box, field, *good);
  setDialogItemText(box, GEOG_LINE1, getFieldMessage(field, rc));
  setDialogItemText(box, GEOG_LINE2, "");
  offerGeogButtons(g);
  if (changed) enableDialogItem(box, GEOG_RESET, true);
}

// --- Commands ---

static void showGeogInstructions(GeogBox *g) {
  setDialogItemText(g->dialog, GEOG_LINE1,
                    "Please enter or modify image geography values; delete values");
  setDialogItemText(g->dialog, GEOG_LINE2, "to clear any setting.");
  enableDialogItem(g->dialog, GEOG_APPLY, false);
  enableDialogItem(g->dialog, GEOG_DONE, false);
}

// Puts the values into the dialog's still, under the view's still mutex,
// and marks its bearing true when asked; once the dialog has let go of the
// still (the view shows another) nothing is put. False then.
static bool putGeogValues(GeogBox *g, double lat, double lon, double bear, double elevation,
                          double tilt, bool trueNorth) {
  if (!getAppDialogWindow(g->dialog, g->view)) return false;
  lockMutex(g->view->mutexstill);
  Still *still = g->still;
  if (still) {
    setStillNumber(still, STN_BEAR, bear);
    setStillNumber(still, STN_ELEVATION, elevation);
    setStillNumber(still, STN_LAT, lat);
    setStillNumber(still, STN_LON, lon);
    setStillNumber(still, STN_TILT, tilt);
    if (trueNorth) setStillNumber(still, STN_BEARTRUE, 1);
  }
  unlockMutex(g->view->mutexstill);
  return still != nullptr;
}

// The number of a field: "%g" of value, empty for NaN.
static void setGeogNumber(GeogBox *g, int field, const char *format, double value) {
  char text[40] = "";
  if (!std::isnan(value)) std::snprintf(text, sizeof text, format, value);
  setDialogItemText(g->dialog, field, text);
}

static void resetGeogBox(GeogBox *g) {
  if (Diag) std::printf("Geog Reset ...\n");
  DialogBox *box = g->dialog;
  if (!putGeogValues(g, g->initLat, g->initLon, g->initBear, g->initElevation, g->initTilt, false))
    return;
  g->locationGood = g->bearingGood = g->elevationGood = g->tiltGood = true;
  for (int field : {GEOG_LOCATION, GEOG_ELEVATION, GEOG_BEARING, GEOG_TILT})
    paintAppDialogField(box, field, true);
  String *location = nullptr;
  if (!std::isnan(g->initLat) && !std::isnan(g->initLon))
    location = formatAppLocation(g->app, g->initLat, g->initLon);
  setDialogItemText(box, GEOG_LOCATION, location ? location->chars : "");
  freeString(location);
  setDialogItemText(box, GEOG_UNIT, g->metric ? "m" : "feet");
  double elevation = g->initElevation * (g->metric ? 1 : FEET_PER_METRE);
  setGeogNumber(g, GEOG_ELEVATION, "%+g", std::round(elevation));
  setGeogNumber(g, GEOG_BEARING, "%g", g->initBear < 0 ? g->initBear + 360 : g->initBear);
  if (g->hasTilt) setGeogNumber(g, GEOG_TILT, "%g", g->initTilt);
  keepGeogPut(g);
  showGeogInstructions(g);
  enableDialogItem(box, GEOG_RESET, false);
  requestAppPanViewDraw(g->app, g->view);
}

static void applyGeogBox(GeogBox *g, bool done) {
  if (Diag) std::printf("Geog [done=%d] ...\n", done ? 1 : 0);
  // Apply and Done are offered only while every entry is good.
  if (!isAllGood(g)) return;
  bool trueNorth = std::isnan(g->initBear) && !std::isnan(g->newBear);
  if (!putGeogValues(g, g->newLat, g->newLon, g->newBear, g->newElevation, g->newTilt, trueNorth))
    return;
  sendWindowMessage(g->view->window, WM_COMMAND, ID_REDRAWALL, 0);
  keepGeogPut(g);
  g->applied = true;
  showGeogInstructions(g);
  // Done stays to close the dialog.
  if (!done) enableDialogItem(g->dialog, GEOG_DONE, true);
  requestAppPanViewDraw(g->app, g->view);
  if (done) postDialogClose(g->dialog->handle);
}

static void freeGeogBox(GeogBox *g) {
  letGoStill(g->still);
  dropAppDialog(g->app, g->dialog);
  memFree(g);
}

static intptr_t runGeogCommand(GeogBox *g, int command, int code) {
  switch (command) {
  case GEOG_RESET:
    resetGeogBox(g);
    return 0;
  case GEOG_APPLY:
  case GEOG_DONE:
    applyGeogBox(g, command == GEOG_DONE);
    return 0;
  case GEOG_INSTRUCT:
    showGeogInstructions(g);
    return 0;
  case GEOG_LOCATION:
  case GEOG_BEARING:
  case GEOG_ELEVATION:
  case GEOG_TILT:
    if (code == EN_UPDATE) checkGeogField(g, command);
    return 0;
  default:
    return 0;
  }
}

static intptr_t procGeogBox(DialogBox *box, unsigned message, uintptr_t w, intptr_t l) {
  GeogBox *g = static_cast<GeogBox *>(box->record);
  switch (message) {
  case WM_CLOSE:
    if (Diag) std::printf("GeogBox CLOSE\n");
    destroyDialogBox(box);
    return 0;
  case WM_DESTROY:
    freeGeogBox(g);
    return 0;
  case WM_COMMAND:
    if (w == DIALOG_STILL_CHANGED || w == DIALOG_VIEW_GONE) {
      if (reinterpret_cast<PanView *>(l) == g->view) letGoGeogStill(g);
      return 0;
    }
    // The dialog leaves a view that has gone alone, and goes too.
    if (!getAppDialogWindow(box, g->view)) {
      destroyDialogBox(box);
      return 0;
    }
    return runGeogCommand(g, static_cast<int>(w & 0xffff), static_cast<int>(w >> 16));
  default:
    return 0;
  }
}

// --- Opening ---

static void readGeogInitials(GeogBox *g) {
  Still *still = g->still;
  g->initLat = getStillNumber(still, STN_LAT);
  g->initLon = getStillNumber(still, STN_LON);
  g->initBear = getStillNumber(still, STN_BEAR);
  g->initElevation = getStillNumber(still, STN_ELEVATION);
  g->initTilt = getStillNumber(still, STN_TILT);
  // A dialog without the tilt field keeps the still's tilt as it is.
  g->newLat = g->initLat;
  g->newLon = g->initLon;
  g->newBear = g->initBear;
  g->newElevation = g->initElevation;
  g->newTilt = g->initTilt;
}

GeogBox *makeGeogBox(AppBase *app, PanView *view) {
  if (!app || !view || isSysOrgDialogOpen(app->sysOrg, DIALOG_GEOGRAPHY)) return nullptr;
  QWidget *owner = getWindowHandle(view->window);
  if (!owner) return nullptr;
  lockMutex(view->mutexstill);
  Still *still = view->still;
  if (!still) {
    unlockMutex(view->mutexstill);
    std::printf("makeGeogBox needs non-NULL still\n");
    return nullptr;
  }
  GeogBox *g = static_cast<GeogBox *>(memAlloc(sizeof(GeogBox)));
  if (!g) {
    unlockMutex(view->mutexstill);
    std::printf("Could not malloc for GeogBox\n");
    return nullptr;
  }
  std::memset(static_cast<void *>(g), 0, sizeof *g);
  g->app = app;
  g->view = view;
  g->still = keepStill(still);
  g->hasTilt = getStillProj(still) != STJ_EQUIR;
  readGeogInitials(g);
  unlockMutex(view->mutexstill);
  const UnitsEntry *first = getUnitsEntry(app->units, 1);
  g->metric = !first || first->unit == UNITS_METRIC;
  g->dialog = makeDialogBox(owner, g->hasTilt ? &GEOGT_TEMPLATE : &GEOG_TEMPLATE, procGeogBox, g,
                            "Geog_DD");
  if (!g->dialog) {
    std::printf("Could not create GeogBox dialog, err=%d\n", 0);
    letGoStill(g->still);
    memFree(g);
    return nullptr;
  }
  addAppDialog(app, g->dialog, DIALOG_GEOGRAPHY);
  setAppDialogTitle(g->dialog, "Set image geography");
  placeAppDialog(g->dialog);
  postWidgetCommand(g->dialog->handle, GEOG_RESET, 0);
  showDialogBox(g->dialog);
  return g;
}

int runGeography(PanView *view, intptr_t) {
  if (Diag) std::printf("GeogBox ...\n");
  if (!makeGeogBox(view->appbase, view)) std::printf("makeGeogBox failed\n");
  return COMMAND_DONE;
}
