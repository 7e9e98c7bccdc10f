#include "app/Startup.h"

#include "app/AppBase.h"
#include "app/AppViews.h"
#include "app/Application.h"
#include "app/Notify.h"
#include "app/Update.h"
#include "app/commands/CommandHandlers.h"
#include "app/commands/Commands.h"
#include "app/commands/WinClient.h"
#include "app/view/StillReads.h"
#include "app/view/ViewLoad.h"
#include "foundation/Diag.h"
#include "foundation/Memory.h"
#include "foundation/Persistent.h"
#include "foundation/Product.h"
#include "foundation/Replacement.h"
#include "foundation/String.h"
#include "foundation/Utility.h"
#include "platform/Worker.h"
#include "shell/Console.h"
#include "shell/Instance.h"
#include "shell/MessageBox.h"
#include "shell/SysOrg.h"
#include "shell/Window.h"
#include "still/Still.h"
#include "view/PanView.h"

#include <QApplication>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

// --- The command line ---

bool readViewerOptions(const char *commandLine) {
  std::vector<char> line(commandLine ? commandLine : "",
                         (commandLine ? commandLine : "") +
                             std::strlen(commandLine ? commandLine : "") + 1);
  bool logMsg = false;
  char word[TOKEN_BUFFER];
  for (;;) {
    bool quoted = nextCommandToken(line.data(), word);
    if (!word[0] && !quoted) break;
    if (word[0] != '-') continue;
    if (isEqualNoCase(word, "-diag")) Diag = 1;
    if (isEqualNoCase(word, "-diagmsg")) Diag = DiagMsg = 1;
    if (isEqualNoCase(word, "-logextra")) LogExtra = 1;
    if (isEqualNoCase(word, "-logall")) LogExtra = 1;
    if (isEqualNoCase(word, "-logmsg") || isEqualNoCase(word, "-logall")) logMsg = true;
    if (isEqualNoCase(word, "-test")) Diag = DiagTest = 1;
  }
  return logMsg;
}

