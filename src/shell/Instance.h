// Instance: one viewer per program file and user. The running viewer listens
// on a local socket named after the window class name; a second start of the
// same program hands it its whole command line and ends.
//
// The socket lives in the user's runtime folder ($XDG_RUNTIME_DIR, else
// /tmp with the user's number in the name); only the same user's processes
// are listened to.
#pragma once

#include "shell/Window.h"

// The identifier of a command-line hand-off.
enum { INSTANCE_COMMANDLINE_ID = 101 };

// Writes the socket's path for this program file into out (size bytes).
// Returns out.
char *getInstanceSocketPath(char *out, int size);

// Hands the text to the running viewer and waits (at most a few seconds) for
// it to take it. Returns 0 when taken; 1 when a viewer was found but did not
// take it in time; -1 when no viewer runs. Needs no application object.
int sendToRunningInstance(const char *text);

// Listens for later starts. Each hand-off received is given, on the
// user-interface thread, to deliver as a CopyData with identifier 101 whose
// data is the text with its NUL. Returns 0; -1 when the socket cannot be
// made (the program then runs on alone).
int startInstanceListener(void (*deliver)(const CopyData *data));

// Stops listening and removes the socket; safe to call when not listening.
void stopInstanceListener();
