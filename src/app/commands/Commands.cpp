/*
 * Holds the single command table and the dispatch built on it. Each row, made by the COMMAND
 * macro, ties a command number to its spelled-out name, menu text, parameter kind, handler and
 * menu tests. findCommand scans the table by number, and both isCommandEnabled and runAppCommand
 * rely on it. Both also ask waitsForWholeStill, which greys and refuses a fixed list of commands
 * while the view shows the reduced preview of a still that is still loading. runAppCommand either
 * runs the handler, or frees a String or still parameter through dropCommandParameter and hands
 * the message to default window processing; the table is constant static data, so lookups share no
 * changing state.
 */
#include "app/commands/Commands.h"

#include "app/commands/CommandHandlers.h"
#include "app/commands/CommandTests.h"
#include "foundation/Diag.h"
#include "foundation/String.h"
#include "shell/Window.h"
#include "still/Still.h"
#include "view/PanView.h"

#include <cstdio>
#include <iterator>

// One row: the number and its name, the menu text, what the parameter
// carries, the handler, and the tests that grey and check its menu items.
#define COMMAND(id, text, parameter, run, enabled, checked)                                        \
  { id, #id, text, parameter, run, enabled, checked }

// Rows are looked up by id with a first-match scan, so a repeated id would hide every later row
// with that id. A row with a null handler is never enabled and is always passed to default
// processing, whatever its tests say. A row may pair an enabled test with a checked test:
// ID_KEEPCENTRED is greyed without a still, and ID_TITLEBAR is greyed in full screen, yet each is
// checked by its own state. PARAMETER_STRING and PARAMETER_STILL here decide what
// dropCommandParameter frees for that command.
static const Command COMMANDS[] = {
    // Image and file commands.
    COMMAND(ID_SETHORIZON, "Set horizon", PARAMETER_NONE, runSetHorizon, hasFlatStill, nullptr),
    COMMAND(ID_SETNORTH, "Set North", PARAMETER_NONE, runSetNorth, hasStill, nullptr),
    COMMAND(ID_PANOPEN, "Open image ...\tCtrl-O", PARAMETER_NONE, runPanOpen, isNotLoading,
            nullptr),
    COMMAND(ID_PANOPENNEW, "Open image in new window ...", PARAMETER_NONE, runPanOpenNew,
            isNotLoading, nullptr),
    COMMAND(ID_PANLOAD, nullptr, PARAMETER_STRING, runPanLoad, nullptr, nullptr),
    COMMAND(ID_PANLOADDONE, nullptr, PARAMETER_NONE, runPanLoadDone, nullptr, nullptr),
    COMMAND(ID_PANSAVE, "Save image \tCtrl-s", PARAMETER_NONE, runPanSave, canSaveStill, nullptr),
    COMMAND(ID_PANSAVEAS, "Save image as ...", PARAMETER_NONE, runPanSaveAs, hasStill, nullptr),
    COMMAND(ID_PANRESIZE, "Resize image and save as ...\tCtrl-r", PARAMETER_NONE, runPanResize,
            canOpenResize, nullptr),
    COMMAND(ID_PANSAVEFX, nullptr, PARAMETER_STILL, runPanSaveFx, nullptr, nullptr),
    COMMAND(ID_VIEWWITH, "View with external (default) viewer\tx", PARAMETER_NONE, runViewWith,
            hasStillFile, nullptr),
    COMMAND(ID_PANFILLSPHERE, "Expand image to full sphere", PARAMETER_NONE, runPanFillSphere,
            canExpandStill, nullptr),
    COMMAND(ID_PANFILLZENITH, "Fill image around zenith (+90º) from cursor", PARAMETER_NONE,
            runPanFillZenith, has360Still, nullptr),
    COMMAND(ID_PANFILLNADIR, "Fill image around nadir (–90º) from cursor", PARAMETER_NONE,
            runPanFillNadir, has360Still, nullptr),
    COMMAND(ID_PANFILLAUTOPOP, "Autofill", PARAMETER_NONE, runPanFillAutoPop, nullptr, nullptr),
    COMMAND(ID_STILLCWISE, "Rotate image right (+90º)", PARAMETER_NONE, runStillCwise, hasFlatStill,
            nullptr),
    COMMAND(ID_STILLCCWISE, "Rotate image left (–90º)", PARAMETER_NONE, runStillCcwise,
            hasFlatStill, nullptr),
    COMMAND(ID_STILLMIRRORX, "Mirror (flip) left : right", PARAMETER_NONE, runStillMirrorX,
            hasFlatStill, nullptr),
    COMMAND(ID_STILLMIRRORY, "Mirror (flip) top : bottom", PARAMETER_NONE, runStillMirrorY,
            hasFlatStill, nullptr),
    COMMAND(ID_STILLUNYAW, "Unyaw Still to new window [test]", PARAMETER_NONE, runStillUnyaw,
            has360Still, nullptr),
    COMMAND(ID_LOCSAVE, "Save location as ...", PARAMETER_NONE, runLocSave, hasLocation, nullptr),
    COMMAND(ID_LOCSHOWSAT, "Show location on satellite map", PARAMETER_NONE, runLocShowSat,
            canShowMap, nullptr),
    COMMAND(ID_LOCSHOWMAP, "Show location on regular map", PARAMETER_NONE, runLocShowMap,
            canShowMap, nullptr),
    COMMAND(ID_LOCSHOWGPX, "Show location using GPX (map) viewer", PARAMETER_NONE, runLocShowGpx,
            canShowGpx, nullptr),
    COMMAND(ID_DIRSHOWGPX, "Show direction using GPX (map) viewer", PARAMETER_NONE, runDirShowGpx,
            canShowGpxDirection, nullptr),
    COMMAND(ID_LOCSHOWKML, "Show location using KML (earth) viewer", PARAMETER_NONE, runLocShowKml,
            canShowKml, nullptr),
    COMMAND(ID_DIRSHOWKML, "Show direction using KML (earth) viewer", PARAMETER_NONE, runDirShowKml,
            canShowKmlDirection, nullptr),
    COMMAND(ID_FOLDERFIRST, nullptr, PARAMETER_NONE, runFolderFirst, nullptr, nullptr),
    COMMAND(ID_FOLDERLAST, nullptr, PARAMETER_NONE, runFolderLast, nullptr, nullptr),
    COMMAND(ID_FOLDERNEXT, nullptr, PARAMETER_NONE, runFolderNext, nullptr, nullptr),
    COMMAND(ID_FOLDERPREV, nullptr, PARAMETER_NONE, runFolderPrev, nullptr, nullptr),
    COMMAND(ID_EXIT, "Exit Skylumen\tCtrl-Q", PARAMETER_NONE, runExit, nullptr, nullptr),

    // View and window commands.
    COMMAND(ID_NEWVIEW, "Open new view (window) \tv", PARAMETER_STRING, runNewView, hasStill,
            nullptr),
    COMMAND(ID_VIEWSAVE, "Save current view ...", PARAMETER_NONE, runViewSave, hasStill, nullptr),
    COMMAND(ID_VIEWSAVE100, "Save current view at 100% ... \ts", PARAMETER_NONE, runViewSave100,
            nullptr, nullptr),
    COMMAND(ID_VIEWSNAP, "Open View (snapshot) in new window", PARAMETER_NONE, runViewSnap, nullptr,
            nullptr),
    COMMAND(ID_VIEWSNAP100, "Open View (snap at 100%) in new window", PARAMETER_NONE,
            runViewSnap100, nullptr, nullptr),
    COMMAND(ID_VIEWHORIZON, "Change viewpoint to horizon \th", PARAMETER_NONE, runViewHorizon,
            has360Still, nullptr),
    COMMAND(ID_VIEWNADIR, "Change viewpoint to nadir \tn", PARAMETER_NONE, runViewNadir,
            has360Still, nullptr),
    COMMAND(ID_VIEWZENITH, "Change viewpoint to zenith \tz", PARAMETER_NONE, runViewZenith,
            has360Still, nullptr),
    COMMAND(ID_VIEWCENTRE, "Change viewpoint to image centre \tc", PARAMETER_NONE, runViewCentre,
            canCentre, nullptr),
    COMMAND(ID_ZOOMIN, "Zoom in  \ti ", PARAMETER_NONE, runZoomIn, hasStill, nullptr),
    COMMAND(ID_ZOOMOUT, "Zoom out \to", PARAMETER_NONE, runZoomOut, hasStill, nullptr),
    COMMAND(ID_ZOOMINAT, nullptr, PARAMETER_NONE, runZoomInAt, nullptr, nullptr),
    COMMAND(ID_ZOOMOUTAT, nullptr, PARAMETER_NONE, runZoomOutAt, nullptr, nullptr),
    COMMAND(ID_ZOOMINFINE, nullptr, PARAMETER_NONE, runZoomInFine, nullptr, nullptr),
    COMMAND(ID_ZOOMOUTFINE, nullptr, PARAMETER_NONE, runZoomOutFine, nullptr, nullptr),
    COMMAND(ID_ZOOMINPOP, "Zoom &in  \ti", PARAMETER_NONE, runZoomInPop, hasStill, nullptr),
    COMMAND(ID_ZOOMOUTPOP, "Zoom &out \to", PARAMETER_NONE, runZoomOutPop, hasStill, nullptr),
    COMMAND(ID_ZOOM100, "Zoom to 100% ratio \t%", PARAMETER_NONE, runZoom100, canZoomTo100,
            nullptr),
    COMMAND(ID_ZOOM100POP, "Zoom to 100% ratio \t%", PARAMETER_NONE, runZoom100Pop, canZoomTo100,
            nullptr),
    COMMAND(ID_ZOOMMAX, nullptr, PARAMETER_NONE, runZoomMax, nullptr, nullptr),
    COMMAND(ID_ZOOMMIN, nullptr, PARAMETER_NONE, runZoomMin, nullptr, nullptr),
    COMMAND(ID_FITASPECT, "Fit window to aspect ratio \tCtrl-f", PARAMETER_NONE, runFitAspect,
            canFitAspect, nullptr),
    COMMAND(ID_FITFULL, nullptr, PARAMETER_NONE, runFitFull, nullptr, nullptr),
    COMMAND(ID_FITHEIGHT, "Fit height to window \tCtrl-h", PARAMETER_NONE, runFitHeight,
            canFitHeight, nullptr),
    COMMAND(ID_FITWIDTH, "Fit width to window \tCtrl-w", PARAMETER_NONE, runFitWidth, canFitWidth,
            nullptr),
    COMMAND(ID_ENHANCE, "Enhance view ... \te", PARAMETER_NONE, runEnhance, canOpenEnhance,
            nullptr),
    COMMAND(ID_GEOGRAPHY, "Change image geography ...\tg", PARAMETER_NONE, runGeography,
            canOpenGeography, nullptr),
    COMMAND(ID_ASPECT, "Change view (window) aspect ratio ... \ta", PARAMETER_NONE, runAspect,
            canOpenAspect, nullptr),
    COMMAND(ID_INVERTHIDE, "Toggle status and overlays \tSpace", PARAMETER_NONE, runInvertHide,
            nullptr, nullptr),
    COMMAND(ID_KEEPCENTRED, nullptr, PARAMETER_NONE, runKeepCentred, hasStill, isKeepCentred),
    COMMAND(ID_PROJRECTILINEAR, "Rectilinear view (straight lines)", PARAMETER_NONE,
            runProjectionRectilinear, nullptr, isProjectionRectilinear),
    COMMAND(ID_PROJSTEREOGRAPHIC, "Stereographic view (little planet at the nadir)", PARAMETER_NONE,
            runProjectionStereographic, nullptr, isProjectionStereographic),
    COMMAND(ID_PROJPANINI, "Panini view (straight verticals)", PARAMETER_NONE, runProjectionPanini,
            nullptr, isProjectionPanini),
    COMMAND(ID_PROJFISHEYE, "Fisheye view (the whole sphere)", PARAMETER_NONE, runProjectionFisheye,
            nullptr, isProjectionFisheye),
    COMMAND(ID_PROJNEXT, "Next projection \tP", PARAMETER_NONE, runProjectionNext, nullptr,
            nullptr),
    COMMAND(ID_SMOOTHMINIFY, "Smooth zoomed-out views", PARAMETER_NONE, runSmoothMinify, nullptr,
            isSmoothMinify),
    COMMAND(ID_FULLSCREEN, "Full Screen \tEsc", PARAMETER_NONE, runFullScreen, isNotFullScreen,
            nullptr),
    COMMAND(ID_MAXIMIZE, "Maximize", PARAMETER_NONE, runMaximize, isNotMaximised, nullptr),
    COMMAND(ID_MINIMIZE, "Minimize", PARAMETER_NONE, runMinimize, isNotMinimised, nullptr),
    COMMAND(ID_RESTORE, "Restore \tEsc", PARAMETER_NONE, runRestore, isNotRestored, nullptr),
    COMMAND(ID_NEWSTATE, nullptr, PARAMETER_NONE, runNewState, nullptr, nullptr),
    COMMAND(ID_SETASPECT, nullptr, PARAMETER_NONE, runSetAspect, nullptr, nullptr),
    COMMAND(ID_TITLEBAR, "Show window title bar", PARAMETER_NONE, runTitleBar, isNotFullScreen,
            isTitleBarShown),
    COMMAND(ID_MENUBAR, "Show window menu bar", PARAMETER_NONE, runMenuBar, isNotFullScreen,
            isMenuBarShown),
    COMMAND(ID_REDRAW, nullptr, PARAMETER_NONE, runRedraw, nullptr, nullptr),
    COMMAND(ID_REDRAWALL, nullptr, PARAMETER_NONE, runRedrawAll, nullptr, nullptr),
    COMMAND(ID_REDRAWNOW, nullptr, PARAMETER_NONE, runRedrawNow, nullptr, nullptr),
    COMMAND(ID_FIRSTSHOW, nullptr, PARAMETER_NONE, runFirstShow, nullptr, nullptr),
    COMMAND(ID_COMMANDLINE, nullptr, PARAMETER_STRING, runCommandLine, nullptr, nullptr),
    COMMAND(ID_STARTUP, nullptr, PARAMETER_STRING, runStartup, nullptr, nullptr),
    COMMAND(ID_POPUPMENU, nullptr, PARAMETER_STRING, runPopupMenu, nullptr, nullptr),
    COMMAND(ID_ABOUT, "About Skylumen", PARAMETER_NONE, runAbout, nullptr, nullptr),
    COMMAND(ID_WEBSITE, "Website home and help pages", PARAMETER_NONE, runWebsite, nullptr,
            nullptr),
    COMMAND(ID_DOWNLOAD, "Download page", PARAMETER_NONE, runDownload, nullptr, nullptr),
    COMMAND(ID_HELP, "Help pages (local) \tF1", PARAMETER_NONE, runHelp, nullptr, nullptr),

    // Settings and diagnostics commands.
    COMMAND(ID_SHOWNONE, "Always hide all status and overlays", PARAMETER_NONE, runShowNone,
            nullptr, isShowNone),
    COMMAND(ID_SHOWCPS, "Show compass points \t@", PARAMETER_NONE, runShowCompassPoints,
            hasBearingStill, isShowCompassPoints),
    COMMAND(ID_SHOWGRID, "Show grid \t#", PARAMETER_NONE, runShowGrid, nullptr, isShowGrid),
    COMMAND(ID_SHOWHLI, "Show Horizon line", PARAMETER_NONE, runShowHorizonLine, hasGridOffStill,
            isShowHorizonLine),
    COMMAND(ID_SHOWNLI, "Show North line", PARAMETER_NONE, runShowNorthLine, hasGridOffStill,
            isShowNorthLine),
    COMMAND(ID_SHOWTIL, "Show tilt and heading angles", PARAMETER_NONE, runShowTilt,
            hasGridOffStill, isShowTilt),
    COMMAND(ID_SHOWCYP, "Show cursor direction", PARAMETER_NONE, runShowCursorYawPitch, nullptr,
            isShowCursorYawPitch),
    COMMAND(ID_SHOWENH, "Show enhancement values", PARAMETER_NONE, runShowEnhancements, nullptr,
            isShowEnhancements),
    COMMAND(ID_SHOWPRF, "Show performance statistics", PARAMETER_NONE, runShowPerformance, nullptr,
            isShowPerformance),
    COMMAND(ID_SHOWVEX, "Show view parameters", PARAMETER_NONE, runShowViewAngles, nullptr,
            isShowViewAngles),
    COMMAND(ID_SHOWVYP, "Show view direction", PARAMETER_NONE, runShowViewYawPitch, nullptr,
            isShowViewYawPitch),
    COMMAND(ID_SHOWCAM, "Show camera data", PARAMETER_NONE, runShowImageCamera, nullptr,
            isShowImageCamera),
    COMMAND(ID_SHOWCPY, "Show image Copyright", PARAMETER_NONE, runShowImageCopyright, nullptr,
            isShowImageCopyright),
    COMMAND(ID_SHOWDES, "Show image description text", PARAMETER_NONE, runShowImageDescription,
            nullptr, isShowImageDescription),
    COMMAND(ID_SHOWEXP, "Show exposure settings", PARAMETER_NONE, runShowImageExposure, nullptr,
            isShowImageExposure),
    COMMAND(ID_SHOWGPS, "Show camera geolocation and attitude", PARAMETER_NONE, runShowImageGPS,
            nullptr, isShowImageGPS),
    COMMAND(ID_SHOWIMS, "Show image size and angles", PARAMETER_NONE, runShowImageStat, nullptr,
            isShowImageStat),
    COMMAND(ID_SHOWLEN, "Show lens data", PARAMETER_NONE, runShowImageLens, nullptr,
            isShowImageLens),
    COMMAND(ID_SHOWTIM, "Show image time and date", PARAMETER_NONE, runShowImageTime, nullptr,
            isShowImageTime),
    COMMAND(ID_LASTFOLDER, "Always prompt with last-used folder", PARAMETER_NONE, runLastFolder,
            nullptr, isLastFolder),
    COMMAND(ID_POLEFILL, "Fill missing sphere poles on load", PARAMETER_NONE, runPoleFill, nullptr,
            isPoleFill),
    COMMAND(ID_SAVEUNYAW, "Save 360º images rotated to view", PARAMETER_NONE, runSaveUnYaw, nullptr,
            isSaveUnYaw),
    COMMAND(ID_USEICCSRGB, "Always apply ICC sRGB profile on load", PARAMETER_NONE, runUseICCsRGB,
            nullptr, isUseICCsRGB),
    COMMAND(ID_INITZOOMMIN, "Minimum zoom", PARAMETER_NONE, runInitZoomMin, nullptr, isInitZoomMin),
    COMMAND(ID_INITZOOMDEFAULT, "Default zoom", PARAMETER_NONE, runInitZoomDefault, nullptr,
            isInitZoomDefault),
    COMMAND(ID_INITZOOMMAX, "Maximum zoom", PARAMETER_NONE, runInitZoomMax, nullptr, isInitZoomMax),
    COMMAND(ID_INITZOOM100, "100% zoom", PARAMETER_NONE, runInitZoom100, nullptr, isInitZoom100),
    COMMAND(ID_VISTA, nullptr, PARAMETER_NONE, runVista, nullptr, isVista),
    COMMAND(ID_CONSOLE, "Show console", PARAMETER_NONE, runConsole, nullptr, isConsole),
    COMMAND(ID_DIAG, "Show extra diagnostics", PARAMETER_NONE, runDiag, isConsoleOn, isDiag),
    COMMAND(ID_DIAGMSG, "Show received messages", PARAMETER_NONE, runDiagMsg, isConsoleOn,
            isDiagMsg),
    COMMAND(ID_TESTVIEW, "Test with fixed view \t!", PARAMETER_NONE, runTestView, nullptr, nullptr),
    COMMAND(ID_LOGEXTRA, "Log extra diagnostics", PARAMETER_NONE, runLogExtra, nullptr, isLogExtra),
    COMMAND(ID_LOGMSG, "Log received messages", PARAMETER_NONE, runLogMsg, nullptr, isLogMsg),
    COMMAND(ID_OPENLOGDIR, "Open log directory ...", PARAMETER_NONE, runOpenLogDir, nullptr,
            nullptr),
    COMMAND(ID_PING, nullptr, PARAMETER_NONE, runPing, nullptr, nullptr),
    COMMAND(ID_TEST, nullptr, PARAMETER_NONE, runTest, nullptr, isTestMode),
    COMMAND(ID_TESTACTION, nullptr, PARAMETER_NONE, runTestAction, nullptr, nullptr),
    COMMAND(ID_TESTACTIONPOP, "Popup test action", PARAMETER_NONE, runTestActionPop, nullptr,
            nullptr),
    COMMAND(ID_UNITSMETRIC, "Metric", PARAMETER_NONE, runUnitsMetric, nullptr, isUnits1),
    COMMAND(ID_UNITSSTATUTE, "Statute (customary)", PARAMETER_NONE, runUnitsStatute, nullptr,
            isUnits2),
    COMMAND(ID_UNITSNAUTICAL, "Nautical", PARAMETER_NONE, runUnitsNautical, nullptr, isUnits3),
    COMMAND(ID_DEGDMS, "Degreesºminutes'seconds\"", PARAMETER_NONE, runDegDMS, nullptr,
            isDegreesDMS),
    COMMAND(ID_DEGDM, "Degreesºminutes", PARAMETER_NONE, runDegDM, nullptr, isDegreesDM),
    COMMAND(ID_DEGUTM, "UTM (Universal Transverse Mercator)", PARAMETER_NONE, runDegUTM, nullptr,
            isDegreesUTM),
    COMMAND(ID_DEGDEC5, "Degrees (5 fractional digits)", PARAMETER_NONE, runDegDec5, nullptr,
            isDegrees5),
    COMMAND(ID_DEGDEC6, "Degrees (6 fractional digits)", PARAMETER_NONE, runDegDec6, nullptr,
            isDegrees6),
    COMMAND(ID_DEGDEC7, nullptr, PARAMETER_NONE, runDegDec7, nullptr, isDegrees7),
};

// Commands that change, copy or save the still itself, or picture it at
// full size: while a view shows the reduced preview of a picture still
// loading, they are greyed and do nothing (as while no picture is shown).
static const int WHOLE_STILL_COMMANDS[] = {
    ID_SETHORIZON, ID_SETNORTH,      ID_PANSAVE,       ID_PANSAVEAS,    ID_PANRESIZE,
    ID_PANSAVEFX,  ID_PANFILLSPHERE, ID_PANFILLZENITH, ID_PANFILLNADIR, ID_PANFILLAUTOPOP,
    ID_STILLCWISE, ID_STILLCCWISE,   ID_STILLMIRRORX,  ID_STILLMIRRORY, ID_STILLUNYAW,
    ID_NEWVIEW,    ID_VIEWSAVE,      ID_VIEWSAVE100,   ID_VIEWSNAP,     ID_VIEWSNAP100,
    ID_GEOGRAPHY,
};

// True only when a view exists, its load.preview equals 1, and the command is listed in
// WHOLE_STILL_COMMANDS; isCommandEnabled then greys it and runAppCommand drops it. The parameter
// defaults to 0 because the menu test has no parameter to pass. So ID_NEWVIEW, a PARAMETER_STRING
// command, is greyed on the menu during a preview, yet when it is sent with a non-zero String it
// returns false and runs. A PARAMETER_NONE command carrying a non-zero number still waits, since
// only string commands are excused.
static bool waitsForWholeStill(const Command *command, const PanView *view,
                               intptr_t parameter = 0) {
  // A new view of a file (dropped on the window) waits its turn as ever.
  if (!view || view->load.preview != 1 || (command->parameter == PARAMETER_STRING && parameter))
    return false;
  // A linear pass over the 21 listed ids; a command's id is matched exactly, so adding a
  // whole-still command means adding its id to that list as well.
  for (int id : WHOLE_STILL_COMMANDS)
    if (command->id == id) return true;
  // Any command outside the list runs during a preview as it would with the whole still.
  return false;
}

// Returns a pointer into the static table, valid for the whole run and never to be freed by the
// caller.
const Command *findCommand(int id) {
  // The scan is linear in the table length and runs on every dispatch in runAppCommand and on
  // every parameter drop.
  for (const Command &c : COMMANDS)
    if (c.id == id) return &c;
  // Callers read null as an unknown number: runAppCommand sends it to default processing and
  // dropCommandParameter frees nothing.
  return nullptr;
}

// The count comes from std::size at compile time, so it always matches the rows the table holds.
const Command *getCommands(int *count) {
  // A null count pointer is allowed; then only the table itself is returned.
  if (count) *count = static_cast<int>(std::size(COMMANDS));
  // The rows come back in their order in the table, which groups image, view and settings
  // commands.
  return COMMANDS;
}

// Evaluation stops early in this order: a null command, a missing handler or a preview wait each
// give false before the row's enabled test is ever called. waitsForWholeStill is called without a
// parameter here, so a string command that would run when sent with a String is still greyed on
// its menu item. A row without an enabled test is enabled as soon as its handler exists and no
// preview wait applies.
bool isCommandEnabled(const Command *command, PanView *view) {
  return command && command->run && !waitsForWholeStill(command, view) &&
         (!command->enabled || command->enabled(view));
}

// The parameter belongs to the receiver of the message, so anything the dispatch does not hand to
// a handler must be freed here by the kind its row declares.
void dropCommandParameter(int id, intptr_t parameter) {
  const Command *command = findCommand(id);
  // A zero parameter or an unknown id frees nothing; PARAMETER_NONE rows are never freed either,
  // since their parameter may be a plain number rather than a pointer.
  if (!command || !parameter) return;
  // The cast relies on every sender of a PARAMETER_STRING command putting a String pointer (or 0)
  // in the parameter.
  if (command->parameter == PARAMETER_STRING) freeString(reinterpret_cast<String *>(parameter));
  // Likewise a PARAMETER_STILL command's parameter is taken as a held Still and released with
  // freeStill.
  if (command->parameter == PARAMETER_STILL) freeStill(reinterpret_cast<Still *>(parameter));
}

// Checks run in a fixed order: range and lookup, then the preview wait, then the handler, so a
// waiting command is dropped even when it has a handler. It returns 0 for a run or dropped
// command, or default processing's result otherwise.
intptr_t runAppCommand(QWidget *handle, PanView *view, int id, intptr_t parameter) {
  // Numbers outside COMMAND_FIRST..COMMAND_LAST skip the table scan entirely and reach default
  // processing below with command left null.
  const Command *command = id >= COMMAND_FIRST && id <= COMMAND_LAST ? findCommand(id) : nullptr;
  // A waiting command frees its parameter and returns 0 without default processing, so the message
  // ends here. The real parameter is passed, so a string command carrying a String is not held
  // back.
  if (command && waitsForWholeStill(command, view, parameter)) {
    if (Diag) std::printf("Command %s waits for the whole picture\n", command->name);
    dropCommandParameter(id, parameter);
    return 0;
  }
  // Reached for unknown numbers and for rows whose handler is still null; the parameter is freed
  // first because no handler will take it. Default processing then receives the id with a zero
  // lParam, not the original parameter.
  if (!command || !command->run) {
    if (Diag && command) std::printf("Command %s is not available yet\n", command->name);
    dropCommandParameter(id, parameter);
    return defWindowProc(handle, WM_COMMAND, static_cast<uintptr_t>(id), 0);
  }
  // From this call the handler owns the parameter, and the dispatch never frees it afterwards. A
  // handler returning COMMAND_DEFAULT has done its part but still passes the message on to default
  // processing, again with the id and a zero lParam.
  if (command->run(view, parameter) == COMMAND_DEFAULT)
    return defWindowProc(handle, WM_COMMAND, static_cast<uintptr_t>(id), 0);
  // Any result other than COMMAND_DEFAULT, including COMMAND_DONE, ends the message with 0.
  return 0;
}
