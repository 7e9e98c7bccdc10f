#include "platform/Launch.h"

#include "platform/Worker.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char **environ;

namespace {

int reapProgram(Job *job) {
  pid_t pid = static_cast<pid_t>(reinterpret_cast<intptr_t>(getJobData(job)));
  int status;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return 0;
}

const JobKind REAP_JOB = {"reapProgram", reapProgram, nullptr, nullptr, true};

std::atomic<int> programsStarted{0};

} // namespace

int countProgramsStarted() {
  return programsStarted.load();
}

int startProgram(const char *const argv[]) {
  if (!argv || !argv[0]) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, const_cast<char *const *>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    std::printf("Could not start '%s': %s\n", argv[0], std::strerror(rc));
    return -1;
  }
  programsStarted++;
  // Nobody waits for the program: a job of its own reaps it when it ends.
  Job *reaper = startJob(&REAP_JOB, reinterpret_cast<void *>(static_cast<intptr_t>(pid)));
  dropJob(reaper);
  return 0;
}

int openWithDesktop(const char *target) {
  if (!target || !target[0]) return -1;
  const char *opener = std::getenv("SKYLUMEN_OPENER");
  const char *argv[] = {opener && opener[0] ? opener : "xdg-open", target, nullptr};
  return startProgram(argv);
}
