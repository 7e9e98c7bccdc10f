// Starting other programs for the user: a file, folder or web address opened
// with the desktop's program for it, or a given program with arguments.
// Always with an argument vector, never through a shell; nobody waits for
// them (they are reaped when they end).
#pragma once

// Opens the file, folder or address with the desktop's opener: xdg-open, or
// the program named by the environment variable SKYLUMEN_OPENER. Returns 0
// when it was started, -1 when it could not be (the reason printed).
int openWithDesktop(const char *target);

// How long openWithDesktopWatched watches the opener, in milliseconds: an
// opener that finds no program for the target gives up well within it.
enum { OPENER_WATCH_MS = 3000 };

// Opens the target as openWithDesktop does and watches the opener for up to
// OPENER_WATCH_MS: when it ends unsuccessfully within that time (no browser
// or viewer could be started for the target), failed(failure) runs on the
// window's thread with a copy of the failure text. Returns 0 when the opener
// was started, -1 when it could not be (failed is then not called).
int openWithDesktopWatched(const char *target, const char *failure,
                           void (*failed)(const char *failure));

// Starts argv[0] (found on the search path) with the null-terminated
// argument vector. Returns 0 when started, -1 otherwise.
int startProgram(const char *const argv[]);

// The programs started so far in this process.
int countProgramsStarted();
