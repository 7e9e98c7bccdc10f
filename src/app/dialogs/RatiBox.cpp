/*
 * Runs the aspect-ratio dialog of a view window. Messages reach procRatiBox, which splits each
 * command word and passes it to runRatioCommand. Field edits go to checkRatioField, and the
 * buttons and internal steps are dispatched through a small table. Internal steps chain by sending
 * commands: RATIO_RESTART runs RATIO_SHOW and RATIO_FILL, and RATIO_SHOW and each field check end
 * in RATIO_BUTTONS, which enables the buttons from r->x, r->y, the canvas ratio and the initial
 * ratio. Apply packs the pair into one ID_SETASPECT message to the window.
 */
#include "app/dialogs/RatiBox.h"

#include "app/AppBase.h"
#include "app/commands/CommandHandlers.h"
#include "app/commands/Commands.h"
#include "app/dialogs/AppDialog.h"
#include "foundation/Diag.h"
#include "foundation/Memory.h"
#include "foundation/Persistent.h"
#include "foundation/String.h"
#include "foundation/Utility.h"
#include "shell/Canvas.h"
#include "shell/DialogBox.h"
#include "shell/SysOrg.h"
#include "shell/Window.h"
#include "view/PanView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

// The largest side ID_SETASPECT takes: each side travels in 16 bits.
static const double RATIO_SIDE_MAX = 32767;

// --- The template "ratidlg" ---

static const DialogControl RATIDLG[] = {
    {RATIO_LINE1, CONTROL_TEXT, "", 0, 0, 5},
    {RATIO_LINE2, CONTROL_TEXT, "", 1, 0, 5},
    {21, CONTROL_TEXT, "New aspect ratio X:", 2, 0, 1},
    {RATIO_X, CONTROL_EDIT, "", 2, 1, 1},
    {31, CONTROL_TEXT, "Y:", 2, 2, 1},
    {RATIO_Y, CONTROL_EDIT, "", 2, 3, 1},
    {RATIO_SWAP, CONTROL_BUTTON, "Swap XY", 2, 4, 1},
    {RATIO_DONE, CONTROL_BUTTON, "Done", 3, 0, 1},
    {RATIO_APPLY, CONTROL_DEFBUTTON, "Apply", 3, 1, 1},
    {RATIO_RESET, CONTROL_BUTTON, "Reset", 3, 2, 1},
    {RATIO_SAVEVIEW, CONTROL_BUTTON, "Save view", 3, 3, 2},
};

static const DialogTemplate RATIO_TEMPLATE = {"ratidlg", RATIDLG, std::size(RATIDLG)};

// --- Numbers ---

// Whole: equal to its truncation to a 32-bit signed integer.
static bool isWholeNumber(double v) {
  // The range test comes first so the comparison works only on values a 32-bit int can hold: 7
  // passes, 3.5 and 2147483648 fail.
  return v >= -2147483648.0 && v < 2147483648.0 && v == std::trunc(v);
}

// NaN fails the v > 0 test, so an unreadable field is never a good side.
static bool isGoodSide(double v) {
  return v > 0 && isWholeNumber(v);
}

// Truncated toward zero and kept within the 32-bit integers.
static int truncateSide(double v) {
  // Clamping before the cast keeps huge values in range: 5.9 gives 5, and 1e12 gives 2147483647.
  return static_cast<int>(std::clamp(std::trunc(v), -2147483647.0, 2147483647.0));
}

// The window's ratio in lowest terms; 3 : 2 without a canvas.
static void getCurrentRatio(RatiBox *r, int *x, int *y) {
  *x = 3;
  *y = 2;
  // The defaults are written first, so they remain whenever the canvas call leaves the outputs
  // untouched.
  getCanvasRatio(r->window->canvas, x, y);
}

// A setting "RatioX" or "RatioY": a number above 0, else NaN.
static double readRatioSetting(AppBase *app, const char *key) {
  char text[261] = "";
  readPersistent(getAppStore(app), "AppBase", key, text, sizeof text);
  String *s = makeStringc(text);
  double v = doubleFromString(s);
  freeString(s);
  // Zero, negatives and NaN all come back as NaN, which leaves that field empty when it is filled.
  return v > 0 ? v : NAN;
}

