// What the application's modeless dialogs share: their place in the dialog
// list, their title, where they open, the colours of their edit fields, and
// the test that the view they were opened for is still there.
#pragma once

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

// Lists the dialog as kind in the dialog list; a failure prints
// "addAppDialog failed; rc=%d" and the dialog is kept.
void addAppDialog(AppBase *app, DialogBox *box, int kind);

// Takes the dialog off the dialog list.
void dropAppDialog(AppBase *app, DialogBox *box);

// Titles the dialog "Skylumen - <what>".
void setAppDialogTitle(DialogBox *box, const char *what);

// Places the dialog at its usual distance from its owner's top-left corner.
void placeAppDialog(DialogBox *box);

// Colours an edit field as good or bad.
void paintAppDialogField(DialogBox *box, int id, bool good);

// The Window that owns the dialog while it still shows view; null once the
// view has gone or its window is closing (the dialog must then leave the
// view alone).
Window *getAppDialogWindow(DialogBox *box, const PanView *view);
