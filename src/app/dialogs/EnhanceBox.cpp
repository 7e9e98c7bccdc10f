/*
 * Shows a single modeless Enhance dialog with four sliders, each bound to one field of
 * view->enhance. A slider position is its value times 100, within -100 to 100. Every move stores
 * the new value, refreshes the text beside the slider, rebuilds the view's LUT and requests a
 * draw. While one slider is being dragged, the cursor is clipped to it, and tracked records which
 * slider that is. WM_CLOSE destroys the dialog and WM_DESTROY frees its record. The dialog also
 * destroys itself once its view is gone or its window no longer shows that view.
 */
#include "app/dialogs/EnhanceBox.h"

#include "app/AppBase.h"
#include "app/AppViews.h"
#include "app/commands/CommandHandlers.h"
#include "app/commands/Commands.h"
#include "app/dialogs/AppDialog.h"
#include "foundation/Diag.h"
#include "foundation/Memory.h"
#include "foundation/Utility.h"
#include "shell/DialogBox.h"
#include "shell/SysOrg.h"
#include "shell/Window.h"
#include "view/PanView.h"
#include "view/ViewLUT.h"

#include <QMainWindow>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

// Slider positions are the values times 100; a step moves to the next
// multiple of 10.
static const int SLIDER_LOW = -100, SLIDER_HIGH = 100, SLIDER_STEP = 10;

// How far the dialog's bottom-left corner sits right of and above the view
// window's, in pels.
static const int CORNER_OFFSET = 10;

// --- The template "enhancedlg" ---

static const DialogControl ENHANCEDLG[] = {
    {ENHANCE_LINE, CONTROL_TEXT, "", 0, 0, 3},
    {21, CONTROL_TEXT, "Brightness:", 1, 0, 1},
    {ENHANCE_BRIGHT, CONTROL_HSCROLL, "", 1, 1, 1},
    {ENHANCE_BRIGHT + 1, CONTROL_TEXT, "", 1, 2, 1},
    {31, CONTROL_TEXT, "Contrast:", 2, 0, 1},
    {ENHANCE_CONTRAST, CONTROL_HSCROLL, "", 2, 1, 1},
    {ENHANCE_CONTRAST + 1, CONTROL_TEXT, "", 2, 2, 1},
    {41, CONTROL_TEXT, "Warmth:", 3, 0, 1},
    {ENHANCE_WARMTH, CONTROL_HSCROLL, "", 3, 1, 1},
    {ENHANCE_WARMTH + 1, CONTROL_TEXT, "", 3, 2, 1},
    {51, CONTROL_TEXT, "Saturation:", 4, 0, 1},
    {ENHANCE_SATUR, CONTROL_HSCROLL, "", 4, 1, 1},
    {ENHANCE_SATUR + 1, CONTROL_TEXT, "", 4, 2, 1},
    {ENHANCE_RESET, CONTROL_BUTTON, "Reset", 5, 0, 1},
    {ENHANCE_DONE, CONTROL_DEFBUTTON, "Done", 5, 2, 1},
};

static const DialogTemplate ENHANCE_TEMPLATE = {"enhancedlg", ENHANCEDLG, std::size(ENHANCEDLG)};

// The text item beside each slider has the slider's id plus one, as in ENHANCEDLG.
static const int SLIDERS[] = {ENHANCE_BRIGHT, ENHANCE_CONTRAST, ENHANCE_WARMTH, ENHANCE_SATUR};

// The view's value a slider sets, or null for another number.
static double *getEnhanceValue(PanView *view, int slider) {
  switch (slider) {
  case ENHANCE_BRIGHT:
    return &view->enhance.bright;
  case ENHANCE_CONTRAST:
    return &view->enhance.contrast;
  case ENHANCE_WARMTH:
    return &view->enhance.warmth;
  case ENHANCE_SATUR:
    return &view->enhance.satur;
  default:
    return nullptr;
  }
}

// Each value with at most two decimals, "+" before a positive one.
static void showEnhanceValues(EnhanceBox *e) {
  for (int slider : SLIDERS) {
    // The pointer is used unchecked because SLIDERS only holds ids that getEnhanceValue knows.
    double value = *getEnhanceValue(e->view, slider);
    char number[25], text[32];
    formatTrimmed(number, value, 2);
    // A negative value gets its sign from formatTrimmed, so only positive values get a "+" and
    // zero gets none: 0.3 shows "+0.3" and -0.25 shows "-0.25".
    std::snprintf(text, sizeof text, "%s%s", value > 0 ? "+" : "", number);
    setDialogItemText(e->dialog, slider + 1, text);
  }
}

