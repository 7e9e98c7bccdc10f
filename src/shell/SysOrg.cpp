/*
 * Builds and tears down the process-wide SysOrg record. makeSysOrg zeroes it and picks the
 * folders. setupSysOrg then adds the job poster, core count, settings store, console, Transient
 * folder and a Qt timer, and freeSysOrg closes the dialogs and undoes it all. Alongside sits a
 * singly linked list of modeless dialogs: addSysOrgDialog pushes at the head, dropSysOrgDialog
 * unlinks by handle, and lookups go by type, parent or widget ancestry. setupSysOrg must follow
 * makeSysOrg, and when it fails the record is already freed.
 */
#include "shell/SysOrg.h"

#include "foundation/Diag.h"
#include "foundation/Memory.h"
#include "foundation/Persistent.h"
#include "foundation/Product.h"
#include "foundation/String.h"
#include "foundation/Transient.h"
#include "shell/Console.h"
#include "shell/EventQueue.h"
#include "shell/ShellApp.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

struct SysOrgSystem {
  QTimer *timer;
};

// Pointers are shown as 32-bit numbers in the dialog list printouts.
static int low32(const void *p) {
  // Casting through uintptr_t and then to int keeps only the low 32 bits, so two pointers may
  // print alike.
  return static_cast<int>(reinterpret_cast<uintptr_t>(p));
}

SysOrg *makeSysOrg(void *owner, const char *commandLine) {
  SysOrg *org = static_cast<SysOrg *>(memAlloc(sizeof(SysOrg)));
  if (!org) {
    std::printf("Could not malloc for SysOrg\n");
    return nullptr;
  }
  // Zeroing leaves dialogs, console, store, transient and system null and timer 0, which the free
  // functions and setupSysOrg rely on.
  std::memset(org, 0, sizeof *org);
  org->owner = owner;
  if (commandLine) org->commandLine = makeStringc(commandLine);
  char program[PATH_BUFFER];
  // The result is not checked, so the record is returned even when no data folder could be chosen.
  setSysOrgFolders(org, getProgramFile(program, sizeof program));
  return org;
}

