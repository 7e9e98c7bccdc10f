#include "launcher/Launcher.h"

#include "foundation/Diag.h"
#include "foundation/Product.h"
#include "foundation/String.h"
#include "foundation/Utility.h"
#include "shell/Console.h"
#include "shell/ShellApp.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <vector>

extern char **environ;

bool readLauncherOptions(int count, char *const *args) {
  bool stub = false;
  for (int i = 0; i < count; i++) {
    const char *word = args[i];
    if (word[0] != '-') continue;
    if (isEqualNoCase(word, "-diag")) {
      Diag = 1;
    } else if (isEqualNoCase(word, "-diagmsg")) {
      DiagMsg = 1;
      Diag = 1;
    } else if (isEqualNoCase(word, "-test")) {
      DiagTest = 1;
      Diag = 1;
    } else if (isEqualNoCase(word, "-diagstub")) {
      stub = true;
    }
  }
  return stub;
}

int getMachineBits(const char *machine) {
  // The 64-bit machines the kernel names; a 64-bit kernel running a process
  // with a 32-bit personality names its 32-bit machine instead.
  static const char *const wide[] = {"x86_64",  "aarch64", "arm64",     "ppc64",       "ppc64le",
                                     "riscv64", "s390x",   "mips64",    "loongarch64", "sparc64",
                                     "alpha",   "ia64",    "aarch64_be"};
  for (const char *name : wide)
    if (machine && std::strcmp(machine, name) == 0) return 64;
  return 32;
}

int getKernelBits() {
  struct utsname names;
  if (uname(&names) != 0) return static_cast<int>(8 * sizeof(void *));
  return getMachineBits(names.machine);
}

int getLauncherTarget(const char *folder, int kernelBits, char *out, int size) {
  int n = std::snprintf(out, static_cast<size_t>(size), "%s/%s%s", folder, SKYLUMEN_PRODUCT,
                        kernelBits == 64 ? "64" : "32");
  return n > 0 && n < size ? 0 : -1;
}

// The file actions that give the new program the descriptors outputs as its
// standard output and error.
static int setSpawnOutputs(posix_spawn_file_actions_t *actions, const int *outputs) {
  if (!outputs) return 0;
  if (posix_spawn_file_actions_adddup2(actions, outputs[0], 1) != 0) return -1;
  return posix_spawn_file_actions_adddup2(actions, outputs[1], 2) != 0 ? -1 : 0;
}

int startLauncherTarget(const char *target, int count, char *const *args, const int *outputs) {
  std::vector<char *> argv(args, args + count);
  argv.insert(argv.begin(), const_cast<char *>(target));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  int rc = posix_spawn_file_actions_init(&actions);
  if (rc == 0 && setSpawnOutputs(&actions, outputs) < 0) rc = EINVAL;
  pid_t pid;
  if (rc == 0) rc = posix_spawn(&pid, target, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc == 0) return 0;
  std::printf("winstub could not start '%s': %s\n", target, std::strerror(rc));
  return -1;
}

// Prints the line naming the target and the arguments it gets.
static void printLauncherStart(const char *target, int count, char *const *args) {
  std::printf("About to start: '%s'\n", target);
  if (count <= 0) return;
  String *line = makeStringCommandLine(count, args);
  if (line) std::printf("   Commandline: '%s'\n", line->chars);
  freeString(line);
}

// Finds the viewer for the kernel and starts it with the arguments; outputs
// as startLauncherTarget takes them. Returns 0 or -1.
static int startLauncherViewer(const char *folder, int count, char *const *args,
                               const int *outputs) {
  char target[PATH_BUFFER];
  if (getLauncherTarget(folder, getKernelBits(), target, sizeof target) < 0 ||
      !isFileExisting(target)) {
    std::printf("winstub cound not find exe: '%s'\n", target);
    return -1;
  }
  printLauncherStart(target, count, args);
  std::fflush(stdout);
  return startLauncherTarget(target, count, args, outputs);
}

// The stub console's run: the console shows every line, the viewer gets the
// standard output and error the launcher was given (the console goes when
// the launcher ends), and the pause box keeps the console up to be read.
static int runLauncherStub(const char *folder, int count, char *const *args) {
  int outputs[2] = {fcntl(1, F_DUPFD_CLOEXEC, 3), fcntl(2, F_DUPFD_CLOEXEC, 3)};
  char title[64];
  std::snprintf(title, sizeof title, "%s stub console window", SKYLUMEN_PRODUCT);
  Console *console = makeConsole(nullptr, nullptr, title);
  std::printf("WinStub ... ");
  std::printf("%s stub is %d-bit under %d-bit\n", SKYLUMEN_PRODUCT,
              static_cast<int>(8 * sizeof(void *)), getKernelBits());
  bool haveOutputs = outputs[0] >= 0 && outputs[1] >= 0;
  int rc = startLauncherViewer(folder, count, args, haveOutputs ? outputs : nullptr);
  if (rc == 0) showWarningBox(SKYLUMEN_PRODUCT, "Exit-stub pause ...");
  freeConsole(console);
  for (int fd : outputs)
    if (fd >= 0) close(fd);
  return rc;
}

int runLauncher(const char *folder, int argc, char *const *argv, bool stub) {
  int count = argc > 1 ? argc - 1 : 0;
  if (stub) return runLauncherStub(folder, count, argv + 1);
  std::printf("WinStub ... ");
  return startLauncherViewer(folder, count, argv + 1, nullptr);
}
