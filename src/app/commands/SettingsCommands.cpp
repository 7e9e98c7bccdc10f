// The settings and diagnostics commands: the display switches, the load and
// save switches, the initial zoom, the measurement units and coordinate
// formats, the console and the diagnostic flags, and the test commands.
// A setting changed here holds for every view at once (the settings live in
// the one AppBase) and is written to the settings file when the program ends.
#include "app/AppBase.h"
#include "app/AppViews.h"
#include "app/Notify.h"
#include "app/commands/CommandHandlers.h"
#include "app/commands/Commands.h"
#include "app/commands/WinClient.h"
#include "foundation/Diag.h"
#include "foundation/Mutex.h"
#include "foundation/String.h"
#include "foundation/Utility.h"
#include "geo/Earth.h"
#include "geo/UTM.h"
#include "geo/Units.h"
#include "platform/Launch.h"
#include "shell/SysOrg.h"
#include "shell/Window.h"
#include "still/Still.h"
#include "view/PanView.h"

#include <cmath>
#include <cstdio>

namespace {

// How much a changed setting needs redrawn: nothing, the view whose command it was, or every view.
enum Redraw { REDRAW_NONE, REDRAW_VIEW, REDRAW_ALL };

// Asks for a redraw of this view, or of every view.
void redrawAfter(PanView *view, Redraw redraw) {
  // The redraw goes through the redraw commands themselves (ID_REDRAW or ID_REDRAWALL), sent to
  // the view's window. REDRAW_NONE sends nothing.
  if (redraw == REDRAW_VIEW) sendWindowMessage(view->window, WM_COMMAND, ID_REDRAW, 0);
  if (redraw == REDRAW_ALL) sendWindowMessage(view->window, WM_COMMAND, ID_REDRAWALL, 0);
}

// --- Switches ---

// A switch of the display (show) or of the application's behaviour (base).
struct SwitchCommand {
  int id;
  // Each entry in SWITCHES sets exactly one of show and base. flipSwitch takes show whenever it is
  // set, so an entry with both would never touch base.
  bool AppShow::*show; // the display switch, or null
  bool AppBase::*base; // else the behaviour switch
  const char *label;   // printed as "<label>=%d"
  Redraw redraw;
};

// Searched by id on each switch command. flipSwitch does not stop at the first match, so an id
// listed twice would be flipped twice and end where it began.
const SwitchCommand SWITCHES[] = {
    {ID_SHOWNONE, &AppShow::showNone, nullptr, "ShowNone", REDRAW_ALL},
    {ID_SHOWCPS, &AppShow::showCompassPoints, nullptr, "ShowCPS", REDRAW_VIEW},
    {ID_SHOWGRID, &AppShow::showGrid, nullptr, "ShowGrid", REDRAW_ALL},
    {ID_SHOWHLI, &AppShow::showHorizonLine, nullptr, "ShowHLI", REDRAW_ALL},
    {ID_SHOWNLI, &AppShow::showNorthLine, nullptr, "ShowNLI", REDRAW_ALL},
    {ID_SHOWTIL, &AppShow::showTilt, nullptr, "ShowTIL", REDRAW_VIEW},
    {ID_SHOWCYP, &AppShow::showCursorYawPitch, nullptr, "ShowCYP", REDRAW_VIEW},
    {ID_SHOWENH, &AppShow::showEnhancements, nullptr, "ShowENH", REDRAW_VIEW},
    {ID_SHOWPRF, &AppShow::showPerformance, nullptr, "ShowPrf", REDRAW_VIEW},
    {ID_SHOWVEX, &AppShow::showViewAngles, nullptr, "ShowVEX", REDRAW_VIEW},
    {ID_SHOWVYP, &AppShow::showViewYawPitch, nullptr, "ShowVYP", REDRAW_VIEW},
    {ID_SHOWCAM, &AppShow::showImageCamera, nullptr, "ShowCAM", REDRAW_VIEW},
    {ID_SHOWCPY, &AppShow::showImageCopyright, nullptr, "ShowCPY", REDRAW_VIEW},
    {ID_SHOWDES, &AppShow::showImageDescription, nullptr, "ShowDES", REDRAW_VIEW},
    {ID_SHOWEXP, &AppShow::showImageExposure, nullptr, "ShowEXP", REDRAW_VIEW},
    {ID_SHOWGPS, &AppShow::showImageGPS, nullptr, "ShowGPS", REDRAW_VIEW},
    {ID_SHOWIMS, &AppShow::showImageStat, nullptr, "ShowIMS", REDRAW_VIEW},
    {ID_SHOWLEN, &AppShow::showImageLens, nullptr, "ShowLEN", REDRAW_VIEW},
    {ID_SHOWTIM, &AppShow::showImageTime, nullptr, "ShowTim", REDRAW_VIEW},
    {ID_LASTFOLDER, nullptr, &AppBase::lastFolder, "LastFolder", REDRAW_VIEW},
    {ID_POLEFILL, nullptr, &AppBase::poleFill, "PoleFill", REDRAW_NONE},
    {ID_SAVEUNYAW, nullptr, &AppBase::saveUnYaw, "SaveUnyaw", REDRAW_VIEW},
    {ID_USEICCSRGB, nullptr, &AppBase::useICCsRGB, "useICCsRGB", REDRAW_NONE},
};

// Flips the flag of the matching entry and redraws as that entry says. An id not in the table
// changes nothing and still reports the command done.
int flipSwitch(PanView *view, int id) {
  AppBase *app = view->appbase;
  for (const SwitchCommand &s : SWITCHES) {
    if (s.id != id) continue;
    // A reference into the one AppBase, reached through the member pointer, so the flip below
    // changes the setting for every view at once.
    bool &flag = s.show ? app->show.*s.show : app->*s.base;
    flag = !flag;
    if (Diag) std::printf("%s=%d\n", s.label, flag ? 1 : 0);
    // Every view follows the new ShowNone: none keeps its own inversion.
    if (id == ID_SHOWNONE) unhideAppPanViews(app);
    redrawAfter(view, s.redraw);
  }
  return COMMAND_DONE;
}

// --- Initial zoom ---

struct ZoomCommand {
  int id;
  // The number stored in AppBase::initZoom for this choice: the default is 0, not the first
  // entry's 1.
  int value; // InitZoom
  const char *text;
};

const ZoomCommand ZOOMS[] = {
    {ID_INITZOOMMIN, 1, "minimum zoom (for the image type)"},
    {ID_INITZOOMDEFAULT, 0, "its default zoom"},
    {ID_INITZOOMMAX, 2, "maximum zoom (for the image type)"},
    {ID_INITZOOM100, 3, "set to 100% pel ratio"},
};

// Choosing the setting already in force is silent, because the entry is skipped and no message is
// shown. For example, with initZoom 0, ID_INITZOOMMAX stores 2 and tells the user the next load
// will use maximum zoom.
int setInitZoom(PanView *view, int id) {
  AppBase *app = view->appbase;
  for (const ZoomCommand &z : ZOOMS) {
    if (z.id != id || app->initZoom == z.value) continue;
    app->initZoom = z.value;
    notifyUser(view->window, "Initial zoom on load of a new Image will now be %s, if possible.",
               z.text);
  }
  return COMMAND_DONE;
}

// --- Units and coordinate formats ---

int toggleUnitsAt(PanView *view, int position) {
  // The position comes from the handlers below: 1 metric, 2 statute, 3 nautical. The units live in
  // the shared AppBase, so every view is redrawn.
  toggleUnits(view->appbase->units, position);
  redrawAfter(view, REDRAW_ALL);
  return COMMAND_DONE;
}

int setDegreesDec(PanView *view, int format) {
  // Stored as given, with no range check; the handlers pass 0, 1, 2, 5, 6 or 7. Every view is
  // redrawn in the new format.
  view->appbase->degreesDec = format;
  redrawAfter(view, REDRAW_ALL);
  return COMMAND_DONE;
}

// --- The log ---

// Writes "----- log <what> start|stop <date and time> -----" as the flag
// changes; the state before the change decides.
void writeLogTurn(const char *what, bool wasOn) {
  // The state before the change picks the word. A log that was on is being stopped, so true gives
  // "stop" and false gives "start".
  const char *turn = wasOn ? "stop" : "start";
  String *now = makeStringNow();
  // Without a time string, the line is written with no date and time.
  if (now)
    wlog("----- log %s %s %s -----", what, turn, now->chars);
  else
    wlog("----- log %s %s -----", what, turn);
  freeString(now);
}

} // namespace

