// What the application's modeless dialogs share: their place in the dialog
// list, their title, where they open, the colours of their edit fields, and
// the test that the view they were opened for is still there.
#pragma once

class QWidget;

#include "shell/DialogBox.h"

#include <cstdint>

struct AppBase;
struct PanView;
struct Window;

// Edit fields: black text when the entry is good, dark red when it is not,
// on pale yellow.
enum : uint32_t {
  FIELD_GOOD = DIALOG_EDIT_TEXT,
  FIELD_BAD = 0xc00000,
  FIELD_BACKGROUND = DIALOG_EDIT_BACKGROUND
};

// What every listed dialog is told about the view it may work on, sent at
// once with the view as the command's parameter. The one rule for a dialog
// that works on a view's still: it keeps the view, takes a counted hold
// (holdStill) on the still it works on, and follows the view when told:
//   DIALOG_STILL_CHANGED  the view's still was replaced or edited in place
//                         (turned, mirrored): take the view's still now
//                         (and its size), or close;
//   DIALOG_VIEW_GONE      the view is being freed: let go and close.
enum { DIALOG_STILL_CHANGED = 97, DIALOG_VIEW_GONE = 98 };

// Sends the command (DIALOG_STILL_CHANGED or DIALOG_VIEW_GONE) for the view
// to every listed dialog. On the window's thread.
void tellAppDialogs(AppBase *app, PanView *view, int command);

// Lists the dialog as kind in the dialog list; a failure prints
// "addAppDialog failed; rc=%d" and the dialog is kept.
void addAppDialog(AppBase *app, DialogBox *box, int kind);

// Takes the dialog off the dialog list.
void dropAppDialog(AppBase *app, DialogBox *box);

// Titles the dialog "Skylumen - <what>".
void setAppDialogTitle(DialogBox *box, const char *what);

// Places the dialog at its usual distance from its owner's top-left corner.
void placeAppDialog(DialogBox *box);

// The same for a dialog made as a plain widget over the owner.
void placeAppDialogWidget(QWidget *dialog, QWidget *owner);

// Colours an edit field as good or bad.
void paintAppDialogField(DialogBox *box, int id, bool good);

// The Window that owns the dialog while it still shows view; null once the
// view has gone or its window is closing (the dialog must then leave the
// view alone).
Window *getAppDialogWindow(DialogBox *box, const PanView *view);
