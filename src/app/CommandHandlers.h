// The handlers of the command table, each defined by the module of its
// concern. Each takes the view whose window received the command and the
// command's parameter, and returns COMMAND_DONE or COMMAND_DEFAULT.
#pragma once

#include <cstdint>

// Handlers take only a pointer, so a declaration is enough here.
struct PanView;

// Image and file commands: opening and loading.
int runPanOpen(PanView *view, intptr_t parameter);
// The table gives ID_PANOPEN and ID_PANOPENNEW no handler, so runAppCommand reports them as
// unavailable and never reaches runPanOpen or this one.
int runPanOpenNew(PanView *view, intptr_t parameter);
// ID_PANLOAD is a string command, so the parameter is a String pointer (or 0); runAppCommand does
// not free it after the call.
int runPanLoad(PanView *view, intptr_t parameter);
// ID_PANLOADDONE carries no parameter.
int runPanLoadDone(PanView *view, intptr_t parameter);

// Saving, the resize-and-save dialog and the external viewer.
int runPanSave(PanView *view, intptr_t parameter);
int runPanSaveAs(PanView *view, intptr_t parameter);
int runPanResize(PanView *view, intptr_t parameter);
// ID_PANSAVEFX is marked as a Still command but has no table handler, so dispatch frees the Still
// instead of calling this.
int runPanSaveFx(PanView *view, intptr_t parameter);
// None of the saving commands has a handler in the table.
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
// None of the editing commands is wired in the table yet, so each is reported as unavailable when
// it is posted.
int runStillUnyaw(PanView *view, intptr_t parameter);

// Location files and maps.
int runLocSave(PanView *view, intptr_t parameter);
int runLocShowSat(PanView *view, intptr_t parameter);
int runLocShowMap(PanView *view, intptr_t parameter);
int runLocShowGpx(PanView *view, intptr_t parameter);
int runDirShowGpx(PanView *view, intptr_t parameter);
int runLocShowKml(PanView *view, intptr_t parameter);
// The location and map commands have menu text but no handler in the table.
int runDirShowKml(PanView *view, intptr_t parameter);

// Stepping through the folder.
int runFolderFirst(PanView *view, intptr_t parameter);
int runFolderLast(PanView *view, intptr_t parameter);
int runFolderNext(PanView *view, intptr_t parameter);
// The folder commands have neither menu text nor a handler in the table.
int runFolderPrev(PanView *view, intptr_t parameter);

// Start-up, command line and exit.
int runExit(PanView *view, intptr_t parameter);
// Receives the command-line copy that makeAppBase posts, or 0 when there was none.
int runStartup(PanView *view, intptr_t parameter);
// A string command: the parameter is a String pointer, and this handler is left to free it.
int runCommandLine(PanView *view, intptr_t parameter);

// View and window commands.
int runNewView(PanView *view, intptr_t parameter);
int runFitAspect(PanView *view, intptr_t parameter);
int runFitFull(PanView *view, intptr_t parameter);
int runNewState(PanView *view, intptr_t parameter);
int runSetAspect(PanView *view, intptr_t parameter);
int runRedraw(PanView *view, intptr_t parameter);
int runRedrawAll(PanView *view, intptr_t parameter);
// The handler of ID_REDRAWNOW, which the tick posts to the window of the pending view.
int runRedrawNow(PanView *view, intptr_t parameter);
int runFirstShow(PanView *view, intptr_t parameter);
int runViewSave(PanView *view, intptr_t parameter);
int runViewSave100(PanView *view, intptr_t parameter);
int runViewSnap(PanView *view, intptr_t parameter);
int runViewSnap100(PanView *view, intptr_t parameter);
int runFullScreen(PanView *view, intptr_t parameter);
int runMaximize(PanView *view, intptr_t parameter);
int runMinimize(PanView *view, intptr_t parameter);
int runRestore(PanView *view, intptr_t parameter);
int runTitleBar(PanView *view, intptr_t parameter);
int runMenuBar(PanView *view, intptr_t parameter);
// ID_POPUPMENU is marked as a string command but has no handler, so its String is freed at
// dispatch.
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
// None of the direction, zoom, fit-to-window or hide commands has a handler in the table.
int runKeepCentred(PanView *view, intptr_t parameter);

// View projection and smoothing.
int runProjectionRectilinear(PanView *view, intptr_t parameter);
int runProjectionStereographic(PanView *view, intptr_t parameter);
int runProjectionPanini(PanView *view, intptr_t parameter);
int runProjectionFisheye(PanView *view, intptr_t parameter);
int runProjectionNext(PanView *view, intptr_t parameter);
// The projection and smoothing commands have no rows in the table, so findCommand never returns
// one for them.
int runSmoothMinify(PanView *view, intptr_t parameter);

// About, website and help.
int runAbout(PanView *view, intptr_t parameter);
int runWebsite(PanView *view, intptr_t parameter);
int runDownload(PanView *view, intptr_t parameter);
int runHelp(PanView *view, intptr_t parameter);
// Not table handlers: they take no parameter and return nothing.
void showAboutBox(PanView *view);
void printCreditLine();
