// Skylumen: the launcher. Starts the viewer built for the running kernel
// from its own folder with the same arguments.
#include "foundation/Utility.h"
#include "launcher/Launcher.h"
#include "platform/ProgramFiles.h"
#include "shell/ShellApp.h"

int main(int argc, char **argv) {
  bool stub = argc > 1 && readLauncherOptions(argc - 1, argv + 1);
  // The stub console is a window: it needs the application object.
  if (stub && makeShellApp(argv[0]) < 0) stub = false;
  char folder[PATH_BUFFER];
  stripPathFileName(getProgramFile(folder, sizeof folder));
  int rc = runLauncher(folder, argc, argv, stub);
  freeShellApp();
  return rc;
}