// Each switch handler ignores its parameter and passes its fixed id to flipSwitch, which finds the
// entry in SWITCHES.
#define SWITCH_HANDLER(name, id)                                                                   \
  int name(PanView *view, intptr_t) {                                                              \
    return flipSwitch(view, id);                                                                   \
  }
SWITCH_HANDLER(runShowNone, ID_SHOWNONE)
SWITCH_HANDLER(runShowCompassPoints, ID_SHOWCPS)
SWITCH_HANDLER(runShowGrid, ID_SHOWGRID)
SWITCH_HANDLER(runShowHorizonLine, ID_SHOWHLI)
SWITCH_HANDLER(runShowNorthLine, ID_SHOWNLI)
SWITCH_HANDLER(runShowTilt, ID_SHOWTIL)
SWITCH_HANDLER(runShowCursorYawPitch, ID_SHOWCYP)
SWITCH_HANDLER(runShowEnhancements, ID_SHOWENH)
SWITCH_HANDLER(runShowPerformance, ID_SHOWPRF)
SWITCH_HANDLER(runShowViewAngles, ID_SHOWVEX)
SWITCH_HANDLER(runShowViewYawPitch, ID_SHOWVYP)
SWITCH_HANDLER(runShowImageCamera, ID_SHOWCAM)
SWITCH_HANDLER(runShowImageCopyright, ID_SHOWCPY)
SWITCH_HANDLER(runShowImageDescription, ID_SHOWDES)
SWITCH_HANDLER(runShowImageExposure, ID_SHOWEXP)
SWITCH_HANDLER(runShowImageGPS, ID_SHOWGPS)
SWITCH_HANDLER(runShowImageStat, ID_SHOWIMS)
SWITCH_HANDLER(runShowImageLens, ID_SHOWLEN)
SWITCH_HANDLER(runShowImageTime, ID_SHOWTIM)
SWITCH_HANDLER(runLastFolder, ID_LASTFOLDER)
SWITCH_HANDLER(runPoleFill, ID_POLEFILL)
SWITCH_HANDLER(runSaveUnYaw, ID_SAVEUNYAW)
SWITCH_HANDLER(runUseICCsRGB, ID_USEICCSRGB)
#undef SWITCH_HANDLER

