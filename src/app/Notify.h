// The message boxes every part of the application shows: a notification
// with the warning icon, a styled box that asks (Yes/No), and the fatal
// start-up box.
#pragma once

struct Window;

// Formats the text (printf rules, at most 1000 characters: a longer text is
// cut after printing "Notification message truncated") and shows it with the
// caption "Skylumen notification" and the warning icon over the owner (or
// over nothing). Returns the box's answer; 0 without showing anything when
// the text cannot be formatted ("Notification message vsnprintf error").
int notifyUser(Window *owner, const char *format, ...) __attribute__((format(printf, 2, 3)));

// As notifyUser with the caller's box style (MB_... of shell/MessageBox.h);
// returns the button pressed, 0 when no box could be shown.
int notifyUserStyled(Window *owner, unsigned style, const char *format, ...)
    __attribute__((format(printf, 3, 4)));

// Opens the file, folder or address with the desktop's program for it and
// tells the user the failure text (as notifyUser, over the owner when the
// opener cannot start, over nothing when it starts but finds no program for
// the target a moment later). Returns 0 when the opener started, else -1.
int openForUser(Window *owner, const char *target, const char *failure);

// Tells the user an opener's failure text (notifyUser over nothing): the
// failed callback of openWithDesktopWatched.
void notifyOpenFailure(const char *failure);

// The style of the application's Yes/No questions: Yes and No, the warning
// icon, No as the default.
unsigned getQuestionStyle();

// The fatal box: no owner, the caption "doom", the error icon.
void notifyFatal(const char *text);
