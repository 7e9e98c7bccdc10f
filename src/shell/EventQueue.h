// The user-interface thread's event queue as the rest of the program uses
// it: the way background jobs' updates (platform/Worker.h) reach that
// thread, and the count of what is queued there and not yet handled, which
// tells (with the jobs' own count) whether the program is idle.
#pragma once

// Makes jobs' updates reach the user-interface thread through the
// application object's event queue. Needs the application object; calling
// it again does nothing.
void installJobPoster();

// Window messages and widget commands queued (postWindowMessage,
// postWidgetCommand) and not yet handled or discarded.
int countQueuedMessages();

// Counts a window message event made (+1) or gone (-1); for the shell's
// event record only.
void noteQueuedMessage(int change);