#define VALUE_HANDLER(name, function, value)                                                       \
  int name(PanView *view, intptr_t) {                                                              \
    return function(view, value);                                                                  \
  }
VALUE_HANDLER(runInitZoomMin, setInitZoom, ID_INITZOOMMIN)
VALUE_HANDLER(runInitZoomDefault, setInitZoom, ID_INITZOOMDEFAULT)
VALUE_HANDLER(runInitZoomMax, setInitZoom, ID_INITZOOMMAX)
VALUE_HANDLER(runInitZoom100, setInitZoom, ID_INITZOOM100)
VALUE_HANDLER(runUnitsMetric, toggleUnitsAt, 1)
VALUE_HANDLER(runUnitsStatute, toggleUnitsAt, 2)
VALUE_HANDLER(runUnitsNautical, toggleUnitsAt, 3)
VALUE_HANDLER(runDegDMS, setDegreesDec, 0)
VALUE_HANDLER(runDegDM, setDegreesDec, 1)
VALUE_HANDLER(runDegUTM, setDegreesDec, 2)
VALUE_HANDLER(runDegDec5, setDegreesDec, 5)
VALUE_HANDLER(runDegDec6, setDegreesDec, 6)
VALUE_HANDLER(runDegDec7, setDegreesDec, 7)
#undef VALUE_HANDLER

// --- The console and the diagnostic flags ---

// The console window keeps the wishes for Diag and DiagMsg while it is off:
// the flags follow them when it opens, and give them back when it closes.
int runConsole(PanView *view, intptr_t) {
  AppBase *app = view->appbase;
  app->console = !app->console;
  setSysOrgConsole(app->sysOrg, app->console);
  // On opening, the remembered wishes become the live flags. For example, consoleDiagnostics true
  // and consoleMessages false give Diag 1 and DiagMsg 0.
  if (app->console) {
    Diag = app->consoleDiagnostics ? 1 : 0;
    DiagMsg = app->consoleMessages ? 1 : 0;
  } else {
    // On closing, the live flags are stored back as wishes and then both cleared, so no
    // diagnostics print while no console shows. A Diag turned on by runDiagMsg is kept as a wish
    // this way too.
    app->consoleDiagnostics = Diag != 0;
    app->consoleMessages = DiagMsg != 0;
    Diag = DiagMsg = 0;
  }
  return COMMAND_DONE;
}

