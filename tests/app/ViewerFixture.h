// A whole viewer in the test process: a program folder of its own (with or
// without the starter pictures), the system organisation, the application
// base with its first view window (offscreen), and the event loop pumped
// until what a test waits for has happened. Message boxes answer at once.
#pragma once

#include "DirectionSphere.h"
#include "TestSupport.h"
#include "app/AppBase.h"
#include "app/AppViews.h"
#include "app/Application.h"
#include "app/commands/Commands.h"
#include "app/commands/WinClient.h"
#include "foundation/Diag.h"
#include "foundation/Persistent.h"
#include "foundation/String.h"
#include "image/Levels.h"
#include "shell/MessageBox.h"
#include "shell/SysOrg.h"
#include "shell/Window.h"
#include "still/Still.h"
#include "view/PanView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

// The application object of the program, kept to the end of the process.
inline void ensureViewerApplication() {
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char name[] = "test_app";
  static char *argv[] = {name, nullptr};
  new QApplication(argc, argv);
}

// Runs the event loop until done() holds or ms pass; true when it held.
inline bool pumpUntil(const std::function<bool()> &done, int ms = 10000) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    usleep(1000);
  }
  return true;
}

// Runs the event loop until the application is idle (app/AppViews.h
// isAppIdle: no job, queued command, redraw or pending save) or ms pass;
// true when it became idle.
inline bool waitAppIdle(AppBase *app, int ms = 20000) {
  // Events already queued are handled first, deferred deletions included.
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  bool idle = pumpUntil([app] { return isAppIdle(app); }, ms);
  if (!idle) std::printf("not idle: %s\n", describeAppBusy(app).c_str());
  return idle;
}

struct ViewerFixture : testing::Test {
  std::string folder; // the program's folder and data folder
  SysOrg *org = nullptr;
  AppBase *app = nullptr;

  void SetUp() override {
    ensureViewerApplication();
    folder = makeScratchDir();
    setMessageBoxAnswer(IDYES);
  }

  void TearDown() override {
    stopViewer();
    setMessageBoxAnswer(0);
    Diag = DiagMsg = DiagTest = 0;
  }

  // Copies the shipped starter pictures into the program's folder.
  void addStarters() {
    for (const char *name : {"Skylumen_starter.jpg", "Skylumen_startmini.jpg"})
      writeWholeFile(folder + "/" + name,
                     readWholeFile(std::string(SKY_SOURCE_DIR) + "/data/" + name));
  }

  // A file in the program's folder; its full path.
  std::string addFile(const std::string &name, const std::string &bytes) {
    std::string path = folder + "/" + name;
    writeWholeFile(path, bytes);
    return path;
  }

  void setSetting(const char *section, const char *key, const char *value) {
    Persistent *store = makePersistent(nullptr, folder.c_str(), "Skylumen");
    savePersistent(store, section, key, value);
    freePersistent(store);
  }

  std::string getSetting(const char *section, const char *key) {
    char value[600] = "";
    Persistent *store = org ? org->store : makePersistent(nullptr, folder.c_str(), "Skylumen");
    readPersistent(store, section, key, value, sizeof value);
    if (!org) freePersistent(store);
    return value;
  }

  // Waits until the application is idle. The limit only guards against a
  // hang: a large picture's load and averaged copies take many seconds under
  // the sanitizers on a busy machine.
  bool waitIdle(int ms = 90000) { return waitAppIdle(app, ms); }

  // Starts the viewer with the command line and waits for the first view's
  // load to end. Returns the first view.
  PanView *startViewer(const char *commandLine) {
    org = makeSysOrg(nullptr, commandLine);
    std::string program = folder + "/Skylumen64";
    setSysOrgFolders(org, program.c_str());
    EXPECT_EQ(setupSysOrg(org), 0);
    installAppWindows();
    app = makeAppBase(org);
    EXPECT_NE(app, nullptr);
    PanView *view = app ? app->views : nullptr;
    EXPECT_TRUE(waitForLoad(view));
    return view;
  }

  // Waits until the view's load has ended and everything it set off is done.
  bool waitForLoad(PanView *view) { return view && waitIdle() && !isPanViewLoading(view); }

  // Sends a command to the view's window and runs what it sets off, until
  // the application is idle.
  void command(PanView *view, int id, intptr_t parameter = 0) {
    send(view, id, parameter);
    EXPECT_TRUE(waitIdle()) << "command " << id;
  }

  // Sends a command to the view's window and returns at once.
  static void send(PanView *view, int id, intptr_t parameter = 0) {
    sendWindowMessage(view->window, WM_COMMAND, static_cast<uintptr_t>(id), parameter);
  }

  // A smooth view of a panorama gets its averaged copies in the background
  // after its first drawing, and every view is drawn anew when they are
  // ready: waits for all that, so that a test counting drawings is not
  // surprised by it. Views without copies to make go on at once.
  void settleViewLevels(PanView *view) {
    ASSERT_TRUE(waitIdle());
    if (!view->smooth || !view->smoothlater || !isStillSphere(view->still)) return;
    ASSERT_NE(findImageLevels(view->still->image), nullptr);
  }

  // Closes every window as the user would and frees the viewer.
  void stopViewer() {
    if (app) {
      setMessageBoxAnswer(IDYES);
      while (app->views) {
        PanView *view = app->views;
        Window *window = view->window;
        dropAppPanView(app, view);
        destroyWindow(window);
        EXPECT_TRUE(waitIdle());
      }
      freeAppBase(app);
      app = nullptr;
    }
    if (org) {
      freeSysOrg(org);
      org = nullptr;
    }
  }
};
