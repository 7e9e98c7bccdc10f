// Opening a file for reading only when it is a regular file. A path that
// names a pipe, a device or a socket is refused at once: opening one would
// wait for a writer or read forever, and no picture or settings file is one.
#pragma once

#include <cstdio>

// Opens path with the open flags (O_RDONLY, O_RDWR | O_CREAT, ...; a new file
// gets mode 0666 less the umask) when it names a regular file or, with
// O_CREAT, nothing yet. A link is followed. Returns the descriptor, which the
// caller closes, or -1 with errno set: the system's reason, EISDIR for a
// folder, ESPIPE for a device, pipe or socket. Never waits on a pipe or
// device.
int openRegularFileWith(const char *path, int flags);

// openRegularFileWith(path, O_RDONLY).
int openRegularFile(const char *path);

// The same as a stdio stream opened "rb"; null with errno set as above.
FILE *fopenRegularFile(const char *path);

// True when path names a regular file (a link is followed).
bool isRegularFile(const char *path);
