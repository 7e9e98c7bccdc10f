// The process's application object for windows, and the plain warning box.
#pragma once

// Makes the application object when none exists, from the program's path
// alone: the program's arguments are its own and are not offered to the
// window toolkit. Windows, consoles and boxes need it. Returns 0, or -1 when
// it cannot be made.
int makeShellApp(const char *programPath);

// Frees the application object makeShellApp made, once every window is gone;
// nothing when it made none.
void freeShellApp();

// Shows text in a modal box titled title with the warning icon and waits
// until the user closes it. Without an application object for windows, prints
// "<title>: <text>" on standard output instead.
void showWarningBox(const char *title, const char *text);
