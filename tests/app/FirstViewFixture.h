// A viewer with its first view showing a still of the test's choosing, and
// the means to work its modeless dialogs as a person would: type into their
// fields, press their buttons, read their lines and colours.
#pragma once

#include "GreyStill.h"
#include "ViewerFixture.h"

#include "app/view/ViewLife.h"
#include "shell/DialogBox.h"

#include <QLineEdit>
#include <QPushButton>
#include <string>

struct FirstViewFixture : ViewerFixture {
  PanView *view = nullptr;

  void SetUp() override {
    ViewerFixture::SetUp();
    addStarters();
    view = startViewer(nullptr);
    command(view, ID_REDRAWNOW);
    settleViewLevels(view);
  }

  void show(Still *still) {
    setPanViewStill(view, still);
    command(view, ID_REDRAWNOW);
  }

  // The open dialog of that kind, or null.
  DialogBox *dialogOf(int kind) {
    Dialog *d = findSysOrgDialog(org, kind);
    return d ? getDialogBox(d->handle) : nullptr;
  }

  // Replaces the field's text as typing over a selection does.
  static void type(DialogBox *box, int id, const char *text) {
    auto *edit = qobject_cast<QLineEdit *>(getDialogItem(box, id));
    ASSERT_NE(edit, nullptr) << "no field " << id;
    edit->selectAll();
    if (text[0])
      edit->insert(QString::fromUtf8(text));
    else
      edit->del();
  }

  static void press(DialogBox *box, int id) {
    auto *button = qobject_cast<QPushButton *>(getDialogItem(box, id));
    ASSERT_NE(button, nullptr) << "no button " << id;
    button->click();
    EXPECT_TRUE(waitAppIdle(getAppBase()));
  }

  static std::string text(DialogBox *box, int id) {
    char line[600];
    getDialogItemText(box, id, line, sizeof line);
    return line;
  }

  static bool isRed(DialogBox *box, int id) {
    uint32_t colour = 0;
    getDialogItemColours(box, id, &colour, nullptr);
    return colour == 0xc00000;
  }
};
