// Image and file commands: choosing a picture to open, loading it into a
// view and the end of a load.
#include "app/AppBase.h"
#include "app/AppViews.h"
#include "app/Notify.h"
#include "app/commands/CommandHandlers.h"
#include "app/commands/Commands.h"
#include "app/commands/Folder.h"
#include "app/view/ViewLoad.h"
#include "foundation/Diag.h"
#include "foundation/Mutex.h"
#include "foundation/Result.h"
#include "foundation/String.h"
#include "foundation/Utility.h"
#include "image/Image.h"
#include "shell/FileSelector.h"
#include "shell/MessageBox.h"
#include "shell/SysOrg.h"
#include "shell/Window.h"
#include "still/Still.h"
#include "view/PanView.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

// Shown by runPanLoad when the view's still has unsaved changes; only Yes lets the new load go on.
static const char REPLACE_QUESTION[] =
    "The image in this view has been changed (e.g., a new geography setting or fill) but has not "
    "been saved.\n\nDo you want to replace it without saving?\n\nChoose Yes to replace it without "
    "save, or No to return to current view.";

static const char BUSY_MESSAGE[] = "Sorry; Skylumen cannot open a new image while another is "
                                   "being loaded; please try again later.";

// Asks for a picture and posts it to the view's window as command.
static int openChosenPicture(PanView *view, int command) {
  // The busy check comes before the file dialog, so no choice is made that could not be loaded.
  if (isPanViewLoading(view)) {
    notifyUser(nullptr, "%s", BUSY_MESSAGE);
    return COMMAND_DONE;
  }
  // The dialog starts in the folder of the last loaded image, or with an empty path when there is
  // none.
  char path[PATH_BUFFER] = "";
  String *last = getAppImageLoad(view->appbase);
  if (last) {
    copyChars(path, last->chars, sizeof path);
    stripPathFileName(path);
    freeString(last);
  }
  if (selectFile(getWindowHandle(view->window), SELECT_IMAGE, path) != SELECT_CHOSEN) {
    if (Diag) std::printf("No image file selected\n");
    return COMMAND_DONE;
  }
  if (Diag) std::printf("Selected image file '%s'\n", path);
  // The new String goes with the posted message; runPanLoad takes it for ID_PANLOAD.
  postWindowCommand(view->window, command, reinterpret_cast<intptr_t>(makeStringc(path)));
  return COMMAND_DONE;
}

int runPanOpen(PanView *view, intptr_t) {
  return openChosenPicture(view, ID_PANLOAD);
}

int runPanOpenNew(PanView *view, intptr_t) {
  return openChosenPicture(view, ID_NEWVIEW);
}

