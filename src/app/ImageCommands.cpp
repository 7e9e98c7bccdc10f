// Image and file commands: loading a picture into a view and the end of a
// load.
#include "app/AppBase.h"
#include "app/AppViews.h"
#include "app/CommandHandlers.h"
#include "app/Commands.h"
#include "app/Notify.h"
#include "app/ViewLoad.h"
#include "foundation/Diag.h"
#include "foundation/Mutex.h"
#include "foundation/String.h"
#include "foundation/Utility.h"
#include "image/Image.h"
#include "shell/MessageBox.h"
#include "shell/SysOrg.h"
#include "shell/Window.h"
#include "still/Still.h"
#include "view/PanView.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

// Asked by runPanLoad when the view's still has unsaved changes. Only a Yes answer lets the load
// go on.
static const char REPLACE_QUESTION[] =
    "The image in this view has been changed (e.g., a new geography setting or fill) but has not "
    "been saved.\n\nDo you want to replace it without saving?\n\nChoose Yes to replace it without "
    "save, or No to return to current view.";

// Shown when startPanViewLoad returns -1 or -3.
static const char BUSY_MESSAGE[] = "Sorry; Skylumen cannot open a new image while another is "
                                   "being loaded; please try again later.";

// The name as a full path from the working folder.
static String *makeFullPath(String *name) {
  // A null name, or one starting with '/', is returned unchanged. Otherwise the working folder is
  // prefixed, e.g. "a.jpg" in /home/x becomes "/home/x/a.jpg". If that fails, the relative name is
  // kept. On success the old String is freed, so callers must use only the returned pointer.
  if (!name || name->chars[0] == '/') return name;
  char folder[PATH_BUFFER];
  if (!getcwd(folder, sizeof folder)) {
    std::printf("AppBase PANLOAD GetFullPathName rc=%d\n", 0);
    return name;
  }
  String *full = makeStringf("%s/%s", folder, name->chars);
  if (!full) {
    std::printf("AppBase PANLOAD bad makeStringc\n");
    return name;
  }
  freeString(name);
  return full;
}

// The parameter is a String owned by this handler. Every path either frees it or hands it to
// deferAppPanViewFile.
int runPanLoad(PanView *view, intptr_t parameter) {
  String *name = reinterpret_cast<String *>(parameter);
  if (name) {
    name = stripwString(name);
    std::printf("filespeclen=%d\n", name ? static_cast<int>(std::strlen(name->chars)) : 0);
  }
  // Any answer but Yes, including a closed box, ends the command and keeps the current picture;
  // the name is freed here.
  if (isStillChanged(view->still) &&
      notifyUserStyled(view->window, getQuestionStyle(), "%s", REPLACE_QUESTION) != IDYES) {
    freeString(name);
    return COMMAND_DONE;
  }
  setWindowCursor(view->window, WINDOW_CURSOR_WAIT);
  name = makeFullPath(name);
  if (DiagTest) std::printf("AppBase PANLOAD: filespec2='%s'\n", name ? name->chars : "");
  // While another view loads (it holds the one progress bar), this load waits
  // for the other to end instead of being dropped.
  AppBase *app = view->appbase;
  // When another view holds the progress dialog, the name passes to deferAppPanViewFile and is not
  // freed here. A null name, or a view that is itself loading, skips this and goes straight to
  // startPanViewLoad.
  if (name && !isPanViewLoading(view) && isSysOrgDialogOpen(app->sysOrg, DIALOG_PROGRESS)) {
    deferAppPanViewFile(app, view, name, ID_PANLOAD);
    return COMMAND_DONE;
  }
  int rc = startPanViewLoad(view, name ? name->chars : nullptr);
  // The name is freed right after startPanViewLoad returns, whatever rc is.
  freeString(name);
  if (rc != 0) {
    if (Diag) std::printf("AppBase PANLOAD: startPanViewLoad rc=%d\n", rc);
    setWindowCursor(view->window, WINDOW_CURSOR_ARROW);
    if (rc == -1 || rc == -3) notifyUser(view->window, "%s", BUSY_MESSAGE);
  }
  return COMMAND_DONE;
}

// The message of a failed load: its two texts.
static void getLoadFailureTexts(int result, const char **first, const char **second) {
  *first = "The selected image could not be loaded";
  // Codes 1002–1004 choose the second text only; 1008 replaces both. Any other code gets a generic
  // pair and a log line.
  switch (result) {
  case 1002:
    *second = "because it could not be found.";
    break;
  case 1003:
    *second = "because it is too big.";
    break;
  case 1004:
    *second = "because of a read error or other problem.";
    break;
  case 1008:
    *first = "No specified or saved image could be loaded";
    *second = "and the Starter image could not be found or is too big";
    break;
  default:
    *first = "Unexpected loadPanViewStill RC reported;";
    *second = "image may not be loadable.";
    std::printf("ID_PANLOAD: unexpected loadPanViewStill rc=%d\n", result);
  }
}

static void reportLoadFailure(PanView *view, int result) {
  if (Diag) std::printf("AppBase PANLOADDONE: load PanViewStill rc=%d\n", result);
  setWindowCursor(view->window, WINDOW_CURSOR_ARROW);
  const char *first, *second;
  getLoadFailureTexts(result, &first, &second);
  // The box has no owner, and the three texts are joined with spaces.
  notifyUser(nullptr, "%s %s %s", first, second,
             "\n\nPlease use 'Image -> Open image' to choose an image to view.");
  // The view is redrawn even after a failure.
  requestAppPanViewDraw(view->appbase, view);
}

static void reportLoadSuccess(PanView *view) {
  setWindowCursor(view->window, WINDOW_CURSOR_ARROW);
  AppBase *app = view->appbase;
  // The cursor is restored before the still is checked, so a load that left no still still gets
  // the arrow back.
  if (!view->still) return;
  // Only a newly loaded still is fitted to its aspect and given the initial zoom; a PVT_PERSIST
  // reload keeps the view's framing.
  if (view->loadkind != PVT_PERSIST) {
    if (Diag) std::printf("Loaded new Still (not PVT_PERSIST); set ratio etc.\n");
    sendWindowMessage(view->window, WM_COMMAND, ID_FITASPECT, 0);
    applyInitZoom(view, app->initZoom);
  } else if (Diag) {
    std::printf("Reloaded a known Still (PVT_PERSIST)\n");
  }
  requestAppPanViewDraw(app, view);
  if (view->still->image && view->still->image->truncated)
    notifyUser(view->window,
               "The picture '%s' is damaged: its picture data end early, and what they miss is "
               "shown grey.",
               view->stillname ? view->stillname->chars : "");
  // 1 means the zenith was filled, 2 the nadir, and any other nonzero value both poles.
  int filled = view->still->autofilled;
  if (filled)
    notifyUser(view->window,
               "The image had %s filled.\n\n(You can turn off the automatic pole fill in "
               "Settings.)",
               filled == 1   ? "its Zenith"
               : filled == 2 ? "its Nadir"
                             : "both poles");
}

int runPanLoadDone(PanView *view, intptr_t) {
  if (view->loadresult != 0)
    reportLoadFailure(view, view->loadresult);
  else
    reportLoadSuccess(view);
  // Runs after the report in either outcome, so a load that runPanLoad deferred for this view goes
  // on once this one has ended.
  resumeAppPanViewFiles(view->appbase, view);
  return COMMAND_DONE;
}