// Flips the Diag wish. The live flag follows the wish only while the console is open, so with the
// console closed Diag stays 0.
int runDiag(PanView *view, intptr_t) {
  AppBase *app = view->appbase;
  app->consoleDiagnostics = !app->consoleDiagnostics;
  Diag = app->consoleDiagnostics && app->console ? 1 : 0;
  // DiagMsg depends on Diag: turning Diag off clears DiagMsg too, while the consoleMessages wish
  // is left as it was.
  if (!Diag) DiagMsg = 0;
  std::printf("Diag=%d\n", static_cast<int>(Diag));
  return COMMAND_DONE;
}

int runDiagMsg(PanView *view, intptr_t) {
  AppBase *app = view->appbase;
  app->consoleMessages = !app->consoleMessages;
  DiagMsg = app->consoleMessages && app->console ? 1 : 0;
  // The reverse rule: turning DiagMsg on turns Diag on, without changing the consoleDiagnostics
  // wish.
  if (DiagMsg) Diag = 1;
  std::printf("DiagMsg=%d\n", static_cast<int>(DiagMsg));
  return COMMAND_DONE;
}

int runLogExtra(PanView *, intptr_t) {
  // The old state is kept for writeLogTurn, which writes its line after the flag has already
  // changed.
  bool was = LogExtra != 0;
  LogExtra = was ? 0 : 1;
  writeLogTurn("extras", was);
  std::printf("LogExtra=%d\n", static_cast<int>(LogExtra));
  return COMMAND_DONE;
}

int runLogMsg(PanView *, intptr_t) {
  bool was = LogMsg != 0;
  LogMsg = was ? 0 : 1;
  writeLogTurn("messages", was);
  std::printf("LogMsg=%d\n", static_cast<int>(LogMsg));
  return COMMAND_DONE;
}

// Opens the program's data folder with the desktop. With no SysOrg nothing happens; if no program
// can be started, the user is told.
int runOpenLogDir(PanView *view, intptr_t) {
  SysOrg *org = view->appbase->sysOrg;
  if (!org) return COMMAND_DONE;
  if (Diag) std::printf("Opening appdata: %s\n", org->dataFolder);
  if (openWithDesktop(org->dataFolder) != 0)
    notifyUser(view->window, "Sorry, no program could be started to show the folder '%s'.",
               org->dataFolder);
  return COMMAND_DONE;
}

int runPing(PanView *view, intptr_t) {
  // Only confirms that a command reached the window's command handling.
  notifyUser(view->window, "ID_PING message successfully received by window's winproc.");
  return COMMAND_DONE;
}

int runVista(PanView *, intptr_t) {
  // Flips Vista between 0 and 1 and prints the new value.
  Vista = Vista ? 0 : 1;
  std::printf("Vista=%d\n", static_cast<int>(Vista));
  return COMMAND_DONE;
}

// --- Test commands ---

// A fixed, repeatable view for comparing renderings: a 16:9 window looking
// 15 degrees below the still's initial view at 30%.
int runTestView(PanView *view, intptr_t) {
  // The ratio is packed as width << 16 | height (16:9 gives 0x100009), the same way runSetAspect
  // unpacks it. The canvas is synced before the stance is reset and moved, so those steps use the
  // new window size.
  sendWindowMessage(view->window, WM_COMMAND, ID_SETASPECT, (16 << 16) | 9);
  syncPanViewCanvas(view);
  resetPanViewStance(view);
  std::printf(" .. setting %d:%d view, uncentred at 30%%\n", 16, 9);
  movePanViewStance(view, 0, -15, 0, 0);
  setPanViewZoom(view, 0.3);
  redrawAfter(view, REDRAW_VIEW);
  // Returns COMMAND_DEFAULT, as runNewState does, where the other commands here return
  // COMMAND_DONE.
  return COMMAND_DEFAULT;
}

