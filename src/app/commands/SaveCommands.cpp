// Saving the picture of a view: over its own file, under a chosen name (as
// it is, resized, or a picture of the view), the resize-and-save dialog, and
// opening the view's file in the desktop's program for it.
#include "app/AppBase.h"
#include "app/AppViews.h"
#include "app/Notify.h"
#include "app/commands/CommandHandlers.h"
#include "app/commands/CommandTests.h"
#include "app/commands/Commands.h"
#include "app/dialogs/SizeBox.h"
#include "app/view/StillReads.h"
#include "app/view/ViewLife.h"
#include "foundation/Diag.h"
#include "foundation/Result.h"
#include "foundation/String.h"
#include "foundation/Utility.h"
#include "image/HEIF.h"
#include "platform/Worker.h"
#include "shell/FileSelector.h"
#include "shell/ProgressBar.h"
#include "shell/SysOrg.h"
#include "shell/Window.h"
#include "still/Exif.h"
#include "still/Still.h"
#include "still/StillEdit.h"
#include "still/StillWrite.h"
#include "view/PanView.h"
#include "view/ViewName.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

// Why a save failed, in words.
static const char *describeSaveFailure(int rc, const char *path) {
  if (rc == -25) return "Skylumen saves JPEG files only: the name must end in .jpg or .jpeg";
  return describeFileResult(rc, path);
}

// Tells the user how the save of x by y pels to path went (why: the failure
// in words); a success is remembered as the last saved image.
static void reportSave(PanView *view, const char *path, int rc, int x, int y, const char *why) {
  if (rc != 0) {
    std::printf("writeStillFile rc=%d for '%s'\n", rc, path);
    notifyUser(view->window,
               "Sorry, an error occurred while saving image to '%s' (rc=%d).\n\nReason: %s.", path,
               rc, why);
    return;
  }
  std::printf("Image file saved: %s\n", path);
  saveAppImageSave(view->appbase, path);
  notifyUser(view->window, "Image successfully saved to '%s' (%d x %d).", path, x, y);
}

// The still turned so that the view's direction is its centre, when it is a
// 360 still and SaveUnYaw is on: a new still (or the same one with one more
// holder) with the yaw left over in *yaw; null when not turned. A piece of
// a sphere placed on it (a phone's partial photosphere) is not turned: that
// would write the whole sphere in place of its file's picture data; the
// view it is saved with becomes its initial view instead.
static Still *unyawForSave(PanView *view, Still *still, const char *banner, double *yaw) {
  if (!isStill360(still) || still->cropped || !view->appbase->saveUnYaw) return nullptr;
  *yaw = view->stance.yaw;
  if (Diag) std::printf("%s\n  unyaw yaw=%f\n", banner, *yaw);
  Still *turned = nullptr;
  return unyawStill(still, yaw, &turned) == 0 ? turned : nullptr;
}

// The view shows the turned still from now on, looking the same way.
static void showTurnedStill(PanView *view, Still *turned, double yaw) {
  if (turned == view->still)
    freeStill(turned);
  else
    replacePanViewStill(view, turned);
  view->stance.yaw = yaw;
  undrawAppPanViews(view->appbase);
  requestAppPanViewDraw(view->appbase, view);
}

static int getStillWidth(const Still *still) {
  return still && still->image ? static_cast<int>(still->image->x) : 0;
}
static int getStillHeight(const Still *still) {
  return still && still->image ? static_cast<int>(still->image->y) : 0;
}

// --- The save as a job ---

namespace {

// A save: the still's records are made ready on the window's thread; the
// pels are encoded (when they changed) and the file written by the job,
// which holds the still and marks it read meanwhile.
struct SaveJob {
  PanView *view; // for the window's thread only
  Still *still;  // held
  StillWriteParts *parts;
  std::string path;
  int x, y;        // the picture's size
  int rc;          // writeStillParts's result
  std::string why; // a failure in words, taken where the system's reason was noted
};

int hacerPanSave(Job *job) {
  SaveJob *s = static_cast<SaveJob *>(getJobData(job));
  std::atomic<double> *progress = getJobProgress(job);
  progress->store(0.1); // the bar shows for a save that takes a while
  s->rc = writeStillParts(s->still, s->parts, s->path.c_str());
  if (s->rc != 0) s->why = describeSaveFailure(s->rc, s->path.c_str());
  endStillRead(s->still);
  progress->store(1);
  return s->rc;
}

void freeSaveJob(void *data) {
  SaveJob *s = static_cast<SaveJob *>(data);
  letGoStill(s->still);
  freeStillWriteParts(s->parts);
  delete s;
}

void endPanSave(Job *job) {
  if (!isJobFinished(job)) return;
  SaveJob *s = static_cast<SaveJob *>(getJobData(job));
  PanView *view = s->view;
  if (s->rc == 0) {
    s->still->changed = 0;
    s->still->filesize = getFileSizeByName(s->path.c_str());
  }
  ProgressBar *bar = view->load.savebar;
  view->load.savejob = nullptr;
  view->load.savebar = nullptr;
  closeProgressBar(bar, s->rc);
  reportSave(view, s->path.c_str(), s->rc, s->x, s->y, s->why.c_str());
  dropJob(job);
}

const JobKind SAVE_JOB = {"hacerPanSave", hacerPanSave, endPanSave, freeSaveJob, false};

} // namespace

