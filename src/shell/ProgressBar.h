// ProgressBar: the small modeless dialog that shows how far a job on a worker
// thread has got: "<text>: <n>%" and a bar. The job only stores a fraction
// from 0 to 1 in the bar's progress value; a 43 ms tick on the user-interface
// thread reads it. The dialog shows itself only once two ticks have accepted
// a value, so short jobs never show it. When the job ends it calls
// closeProgressBar with its result: the result is stored where the starter
// asked, the done command is posted to the owner, and the dialog closes.
//
// At most one bar exists at a time: it is listed in the dialog list as
// DIALOG_PROGRESS. The dialog has no close box; Escape does nothing; only
// Cancel, when asked for, marks the job cancelled.
#pragma once

#include <atomic>
#include <cstdint>

class QWidget;
struct SysOrg;
struct ProgressBarSystem;

// The identifier of the bar's timer and its period, and of its Cancel button.
enum { PROGRESS_TIMER_ID = 981, PROGRESS_TIMER_MS = 43, PROGRESS_CANCEL_ID = 91 };

struct ProgressBar {
  SysOrg *org;                  // gives the dialog list
  QWidget *owner;               // owner of the dialog, receiver of the done command
  int32_t done;                 // command posted to the owner when the bar closes
  int32_t *result;              // where closeProgressBar stores the result
  char text[61];                // the job's name; "progress" when none was given
  QWidget *dialog;              // the dialog, null once it has gone
  bool cancelled;               // Cancel was pressed
  bool shown;                   // the dialog has been made visible
  bool complete;                // the progress value has reached 1
  int timer;                    // PROGRESS_TIMER_ID while the tick runs
  std::atomic<double> progress; // written by the job: NaN until its first value, then 0..1
  std::atomic<double> *source;  // the value the tick reads: progress, or the job's own
  double last;                  // the last value a tick accepted
  int32_t ticks;                // ticks that accepted a value
  ProgressBarSystem *system;    // the dialog's widgets and the shared end of the bar
};

// Makes the hidden dialog owned by owner (a window or dialog that handles
// WM_COMMAND), titled "Skylumen - <text>", with a Cancel button when cancel is
// set, and starts its tick. done 0 posts no command. Returns the bar, or null on any failure
// (another bar open, no application, no memory): then no result is stored and no command posted.
// User-interface thread only.
ProgressBar *makeProgressBar(SysOrg *org, QWidget *owner, const char *text, bool cancel, int done,
                             int32_t *result);

// The value the job stores its progress in; null for a null bar.
std::atomic<double> *getProgressBarValue(ProgressBar *bar);

// Makes the bar show the value a job keeps itself (platform/Worker.h
// getJobProgress), which must outlive the bar; null goes back to the bar's
// own value.
void setProgressBarSource(ProgressBar *bar, std::atomic<double> *value);

// True when Cancel was pressed or the dialog has gone; a null bar reads as
// cancelled. Any thread.
bool isProgressBarCancelled(ProgressBar *bar);

// Ends the job's use of the bar, exactly once per bar, from the job's thread
// or from the starter when the job could not start. When the dialog is still
// there: stores result, posts the done command to the owner, closes the
// dialog and waits until it has gone. When the dialog went first (its owner
// closed, the program ended): does nothing else. Either way the bar is freed
// and must not be used again. Null is ignored.
void closeProgressBar(ProgressBar *bar, int result);

// Closes the bar of a job given up (cancelled): no result is stored and no
// command posted. Otherwise as closeProgressBar. Null is ignored.
void abandonProgressBar(ProgressBar *bar);

// One tick of the bar (the timer's work; tests may call it). Returns the
// percentage shown, or -1 when nothing changed.
int tickProgressBar(ProgressBar *bar);
