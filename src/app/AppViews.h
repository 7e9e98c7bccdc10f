// The list of open views and the redraw scheduling that decides which view
// window is drawn next, the views' shared settings and whether the
// application is idle.
//
// Nothing draws at once: a redraw is requested, the 43 ms tick posts
// ID_REDRAWNOW to the pending view's window, and its handler draws that view
// and then every other one, under the views mutex. The list owns the
// scheduling: the modules that change what a view shows ask it for a
// redraw, and it calls none of them back.
#pragma once

#include <string>

struct AppBase;
struct Image;
struct PanView;
struct String;
struct Still;

// Puts the view at the head of the list.
void addAppPanView(AppBase *app, PanView *view);

// Takes the view out of the list, with its pending redraw and the files
// waiting for it; the view itself is left to the caller.
void removeAppPanView(AppBase *app, PanView *view);

// Posts a close message to every view window.
void closeAppPanViews(AppBase *app);

// Clears every view's drawn mark, so the next redraw renders each anew.
void undrawAppPanViews(AppBase *app);

// Gives every view the application's projection and smoothing settings and
// clears its drawn mark. (A view added to the list takes them too.)
void applyAppViewSettings(AppBase *app);

// Clears every view's invert-hide switch.
void unhideAppPanViews(AppBase *app);

// True when exactly one view of the list shows the still.
bool isAppStillShownOnce(AppBase *app, const Still *still);

// The still was edited in place (turned, mirrored): the dialogs of every
// view that shows it are told (app/dialogs/AppDialog.h DIALOG_STILL_CHANGED).
void tellAppStillEdited(AppBase *app, const Still *still);

// The number of views in the list.
int countAppPanViews(AppBase *app);

// Asks for a redraw of the view, or of the head of the list for null.
// Returns 0.
int requestAppPanViewDraw(AppBase *app, PanView *view);

// Draws every view again: what a still's pre-averaged copies ask for when
// they are ready (startImageLevels tells on the window's thread).
void redrawAppPanViewsLater(Image *image);

// Posts ID_REDRAWNOW to the pending view's window when no redraw is under
// way or on its way (the tick's part of the scheduling).
void postAppPanViewRedraw(AppBase *app);

// What the first successful drawing of the run starts (null: nothing).
void setAppFirstDrawHook(void (*hook)(AppBase *app));

// Draws the view and then every other one (the ID_REDRAWNOW handler).
// Returns 0, -2 without a view, window or canvas, or the first failure.
int redrawAppPanViews(AppBase *app, PanView *view);

// True when nothing is pending: no background job runs or has a result on
// its way, no message or command is queued for a window, no redraw is asked
// for or under way, no file waits to be opened and no window placement
// waits to be saved. What happens next then needs the user (or a timer,
// such as the end of the new-version alert). Tests wait for this instead of
// for time to pass. Null reads as idle.
bool isAppIdle(AppBase *app);

// What keeps the application from being idle, in words, for diagnostics.
std::string describeAppBusy(AppBase *app);

// Keeps a file that cannot be opened yet, rather than dropping it: ID_NEWVIEW
// for a view that has no picture to copy while its load runs, ID_PANLOAD for
// a view while another view's load holds the progress bar. The String passes
// to the list.
void deferAppPanViewFile(AppBase *app, PanView *view, String *name, int command);

// Frees the files still waiting (at the end of the run).
void freeAppDeferredFiles(AppBase *app);

// When the view's load has ended: posts the view's deferred ID_NEWVIEW files
// to it, oldest first. (Deferred loads are started by the tick, one at a
// time, once no progress bar is open.)
void resumeAppPanViewFiles(AppBase *app, PanView *view);
