// The life of a view with its window: made (the first at start-up, others
// as new views), given a still, copied, remembered in the settings and freed.
#pragma once

#include "shell/Window.h"

struct AppBase;
struct PanView;
struct Still;

// Installs the procedure of the view windows made from now on (the
// application's window procedure, app/commands/WinClient.h).
void setPanViewWindowProc(WindowProc proc);

// A new view with its window (not yet shown: ID_FIRSTSHOW shows it), titled
// "Skylumen 3.11", with the processor count of the system organisation. Null
// after printing why.
PanView *makeAppPanView(AppBase *app);

// Remembers the view (savePanView), tells the dialogs and its window that
// the view is gone and frees the view; the window itself is closed by the
// window layer, and a load must have ended or been given up. Null is
// ignored.
void freeAppPanView(PanView *view);

// A new view with its own window showing the same still in the same way
// (stance, enhancement, keep-centred, window state and bars), drawn once.
// Null after printing "makePanViewCopy could not create new PanView.".
PanView *makePanViewCopy(AppBase *app, PanView *view);

// Installs a still the view takes over and gives the view the still's
// suggested stance and no enhancement. A null still leaves the view empty,
// titled "pending". On the window's thread, which is the only writer of a
// view's still; the swap is made under the still mutex, and the open
// dialogs are told (tellAppDialogs) when the still changes.
void setPanViewStill(PanView *view, Still *still);

// Installs a still keeping the stance and enhancement (after an edit); the
// open dialogs are told. On the window's thread.
void replacePanViewStill(PanView *view, Still *still);

// The view's saved keys in the "PanView" section: "ViewYaw", "ViewPitch",
// "ViewRoll", "ViewPower", "ViewBright", "ViewContrast", "ViewWarmth" and
// "ViewSatur", in that order.
#define PANVIEW_KEY_COUNT 8

// Records the view's still name as the last loaded image and writes the
// eight "PanView" keys, in one write of the settings, when the view has a
// window, a still and a name.
void savePanView(PanView *view);

// Reads the eight keys into keys (a missing or empty value reads as 0).
void readPanViewKeys(AppBase *app, double keys[PANVIEW_KEY_COUNT]);

// Gives the view the stance and enhancement of the eight keys, clamped, and
// the colour table that goes with them.
void setPanViewFromKeys(PanView *view, const double keys[PANVIEW_KEY_COUNT]);
