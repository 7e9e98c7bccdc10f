// Start-up and the main loop of the viewer: the options, the hand-off of a
// second start to the running viewer, the log, the system organisation and
// the application base, the event loop, and the teardown that writes the
// settings. (The files named on a command line and the closing of a view
// window are the view window's commands, app/commands/WindowCommands.h.)
#pragma once

struct String;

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
