// The handlers of the command table, each defined by the module of its
// concern. Each takes the view whose window received the command and the
// command's parameter, and returns COMMAND_DONE or COMMAND_DEFAULT.
#pragma once

#include <cstdint>

struct PanView;

// Image and file commands.
int runPanLoad(PanView *view, intptr_t parameter);
int runPanLoadDone(PanView *view, intptr_t parameter);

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