// Records the view's stance as the still's initial view and writes it to
// path as a job; the result is told when it ends. A view saves one picture
// at a time.
static void saveWithStance(PanView *view, Still *still, ::stance s, const char *path,
                           const char *fn) {
  int rc = updateStillDataFromStance(still, &s);
  if (rc < 0) std::printf("%s updateStillDataFromStance rc=%d\n", fn, rc);
  SaveJob *job = new (std::nothrow) SaveJob{view,
                                            keepStill(still),
                                            prepareStillWrite(still),
                                            path,
                                            getStillWidth(still),
                                            getStillHeight(still),
                                            0,
                                            ""};
  if (!job || !job->parts) {
    if (job) freeSaveJob(job);
    reportSave(view, path, -3, 0, 0, describeSaveFailure(-3, path));
    return;
  }
  beginStillRead(still, STILL_READ_SAVE);
  SysOrg *org = view->appbase ? view->appbase->sysOrg : nullptr;
  // Without a bar (another job shows one) the save goes on all the same.
  view->load.savebar =
      makeProgressBar(org, getWindowHandle(view->window), "Saving image", false, 0, nullptr);
  view->load.savejob = startJob(&SAVE_JOB, job);
  if (view->load.savejob) {
    setProgressBarSource(view->load.savebar, getJobProgress(view->load.savejob));
    return;
  }
  endStillRead(still);
  freeSaveJob(job);
  ProgressBar *bar = view->load.savebar;
  view->load.savebar = nullptr;
  abandonProgressBar(bar);
  reportSave(view, path, -3, 0, 0, describeSaveFailure(-3, path));
}

// A view saves one picture at a time.
static bool refuseSecondSave(PanView *view) {
  if (!view->load.savejob) return false;
  notifyUser(view->window, "Sorry; this image is being saved; please try again when that is done.");
  return true;
}

// A changed picture from a HEIC or AVIF file is not written over its file:
// says so and offers the JPEG copy. True when it did.
static bool refuseHEIFSave(PanView *view) {
  if (isPanViewLoading(view) || !hasStillFile(view) || !isStillChanged(view->still) ||
      !isHEIFFileName(view->stillname->chars))
    return false;
  notifyUser(view->window,
             "'%s' is a HEIC or AVIF picture, which Skylumen reads but does not write.\n\n"
             "Please save a JPEG copy with \"Save image as ...\".",
             view->stillname->chars);
  return true;
}

int runPanSave(PanView *view, intptr_t) {
  if (refuseHEIFSave(view)) return COMMAND_DONE;
  if (isPanViewLoading(view) || !canSaveStill(view)) return COMMAND_DONE;
  if (refuseStillRead(view, view->still) || refuseSecondSave(view)) return COMMAND_DONE;
  String *name = getPanViewName(view);
  if (!name) return COMMAND_DONE;
  double yaw = 0;
  Still *turned = unyawForSave(view, view->still, "PANSAVE unyaw...", &yaw);
  if (turned) showTurnedStill(view, turned, yaw);
  saveWithStance(view, view->still, view->stance, name->chars, "PANSAVE");
  freeString(name);
  return COMMAND_DONE;
}

int runPanSaveAs(PanView *view, intptr_t) {
  if (isPanViewLoading(view) || !view->still) return COMMAND_DONE;
  postWindowCommand(view->window, ID_PANSAVEFX, reinterpret_cast<intptr_t>(holdStill(view->still)));
  return COMMAND_DONE;
}

int runPanResize(PanView *view, intptr_t) {
  if (isPanViewLoading(view) || !view->still) return COMMAND_DONE;
  if (Diag) std::printf("SizeBox ...\n");
  if (!makeSizeBox(view->appbase, view)) std::printf("makeSizeBox failed\n");
  return COMMAND_DONE;
}

// What a save of work from a view showing source is: its name's suffix, and
// whether it is the picture as it is or a picture of the view.
struct SaveKind {
  const char *suffix;
  bool asIs, viewSave;
};

