/*
 * Starts programs with an argument vector through posix_spawnp, with standard input on /dev/null,
 * and hands each started process to a detached reaper job that blocks in waitpid until it ends. A
 * watched opener gets a watch job instead. The watch polls the opener for up to OPENER_WATCH_MS.
 * If the opener ends in that time, the watch collects it and records whether it failed; otherwise
 * it passes the pid to a reaper. When the job finishes, its finishing step reports a failure
 * through the caller's callback and drops the job. Its free step deletes the watch data.
 */
#include "platform/Launch.h"

#include "platform/Worker.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

int reapProgram(Job *job) {
  // The pid travels in the job's data pointer, packed there by reapLater, so the job owns no
  // memory.
  pid_t pid = static_cast<pid_t>(reinterpret_cast<intptr_t>(getJobData(job)));
  int status;
  // A wait interrupted by a signal is retried; any other error ends the job.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return 0;
}

const JobKind REAP_JOB = {"reapProgram", reapProgram, nullptr, nullptr, true};

std::atomic<int> programsStarted{0};

// Nobody waits for the program: a job of its own reaps it when it ends.
void reapLater(pid_t pid) {
  // The handle is dropped at once; the job runs on by itself until waitpid returns.
  Job *reaper = startJob(&REAP_JOB, reinterpret_cast<void *>(static_cast<intptr_t>(pid)));
  dropJob(reaper);
}

// Starts the program; its process id in pid. Returns 0, or -1 (printed).
int spawnProgram(const char *const argv[], pid_t *pid) {
  if (!argv || !argv[0]) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  int rc = posix_spawnp(pid, argv[0], &actions, nullptr, const_cast<char *const *>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    std::printf("Could not start '%s': %s\n", argv[0], std::strerror(rc));
    return -1;
  }
  programsStarted++;
  return 0;
}

int spawnOpener(const char *target, pid_t *pid) {
  if (!target || !target[0]) return -1;
  const char *opener = std::getenv("SKYLUMEN_OPENER");
  const char *argv[] = {opener && opener[0] ? opener : "xdg-open", target, nullptr};
  return spawnProgram(argv, pid);
}

// An opener watched for its first moments.
struct OpenerWatch {
  pid_t pid;
  bool failed; // it ended unsuccessfully within the watch
  std::string failure;
  void (*tell)(const char *failure);
};

// The period of the watch's look at the opener.
const int OPENER_POLL_MS = 10;

int watchOpener(Job *job) {
  OpenerWatch *w = static_cast<OpenerWatch *>(getJobData(job));
  // With OPENER_WATCH_MS at 3000 and 10 ms steps, there are at most 300 looks. A cancelled job
  // stops early and hands the pid to a reaper.
  for (int waited = 0; waited < OPENER_WATCH_MS && !isJobCancelled(job); waited += OPENER_POLL_MS) {
    int status = 0;
    pid_t got = waitpid(w->pid, &status, WNOHANG);
    if (got < 0 && errno == EINTR) continue;
    if (got == w->pid || got < 0) {
      // Exit status 0 is success; exit 3 or death by a signal is failure. A waitpid error ends the
      // watch with no failure.
      w->failed = got == w->pid && !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
      if (w->failed) std::printf("The opener ended without success (status %d)\n", status);
      return 0;
    }
    usleep(OPENER_POLL_MS * 1000);
  }
  // Still running: a program was found and is at work.
  reapLater(w->pid);
  return 0;
}

void tellOpenerFailure(Job *job) {
  if (!isJobFinished(job)) return;
  OpenerWatch *w = static_cast<OpenerWatch *>(getJobData(job));
  if (w->failed && w->tell) w->tell(w->failure.c_str());
  dropJob(job);
}

void freeOpenerWatch(void *data) {
  delete static_cast<OpenerWatch *>(data);
}

const JobKind WATCH_JOB = {"watchOpener", watchOpener, tellOpenerFailure, freeOpenerWatch, false};

} // namespace

int countProgramsStarted() {
  return programsStarted.load();
}

int startProgram(const char *const argv[]) {
  pid_t pid = -1;
  if (spawnProgram(argv, &pid) != 0) return -1;
  reapLater(pid);
  return 0;
}

int openWithDesktop(const char *target) {
  pid_t pid = -1;
  if (spawnOpener(target, &pid) != 0) return -1;
  reapLater(pid);
  return 0;
}

int openWithDesktopWatched(const char *target, const char *failure,
                           void (*failed)(const char *failure)) {
  pid_t pid = -1;
  if (spawnOpener(target, &pid) != 0) return -1;
  // The failure text is copied into the watch, so the caller's buffer need not outlive this call.
  OpenerWatch *w = new (std::nothrow) OpenerWatch{pid, false, failure ? failure : "", failed};
  if (!w || !startJob(&WATCH_JOB, w)) {
    delete w;
    // Without a watch the opener is still reaped, and the call still returns 0.
    reapLater(pid);
  }
  return 0;
}
