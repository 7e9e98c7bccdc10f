/*
 * The command table and its dispatch. Each row ties a command id to its printable name, its menu
 * text, the kind of parameter that travels with it, its handler, and two slots that every row here
 * leaves null. runAppCommand looks the id up, hands the parameter to the handler, and sends the
 * command on to the default window procedure when there is no handler or the handler asks for it.
 * A parameter that reaches no handler is freed by dropCommandParameter according to the row's
 * parameter kind, so posted Strings and Stills do not leak.
 */
#include "app/Commands.h"

#include "app/CommandHandlers.h"
#include "foundation/Diag.h"
#include "foundation/String.h"
#include "shell/Window.h"
#include "still/Still.h"

#include <cstdio>
#include <iterator>

// One row: the number and its name, the menu text, the parameter and the
// handler; the menu tests come with the menus.
#define COMMAND(id, text, parameter, run)                                                          \
  { id, #id, text, parameter, run, nullptr, nullptr }

// Rows with a null handler stay listed, for their names and menu text, but are reported as
// unavailable at dispatch. A null text marks a command posted by the code and not shown in a menu,
// and text after a tab is the shortcut shown beside the entry. Lookup takes the first matching
// row, so a repeated id would hide any later row with the same id.
static const Command COMMANDS[] = {
    // Image and file commands.
    COMMAND(ID_SETHORIZON, "Set horizon", PARAMETER_NONE, nullptr),
    COMMAND(ID_SETNORTH, "Set North", PARAMETER_NONE, nullptr),
    COMMAND(ID_PANOPEN, "Open image ...\tCtrl-O", PARAMETER_NONE, nullptr),
    COMMAND(ID_PANOPENNEW, "Open image in new window ...", PARAMETER_NONE, nullptr),
    COMMAND(ID_PANLOAD, nullptr, PARAMETER_STRING, runPanLoad),
    COMMAND(ID_PANLOADDONE, nullptr, PARAMETER_NONE, runPanLoadDone),
    COMMAND(ID_PANSAVE, "Save image \tCtrl-s", PARAMETER_NONE, nullptr),
    COMMAND(ID_PANSAVEAS, "Save image as ...", PARAMETER_NONE, nullptr),
    COMMAND(ID_PANRESIZE, "Resize image and save as ...\tCtrl-r", PARAMETER_NONE, nullptr),
    COMMAND(ID_PANSAVEFX, nullptr, PARAMETER_STILL, nullptr),
    COMMAND(ID_VIEWWITH, "View with external (default) viewer\tx", PARAMETER_NONE, nullptr),
    COMMAND(ID_PANFILLSPHERE, "Expand image to full sphere", PARAMETER_NONE, nullptr),
    COMMAND(ID_PANFILLZENITH, "Fill image around zenith (+90º) from cursor", PARAMETER_NONE,
            nullptr),
    COMMAND(ID_PANFILLNADIR, "Fill image around nadir (–90º) from cursor", PARAMETER_NONE, nullptr),
    COMMAND(ID_PANFILLAUTOPOP, "Autofill", PARAMETER_NONE, nullptr),
    COMMAND(ID_STILLCWISE, "Rotate image right (+90º)", PARAMETER_NONE, nullptr),
    COMMAND(ID_STILLCCWISE, "Rotate image left (–90º)", PARAMETER_NONE, nullptr),
    COMMAND(ID_STILLMIRRORX, "Mirror (flip) left : right", PARAMETER_NONE, nullptr),
    COMMAND(ID_STILLMIRRORY, "Mirror (flip) top : bottom", PARAMETER_NONE, nullptr),
    COMMAND(ID_STILLUNYAW, "Unyaw Still to new window [test]", PARAMETER_NONE, nullptr),
    COMMAND(ID_LOCSAVE, "Save location as ...", PARAMETER_NONE, nullptr),
    COMMAND(ID_LOCSHOWSAT, "Show location on satellite map", PARAMETER_NONE, nullptr),
    COMMAND(ID_LOCSHOWMAP, "Show location on regular map", PARAMETER_NONE, nullptr),
    COMMAND(ID_LOCSHOWGPX, "Show location using GPX (map) viewer", PARAMETER_NONE, nullptr),
    COMMAND(ID_DIRSHOWGPX, "Show direction using GPX (map) viewer", PARAMETER_NONE, nullptr),
    COMMAND(ID_LOCSHOWKML, "Show location using KML (earth) viewer", PARAMETER_NONE, nullptr),
    COMMAND(ID_DIRSHOWKML, "Show direction using KML (earth) viewer", PARAMETER_NONE, nullptr),
    COMMAND(ID_FOLDERFIRST, nullptr, PARAMETER_NONE, nullptr),
    COMMAND(ID_FOLDERLAST, nullptr, PARAMETER_NONE, nullptr),
    COMMAND(ID_FOLDERNEXT, nullptr, PARAMETER_NONE, nullptr),
    COMMAND(ID_FOLDERPREV, nullptr, PARAMETER_NONE, nullptr),
    COMMAND(ID_EXIT, "Exit Skylumen\tCtrl-Q", PARAMETER_NONE, runExit),

    // View and window commands.
    COMMAND(ID_NEWVIEW, "Open new view (window) \tv", PARAMETER_STRING, runNewView),
    COMMAND(ID_VIEWSAVE, "Save current view ...", PARAMETER_NONE, nullptr),
    COMMAND(ID_VIEWSAVE100, "Save current view at 100% ... \ts", PARAMETER_NONE, nullptr),
    COMMAND(ID_VIEWSNAP, "Open View (snapshot) in new window", PARAMETER_NONE, nullptr),
    COMMAND(ID_VIEWSNAP100, "Open View (snap at 100%) in new window", PARAMETER_NONE, nullptr),
    COMMAND(ID_VIEWHORIZON, "Change viewpoint to horizon \th", PARAMETER_NONE, nullptr),
    COMMAND(ID_VIEWNADIR, "Change viewpoint to nadir \tn", PARAMETER_NONE, nullptr),
    COMMAND(ID_VIEWZENITH, "Change viewpoint to zenith \tz", PARAMETER_NONE, nullptr),
    COMMAND(ID_VIEWCENTRE, "Change viewpoint to image centre \tc", PARAMETER_NONE, nullptr),
    COMMAND(ID_ZOOMIN, "Zoom in  \ti ", PARAMETER_NONE, nullptr),
    COMMAND(ID_ZOOMOUT, "Zoom out \to", PARAMETER_NONE, nullptr),
    COMMAND(ID_ZOOMINAT, nullptr, PARAMETER_NONE, nullptr),
    COMMAND(ID_ZOOMOUTAT, nullptr, PARAMETER_NONE, nullptr),
    COMMAND(ID_ZOOMINFINE, nullptr, PARAMETER_NONE, nullptr),
    COMMAND(ID_ZOOMOUTFINE, nullptr, PARAMETER_NONE, nullptr),
    COMMAND(ID_ZOOMINPOP, "Zoom &in  \ti", PARAMETER_NONE, nullptr),
    COMMAND(ID_ZOOMOUTPOP, "Zoom &out \to", PARAMETER_NONE, nullptr),
    COMMAND(ID_ZOOM100, "Zoom to 100% ratio \t%", PARAMETER_NONE, nullptr),
    COMMAND(ID_ZOOM100POP, "Zoom to 100% ratio \t%", PARAMETER_NONE, nullptr),
    COMMAND(ID_ZOOMMAX, nullptr, PARAMETER_NONE, nullptr),
    COMMAND(ID_ZOOMMIN, nullptr, PARAMETER_NONE, nullptr),
    COMMAND(ID_FITASPECT, "Fit window to aspect ratio \tCtrl-f", PARAMETER_NONE, runFitAspect),
    COMMAND(ID_FITFULL, nullptr, PARAMETER_NONE, runFitFull),
    COMMAND(ID_FITHEIGHT, "Fit height to window \tCtrl-h", PARAMETER_NONE, nullptr),
    COMMAND(ID_FITWIDTH, "Fit width to window \tCtrl-w", PARAMETER_NONE, nullptr),
    COMMAND(ID_ENHANCE, "Enhance view ... \te", PARAMETER_NONE, nullptr),
    COMMAND(ID_GEOGRAPHY, "Change image geography ...\tg", PARAMETER_NONE, nullptr),
    COMMAND(ID_ASPECT, "Change view (window) aspect ratio ... \ta", PARAMETER_NONE, nullptr),
    COMMAND(ID_INVERTHIDE, "Toggle status and overlays \tSpace", PARAMETER_NONE, nullptr),
    COMMAND(ID_KEEPCENTRED, nullptr, PARAMETER_NONE, nullptr),
    COMMAND(ID_FULLSCREEN, "Full Screen \tEsc", PARAMETER_NONE, nullptr),
    COMMAND(ID_MAXIMIZE, "Maximize", PARAMETER_NONE, nullptr),
    COMMAND(ID_MINIMIZE, "Minimize", PARAMETER_NONE, nullptr),
    COMMAND(ID_RESTORE, "Restore \tEsc", PARAMETER_NONE, nullptr),
    COMMAND(ID_NEWSTATE, nullptr, PARAMETER_NONE, runNewState),
    COMMAND(ID_SETASPECT, nullptr, PARAMETER_NONE, runSetAspect),
    COMMAND(ID_TITLEBAR, "Show window title bar", PARAMETER_NONE, nullptr),
    COMMAND(ID_MENUBAR, "Show window menu bar", PARAMETER_NONE, nullptr),
    COMMAND(ID_REDRAW, nullptr, PARAMETER_NONE, runRedraw),
    COMMAND(ID_REDRAWALL, nullptr, PARAMETER_NONE, runRedrawAll),
    COMMAND(ID_REDRAWNOW, nullptr, PARAMETER_NONE, runRedrawNow),
    COMMAND(ID_FIRSTSHOW, nullptr, PARAMETER_NONE, runFirstShow),
    COMMAND(ID_COMMANDLINE, nullptr, PARAMETER_STRING, runCommandLine),
    COMMAND(ID_STARTUP, nullptr, PARAMETER_STRING, runStartup),
    COMMAND(ID_POPUPMENU, nullptr, PARAMETER_STRING, nullptr),
    COMMAND(ID_ABOUT, "About Skylumen", PARAMETER_NONE, nullptr),
    COMMAND(ID_WEBSITE, "Website home and help pages", PARAMETER_NONE, nullptr),
    COMMAND(ID_DOWNLOAD, "Download page", PARAMETER_NONE, nullptr),
    COMMAND(ID_HELP, "Help pages (local) \tF1", PARAMETER_NONE, nullptr),

    // Settings and diagnostics commands.
    COMMAND(ID_SHOWNONE, "Always hide all status and overlays", PARAMETER_NONE, nullptr),
    COMMAND(ID_SHOWCPS, "Show compass points \t@", PARAMETER_NONE, nullptr),
    COMMAND(ID_SHOWGRID, "Show grid \t#", PARAMETER_NONE, nullptr),
    COMMAND(ID_SHOWHLI, "Show Horizon line", PARAMETER_NONE, nullptr),
    COMMAND(ID_SHOWNLI, "Show North line", PARAMETER_NONE, nullptr),
    COMMAND(ID_SHOWTIL, "Show tilt and heading angles", PARAMETER_NONE, nullptr),
    COMMAND(ID_SHOWCYP, "Show cursor direction", PARAMETER_NONE, nullptr),
    COMMAND(ID_SHOWENH, "Show enhancement values", PARAMETER_NONE, nullptr),
    COMMAND(ID_SHOWPRF, "Show performance statistics", PARAMETER_NONE, nullptr),
    COMMAND(ID_SHOWVEX, "Show view parameters", PARAMETER_NONE, nullptr),
    COMMAND(ID_SHOWVYP, "Show view direction", PARAMETER_NONE, nullptr),
    COMMAND(ID_SHOWCAM, "Show camera data", PARAMETER_NONE, nullptr),
    COMMAND(ID_SHOWCPY, "Show image Copyright", PARAMETER_NONE, nullptr),
    COMMAND(ID_SHOWDES, "Show image description text", PARAMETER_NONE, nullptr),
    COMMAND(ID_SHOWEXP, "Show exposure settings", PARAMETER_NONE, nullptr),
    COMMAND(ID_SHOWGPS, "Show camera geolocation and attitude", PARAMETER_NONE, nullptr),
    COMMAND(ID_SHOWIMS, "Show image size and angles", PARAMETER_NONE, nullptr),
    COMMAND(ID_SHOWLEN, "Show lens data", PARAMETER_NONE, nullptr),
    COMMAND(ID_SHOWTIM, "Show image time and date", PARAMETER_NONE, nullptr),
    COMMAND(ID_LASTFOLDER, "Always prompt with last-used folder", PARAMETER_NONE, nullptr),
    COMMAND(ID_POLEFILL, "Fill missing sphere poles on load", PARAMETER_NONE, nullptr),
    COMMAND(ID_SAVEUNYAW, "Save 360º images rotated to view", PARAMETER_NONE, nullptr),
    COMMAND(ID_USEICCSRGB, "Always apply ICC sRGB profile on load", PARAMETER_NONE, nullptr),
    COMMAND(ID_INITZOOMMIN, "Minimum zoom", PARAMETER_NONE, nullptr),
    COMMAND(ID_INITZOOMDEFAULT, "Default zoom", PARAMETER_NONE, nullptr),
    COMMAND(ID_INITZOOMMAX, "Maximum zoom", PARAMETER_NONE, nullptr),
    COMMAND(ID_INITZOOM100, "100% zoom", PARAMETER_NONE, nullptr),
    COMMAND(ID_VISTA, nullptr, PARAMETER_NONE, nullptr),
    COMMAND(ID_CONSOLE, "Show console", PARAMETER_NONE, nullptr),
    COMMAND(ID_DIAG, "Show extra diagnostics", PARAMETER_NONE, nullptr),
    COMMAND(ID_DIAGMSG, "Show received messages", PARAMETER_NONE, nullptr),
    COMMAND(ID_TESTVIEW, "Test with fixed view \t!", PARAMETER_NONE, nullptr),
    COMMAND(ID_LOGEXTRA, "Log extra diagnostics", PARAMETER_NONE, nullptr),
    COMMAND(ID_LOGMSG, "Log received messages", PARAMETER_NONE, nullptr),
    COMMAND(ID_OPENLOGDIR, "Open log directory ...", PARAMETER_NONE, nullptr),
    COMMAND(ID_PING, nullptr, PARAMETER_NONE, nullptr),
    COMMAND(ID_TEST, nullptr, PARAMETER_NONE, nullptr),
    COMMAND(ID_TESTACTION, nullptr, PARAMETER_NONE, nullptr),
    COMMAND(ID_TESTACTIONPOP, "Popup test action", PARAMETER_NONE, nullptr),
    COMMAND(ID_UNITSMETRIC, "Metric", PARAMETER_NONE, nullptr),
    COMMAND(ID_UNITSSTATUTE, "Statute (customary)", PARAMETER_NONE, nullptr),
    COMMAND(ID_UNITSNAUTICAL, "Nautical", PARAMETER_NONE, nullptr),
    COMMAND(ID_DEGDMS, "Degreesºminutes'seconds\"", PARAMETER_NONE, nullptr),
    COMMAND(ID_DEGDM, "Degreesºminutes", PARAMETER_NONE, nullptr),
    COMMAND(ID_DEGUTM, "UTM (Universal Transverse Mercator)", PARAMETER_NONE, nullptr),
    COMMAND(ID_DEGDEC5, "Degrees (5 fractional digits)", PARAMETER_NONE, nullptr),
    COMMAND(ID_DEGDEC6, "Degrees (6 fractional digits)", PARAMETER_NONE, nullptr),
    COMMAND(ID_DEGDEC7, nullptr, PARAMETER_NONE, nullptr),
};

// A linear scan in table order; null when no row has the id.
const Command *findCommand(int id) {
  for (const Command &c : COMMANDS)
    if (c.id == id) return &c;
  return nullptr;
}

// The count is optional; the returned pointer refers to the static table itself.
const Command *getCommands(int *count) {
  if (count) *count = static_cast<int>(std::size(COMMANDS));
  return COMMANDS;
}

// False for a null command or a row with no handler. Every row made by COMMAND leaves the test
// null, so for this table the result depends only on the handler.
bool isCommandEnabled(const Command *command, PanView *view) {
  return command && command->run && (!command->enabled || command->enabled(view));
}

// Frees a parameter whose command will not run; a PARAMETER_NONE row, an unknown id or a 0
// parameter frees nothing. For example, an ID_PANLOAD carrying a String has that String freed
// here.
void dropCommandParameter(int id, intptr_t parameter) {
  const Command *command = findCommand(id);
  if (!command || !parameter) return;
  // The two checks cannot both match one row, so a parameter is freed at most once.
  if (command->parameter == PARAMETER_STRING) freeString(reinterpret_cast<String *>(parameter));
  if (command->parameter == PARAMETER_STILL) freeStill(reinterpret_cast<Still *>(parameter));
}

// Returns the handler's 0, or whatever the default window procedure returns.
intptr_t runAppCommand(QWidget *handle, PanView *view, int id, intptr_t parameter) {
  // An id outside COMMAND_FIRST to COMMAND_LAST is not looked up and is treated as a command that
  // is not there.
  const Command *command = id >= COMMAND_FIRST && id <= COMMAND_LAST ? findCommand(id) : nullptr;
  if (!command || !command->run) {
    // Printed only with Diag on and only for ids that have a row; an unknown id is passed on
    // silently.
    if (Diag && command) std::printf("Command %s is not available yet\n", command->name);
    // No handler will take the parameter, so it is freed here before the command is passed on.
    dropCommandParameter(id, parameter);
    // The default procedure gets the id as the command value and 0 in place of the parameter.
    return defWindowProc(handle, WM_COMMAND, static_cast<uintptr_t>(id), 0);
  }
  // Once the handler has been called this code never frees the parameter, whatever the handler
  // returns. COMMAND_DEFAULT also lets the default window procedure see the command.
  if (command->run(view, parameter) == COMMAND_DEFAULT)
    return defWindowProc(handle, WM_COMMAND, static_cast<uintptr_t>(id), 0);
  return 0;
}