static void saveRatioSetting(AppBase *app, const char *key, double v) {
  char text[16];
  // The value is stored as truncated integer text; 16 bytes holds any 32-bit value.
  std::snprintf(text, sizeof text, "%d", truncateSide(v));
  savePersistent(getAppStore(app), "AppBase", key, text);
}

// --- Commands ---

// What is wrong with the pair, or that both are good.
static const char *checkRatioPair(double x, double y) {
  // X is checked before Y, so only the first problem found is reported.
  if (std::isnan(x)) return "X value is not a number";
  if (!isGoodSide(x)) return "X value must be a positive whole number";
  if (std::isnan(y)) return "Y value is not a number";
  if (!isGoodSide(y)) return "Y value must be a positive whole number";
  return "X and Y values are both good";
}

static void checkRatioField(RatiBox *r, int field) {
  char text[300];
  getDialogItemText(r->dialog, field, text, sizeof text);
  String *s = makeStringc(text);
  double v = doubleFromString(s);
  freeString(s);
  (field == RATIO_X ? r->x : r->y) = v;
  const char *message = checkRatioPair(r->x, r->y);
  // The settings are rewritten on every edit that leaves both sides good, so the last good pair
  // survives a later bad entry.
  if (isGoodSide(r->x) && isGoodSide(r->y)) {
    saveRatioSetting(r->app, "RatioX", r->x);
    saveRatioSetting(r->app, "RatioY", r->y);
  }
  setDialogItemText(r->dialog, RATIO_LINE2, message);
  // Only the edited field is coloured, and it is judged by its own value alone.
  paintAppDialogField(r->dialog, field, isGoodSide(v));
  sendDialogCommand(r->dialog, RATIO_BUTTONS);
}

static void fillRatioFields(RatiBox *r) {
  char text[40] = "";
  if (!std::isnan(r->x)) std::snprintf(text, sizeof text, "%g", r->x);
  setDialogItemText(r->dialog, RATIO_X, text);
  // The buffer is cleared so an empty Y does not reuse X's text.
  text[0] = 0;
  if (!std::isnan(r->y)) std::snprintf(text, sizeof text, "%g", r->y);
  setDialogItemText(r->dialog, RATIO_Y, text);
}

static void showRatio(RatiBox *r) {
  setDialogItemText(r->dialog, RATIO_LINE1, "Current aspect ratio is unknown");
  int cx, cy;
  getCurrentRatio(r, &cx, &cy);
  char text[120];
  // The initial ratio is shown only when it differs, e.g. "16 : 9  [initial ratio 4 : 3]".
  if (cx == r->initialX && cy == r->initialY)
    std::snprintf(text, sizeof text, "Current aspect ratio is  %d : %d\n", cx, cy);
  else
    std::snprintf(text, sizeof text, "Current aspect ratio is  %d : %d  [initial ratio %d : %d]\n",
                  cx, cy, r->initialX, r->initialY);
  setDialogItemText(r->dialog, RATIO_LINE1, text);
  // Each time the shown ratio is refreshed, the buttons are judged again against the window's new
  // shape.
  sendDialogCommand(r->dialog, RATIO_BUTTONS);
}

// Save view only while the numbers match the window's shape, Apply only
// while they differ from it, Reset only while they differ from the initial
// ratio.
static void offerRatioButtons(RatiBox *r) {
  DialogBox *box = r->dialog;
  enableDialogItem(box, RATIO_RESET, true);
  enableDialogItem(box, RATIO_APPLY, false);
  enableDialogItem(box, RATIO_DONE, false);
  enableDialogItem(box, RATIO_SAVEVIEW, true);
  // While either field is empty, only Reset and Save view remain on.
  if (std::isnan(r->x) || std::isnan(r->y)) return;
  enableDialogItem(box, RATIO_DONE, true);
  int x = truncateSide(r->x), y = truncateSide(r->y), cx, cy;
  // The pair is reduced before it is compared with the canvas: 1920 and 1080 have a divisor of 120
  // and give 16 : 9.
  int divisor = getGcd(x, y);
  if (divisor > 1) {
    x /= divisor;
    y /= divisor;
  }
  getCurrentRatio(r, &cx, &cy);
  if (x != cx || y != cy) {
    enableDialogItem(box, RATIO_APPLY, true);
    enableDialogItem(box, RATIO_SAVEVIEW, false);
  }
  if (x == r->initialX && y == r->initialY) enableDialogItem(box, RATIO_RESET, false);
}

