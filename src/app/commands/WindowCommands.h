// The view window's own commands: the files named on a command line and the
// closing of a view window.
#pragma once

struct CopyData;
struct PanView;
struct String;

// Posts the files of a command line to the view's window: with startup set,
// the first file is loaded into this view (ID_PANLOAD, or the last-viewed or
// starter picture when none is named) and every other opens a new view
// (ID_NEWVIEW); otherwise each file opens a new view.
void openCommandLineFiles(PanView *view, const String *line, bool startup);

// A hand-off received from a later start: identifier 101 becomes
// ID_COMMANDLINE for the view's window, which is brought to the front.
// Returns false for any other identifier.
bool takeCommandLineHandOff(PanView *view, const CopyData *data);

// The close rules of a view window: a load of the view is given up; the
// close is refused while the view saves a picture or its picture is read
// by a job (resized for saving) and, after asking, while the view is the
// only one showing a still with unsaved changes. Returns true when the view
// has been taken out of the list and freed (the window may go).
bool closePanViewWindow(PanView *view);