int runTest(PanView *view, intptr_t) {
  // Turning the test flag on turns Diag on too; turning it off leaves Diag as it is.
  DiagTest = DiagTest ? 0 : 1;
  std::printf("Test=%d\n", static_cast<int>(DiagTest));
  if (DiagTest) Diag = 1;
  redrawAfter(view, REDRAW_ALL);
  return COMMAND_DONE;
}

namespace {

// The direction of the still pel (x, y) as (pitch, yaw), printed after the
// line's label with getStillXYangles' result.
LatLon printStillAngles(Still *still, const char *label, int x, int y) {
  // The result code is printed in brackets. The pair is returned as a LatLon with pitch first and
  // yaw second, the reverse of the printed order.
  double yaw = 0, pitch = 0;
  int rc = getStillXYangles(still, x, y, &yaw, &pitch);
  std::printf("%s [%d]: %g %g\n", label, rc, yaw, pitch);
  return {pitch, yaw};
}

LatLon getStillAngles(Still *still, int x, int y) {
  double yaw = 0, pitch = 0;
  // The same lookup without printing; the result code is dropped.
  getStillXYangles(still, x, y, &yaw, &pitch);
  return {pitch, yaw};
}

// The still's angles of view and the directions of its centre, corners and
// edge middles, for checking the projections by hand.
void printStillGeometry(Still *still) {
  std::printf("----- TestAction getStillXYangles: -----\n");
  String *name = getStillName(still);
  std::printf("Still: %s\n", name ? getPathFileName(name->chars) : "");
  freeString(name);
  double d = 0, rx = 0, ry = 0, sd = 0, sx = 0, sy = 0;
  getStillRAVs(still, &d, &rx, &ry);
  std::printf("  Still ravd=%g ravx=%g ravy=%g\n", d, rx, ry);
  double tilt = getStillNumber(still, STN_TILT), bear = getStillNumber(still, STN_BEAR);
  std::printf("  stilltilt=%g stillbear=%g stillbearnorm=%g\n", std::isnan(tilt) ? 0 : tilt, bear,
              normYaw(bear));
  // The getStillDims result is printed with the angle checks below. The dimensions are truncated
  // to whole pels.
  int rc = getStillDims(still, &sd, &sx, &sy);
  int x = static_cast<int>(sx), y = static_cast<int>(sy);
  printStillAngles(still, "  anglex,y at view centre", x / 2, y / 2);
  // Row 0 counts as the bottom, so (0, y) is the top left and (x, 0) the bottom right.
  printStillAngles(still, "           at bottom left", 0, 0);
  printStillAngles(still, "           at top right  ", x, y);
  LatLon topLeft = printStillAngles(still, "           at top left   ", 0, y);
  LatLon bottomRight = printStillAngles(still, "           at bottom right", x, 0);
  // The diagonal angle runs from the top-left to the bottom-right corner. The across and up angles
  // below use the middles of opposite edges.
  std::printf("angleD at centre [%d]: %g\n", rc, angleBetween(topLeft, bottomRight));
  std::printf("angleX at centre [%d]: %g\n", rc,
              angleBetween(getStillAngles(still, 0, y / 2), getStillAngles(still, x, y / 2)));
  std::printf("angleY at centre [%d]: %g\n", rc,
              angleBetween(getStillAngles(still, x / 2, 0), getStillAngles(still, x / 2, y)));
}

} // namespace

int runTestAction(PanView *view, intptr_t) {
  // The still is held under the view's still mutex, so every check runs on the same still even if
  // the view's still is replaced meanwhile. freeStill below releases that hold.
  lockMutex(view->mutexstill);
  Still *still = view->still ? holdStill(view->still) : nullptr;
  unlockMutex(view->mutexstill);
  if (still) {
    printStillGeometry(still);
    // The string and UTM self-tests run only when the view has a still.
    std::printf("testString done rc=%d\n", testString(0));
    std::printf("testUTMs   done rc=%d\n", UTMTests());
  }
  freeStill(still);
  redrawAfter(view, REDRAW_VIEW);
  return COMMAND_DONE;
}

int runTestActionPop(PanView *view, intptr_t) {
  // Prints only, and only when the view has a still.
  if (view->still) std::printf("testActionPop currently nop [drawn=%d]\n", view->drawn);
  return COMMAND_DONE;
}