// Reshapes the window to the numbers: each side in 16 bits, the larger at
// most 32767 with the other scaled alike. A pair with a side below 1 is
// refused.
static void applyRatio(RatiBox *r, bool done) {
  double x = std::trunc(r->x), y = std::trunc(r->y);
  // Truncation keeps NaN, so one test refuses empty and sub-1 sides alike.
  if (std::isnan(x) || std::isnan(y) || x < 1 || y < 1) {
    std::printf("Bad X or X value for RAID_APPLY/DONE\n");
    return;
  }
  double larger = std::max(x, y);
  // Both sides are scaled by the same factor: 40000 x 20000 gives f of about 1.2207 and becomes
  // 32767 x 16383. The max with 1 keeps a tiny side from becoming 0.
  if (larger > RATIO_SIDE_MAX) {
    double f = larger / RATIO_SIDE_MAX;
    x = std::max(1.0, std::trunc(x / f));
    y = std::max(1.0, std::trunc(y / f));
    if (Diag) std::printf("revised vx=%d vy=%d\n", static_cast<int>(x), static_cast<int>(y));
  }
  // X goes in the high 16 bits and Y in the low 16 bits, so 16 : 9 becomes 0x00100009.
  intptr_t ratio =
      ((static_cast<intptr_t>(x) & 0xffff) << 16) | (static_cast<intptr_t>(y) & 0xffff);
  sendWindowMessage(r->window, WM_COMMAND, ID_SETASPECT, ratio);
  sendWindowMessage(r->window, WM_COMMAND, ID_REDRAWALL, 0);
  // The restart shows the window's new ratio and refills the fields.
  sendDialogCommand(r->dialog, RATIO_RESTART);
  if (done) postDialogClose(r->dialog->handle);
}

static void resetRatio(RatiBox *r) {
  r->x = r->initialX;
  r->y = r->initialY;
  sendDialogCommand(r->dialog, RATIO_RESTART);
  int cx, cy;
  getCurrentRatio(r, &cx, &cy);
  // Apply is sent through the command table only when the window is not already at its initial
  // ratio.
  if (cx != r->initialX || cy != r->initialY) sendDialogCommand(r->dialog, RATIO_APPLY);
  // Reset is turned off last, after any button pass that the apply and restart ran.
  enableDialogItem(r->dialog, RATIO_RESET, false);
}

static void swapRatio(RatiBox *r) {
  std::swap(r->x, r->y);
  // The swapped pair is written into the fields before the restart refreshes the ratio and the
  // buttons.
  sendDialogCommand(r->dialog, RATIO_FILL);
  sendDialogCommand(r->dialog, RATIO_RESTART);
}

static void applyRatioOnly(RatiBox *r) {
  applyRatio(r, false);
}

static void applyRatioAndClose(RatiBox *r) {
  applyRatio(r, true);
}

static void saveRatioView(RatiBox *r) {
  sendWindowMessage(r->window, WM_COMMAND, ID_VIEWSAVE, 0);
}

// Fields left empty (no pair remembered yet) are not a mistake: the
// instructions stay rather than the check's "not a number".
static void restartRatio(RatiBox *r) {
  static const char INSTRUCTIONS[] = "Please enter new view aspect ratio values, as required";
  sendDialogCommand(r->dialog, RATIO_SHOW);
  setDialogItemText(r->dialog, RATIO_LINE2, INSTRUCTIONS);
  sendDialogCommand(r->dialog, RATIO_FILL);
  if (std::isnan(r->x) && std::isnan(r->y)) setDialogItemText(r->dialog, RATIO_LINE2, INSTRUCTIONS);
}

