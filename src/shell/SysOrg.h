// SysOrg: the process-wide services every module reaches through the
// application base: the program and data folders, the command line, the
// processor count, the settings store, the Transient folder, the diagnostic
// console, the list of open modeless dialogs and the application timer.
// Made once at start-up, before the first window; used on the user-interface
// thread only.
#pragma once

#include "foundation/Utility.h"
#include "platform/ProgramFiles.h"

class QObject;
class QWidget;
struct Console;
struct Persistent;
struct String;
struct SysOrgSystem;
struct Transient;

// Kinds of modeless dialog; at most one of each is open at a time.
enum {
  DIALOG_ENHANCE = 1,
  DIALOG_GEOGRAPHY = 2,
  DIALOG_PROGRESS = 6,
  DIALOG_RATIO = 8,
  DIALOG_RESIZE = 9,
};

// The identifier and period of the application timer.
enum { SYSORG_TIMER_ID = 980, SYSORG_TIMER_MS = 43 };

struct SysOrg;

// One open modeless dialog.
struct Dialog {
  SysOrg *owner;   // the system organisation that lists it
  Dialog *next;    // the next older dialog, or null
  int type;        // DIALOG_...
  QWidget *handle; // the dialog's window
};

struct SysOrg {
  void *owner;                     // null when made by the start-up code
  String *commandLine;             // a copy of the command line, or null
  char programFolder[PATH_BUFFER]; // the folder of the running program
  char dataFolder[PATH_BUFFER];    // settings, log and Transient folder live here
  Console *console;                // the console while one is open
  Persistent *store;               // the settings store "Skylumen.ini"
  Transient *transient;            // the Transient folder, or null
  Dialog *dialogs;                 // open modeless dialogs, newest first
  int timer;                       // SYSORG_TIMER_ID while the timer runs, else 0
  int cores;                       // logical processors
  bool secondary;                  // runs beside the viewer that holds the program
  void (*tick)();                  // called by the timer; installed by the application
  SysOrgSystem *system;            // the timer object
};

// Makes the record with a copy of the command line (may be null) and chooses
// the folders for the running program (see setSysOrgFolders). Null only when
// the record cannot be allocated.
SysOrg *makeSysOrg(void *owner, const char *commandLine);

// Chooses the folders for the program file programFile: the program folder
// is its folder; the data folder is the same when writable and the program
// is not installed (isProgramInstalled), else "$XDG_CONFIG_HOME/Skylumen"
// (default "~/.config/Skylumen"), created when missing. Returns 0, or -1 when that folder cannot be
// made either (after the warning "Could not create directory for AppData so settings will not be
// saved"; start-up carries on).
int setSysOrgFolders(SysOrg *org, const char *programFile);

// Makes the services: the way background jobs' updates reach the
// user-interface thread, the core count, the settings store, the console
// when Diag, DiagMsg or the test flag is on, the Transient folder ("<data
// folder>/Skylumen_transient64", or one of its own for a secondary viewer)
// and the 43 ms application timer. Returns 0; on a fatal failure (no store, no timer) frees
// the whole SysOrg and returns -1.
int setupSysOrg(SysOrg *org);

// Installs the function the application timer calls on each tick (null for
// none).
void setSysOrgTick(SysOrg *org, void (*tick)());

// Closes every open dialog, then frees the dialog list, the command line,
// the timer, the console (saving its position), the store, the Transient
// folder and the record. Null is ignored.
void freeSysOrg(SysOrg *org);

// Opens the console "Skylumen console window" when on and none is open,
// closes it when off and one is open.
void setSysOrgConsole(SysOrg *org, bool on);

// Lists the dialog at the head of the list. Returns 0; -1 when the list is
// not empty and the type is 0 or a dialog of that type is already listed;
// -3 when the entry cannot be made.
int addSysOrgDialog(SysOrg *org, QWidget *handle, int type);

// Takes the dialog of that handle off the list and frees its entry; an
// unlisted handle only prints "dropSysOrgDialog, dial unfound".
void dropSysOrgDialog(SysOrg *org, QWidget *handle);

// True when a dialog of that type is listed; type 0 asks for any dialog.
bool isSysOrgDialogOpen(SysOrg *org, int type);

// The first listed dialog of that type, or null.
Dialog *findSysOrgDialog(SysOrg *org, int type);

// True when the object an event is addressed to is a listed dialog or lies
// inside one. Such events belong to the dialog: the event loop delivers them
// to it unchanged and applies none of the view windows' own handling.
bool isSysOrgDialogMessage(SysOrg *org, QObject *receiver);

// True when a dialog of that type is listed whose parent is the window.
bool hasSysOrgDialogFor(SysOrg *org, QWidget *window, int type);

// Prints the dialog list on standard output.
void showSysOrgDialogs(SysOrg *org);

// A new list entry, printing "makeDialog '<type>'"; null after "Could not
// malloc for Dialog".
Dialog *makeDialog(SysOrg *org, QWidget *handle, int type);

// Frees one entry, printing "freeDialog '<type>'"; null is ignored.
void freeDialog(Dialog *dialog);

// Frees every entry of the list and empties it.
void freeDialogList(SysOrg *org);
