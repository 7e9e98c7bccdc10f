// Stills that background jobs are reading (a resize for saving, a save):
// each such job holds the still (holdStill) so that it cannot be freed under
// it, and marks it as read so that nothing changes its pels or data
// meanwhile. An edit of a still that is being read is refused with a
// message; a window whose still is being read cannot close.
#pragma once

struct PanView;
struct Still;

// What a job does with the still it reads, for the refusal's message.
enum { STILL_READ_RESIZE = 1, STILL_READ_SAVE = 2 };

// Marks the still as read by a job of the kind; each mark needs its end.
void beginStillRead(const Still *still, int kind);
void endStillRead(const Still *still);

// True while a job reads the still. Any thread.
bool isStillRead(const Still *still);

// A change of the still must wait while a job reads it: true, after telling
// the user so over the view's window ("Sorry; this image is being resized
// for saving; ..." or "... being saved; ..."), when it is read.
bool refuseStillRead(PanView *view, const Still *still);
