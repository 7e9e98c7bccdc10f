// Loading a picture into a view, as a job (platform/Worker.h) behind the
// progress bar, with the fallbacks when it cannot be loaded: the last-viewed
// picture (with its saved stance and enhancement), then the starter pictures
// shipped with the program.
//
// The load job owns everything about the load in progress: the names it
// tries, the still it decodes, the quick reduced picture of a large JPEG,
// the result. It never touches the view: the window's thread takes what the
// job made (the "Loading" text, the quick picture, the final still) and
// installs it, so that thread stays the only writer of the view's still,
// stance, enhancement and colour table. The end of a load reaches the view's
// window as ID_PANLOADDONE with the result in the view's loadresult:
//   0     the named file, or (no file named) the last-viewed or starter picture
//   1002  the named file was not found          (the fallback is shown)
//   1003  the named file is too big             (the fallback is shown)
//   1004  the named file could not be loaded    (the fallback is shown)
//   1008  nothing could be loaded, not even the starter pictures
// After 1002 to 1004 the view's loadfailrc holds the still's own result for
// the named file (why it could not be loaded) and loadfailname the file.
#pragma once

struct PanView;

// Load kinds (PanView.load.loadkind).
enum { PVT_NONE = 0, PVT_STARTER = 1, PVT_NAMED = 3 };

// A file larger than this shows "Loading: <file> ..." while it decodes.
#define LOAD_TEXT_BYTES 2500000

// Starts loading name (null: the last-viewed or starter picture) into the
// view: the old still is let go, the canvas turns grey, the title reads
// "pending". Returns 0 when the job runs; -2 for a null view; -1 when a
// load is already running or the job cannot start; -3 when memory or the
// progress bar (another load running elsewhere) cannot be had.
int startPanViewLoad(PanView *view, const char *name);

// Gives up the view's running load: the job is cancelled and dropped, its
// progress bar closes without a result, and the view is left without a
// picture ("no image to show"). True when a load was running.
bool cancelPanViewLoad(PanView *view);

// Shows one line of text on a plain grey canvas at once. Returns 0, -2
// without a window or canvas, -3 without the font.
int drawPanViewText(PanView *view, const char *text);

// "Loading: <path> ..." on the canvas.
void loadingtext(PanView *view, const char *path);
