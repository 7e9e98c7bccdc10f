// The user-interface thread's event queue as the rest of the program uses
// it: the way background jobs' updates (platform/Worker.h) reach that
// thread, and the count of what is queued there and not yet handled, which
// tells (with the jobs' own count) whether the program is idle.
#pragma once

#include <functional>

class QObject;

// Makes jobs' updates reach the user-interface thread through the
// application object's event queue. Needs the application object; calling
// it again does nothing.
void installJobPoster();

// Queues call to run on the user-interface thread behind the events already
// waiting, for as long as context lives (else it is dropped). Counted as
// queued until it has run or been dropped.
void postToUserThread(QObject *context, std::function<void()> call);

// Window messages, widget commands and calls queued (postWindowMessage,
// postWidgetCommand, postToUserThread) and not yet handled or discarded.
int countQueuedMessages();

// Counts a window message event made (+1) or gone (-1); for the shell's
// event record only.
void noteQueuedMessage(int change);