static SaveKind getSaveKind(Still *source, Still *work) {
  int sx = getStillWidth(source), sy = getStillHeight(source);
  int wx = getStillWidth(work), wy = getStillHeight(work);
  bool resized = wx != sx || wy != sy;
  SaveKind k = {"", false, false};
  if (Diag) {
    std::printf("ID_PANSAVEFX viewproj=%d workproj=%d\n", int(source->proj), int(work->proj));
    std::printf("             viewsphr=%d worksphr=%d\n", isStillSphere(source) ? 1 : 0,
                isStillSphere(work) ? 1 : 0);
    if (resized) std::printf("ID_PANSAVEFX Resize: stx=%d sty=%d wsx=%d wsy=%d\n", sx, sy, wx, wy);
  }
  if (work == source) {
    k.asIs = true;
  } else if (isStill360(source)) {
    if (2 * sy != sx && 2 * wy == wx)
      k.suffix = "_sphere";
    else if (isStill360(work))
      k.suffix = "_resize";
    else
      k = {"_view", false, true};
  } else {
    double sf = getExifNumber(source->exif, META_FOCAL35);
    double wf = getExifNumber(work->exif, META_FOCAL35);
    if (Diag) {
      std::printf("ID_PANSAVEFX2: sfocal  =%g wfocal  =%g\n",
                  getExifNumber(source->exif, META_FOCAL), getExifNumber(work->exif, META_FOCAL));
      std::printf("ID_PANSAVEFX2: sFocal35=%g wFocal35=%g\n", sf, wf);
    }
    if (std::isnan(sf) || std::isnan(wf) || sf != wf)
      k = {"_view", false, true};
    else if (resized)
      k.suffix = "_resize";
  }
  if (Diag)
    std::printf("resize=%d viewsave=%d asis=%d\n", resized ? 1 : 0, k.viewSave ? 1 : 0,
                k.asIs ? 1 : 0);
  return k;
}

// The save selector's start: the folder and extension of the last saved
// image, else the folder of the view's file and "jpg"; the name proposed is
// the view's base name with the suffix.
static void getSaveStart(PanView *view, const char *suffix, char *path, char *name) {
  String *saved = getAppImageSave(view->appbase);
  String *folder = saved ? nullptr : getPanViewFolder(view);
  const char *ext = "jpg";
  path[0] = 0;
  if (saved) {
    copyChars(path, saved->chars, PATH_BUFFER);
    stripPathFileName(path);
    if (*getPathExt(getPathFileName(saved->chars))) ext = getPathExt(getPathFileName(saved->chars));
  } else if (folder) {
    copyChars(path, folder->chars, PATH_BUFFER);
  }
  String *base = getPanViewTitleName(view, '_');
  std::snprintf(name, PATH_BUFFER, "%s%s.%s", base ? base->chars : "", suffix, ext);
  freeString(base);
  freeString(saved);
  freeString(folder);
}

int runPanSaveFx(PanView *view, intptr_t parameter) {
  Still *work = reinterpret_cast<Still *>(parameter);
  Still *source = view->still;
  if (!work || !source || !work->image || !source->image) {
    freeStill(work);
    return COMMAND_DONE;
  }
  if ((work == source && refuseStillRead(view, source)) || refuseSecondSave(view)) {
    freeStill(work);
    return COMMAND_DONE;
  }
  SaveKind kind = getSaveKind(source, work);
  char path[PATH_BUFFER], name[PATH_BUFFER];
  getSaveStart(view, kind.suffix, path, name);
  if (saveFile(getWindowHandle(view->window), SELECT_JPEG, path, name) != SELECT_CHOSEN) {
    if (Diag) std::printf("No file selected for PANSAVE\n");
    freeStill(work);
    return COMMAND_DONE;
  }
  if (Diag) std::printf("File selected for Save/Snap: %s\n", path);
  ::stance s = view->stance;
  double yaw = 0;
  Still *turned = unyawForSave(view, work, "PANSAVEFX unyaw...", &yaw);
  if (turned) {
    freeStill(work);
    work = turned;
    s.yaw = yaw;
  }
  // Only the picture itself, turned, replaces what the view shows; a copy
  // leaves the view as it was.
  if (kind.asIs && turned) showTurnedStill(view, holdStill(work), yaw);
  saveWithStance(view, work, s, path, "PANSAVEFX");
  freeStill(work);
  return COMMAND_DONE;
}

int runViewWith(PanView *view, intptr_t) {
  if (LogExtra) wlog("winclient: ID_VIEWWITH");
  String *name = getPanViewName(view);
  if (name) {
    char failure[PATH_BUFFER + 100];
    std::snprintf(failure, sizeof failure, "Sorry, no program could be started to show '%s'.",
                  name->chars);
    openForUser(view->window, name->chars, failure);
  }
  freeString(name);
  return COMMAND_DONE;
}
