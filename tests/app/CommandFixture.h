// A viewer whose image and file commands are driven from the test: file
// selectors and message boxes answer at once, pictures are loaded into the
// first view by ID_PANLOAD (from a folder of pictures of the test's own),
// and programs the viewer starts for the user (browser, map and picture
// viewers) are replaced by one that records its argument.
#pragma once

#include "ViewerFixture.h"
#include "app/view/ViewLoad.h"
#include "foundation/Utility.h"
#include "shell/FileSelector.h"
#include "still/Still.h"

#include <cstdlib>
#include <string>
#include <sys/stat.h>

struct CommandFixture : ViewerFixture {
  PanView *view = nullptr;
  std::string opened; // the file where the recording opener writes its argument
  std::string pics;   // a folder of pictures for the test

  void SetUp() override {
    ViewerFixture::SetUp();
    addStarters();
    opened = folder + "/opened.txt";
    // The file appears whole, renamed into place once written.
    std::string opener =
        addFile("opener.sh", "#!/bin/sh\nprintf '%s' \"$1\" > '" + opened + ".part' && mv '" +
                                 opened + ".part' '" + opened + "'\n");
    chmod(opener.c_str(), 0755);
    setenv("SKYLUMEN_OPENER", opener.c_str(), 1);
    view = startViewer(nullptr);
    pics = folder + "/pics";
    mkdir(pics.c_str(), 0755);
  }

  void TearDown() override {
    stopFileSelectorAnswers();
    unsetenv("SKYLUMEN_OPENER");
    ViewerFixture::TearDown();
  }

  // A picture in the folder pics; its full path.
  std::string addPicture(const std::string &name, const std::string &bytes) {
    writeWholeFile(pics + "/" + name, bytes);
    return pics + "/" + name;
  }

  // Loads the file into the first view as ID_PANLOAD does; true when loaded.
  bool load(const std::string &path) {
    command(view, ID_PANLOAD, reinterpret_cast<intptr_t>(makeStringc(path.c_str())));
    return waitForLoad(view) && view->load.loadresult == 0 && view->still;
  }

  // What the recording opener was last given (waiting for the program,
  // which runs on its own, to write it).
  std::string lastOpened() {
    pumpUntil([this] { return isFileExisting(opened.c_str()); }, 20000);
    return readWholeFile(opened);
  }

  std::string lastMessage() { return getLastMessageBoxText(); }

  // Presses (as the context menu's press point) the canvas pel x, y from the
  // bottom.
  void press(int x, int y) {
    view->window->mouse->pressX = x;
    view->window->mouse->pressY = y;
  }
};
