// GeogBox: the geography dialog of a view. It shows the camera location (in
// the user's coordinate format), elevation (in metres or feet), bearing and,
// for a still that is not a 360 panorama, tilt; checks each entry as it is
// typed, with a message and the field's colour; and puts the values into the
// still with Apply or Done. Reset puts back the values the still had when the
// dialog opened. Values that differ from the still's mark it changed.
//
// The dialog works on the still the view showed when it opened, with a hold
// on it; when it is told that the view's still was replaced or edited, or
// that the view goes (app/dialogs/AppDialog.h), it lets go of the still and closes.
// One geography dialog exists at a time (dialog kind DIALOG_GEOGRAPHY).
#pragma once

struct AppBase;
struct DialogBox;
struct PanView;
struct Still;

// The dialog's own commands (besides the field notifications of 22, 32, 42
// and 52): the buttons, and the instructions.
enum { GEOG_RESET = 91, GEOG_APPLY = 92, GEOG_DONE = 93, GEOG_INSTRUCT = 94 };

// The dialog's controls.
enum {
  GEOG_LINE1 = 11,
  GEOG_LINE2 = 12,
  GEOG_LOCATION = 22,
  GEOG_HINT = 23,
  GEOG_BEARING = 32,
  GEOG_ELEVATION = 42,
  GEOG_UNIT = 43,
  GEOG_TILT = 52,
};

struct GeogBox {
  AppBase *app;
  PanView *view;     // the view the dialog was opened for
  Still *still;      // the view's still then, held; null once let go
  DialogBox *dialog; // this dialog
  double initLat, initLon, initBear, initElevation, initTilt; // NaN when absent
  double newLat, newLon, newBear, newElevation, newTilt;      // elevation in metres
  bool locationGood, bearingGood, elevationGood, tiltGood;    // good or empty
  bool metric;                                                // elevations in metres, else in feet
  bool hasTilt; // the dialog has the tilt field (not a 360 still)
  // The values the fields held when last filled by Reset or put by Apply:
  // Apply is offered only when the entries differ from them.
  double putLat, putLon, putBear, putElevation, putTilt;
  bool applied; // Apply has put values since the dialog opened
};

// Opens the dialog over the view, filled by a posted Reset. Null when one is
// open already, without a view, or after printing why ("makeGeogBox needs
// non-NULL still", ...).
GeogBox *makeGeogBox(AppBase *app, PanView *view);
