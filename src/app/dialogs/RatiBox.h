// RatiBox: the aspect-ratio dialog of a view window. It shows the window's
// current aspect ratio (its canvas in lowest terms) and takes a new one as
// two positive whole numbers X and Y. Apply reshapes the window to it (the
// diagonal kept), Done does the same and closes, Reset returns the window to
// the ratio it had when the dialog opened, Swap XY exchanges the numbers and
// Save view saves a picture of the view as it is. The last good pair is kept
// in the settings ("RatioX", "RatioY") and offered the next time. One
// aspect-ratio dialog exists at a time (dialog kind DIALOG_RATIO); the view
// window posts it RATIO_SHOW whenever it is resized.
#pragma once

struct AppBase;
struct DialogBox;
struct Window;

// The dialog's controls and commands.
enum {
  RATIO_LINE1 = 11,
  RATIO_LINE2 = 12,
  RATIO_X = 22,
  RATIO_Y = 32,
  RATIO_SWAP = 41,
  RATIO_RESET = 81,
  RATIO_APPLY = 82,
  RATIO_SAVEVIEW = 83,
  RATIO_DONE = 84,
  RATIO_RESTART = 91, // show the ratio, the instructions and the numbers
  RATIO_FILL = 92,    // put X and Y into the fields
  RATIO_SHOW = 93,    // show the window's current ratio
  RATIO_BUTTONS = 94, // offer the buttons that suit
};

struct RatiBox {
  AppBase *app;
  Window *window;         // the view window whose shape changes
  DialogBox *dialog;      // this dialog
  int initialX, initialY; // the window's ratio when the dialog opened
  double x, y;            // the numbers typed; NaN when a field holds none
};

// Opens the dialog over the window. Null without a window or canvas, when one
// is open already, or after printing why.
RatiBox *makeRatiBox(AppBase *app, Window *window);
