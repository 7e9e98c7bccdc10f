// DialogBox: a modeless dialog made from a template of numbered controls
// (text lines, labels, single-line edit fields, buttons, horizontal scroll
// bars), whose events reach the application's dialog procedure as window
// messages, the way a view window's events reach its window procedure:
//
//   WM_COMMAND  w: control number | notification << 16, l: 0 for a control;
//               w: command, l: parameter for a command posted or sent to
//               the dialog (postWidgetCommand, sendDialogCommand)
//   WM_HSCROLL  w: scroll code | thumb position << 16, l: the scroll bar's number
//   WM_MOUSEMOVE the pointer moved over the dialog (not over a control)
//   WM_CLOSE    the close box, Escape, or postDialogClose
//   WM_DESTROY  the dialog goes away; the last message the procedure sees
//
// A button click notifies BN_CLICKED; an edit field notifies EN_UPDATE each
// time its text changes, by the user or by setDialogItemText (even to the
// same text). An edit field holds one line: text typed, pasted or set with a
// line break keeps only what comes before the first break.
//
// Every message is traced as "MsgD <name> [w l]" (DiagMsg on the console,
// LogMsg in the log) before the procedure sees it. A dialog whose record is
// gone answers 0 to everything. User-interface thread only, except
// postDialogClose.
#pragma once

#include <cstdint>

class QWidget;
struct DialogBoxSystem;

// Where the program's dialogs open from their owner's top-left corner, in
// pels.
enum { DIALOG_OFFSET_X = 69, DIALOG_OFFSET_Y = 76 };

// Messages of a dialog procedure besides those of shell/Window.h.
enum : unsigned { WM_TIMER = 0x0113, WM_HSCROLL = 0x0114 };

// Control notifications.
enum { BN_CLICKED = 0, EN_UPDATE = 0x0400 };

// Edit fields are drawn on pale yellow until the procedure colours them.
enum : uint32_t { DIALOG_EDIT_TEXT = 0x000000, DIALOG_EDIT_BACKGROUND = 0xffffd0 };

// Scroll codes of WM_HSCROLL.
enum {
  SB_LINELEFT = 0,
  SB_LINERIGHT = 1,
  SB_PAGELEFT = 2,
  SB_PAGERIGHT = 3,
  SB_THUMBPOSITION = 4,
  SB_THUMBTRACK = 5,
  SB_LEFT = 6,
  SB_RIGHT = 7,
  SB_ENDSCROLL = 8,
};

// Kinds of control.
enum DialogControlKind {
  CONTROL_TEXT,      // a line of text, wrapped when long
  CONTROL_EDIT,      // a single-line edit field on pale yellow
  CONTROL_BUTTON,    // a push button
  CONTROL_DEFBUTTON, // the default push button (Enter presses it)
  CONTROL_HSCROLL,   // a horizontal scroll bar
};

// One control of a template: its number, kind, first text and its cell in
// the dialog's grid.
struct DialogControl {
  int id;
  DialogControlKind kind;
  const char *text;
  int row, column, span;
};

struct DialogTemplate {
  const char *name; // "geogdlg", for traces
  const DialogControl *controls;
  int count;
};

struct DialogBox;

// The application's dialog procedure; returns the message's result.
typedef intptr_t (*DialogProc)(DialogBox *box, unsigned message, uintptr_t w, intptr_t l);

struct DialogBox {
  void *record;            // the application's record; null once it has gone
  QWidget *handle;         // the dialog
  QWidget *owner;          // the window that owns it
  DialogProc proc;         // the application's procedure
  DialogBoxSystem *system; // the controls
};

// Makes the hidden dialog owned by owner from the template, with the record
// attached under the property name. Null after printing why.
DialogBox *makeDialogBox(QWidget *owner, const DialogTemplate *form, DialogProc proc, void *record,
                         const char *property);

// Shows the dialog and gives it the keyboard.
void showDialogBox(DialogBox *box);

// Sets the title; the program's icon goes with it.
void setDialogTitle(DialogBox *box, const char *title);

// Moves the dialog so that its frame's top-left corner is at (x, y) on the
// screen, or its bottom-left corner at (x, y) when bottom is set.
void moveDialogBox(DialogBox *box, int x, int y, bool bottom);

// Sets a control's text (UTF-8); an edit field then notifies EN_UPDATE.
void setDialogItemText(DialogBox *box, int id, const char *text);

// Copies a control's text (UTF-8, cut to size - 1 bytes) into out. Returns
// the length copied; -1 for a control the dialog lacks (out is emptied).
int getDialogItemText(DialogBox *box, int id, char *out, int size);

void enableDialogItem(DialogBox *box, int id, bool enabled);
bool isDialogItemEnabled(DialogBox *box, int id);

// Prints and logs a message a dialog receives ("MsgD <name> [w l]") when
// the message diagnostics are on.
void traceDialogMessage(unsigned message, uintptr_t w, intptr_t l);

// Colours an edit field's text and background (0xRRGGBB each).
void setDialogItemColours(DialogBox *box, int id, uint32_t text, uint32_t background);

// The colours of setDialogItemColours; false for a control without them.
bool getDialogItemColours(DialogBox *box, int id, uint32_t *text, uint32_t *background);

// Scroll bars: the range and the position, kept within the range.
void setDialogScrollRange(DialogBox *box, int id, int low, int high);
void setDialogScrollPos(DialogBox *box, int id, int position);
int getDialogScrollPos(DialogBox *box, int id);

// Confines the mouse pointer to the control's rectangle on the screen until
// releaseDialogCursor; false when the desktop cannot move the pointer.
bool clipDialogCursor(DialogBox *box, int id);
void releaseDialogCursor();

// True while clipDialogCursor holds the pointer.
bool isDialogCursorClipped();

// Handles a message at once; its result, 0 once the record has gone.
intptr_t sendDialogMessage(DialogBox *box, unsigned message, uintptr_t w, intptr_t l);

// Sends a command of the dialog to its procedure.
intptr_t sendDialogCommand(DialogBox *box, int command);

// Queues a close message for the dialog; safe from any thread. Returns 0,
// -1 for a null handle.
int postDialogClose(QWidget *handle);

// Destroys the dialog: the procedure gets WM_DESTROY and no message after it;
// the dialog and this record go at the next turn of the event loop (or with
// the owner). Null is ignored.
void destroyDialogBox(DialogBox *box);

// The DialogBox of a dialog window, or null.
DialogBox *getDialogBox(QWidget *handle);

// The widget of a control, for tests that type into it; null when absent.
QWidget *getDialogItem(DialogBox *box, int id);
