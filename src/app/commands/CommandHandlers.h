// The handlers of the command table, each defined by the module of its
// concern. Each takes the view whose window received the command and the
// command's parameter, and returns COMMAND_DONE or COMMAND_DEFAULT.
#pragma once

#include <cstdint>

// Only declared here, so the header can be included without PanView's definition; each handler
// takes just a pointer to it.
struct PanView;

// Image and file commands: opening and loading.
int runPanOpen(PanView *view, intptr_t parameter);
int runPanOpenNew(PanView *view, intptr_t parameter);
// intptr_t is wide enough to carry either an integer or a pointer, so one signature serves every
// command.
int runPanLoad(PanView *view, intptr_t parameter);
int runPanLoadDone(PanView *view, intptr_t parameter);

// Saving, the resize-and-save dialog and the external viewer.
int runPanSave(PanView *view, intptr_t parameter);
int runPanSaveAs(PanView *view, intptr_t parameter);
int runPanResize(PanView *view, intptr_t parameter);
int runPanSaveFx(PanView *view, intptr_t parameter);
int runViewWith(PanView *view, intptr_t parameter);

// Editing: horizon, North, turning, mirroring, poles and unyaw.
int runSetHorizon(PanView *view, intptr_t parameter);
int runSetNorth(PanView *view, intptr_t parameter);
int runPanFillSphere(PanView *view, intptr_t parameter);
int runPanFillZenith(PanView *view, intptr_t parameter);
int runPanFillNadir(PanView *view, intptr_t parameter);
int runPanFillAutoPop(PanView *view, intptr_t parameter);
int runStillCwise(PanView *view, intptr_t parameter);
int runStillCcwise(PanView *view, intptr_t parameter);
int runStillMirrorX(PanView *view, intptr_t parameter);
int runStillMirrorY(PanView *view, intptr_t parameter);
int runStillUnyaw(PanView *view, intptr_t parameter);

// Location files and maps.
int runLocSave(PanView *view, intptr_t parameter);
int runLocShowSat(PanView *view, intptr_t parameter);
int runLocShowMap(PanView *view, intptr_t parameter);
int runLocShowGpx(PanView *view, intptr_t parameter);
int runDirShowGpx(PanView *view, intptr_t parameter);
int runLocShowKml(PanView *view, intptr_t parameter);
int runDirShowKml(PanView *view, intptr_t parameter);

// Stepping through the folder.
int runFolderFirst(PanView *view, intptr_t parameter);
int runFolderLast(PanView *view, intptr_t parameter);
int runFolderNext(PanView *view, intptr_t parameter);
int runFolderPrev(PanView *view, intptr_t parameter);

// Start-up, command line and exit.
int runExit(PanView *view, intptr_t parameter);
int runStartup(PanView *view, intptr_t parameter);
int runCommandLine(PanView *view, intptr_t parameter);

// View and window commands.
int runNewView(PanView *view, intptr_t parameter);
int runFitAspect(PanView *view, intptr_t parameter);
int runFitFull(PanView *view, intptr_t parameter);
int runNewState(PanView *view, intptr_t parameter);
int runSetAspect(PanView *view, intptr_t parameter);
int runRedraw(PanView *view, intptr_t parameter);
int runRedrawAll(PanView *view, intptr_t parameter);
int runRedrawNow(PanView *view, intptr_t parameter);
int runFirstShow(PanView *view, intptr_t parameter);
int runViewSave(PanView *view, intptr_t parameter);
int runViewSave100(PanView *view, intptr_t parameter);
int runViewSnap(PanView *view, intptr_t parameter);
int runViewSnap100(PanView *view, intptr_t parameter);
// The enabled tests match window state 3 for full screen, 2 for maximised, 1 for minimised and 0
// for restored.
int runFullScreen(PanView *view, intptr_t parameter);
int runMaximize(PanView *view, intptr_t parameter);
int runMinimize(PanView *view, intptr_t parameter);
int runRestore(PanView *view, intptr_t parameter);
int runTitleBar(PanView *view, intptr_t parameter);
int runMenuBar(PanView *view, intptr_t parameter);
int runPopupMenu(PanView *view, intptr_t parameter);

// View direction and zoom.
int runViewHorizon(PanView *view, intptr_t parameter);
int runViewNadir(PanView *view, intptr_t parameter);
int runViewZenith(PanView *view, intptr_t parameter);
int runViewCentre(PanView *view, intptr_t parameter);
int runZoomIn(PanView *view, intptr_t parameter);
int runZoomOut(PanView *view, intptr_t parameter);
int runZoomInAt(PanView *view, intptr_t parameter);
int runZoomOutAt(PanView *view, intptr_t parameter);
int runZoomInFine(PanView *view, intptr_t parameter);
int runZoomOutFine(PanView *view, intptr_t parameter);
int runZoomInPop(PanView *view, intptr_t parameter);
int runZoomOutPop(PanView *view, intptr_t parameter);
int runZoom100(PanView *view, intptr_t parameter);
int runZoom100Pop(PanView *view, intptr_t parameter);
int runZoomMax(PanView *view, intptr_t parameter);
int runZoomMin(PanView *view, intptr_t parameter);
int runFitHeight(PanView *view, intptr_t parameter);
int runFitWidth(PanView *view, intptr_t parameter);
int runInvertHide(PanView *view, intptr_t parameter);
int runKeepCentred(PanView *view, intptr_t parameter);