// Makes the folder and its missing parents; true when it exists afterwards.
static bool makeFolders(const char *folder) {
  char path[PATH_BUFFER];
  copyChars(path, folder, sizeof path);
  // Starting past the first character skips the root slash, and each later slash is cut in turn,
  // so "/a/b/c" makes "/a", "/a/b", then "/a/b/c". Failures such as an existing folder are ignored
  // and settled by the stat below.
  for (char *p = path + 1; *p; p++) {
    if (*p != '/') continue;
    *p = 0;
    mkdir(path, 0700);
    *p = '/';
  }
  mkdir(path, 0700);
  struct stat st;
  return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// The user's configuration folder, "$XDG_CONFIG_HOME" or "~/.config".
static void getConfigFolder(char *folder, int size) {
  const char *xdg = std::getenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is ignored, as is an empty one.
  if (xdg && xdg[0] == '/') {
    copyChars(folder, xdg, size);
    return;
  }
  const char *home = std::getenv("HOME");
  std::snprintf(folder, size, "%s/.config", home ? home : "");
}

int setSysOrgFolders(SysOrg *org, const char *programFile) {
  if (!org || !programFile) return -1;
  copyChars(org->programFolder, programFile, sizeof org->programFolder);
  stripPathFileName(org->programFolder);
  copyChars(org->dataFolder, org->programFolder, sizeof org->dataFolder);
  // An empty program folder counts as not portable, so the config folder is used.
  bool portable = org->programFolder[0] && !isProgramInstalled(org->programFolder);
  if (portable && isdirwrite(org->programFolder)) return 0;
  char config[PATH_BUFFER];
  getConfigFolder(config, sizeof config);
  int n = std::snprintf(org->dataFolder, sizeof org->dataFolder, "%s/%s", config, SKYLUMEN_PRODUCT);
  // A truncated path is refused rather than created under a clipped name.
  bool fits = n > 0 && n < static_cast<int>(sizeof org->dataFolder);
  if (fits && makeFolders(org->dataFolder) && isdirwrite(org->dataFolder)) return 0;
  showWarningBox(SKYLUMEN_PRODUCT,
                 "Could not create directory for AppData so settings will not be saved");
  return -1;
}

// Starts the application timer; false when there is no event loop to run it.
static bool startSysOrgTimer(SysOrg *org) {
  if (!QCoreApplication::instance()) return false;
  SysOrgSystem *sys = static_cast<SysOrgSystem *>(memAlloc(sizeof(SysOrgSystem)));
  if (!sys) return false;
  // The timer has no parent; stopSysOrgTimer deletes it.
  sys->timer = new QTimer();
  sys->timer->setTimerType(Qt::PreciseTimer);
  // org->tick is read on every timeout, so setSysOrgTick can change or clear it while the timer
  // runs.
  sys->timer->callOnTimeout([org]() {
    if (org->tick) org->tick();
  });
  sys->timer->start(SYSORG_TIMER_MS);
  org->system = sys;
  org->timer = SYSORG_TIMER_ID;
  return true;
}

static void stopSysOrgTimer(SysOrg *org) {
  // There is nothing to stop when the timer never started, so freeSysOrg works on a record whose
  // setup failed early.
  if (!org->system) return;
  delete org->system->timer;
  memFree(org->system);
  org->system = nullptr;
  org->timer = 0;
}

int setupSysOrg(SysOrg *org) {
  if (!org) return -1;
  installJobPoster();
  if (LogExtra) wlog("setupSysOrg get cores ...");
  long cores = sysconf(_SC_NPROCESSORS_ONLN);
  // sysconf gives -1 on failure, so at least one core is recorded.
  org->cores = cores > 0 ? static_cast<int>(cores) : 1;
  if (LogExtra) wlog("setupSysOrg makePersistent ...");
  org->store = makePersistent(org, org->dataFolder, SKYLUMEN_PRODUCT);
  if (!org->store) {
    wlog("setupSysOrg could not makePersistent");
    // The record is freed here, so the caller must drop its pointer on -1.
    freeSysOrg(org);
    return -1;
  }
  bool con = Diag || DiagMsg || DiagTest;
  if (LogExtra) wlog("setupSysOrg console con=%d ...", con ? 1 : 0);
  setSysOrgConsole(org, con);
  if (LogExtra) wlog("setupSysOrg makeTransient ...");
  // The transient folder belongs to the viewer that made it: a viewer
  // running beside the one that holds the program has one of its own.
  char transientName[48] = "Skylumen_transient";
  // A secondary viewer's name gets its process id, e.g. "Skylumen_transient_1234_", so it never
  // shares the primary's folder.
  if (org->secondary)
    std::snprintf(transientName, sizeof transientName, "Skylumen_transient_%d_",
                  static_cast<int>(getpid()));
  org->transient = makeTransient(org, org->dataFolder, transientName);
  // A missing Transient folder is only reported, and setup carries on.
  if (!org->transient) {
    wlog("setupSysOrg could not makeTransient");
    std::printf("Error trying to make Transient folder for SysOrg\n");
    std::printf("Some things (e.g., show location) may not work\n");
  }
  if (LogExtra) wlog("setupSysOrg SetTimer ...");
  if (!startSysOrgTimer(org)) {
    wlog("setupSysOrg could not SetTimer");
    std::printf("Could not create application timer\n");
    freeSysOrg(org);
    return -1;
  }
  return 0;
}

void setSysOrgTick(SysOrg *org, void (*tick)()) {
  if (org) org->tick = tick;
}

// Asks each open dialog to close. A dialog normally takes itself off the
// list as it closes; one that does not is taken off here.
static void closeSysOrgDialogs(SysOrg *org) {
  // Each pass shortens the list: either closing the dialog dropped its own entry and changed the
  // head, or the check below unlinks it.
  while (org->dialogs) {
    Dialog *head = org->dialogs;
    QWidget *handle = head->handle;
    if (handle) handle->close();
    if (org->dialogs == head) {
      org->dialogs = head->next;
      freeDialog(head);
    }
  }
}

void freeSysOrg(SysOrg *org) {
  if (!org) return;
  // Dialogs are closed while the store, console and timer still exist.
  closeSysOrgDialogs(org);
  freeDialogList(org);
  freeString(org->commandLine);
  stopSysOrgTimer(org);
  freeConsole(org->console);
  freePersistent(org->store);
  freeTransient(org->transient);
  memFree(org);
}

void setSysOrgConsole(SysOrg *org, bool on) {
  if (!org) return;
  if (on && !org->console) {
    char title[64];
    std::snprintf(title, sizeof title, "%s console window", SKYLUMEN_PRODUCT);
    org->console = makeConsole(org, org->store, title);
  } else if (!on && org->console) {
    freeConsole(org->console);
    org->console = nullptr;
  }
}

// --- Dialog list ---

Dialog *makeDialog(SysOrg *org, QWidget *handle, int type) {
  std::printf("makeDialog '%d'\n", type);
  Dialog *d = static_cast<Dialog *>(memAlloc(sizeof(Dialog)));
  if (!d) {
    std::printf("Could not malloc for Dialog\n");
    return nullptr;
  }
  d->owner = org;
  d->next = nullptr;
  d->type = type;
  d->handle = handle;
  return d;
}

void freeDialog(Dialog *dialog) {
  if (!dialog) return;
  std::printf("freeDialog '%d'\n", dialog->type);
  memFree(dialog);
}

void freeDialogList(SysOrg *org) {
  if (!org) return;
  if (Diag) std::printf("freeDialogList start\n");
  while (org->dialogs) {
    Dialog *d = org->dialogs;
    org->dialogs = d->next;
    freeDialog(d);
  }
  if (Diag) std::printf("freeDialogList end\n");
}

int addSysOrgDialog(SysOrg *org, QWidget *handle, int type) {
  if (!org) return -1;
  if (DiagTest) {
    std::printf("addSysOrgDialog diallist pre:\n");
    showSysOrgDialogs(org);
  }
  // The duplicate check runs only on a non-empty list, so an empty list accepts any type, even 0.
  // Once one dialog is open, type 0 is refused.
  if (org->dialogs && (type == 0 || findSysOrgDialog(org, type))) return -1;
  Dialog *d = makeDialog(org, handle, type);
  if (!d) return -3;
  d->next = org->dialogs;
  org->dialogs = d;
  if (DiagTest) {
    std::printf("addSysOrgDialog diallist post:\n");
    showSysOrgDialogs(org);
  }
  return 0;
}

void dropSysOrgDialog(SysOrg *org, QWidget *handle) {
  if (!org) return;
  if (Diag) std::printf("dropSysOrgDialog start\n");
  Dialog **link = &org->dialogs;
  while (*link && (*link)->handle != handle) link = &(*link)->next;
  if (!*link) {
    std::printf("dropSysOrgDialog, dial unfound\n");
    return;
  }
  Dialog *d = *link;
  *link = d->next;
  freeDialog(d);
  if (DiagTest) {
    std::printf("dropSysOrgDialog diallist post:\n");
    showSysOrgDialogs(org);
  }
}

bool isSysOrgDialogOpen(SysOrg *org, int type) {
  if (!org || !org->dialogs) return false;
  // Type 0 matches any entry, but only when the list is not empty.
  return type == 0 || findSysOrgDialog(org, type) != nullptr;
}

Dialog *findSysOrgDialog(SysOrg *org, int type) {
  if (!org) return nullptr;
  for (Dialog *d = org->dialogs; d; d = d->next)
    if (d->type == type) return d;
  return nullptr;
}

bool isSysOrgDialogMessage(SysOrg *org, QObject *receiver) {
  if (!org || !receiver || !receiver->isWidgetType()) return false;
  QWidget *widget = static_cast<QWidget *>(receiver);
  for (Dialog *d = org->dialogs; d; d = d->next)
    if (d->handle && (widget == d->handle || d->handle->isAncestorOf(widget))) return true;
  return false;
}

bool hasSysOrgDialogFor(SysOrg *org, QWidget *window, int type) {
  if (!org || !window) return false;
  for (Dialog *d = org->dialogs; d; d = d->next)
    if (d->type == type && d->handle && d->handle->parentWidget() == window) return true;
  return false;
}

void showSysOrgDialogs(SysOrg *org) {
  if (!org || !org->dialogs) {
    std::printf("  showSysOrgDialogs: diallist is empty\n");
    return;
  }
  std::printf("  showSysOrgDialogs 0: head32=%d\n", low32(org->dialogs));
  int i = 1;
  for (Dialog *d = org->dialogs; d; d = d->next, i++)
    std::printf("  showSysOrgDialogs %d: type=%d addr32=%d, handle32=%d\n", i, d->type, low32(d),
                low32(d->handle));
  std::printf("showSysOrgDialogs done\n");
}
