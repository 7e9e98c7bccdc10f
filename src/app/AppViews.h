// The application base at work: made once at start-up with the first view
// window, freed once at the end (when the settings are written back), the
// list of open views, the facts some commands depend on, and the redraw
// scheduling that decides which view window is drawn next.
//
// Nothing draws at once: a redraw is requested, the 43 ms tick posts
// ID_REDRAWNOW to the pending view's window, and its handler draws that view
// and then every other one, under the views mutex.
#pragma once

#include <string>

struct AppBase;
struct Image;
struct PanView;
struct String;
struct SysOrg;
struct Still;

// The one application base of the process, or null before it is made.
AppBase *getAppBase();

// Makes the application base: web agent, settings, console switches, units,
// the first view with its window, and posts ID_STARTUP with the command line
// to it. Null after printing why (nothing is written to the settings then).
AppBase *makeAppBase(SysOrg *org);

// Writes the settings back and frees the application base; null is ignored.
void freeAppBase(AppBase *app);

// Puts the view at the head of the list.
void addAppPanView(AppBase *app, PanView *view);

// Takes the view out of the list and frees it (saving its keys first).
void dropAppPanView(AppBase *app, PanView *view);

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
// view that shows it are told (app/AppDialog.h DIALOG_STILL_CHANGED).
void tellAppStillEdited(AppBase *app, const Still *still);

// The number of views in the list.
int countAppPanViews(AppBase *app);

// Asks for a redraw of the view, or of the head of the list for null.
// Returns 0.
int requestAppPanViewDraw(AppBase *app, PanView *view);

// Draws every view again: what a still's pre-averaged copies ask for when
// they are ready (startImageLevels tells on the window's thread).
void redrawAppPanViewsLater(Image *image);

// Refreshes the network and GPX/KML viewer flags. The viewer lookups ask the
// desktop and may take a while, so they run on a worker, the first once a
// picture has been drawn; the flags take what the last lookup found.
void checkAppResources(AppBase *app);

// The 43 ms tick: ends an alert after 7 seconds and posts ID_REDRAWNOW to the
// pending view's window when no redraw is under way.
void drawAppPanViews();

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

// When the view's load has ended: posts the view's deferred ID_NEWVIEW files
// to it, oldest first. (Deferred loads are started by the tick, one at a
// time, once no progress bar is open.)
void resumeAppPanViewFiles(AppBase *app, PanView *view);
