// Stepping through the pictures of a folder: the first, last, next or
// previous picture the program opens, in the order a file manager shows
// them, from the picture of a view.
#pragma once

struct PanView;
struct String;

// Steps through a folder.
enum { FOLDER_FIRST = 0, FOLDER_LAST = 1, FOLDER_NEXT = 2, FOLDER_PREV = 3 };

// Orders two file names as a person expects: letters compared ignoring
// case, runs of digits by their value ("img2" before "img10"), and names
// equal in that way by their bytes. Negative, 0 or positive like strcmp.
int compareFileNames(const char *a, const char *b);

// The full path of the picture a step leads to from the file name current
// (which need not exist any more) among the pictures of the folder (empty
// for the root folder; its files
// whose extension names a picture kind the program opens; hidden files and
// folders left out), or null when there is none: an empty or unreadable
// folder, or no picture after (before) current.
String *findFolderPicture(const char *folder, const char *current, int step);

// Loads the picture a step leads to from the file path into the view
// (posting ID_PANLOAD), remembering the step so that a picture that cannot
// be loaded is skipped. Nothing when there is none.
void stepPanViewFolder(PanView *view, const char *path, int step);

// Hands over the step that led the view to its load, if any (a new String
// with the path loaded; the step in *step), and forgets it.
String *takePanViewFolderStep(PanView *view, int *step);

// Forgets the view's step unless it leads to the file name (a load of
// another file is no step).
void forgetPanViewFolderStep(PanView *view, const char *name);

// Forgets the view's step if it led to the file name, whose load has ended
// (a step taken since, while the end was on its way, is kept).
void endPanViewFolderStep(PanView *view, const char *name);