// A word as the command-line reader reads it back.
static std::string quoteCommandWord(const std::string &word) {
  bool plain =
      !word.empty() && word.find(' ') == std::string::npos && word[0] != '"' && word[0] != '\'';
  if (plain) return word;
  std::string quoted = "\"";
  for (char c : word) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

String *makeCommandLine(int argc, char **argv, bool absolute) {
  std::string line;
  char folder[PATH_BUFFER];
  bool haveFolder = getcwd(folder, sizeof folder) != nullptr;
  for (int i = 1; i < argc; i++) {
    std::string word = argv[i];
    if (absolute && haveFolder && !word.empty() && word[0] != '-' && word[0] != '/')
      word = std::string(folder) + "/" + word;
    if (!line.empty()) line += ' ';
    line += quoteCommandWord(word);
  }
  return makeStringc(line.c_str());
}

// How long the end of the run waits for background jobs asked to stop.
static const int JOBS_STOP_MS = 300;

static bool isViewerIdle() {
  return isAppIdle(getAppBase());
}

// A later start's hand-off goes to the newest view window.
static void deliverHandOff(const CopyData *data) {
  AppBase *app = getAppBase();
  PanView *view = app ? app->views : nullptr;
  if (view && view->window)
    sendWindowMessage(view->window, WM_COPYDATA, data->id, reinterpret_cast<intptr_t>(data));
}

// --- Start-up and teardown ---

static int fatal(const char *text) {
  notifyFatal(text);
  return 0;
}

// Names the log and writes its first line when logging was asked for.
static void openViewerLog(SysOrg *org, bool logMsg) {
  char name[PATH_BUFFER + 32];
  std::snprintf(name, sizeof name, "%s/%s-log.txt", org->dataFolder, SKYLUMEN_PRODUCT);
  if (Diag) std::printf("logfile: '%s'\n", name);
  nameLog(name);
  if (logMsg || LogExtra) {
    String *now = makeStringNow();
    if (now)
      wlog("----- log start %s -----", now->chars);
    else
      wlog("----- log start -----");
    freeString(now);
  }
  if (logMsg) LogMsg = 1;
}

static void closeViewerLog() {
  if (LogMsg || LogExtra) {
    String *now = makeStringNow();
    if (now)
      wlog("----- log close %s -----", now->chars);
    else
      wlog("----- log close -----");
    freeString(now);
    LogMsg = LogExtra = 0;
  }
}

// A settings file that is there but cannot be used (a folder, unreadable,
// read-only, too large) is left alone; the user learns that changes will not
// be kept.
static void warnUnusableSettings(SysOrg *org) {
  if (checkPersistentFile(org->store) != -1) return;
  notifyUser(nullptr,
             "The settings file '%s' cannot be read or written, so Skylumen uses its default "
             "settings and cannot keep any change to them.",
             org->store->file);
}

// The event loop, with its closing lines.
static void runViewerLoop(QApplication &application) {
  if (DiagTest)
    std::printf("WinMain addr=%08x (%d)\n",
                static_cast<unsigned>(reinterpret_cast<uintptr_t>(&runViewer)),
                static_cast<int>(reinterpret_cast<uintptr_t>(&runViewer)));
  if (Diag) std::printf("WinMain starting message loop ...\n");
  if (LogExtra) wlog("winmain starting message loop ...");
  int code = application.exec();
  if (code != 0) {
    std::printf("Message loop done; exit code=%d\n", code);
    if (LogExtra) wlog("winmain message loop done; exit code=%d", code);
  } else if (LogExtra) {
    wlog("winmain message loop done");
  }
}

// The viewer's claim on the program: 1 when this start is the viewer, 0
// after handing its command line to the running viewer (this start then
// ends), -1 when the running viewer did not take it in time (this start then
// runs beside it, as a secondary viewer).
static int claimViewer(int argc, char **argv) {
  if (claimInstance() != 0) return 1;
  String *handOff = makeCommandLine(argc, argv, true);
  int sent = sendToRunningInstance(handOff ? handOff->chars : "", INSTANCE_WAIT_MS);
  freeString(handOff);
  if (sent == 0) return 0;
  std::fprintf(stderr,
               "%s: the running viewer did not take this start's files within %d seconds; "
               "opening a window of its own.\n",
               SKYLUMEN_PRODUCT, INSTANCE_WAIT_MS / 1000);
  return -1;
}

// The end of the run: every job is asked to stop and waited for briefly;
// what does not stop in time holds nothing of the program's.
static void stopViewerJobs() {
  cancelAllJobs();
  if (waitAllJobs(JOBS_STOP_MS) != 0) std::printf("Some background jobs were left running\n");
}

int runViewer(int argc, char **argv) {
  Vista = 1;
  removeReplacementsOnSignal();
  String *line = makeCommandLine(argc, argv, false);
  bool logMsg = readViewerOptions(line ? line->chars : "");
  // A run without a diagnostic option prints to the console alone, once it
  // is shown; the terminal or journal that started the viewer stays quiet.
  if (!Diag && !DiagMsg && !DiagTest && !LogExtra && !logMsg) quietConsoleOutput(true);
  int claim = claimViewer(argc, argv);
  if (claim == 0) {
    freeString(line);
    return 0;
  }
  static int qtArgc = 1;
  static char *qtArgv[] = {argv[0], nullptr};
  QApplication application(qtArgc, qtArgv);
  SysOrg *org = makeSysOrg(nullptr, line && line->chars[0] ? line->chars : nullptr);
  freeString(line);
  if (!org) return fatal("Could not create application SysOrg module; restart?");
  org->secondary = claim < 0;
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  std::setvbuf(stderr, nullptr, _IONBF, 0);
  openViewerLog(org, logMsg);
  if (LogExtra) wlog("winmain setupSysOrg ...");
  if (setupSysOrg(org) < 0) return fatal("Could not set up SysOrg module; restart?");
  if (LogExtra) wlog("winmain makeAppBase ...");
  installAppWindows();
  AppBase *app = makeAppBase(org);
  if (!app) return fatal("Could not create application base module; restart?");
  if (LogExtra) wlog("winmain initialise Common controls");
  warnUnusableSettings(org);
  if (!org->secondary) startInstanceListener(deliverHandOff, isViewerIdle);
  runViewerLoop(application);
  stopInstanceListener();
  closeViewerLog();
  stopAppUpdateCheck();
  stopViewerJobs();
  freeAppBase(app);
  freeSysOrg(org);
  if (DiagTest && memInUse() != 0)
    notifyUser(nullptr, "Bytes unfreed: %d", static_cast<int>(memInUse()));
  wlog(nullptr);
  return 0;
}