// The dialog's commands and buttons; the fields' notifications come apart.
struct RatioCommand {
  int command;
  void (*run)(RatiBox *r);
};

// Commands not in the table are ignored.
static const RatioCommand RATIO_COMMANDS[] = {
    {RATIO_SWAP, swapRatio},
    {RATIO_RESET, resetRatio},
    {RATIO_APPLY, applyRatioOnly},
    {RATIO_DONE, applyRatioAndClose},
    {RATIO_SAVEVIEW, saveRatioView},
    {RATIO_RESTART, restartRatio},
    {RATIO_FILL, fillRatioFields},
    {RATIO_SHOW, showRatio},
    {RATIO_BUTTONS, offerRatioButtons},
};

static void runRatioCommand(RatiBox *r, int command, int code) {
  // The edit fields are handled before the table and react only to text updates.
  if (command == RATIO_X || command == RATIO_Y) {
    if (code == EN_UPDATE) checkRatioField(r, command);
    return;
  }
  for (const RatioCommand &c : RATIO_COMMANDS)
    if (c.command == command) c.run(r);
}

static intptr_t procRatiBox(DialogBox *box, unsigned message, uintptr_t w, intptr_t l) {
  RatiBox *r = static_cast<RatiBox *>(box->record);
  switch (message) {
  case WM_CLOSE:
    destroyDialogBox(box);
    return 0;
  case WM_DESTROY:
    // The dialog is removed from the app's list before its record is freed.
    dropAppDialog(r->app, box);
    memFree(r);
    return 0;
  case WM_COMMAND:
    // The dialog leaves a window that is going alone, and goes too.
    if (windowFromHandle(box->owner) != r->window ||
        (w == DIALOG_VIEW_GONE && reinterpret_cast<PanView *>(l)->window == r->window)) {
      destroyDialogBox(box);
      return 0;
    }
    // The low 16 bits carry the command and the high 16 bits carry the notification code.
    runRatioCommand(r, static_cast<int>(w & 0xffff), static_cast<int>(w >> 16));
    return 0;
  default:
    return 0;
  }
}

// --- Opening ---

RatiBox *makeRatiBox(AppBase *app, Window *window) {
  // A canvas is required because the initial ratio is read from it.
  if (!app || !window || !window->canvas || isSysOrgDialogOpen(app->sysOrg, DIALOG_RATIO))
    return nullptr;
  RatiBox *r = static_cast<RatiBox *>(memAlloc(sizeof(RatiBox)));
  if (!r) {
    std::printf("Could not malloc for RatiBox\n");
    return nullptr;
  }
  std::memset(static_cast<void *>(r), 0, sizeof *r);
  r->app = app;
  r->window = window;
  r->dialog = makeDialogBox(getWindowHandle(window), &RATIO_TEMPLATE, procRatiBox, r, "Rati_DD");
  if (!r->dialog) {
    std::printf("Could not create RatiBox dialog, err=%d\n", 0);
    memFree(r);
    return nullptr;
  }
  addAppDialog(app, r->dialog, DIALOG_RATIO);
  // The initial ratio and the stored pair are read before RATIO_RESTART is posted, so the first
  // fill shows them.
  getCanvasRatio(window->canvas, &r->initialX, &r->initialY);
  r->x = readRatioSetting(app, "RatioX");
  r->y = readRatioSetting(app, "RatioY");
  setAppDialogTitle(r->dialog, "Set window aspect ratio");
  placeAppDialog(r->dialog);
  postWidgetCommand(r->dialog->handle, RATIO_RESTART, 0);
  showDialogBox(r->dialog);
  return r;
}

int runAspect(PanView *view, intptr_t) {
  // COMMAND_DONE is returned even when the dialog could not open; only a message is printed.
  if (!makeRatiBox(view->appbase, view->window)) std::printf("makeRatiBox failed\n");
  return COMMAND_DONE;
}