// View projection and smoothing.
int runProjectionRectilinear(PanView *view, intptr_t parameter);
int runProjectionStereographic(PanView *view, intptr_t parameter);
int runProjectionPanini(PanView *view, intptr_t parameter);
int runProjectionFisheye(PanView *view, intptr_t parameter);
int runProjectionNext(PanView *view, intptr_t parameter);
int runSmoothMinify(PanView *view, intptr_t parameter);

// About, website and help.
int runAbout(PanView *view, intptr_t parameter);
int runWebsite(PanView *view, intptr_t parameter);
int runDownload(PanView *view, intptr_t parameter);
int runHelp(PanView *view, intptr_t parameter);
// Neither of these two has the handlers' parameter or int result. printCreditLine takes no view at
// all.
void showAboutBox(PanView *view);
void printCreditLine();

// The dialogs of a view.
int runEnhance(PanView *view, intptr_t parameter);
int runGeography(PanView *view, intptr_t parameter);
int runAspect(PanView *view, intptr_t parameter);

// Settings: display switches, load and save switches, initial zoom, units
// and coordinate formats.
int runShowNone(PanView *view, intptr_t parameter);
// The checked tests show the horizon, North and tilt items as checked whenever the grid is on.
int runShowCompassPoints(PanView *view, intptr_t parameter);
int runShowGrid(PanView *view, intptr_t parameter);
int runShowHorizonLine(PanView *view, intptr_t parameter);
int runShowNorthLine(PanView *view, intptr_t parameter);
int runShowTilt(PanView *view, intptr_t parameter);
int runShowCursorYawPitch(PanView *view, intptr_t parameter);
int runShowEnhancements(PanView *view, intptr_t parameter);
int runShowPerformance(PanView *view, intptr_t parameter);
int runShowViewAngles(PanView *view, intptr_t parameter);
int runShowViewYawPitch(PanView *view, intptr_t parameter);
int runShowImageCamera(PanView *view, intptr_t parameter);
int runShowImageCopyright(PanView *view, intptr_t parameter);
int runShowImageDescription(PanView *view, intptr_t parameter);
int runShowImageExposure(PanView *view, intptr_t parameter);
int runShowImageGPS(PanView *view, intptr_t parameter);
int runShowImageStat(PanView *view, intptr_t parameter);
int runShowImageLens(PanView *view, intptr_t parameter);
int runShowImageTime(PanView *view, intptr_t parameter);
int runLastFolder(PanView *view, intptr_t parameter);
int runPoleFill(PanView *view, intptr_t parameter);
int runSaveUnYaw(PanView *view, intptr_t parameter);
int runUseICCsRGB(PanView *view, intptr_t parameter);
// The checked tests read the initial zoom as 0 default, 1 min, 2 max and 3 at 100.
int runInitZoomMin(PanView *view, intptr_t parameter);
int runInitZoomDefault(PanView *view, intptr_t parameter);
int runInitZoomMax(PanView *view, intptr_t parameter);
int runInitZoom100(PanView *view, intptr_t parameter);
int runUnitsMetric(PanView *view, intptr_t parameter);
int runUnitsStatute(PanView *view, intptr_t parameter);
int runUnitsNautical(PanView *view, intptr_t parameter);
// The checked tests read degreesDec as 0, 1, 2, 5, 6 and 7 for these six in order; 3 and 4 match
// no item.
int runDegDMS(PanView *view, intptr_t parameter);
int runDegDM(PanView *view, intptr_t parameter);
int runDegUTM(PanView *view, intptr_t parameter);
int runDegDec5(PanView *view, intptr_t parameter);
int runDegDec6(PanView *view, intptr_t parameter);
int runDegDec7(PanView *view, intptr_t parameter);

// Diagnostics and tests.
int runConsole(PanView *view, intptr_t parameter);
// The matching checked tests ignore the view and read the global Diag, DiagMsg, LogExtra and
// LogMsg flags.
int runDiag(PanView *view, intptr_t parameter);
int runDiagMsg(PanView *view, intptr_t parameter);
int runLogExtra(PanView *view, intptr_t parameter);
int runLogMsg(PanView *view, intptr_t parameter);
int runOpenLogDir(PanView *view, intptr_t parameter);
int runPing(PanView *view, intptr_t parameter);
// The checked test for this item reads the global Vista flag.
int runVista(PanView *view, intptr_t parameter);
int runTestView(PanView *view, intptr_t parameter);
int runTest(PanView *view, intptr_t parameter);
int runTestAction(PanView *view, intptr_t parameter);
int runTestActionPop(PanView *view, intptr_t parameter);
