// Worker: the one way the program runs work off the window's thread.
//
// A job runs its work function on a thread of its own. Whatever the work
// makes stays in the job's data, which nothing else writes while the work
// runs; the window's thread learns of it through the job's update function,
// which the work asks for (postJobUpdate) and which runs once more after the
// work has returned. So the window's thread stays the only writer of what it
// draws: it takes what the job made and installs it.
//
// The owner of a job (the code that started it) may cancel it (the work sees
// isJobCancelled and stops soon), wait for it with a time limit, and must
// finally let it go with dropJob: a dropped job gets no more updates, and
// its data is freed once its thread has ended, whichever comes last. This is
// also how an owner that goes away first (a window closed, a dialog gone)
// leaves its job behind safely.
//
// Updates reach the window's thread through the poster the window layer
// installs (setJobPoster); without one (a program without windows) they run
// at once on the job's own thread.
#pragma once

#include <atomic>

struct Job;

// What a job does. Kinds are constant tables that outlive their jobs.
struct JobKind {
  const char *name;             // for diagnostics
  int (*work)(Job *job);        // on the job's thread; returns the job's result
  void (*update)(Job *job);     // on the window's thread, or null for none
  void (*freeData)(void *data); // frees the job's data when the job goes, or null
  bool detached;                // nobody waits for it: not pending, not waited for at the end
};

// Starts the job's work on a new thread with the data. Returns the job, held
// by the caller until dropJob; null when the thread cannot start (the data
// then stays the caller's, and freeData is not called).
Job *startJob(const JobKind *kind, void *data);

// The data the job was started with.
void *getJobData(const Job *job);

// The value the work stores its progress in: NaN until it knows, then 0 to
// 1. A progress bar reads it while the job lives.
std::atomic<double> *getJobProgress(Job *job);

// Asks for the job's update function on the window's thread. Calls made
// before an earlier one is delivered are merged into it. Any thread.
void postJobUpdate(Job *job);

// Asks the work to stop; it sees isJobCancelled from now on. Any thread.
void cancelJob(Job *job);

// True once the job has been cancelled or dropped. Any thread.
bool isJobCancelled(const Job *job);

// True once the work function has returned (its result is known).
bool isJobFinished(const Job *job);

// The work function's result; 0 while it runs.
int getJobResult(const Job *job);

// Waits until the work has returned or the milliseconds have passed.
// Returns 0 when it has returned, 1 when the time ran out, -2 for null.
int waitJob(Job *job, int milliseconds);

// The owner lets the job go: it is cancelled, gets no further updates, and
// is freed (with its data) once its thread has ended. Null is ignored.
void dropJob(Job *job);

// The jobs that are not detached and whose work runs or whose update is
// still to be delivered: 0 when no background work is pending.
int countPendingJobs();

// Cancels every job that is not detached.
void cancelAllJobs();

// Waits until no job that is not detached has its work running, or the
// milliseconds have passed. Returns 0 when none runs, 1 when the time ran
// out.
int waitAllJobs(int milliseconds);

// Installs how updates reach the window's thread: post(run, arg) must call
// run(arg) there exactly once, or discard(arg) when it never will (the
// program ends first). Null goes back to running updates on the job's
// thread.
void setJobPoster(void (*post)(void (*run)(void *), void (*discard)(void *), void *arg));