// The name as a full path from the working folder.
static String *makeFullPath(String *name) {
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

// Owns the posted String. Every path frees it except the deferral, which passes it to
// deferAppPanViewFile.
int runPanLoad(PanView *view, intptr_t parameter) {
  String *name = reinterpret_cast<String *>(parameter);
  if (name) {
    name = stripwString(name);
    std::printf("filespeclen=%d\n", name ? static_cast<int>(std::strlen(name->chars)) : 0);
  }
  if (isStillChanged(view->still) &&
      notifyUserStyled(view->window, getQuestionStyle(), "%s", REPLACE_QUESTION) != IDYES) {
    freeString(name);
    return COMMAND_DONE;
  }
  setWindowCursor(view->window, WINDOW_CURSOR_WAIT);
  name = makeFullPath(name);
  // Must come after makeFullPath, because the recorded step holds a full path; comparing a
  // relative name would drop a step that led here.
  forgetPanViewFolderStep(view, name ? name->chars : nullptr);
  if (DiagTest) std::printf("AppBase PANLOAD: filespec2='%s'\n", name ? name->chars : "");
  // While another view loads (it holds the one progress bar), this load waits
  // for the other to end instead of being dropped.
  AppBase *app = view->appbase;
  // This view is idle but the progress dialog is open, so another view is loading; the name is
  // kept and loaded later, when runPanLoadDone calls resumeAppPanViewFiles.
  if (name && !isPanViewLoading(view) && isSysOrgDialogOpen(app->sysOrg, DIALOG_PROGRESS)) {
    deferAppPanViewFile(app, view, name, ID_PANLOAD);
    return COMMAND_DONE;
  }
  int rc = startPanViewLoad(view, name ? name->chars : nullptr);
  freeString(name);
  // Results -1 and -3 tell the user the program is busy; other nonzero results only restore the
  // cursor.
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
  // 1002, 1003 and 1004 keep the first text and get their own reason; 1008 replaces both texts;
  // any other result gets generic texts and a console line.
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
  const char *more = "\n\nPlease use 'Image -> Open image' to choose an image to view.";
  const String *name = view->load.loadfailname;
  // A pipe, device or socket is refused before anything is read from it.
  if (view->load.loadfailrc == RESULT_NOT_REGULAR && name)
    notifyUser(nullptr, "The selected image '%s' could not be loaded because it %s.%s", name->chars,
               describeResult(RESULT_FILE, RESULT_NOT_REGULAR), more);
  else if (name && result >= 1002 && result <= 1004)
    notifyUser(nullptr, "The selected image '%s' could not be loaded %s%s", name->chars, second,
               more);
  else
    notifyUser(nullptr, "%s %s %s", first, second, more);
  requestAppPanViewDraw(view->appbase, view);
}

static void reportLoadSuccess(PanView *view) {
  setWindowCursor(view->window, WINDOW_CURSOR_ARROW);
  AppBase *app = view->appbase;
  if (!view->still) return;
  // After a preview the window was fitted and zoomed when the preview came.
  if (view->load.loadkind != PVT_PERSIST && view->load.preview == 0) {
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
  // 1 means the zenith, 2 the nadir, and any other nonzero value both poles.
  int filled = view->still->autofilled;
  if (filled)
    notifyUser(view->window,
               "The image had %s filled.\n\n(You can turn off the automatic pole fill in "
               "Settings.)",
               filled == 1   ? "its Zenith"
               : filled == 2 ? "its Nadir"
                             : "both poles");
}

// A picture reached by stepping through its folder that could not be
// loaded is skipped: the user is told, and the step goes on past it.
static bool skipFolderPicture(PanView *view, int result) {
  int step = 0;
  // Taking the step always erases it, so one failed load causes at most one skip; a further skip
  // needs a new step recorded by stepPanViewFolder.
  String *path = takePanViewFolderStep(view, &step);
  // Only results 1002 to 1004 are skipped; other failures, and loads not reached by a step, go to
  // reportLoadFailure.
  bool skip = path && result >= 1002 && result <= 1004;
  if (skip) {
    setWindowCursor(view->window, WINDOW_CURSOR_ARROW);
    requestAppPanViewDraw(view->appbase, view);
    notifyUser(view->window, "'%s' was skipped: %s.", path->chars,
               describeResult(RESULT_VIEW, result));
    // Repeating FIRST or LAST would choose the same failing file again, so the search continues in
    // that direction from it: if the first, a.jpg, fails, NEXT from a.jpg leads to b.jpg.
    if (step == FOLDER_FIRST) step = FOLDER_NEXT;
    if (step == FOLDER_LAST) step = FOLDER_PREV;
    // Skips chain until a load succeeds or no picture is left, in which case stepPanViewFolder
    // posts nothing.
    stepPanViewFolder(view, path->chars, step);
  }
  freeString(path);
  return skip;
}

int runPanLoadDone(PanView *view, intptr_t) {
  if (view->load.loadresult == 0) {
    // Erases the step only when it led to the name now loaded; a step taken while this end was on
    // its way is kept.
    endPanViewFolderStep(view, view->stillname ? view->stillname->chars : nullptr);
    reportLoadSuccess(view);
  } else if (!skipFolderPicture(view, view->load.loadresult)) {
    reportLoadFailure(view, view->load.loadresult);
  }
  // Runs after both success and failure, so a load deferred by runPanLoad waits for no longer than
  // this load.
  resumeAppPanViewFiles(view->appbase, view);
  return COMMAND_DONE;
}
