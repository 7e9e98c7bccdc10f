// File selectors: the dialogs that ask the user for a file or folder name,
// to open or to save, titled and filtered by a selection type.
//
// A path buffer holds PATH_BUFFER bytes: the starting folder (or a file in
// it) on entry, the chosen path on return.
#pragma once

class QWidget;

// Selection types: what is asked for, its file types and default extension.
enum {
  SELECT_FOLDER = 1, // a folder
  SELECT_FILE = 2,   // any file; "txt" added to a name without extension
  SELECT_PNG = 3,    // a PNG image, "png"
  SELECT_JPEG = 4,   // a JPEG image, "jpg"
  SELECT_IMAGE = 5,  // an image of any kind the program opens, "jpg"
  SELECT_GPX = 6,    // a GPX file, "gpx"
  SELECT_KML = 7,    // a KML file, "kml"
  SELECT_GPS = 8,    // a GPX or KML file, "gpx"
  SELECT_OVAMAP = 9, // an Ovamap folder
};

// Results of the selectors.
enum {
  SELECT_CHOSEN = 0,    // a path is in the buffer
  SELECT_CANCELLED = 1, // the user cancelled or gave up
  SELECT_NO_EXT = -1,   // the default extension could not be added
  SELECT_BAD_TYPE = -2, // an unknown selection type
  SELECT_MEMORY = -3,   // memory ran out
};

// Asks for a file (or folder) to open: titled "Skylumen - Select <thing>",
// with the prompt "Please select or enter <thing>". Returns a result above.
int selectFile(QWidget *parent, int type, char *path);

// Asks for a file (or folder) to save to, proposing defaultName (may be
// null) in the starting folder: titled "Skylumen - Save <thing>". Returns a
// result above.
int saveFile(QWidget *parent, int type, char *path, const char *defaultName);

// The common selection: the dialog over parent with the title and prompt;
// file set when a file (not a folder) is wanted, save for a save. A name
// typed without extension gets the type's default one. A folder chosen
// when a file is wanted asks whether to select again; a save over an
// existing, non-empty file asks whether to replace it (No selects again).
// Returns SELECT_CHOSEN, SELECT_CANCELLED or SELECT_NO_EXT.
int selector(QWidget *parent, int type, char *path, const char *defaultName, const char *title,
             const char *prompt, bool file, bool save);

// What the last selection asked, for tests.
struct FileSelection {
  char title[120];
  char prompt[120];
  char start[4097];  // the path buffer on entry
  char name[4097];   // the default name, or empty
  char filter[200];  // the first file type offered, or empty
  char extension[8]; // the default extension, or empty
  bool save;
};

// For tests: instead of showing a dialog, the next selection takes path as
// chosen (null: the selection is cancelled). Answers are used in the order
// given; a dialog with no answer left is cancelled. The questions that
// follow a choice are message boxes (shell/MessageBox.h).
void setFileSelectorAnswer(const char *path);

// Shows dialogs again and forgets the answers not used.
void stopFileSelectorAnswers();

// The last selection asked (all empty before the first).
const FileSelection *getLastFileSelection();
