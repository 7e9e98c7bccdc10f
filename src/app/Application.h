// The application base at work: made once at start-up with the first view
// window, freed once at the end (when the settings are written back), the
// views leaving the list as their windows close, and the 43 ms tick of the
// application timer.
#pragma once

struct AppBase;
struct PanView;
struct SysOrg;

// Makes the application base: web agent, settings, console switches, units,
// the first view with its window, and posts ID_STARTUP with the command line
// to it. The first picture drawn starts the viewer lookups and the daily
// update check. Null after printing why (nothing is written to the settings
// then).
AppBase *makeAppBase(SysOrg *org);

// Writes the settings back and frees the application base; null is ignored.
void freeAppBase(AppBase *app);

// Takes the view out of the list and frees it (saving its keys first); a
// load that runs for it is given up.
void dropAppPanView(AppBase *app, PanView *view);

// The 43 ms tick: ends an alert after 7 seconds, starts a load that waited
// for another to end, and posts ID_REDRAWNOW to the pending view's window
// when no redraw is under way.
void drawAppPanViews();