static void setEnhanceSliders(EnhanceBox *e) {
  for (int slider : SLIDERS)
    setDialogScrollPos(e->dialog, slider,
                       static_cast<int>(std::trunc(*getEnhanceValue(e->view, slider) * 100)));
}

// The values changed: new table, new picture.
static void redrawEnhanced(EnhanceBox *e) {
  showEnhanceValues(e);
  // The LUT is rebuilt before the draw request, so the redraw uses the new table.
  setPanViewLUT(e->view);
  requestAppPanViewDraw(e->app, e->view);
}

static void resetEnhanceBox(EnhanceBox *e) {
  if (Diag) std::printf("EnhanceBox reset ...\n");
  // Tracking ends before the reset, so no clip is left behind by a drag that was under way.
  e->tracked = 0;
  releaseDialogCursor();
  e->view->enhance = {0, 0, 0, 0};
  setEnhanceSliders(e);
  redrawEnhanced(e);
}

// A line step: to the next multiple of 10 down or up, within the range.
static int stepEnhanceSlider(int position, int direction) {
  // Floor division keeps negative positions correct. For -35, below is -40, so a step down gives
  // -40 and a step up gives -30. For 20, below is 20, so a step down gives 10 and a step up gives
  // 30.
  int below =
      static_cast<int>(std::floor(position / static_cast<double>(SLIDER_STEP))) * SLIDER_STEP;
  int next =
      direction < 0 ? (below == position ? below - SLIDER_STEP : below) : below + SLIDER_STEP;
  // The result is clamped to the range, so stepping up from 100 stays at 100.
  return std::min(SLIDER_HIGH, std::max(SLIDER_LOW, next));
}

// A slider moved. Returns 1 when handled, 0 for a scroll code it ignores.
static intptr_t scrollEnhanceBox(EnhanceBox *e, int slider, int code, int thumb) {
  // The first event from a slider that is not already tracked clips the cursor to that slider.
  if (slider != e->tracked) {
    e->tracked = slider;
    bool clipped = clipDialogCursor(e->dialog, slider);
    if (Diag) std::printf("ClipCursor=%d\n", clipped ? 1 : 0);
  }
  double *value = getEnhanceValue(e->view, slider);
  // An unknown slider is printed and answers 0, with nothing changed.
  if (!value) {
    std::printf("Unexpected enhance slider: %d\n", slider);
    return 0;
  }
  int position = getDialogScrollPos(e->dialog, slider);
  switch (code) {
  case SB_LINELEFT:
    position = stepEnhanceSlider(position, -1);
    break;
  case SB_LINERIGHT:
    position = stepEnhanceSlider(position, 1);
    break;
  case SB_THUMBTRACK:
    // The thumb comes from the high 16 bits, and the cast to int16_t restores its sign: 0xFFCE
    // becomes -50.
    position = static_cast<int16_t>(thumb);
    break;
  case SB_THUMBPOSITION:
    // SB_THUMBPOSITION keeps the position the control already has.
    break;
  case SB_ENDSCROLL:
    // The end of a scroll releases the clip and stops tracking. The value is still stored and
    // redrawn below.
    releaseDialogCursor();
    e->tracked = 0;
    break;
  default:
    return 0;
  }
  // The value is read back from the control after setting it, so the stored value matches the
  // position the control actually holds.
  setDialogScrollPos(e->dialog, slider, position);
  *value = getDialogScrollPos(e->dialog, slider) / 100.0;
  redrawEnhanced(e);
  return 1;
}

static void freeEnhanceBox(EnhanceBox *e) {
  // A dialog destroyed in the middle of a drag still releases the cursor clip.
  if (e->tracked) releaseDialogCursor();
  dropAppDialog(e->app, e->dialog);
  memFree(e);
}

