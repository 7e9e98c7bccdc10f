// Start-up and the main loop of the viewer: the options, the hand-off of a
// second start to the running viewer, the log, the system organisation and
// the application base, the event loop, and the teardown that writes the
// settings. Also the files named on the command line and the closing of a
// view window.
#pragma once

#include <atomic>

struct CopyData;
struct PanView;
struct String;

// Always set here: the modern file dialogs exist on this platform.
extern std::atomic<unsigned char> Vista;

// The viewer's entry point: runs the whole program and returns 0.
int runViewer(int argc, char **argv);

// The diagnostic flags of the option words of a command line ("-diag",
// "-diagmsg", "-diagstub", "-logmsg", "-logextra", "-logall", "-test", in
// any letter case; other words starting with '-' are ignored). Sets Diag,
// DiagMsg, LogExtra and the test flag; returns true when LogMsg is asked
// for ("-logmsg" or "-logall"), which start-up turns on once the log is open.
bool readViewerOptions(const char *commandLine);

// The arguments as one command line, each word quoted where it holds a blank
// or starts with a quote. With absolute set, file words (not starting with
// '-') are made full paths from the working folder, so that another process
// finds the same files. A new String, or null.
String *makeCommandLine(int argc, char **argv, bool absolute);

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
