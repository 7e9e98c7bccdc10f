// Instance: one viewer per program file and user. The first start claims the
// program with a lock held for its whole run (claimInstance), then listens on
// a local socket named after the window class name; a later start, which
// finds the claim taken, hands the running viewer its whole command line and
// ends. Two starts at the same moment cannot both claim it.
//
// The socket and the lock live in the user's runtime folder
// ($XDG_RUNTIME_DIR, else /tmp with the user's number in the name); only the
// same user's processes are listened to.
//
// The listener also answers a wait for idleness (INSTANCE_IDLE_ID): it
// replies once the viewer has nothing pending, which lets a test driving
// the real program wait for it instead of sleeping.
#pragma once

#include "shell/Window.h"

// The identifiers of a command-line hand-off and of a wait for idleness.
enum { INSTANCE_COMMANDLINE_ID = 101, INSTANCE_IDLE_ID = 102 };

// How long a later start waits for the running viewer to take its command
// line, milliseconds.
enum { INSTANCE_WAIT_MS = 5000 };

// Claims this program for this user for the rest of the process's run.
// Returns 1 when claimed, 0 when another viewer holds the claim, -1 when no
// claim can be made (no lock file: the program then runs as if claimed).
int claimInstance();

// Writes the socket's path for this program file into out (size bytes).
// Returns out.
char *getInstanceSocketPath(char *out, int size);

// Writes the path of the claim's lock file of the viewer of the program
// file at programPath into out (size bytes). Returns out.
char *formatInstanceClaimPath(const char *programPath, char *out, int size);

// Hands the text to the running viewer, trying for at most milliseconds
// (a viewer that has just claimed the program may not listen yet), and waits
// within that time for it to take it. Returns 0 when taken; 1 when a viewer
// was found but did not take it in time; -1 when none listened. Needs no
// application object.
int sendToRunningInstance(const char *text, int milliseconds);

// Asks the viewer of the program file at programPath whether it is idle,
// and waits at most milliseconds for the answer. Returns 0 when it answered
// idle, 1 when the time ran out, -1 when no viewer listens.
int waitForInstanceIdle(const char *programPath, int milliseconds);

// Listens for later starts. Each hand-off received is given, on the
// user-interface thread, to deliver as a CopyData with identifier 101 whose
// data is the text with its NUL. A wait for idleness is answered once
// isIdle() holds (looked at every few milliseconds). Returns 0; -1 when the
// socket cannot be made (the program then runs on alone).
int startInstanceListener(void (*deliver)(const CopyData *data), bool (*isIdle)());

// Stops listening and removes the socket; safe to call when not listening.
void stopInstanceListener();
