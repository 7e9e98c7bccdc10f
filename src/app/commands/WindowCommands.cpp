// The view window's own commands: the files named on a command line (this
// start's own, or a later start's handed over) and the closing of a view
// window, with Exit.
#include "app/commands/WindowCommands.h"

#include "app/AppBase.h"
#include "app/AppViews.h"
#include "app/Application.h"
#include "app/Notify.h"
#include "app/commands/CommandHandlers.h"
#include "app/commands/Commands.h"
#include "app/view/StillReads.h"
#include "app/view/ViewLoad.h"
#include "foundation/Diag.h"
#include "foundation/String.h"
#include "foundation/Utility.h"
#include "shell/Instance.h"
#include "shell/MessageBox.h"
#include "shell/Window.h"
#include "still/Still.h"
#include "view/PanView.h"
#include "view/ViewName.h"

#include <cstdio>
#include <cstring>
#include <vector>

// --- The command line ---

void openCommandLineFiles(PanView *view, const String *line, bool startup) {
  const char *text = line ? line->chars : "";
  if (Diag && text[0]) std::printf("Commandline: '%s'\n", text);
  std::vector<char> rest(text, text + std::strlen(text) + 1);
  char word[TOKEN_BUFFER];
  int files = 0;
  for (;;) {
    bool quoted = nextCommandToken(rest.data(), word);
    if (!word[0] && !quoted) break;
    if (!word[0] || word[0] == '-') continue;
    String *name = makeStringc(word);
    int command = startup && files == 0 ? ID_PANLOAD : ID_NEWVIEW;
    postWindowCommand(view->window, command, reinterpret_cast<intptr_t>(name));
    files++;
  }
  if (startup && files == 0) postWindowCommand(view->window, ID_PANLOAD, 0);
}

int runStartup(PanView *view, intptr_t parameter) {
  String *line = reinterpret_cast<String *>(parameter);
  openCommandLineFiles(view, line, true);
  freeString(line);
  return COMMAND_DONE;
}

int runCommandLine(PanView *view, intptr_t parameter) {
  String *line = reinterpret_cast<String *>(parameter);
  openCommandLineFiles(view, line, false);
  freeString(line);
  return COMMAND_DONE;
}

bool takeCommandLineHandOff(PanView *view, const CopyData *data) {
  if (!data || data->id != INSTANCE_COMMANDLINE_ID || !data->data) return false;
  raiseWindow(view->window);
  String *line = makeStringc(static_cast<const char *>(data->data));
  postWindowCommand(view->window, ID_COMMANDLINE, reinterpret_cast<intptr_t>(line));
  return true;
}

// --- Closing ---

// Asks whether the view's changed picture may be dropped, naming it and
// raising its window, since Exit asks this of every window in turn. True
// for Yes.
static bool askExitWithoutSaving(PanView *view) {
  static const char QUESTION[] =
      "has been changed (e.g., a new geography setting or fill) but has not been saved.\n\nDo you "
      "want to exit without saving?\n\nChoose Yes to exit, or No to return to Skylumen.";
  raiseWindow(view->window);
  String *name = getPanViewFileName(view);
  int answer = name ? notifyUserStyled(view->window, getQuestionStyle(),
                                       "The image '%s' in this view %s", name->chars, QUESTION)
                    : notifyUserStyled(view->window, getQuestionStyle(),
                                       "The image in this view %s", QUESTION);
  freeString(name);
  return answer == IDYES;
}

int runExit(PanView *view, intptr_t) {
  closeAppPanViews(view->appbase);
  return COMMAND_DONE;
}

bool closePanViewWindow(PanView *view) {
  AppBase *app = view->appbase;
  Window *window = view->window;
  // A load is given up: the window closes at once.
  cancelPanViewLoad(view);
  if (view->load.savejob || isStillRead(view->still)) {
    notifyUser(window, "A background task is running for this window and therefore it cannot "
                       "be closed.  Please cancel the task (or wait for it to end) and then try "
                       "again.");
    return false;
  }
  if (isStillChanged(view->still) && isAppStillShownOnce(app, view->still) &&
      !askExitWithoutSaving(view))
    return false;
  dropAppPanView(app, view);
  return true;
}
