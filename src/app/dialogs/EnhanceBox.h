// EnhanceBox: the enhancement dialog of a view. Four sliders set the view's
// brightness, contrast, warmth and saturation from -1 to +1 (the slider
// position is the value times 100); each movement rebuilds the view's colour
// table and redraws it at once. Reset returns the four to 0, Done closes the
// dialog. The values belong to the view, not to the still. While a slider is
// being moved the mouse pointer stays on it. One enhancement dialog exists
// at a time (dialog kind DIALOG_ENHANCE).
#pragma once

struct AppBase;
struct DialogBox;
struct PanView;

// The dialog's controls and commands.
enum {
  ENHANCE_LINE = 11,
  ENHANCE_BRIGHT = 22, // the sliders; each value label is the next number
  ENHANCE_CONTRAST = 32,
  ENHANCE_WARMTH = 42,
  ENHANCE_SATUR = 52,
  ENHANCE_RESET = 91,
  ENHANCE_DONE = 92,
};

struct EnhanceBox {
  AppBase *app;
  PanView *view;     // the view whose values the sliders set
  DialogBox *dialog; // this dialog
  int tracked;       // the slider whose movement holds the pointer, or 0
};

// Opens the dialog over the view, just above the bottom-left corner of its
// window. Null when one is open already or it cannot be made.
EnhanceBox *makeEnhanceBox(AppBase *app, PanView *view);