static intptr_t procEnhanceBox(DialogBox *box, unsigned message, uintptr_t w, intptr_t l) {
  EnhanceBox *e = static_cast<EnhanceBox *>(box->record);
  // WM_CLOSE only destroys the dialog. The record is freed on WM_DESTROY, and nothing uses it
  // after that.
  if (message == WM_CLOSE) {
    destroyDialogBox(box);
    return 0;
  }
  if (message == WM_DESTROY) {
    freeEnhanceBox(e);
    return 0;
  }
  // The dialog leaves a view that goes or has gone alone, and goes too.
  bool gone =
      message == WM_COMMAND && w == DIALOG_VIEW_GONE && reinterpret_cast<PanView *>(l) == e->view;
  // Every other message first checks the view, so the sliders never write to a view that has gone.
  if (gone || !getAppDialogWindow(box, e->view)) {
    destroyDialogBox(box);
    return 0;
  }
  switch (message) {
  case WM_COMMAND:
    // Done posts the close, so the close is handled after this message returns.
    if (w == ENHANCE_DONE) postDialogClose(box->handle);
    if (w == ENHANCE_RESET) resetEnhanceBox(e);
    return 0;
  case WM_MOUSEMOVE:
    // Moving the mouse over the dialog also requests a draw of the view.
    requestAppPanViewDraw(e->app, e->view);
    return 0;
  case WM_HSCROLL:
    // For WM_HSCROLL, l carries the slider id, the low word of w the scroll code and the high word
    // the thumb position.
    return scrollEnhanceBox(e, static_cast<int>(l), static_cast<int>(w & 0xffff),
                            static_cast<int>(w >> 16));
  default:
    return 0;
  }
}

// The dialog's bottom-left corner just right of and above the view
// window's.
static void placeEnhanceBox(EnhanceBox *e) {
  // The dialog is only moved when its owner is a QMainWindow with a central widget.
  auto *frame = qobject_cast<QMainWindow *>(e->dialog->owner);
  QWidget *client = frame ? frame->centralWidget() : nullptr;
  if (!client) return;
  // This is the client's bottom-left corner in screen coordinates. The dialog goes CORNER_OFFSET
  // pels right of it and CORNER_OFFSET pels up.
  QPoint corner = client->mapToGlobal(QPoint(0, client->height()));
  moveDialogBox(e->dialog, corner.x() + CORNER_OFFSET, corner.y() - CORNER_OFFSET, true);
}

EnhanceBox *makeEnhanceBox(AppBase *app, PanView *view) {
  // Only one Enhance dialog may be open at a time; a second request returns null.
  if (!app || !view || isSysOrgDialogOpen(app->sysOrg, DIALOG_ENHANCE)) return nullptr;
  QWidget *owner = getWindowHandle(view->window);
  if (!owner) return nullptr;
  EnhanceBox *e = static_cast<EnhanceBox *>(memAlloc(sizeof(EnhanceBox)));
  if (!e) {
    std::printf("Could not malloc for EnhanceBox\n");
    return nullptr;
  }
  // Zeroing the record starts it with no slider tracked.
  std::memset(static_cast<void *>(e), 0, sizeof *e);
  e->app = app;
  e->view = view;
  e->dialog = makeDialogBox(owner, &ENHANCE_TEMPLATE, procEnhanceBox, e, "Enhance_DD");
  if (!e->dialog) {
    std::printf("Could not create EnhanceBox dialog, err=%d\n", 0);
    // If the dialog cannot be made, the record is freed and nothing is listed.
    memFree(e);
    return nullptr;
  }
  addAppDialog(app, e->dialog, DIALOG_ENHANCE);
  setAppDialogTitle(e->dialog, "adjust view enhancements");
  setDialogItemText(e->dialog, ENHANCE_LINE,
                    "Please adjust view enhancements as required; press Reset to reset to "
                    "defaults or Done when finished.");
  // The range is set before the positions, so positions down to -100 are accepted.
  for (int slider : SLIDERS) setDialogScrollRange(e->dialog, slider, SLIDER_LOW, SLIDER_HIGH);
  setEnhanceSliders(e);
  showEnhanceValues(e);
  // The LUT is built from the current values when the dialog opens, before any slider moves.
  setPanViewLUT(view);
  placeEnhanceBox(e);
  showDialogBox(e->dialog);
  return e;
}

int runEnhance(PanView *view, intptr_t) {
  if (Diag) std::printf("EnhanceBox ...\n");
  // A failure is only printed, and the command still reports that it is done.
  if (!makeEnhanceBox(view->appbase, view)) std::printf("makeEnhanceBox failed\n");
  return COMMAND_DONE;
}
