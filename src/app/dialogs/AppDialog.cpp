/*
 * Gives the application's modeless dialogs their shared behaviour. It keeps them in the SysOrg
 * dialog list, gives them a product title, places them at a fixed offset from the owner's frame
 * and colours their fields. tellAppDialogs sends each listed dialog a command about a view.
 * getAppDialogWindow lets a dialog check that its view is still shown.
 */
#include "app/dialogs/AppDialog.h"

#include "app/AppBase.h"
#include "foundation/Product.h"
#include "shell/DialogBox.h"
#include "shell/SysOrg.h"
#include "shell/Window.h"

#include <QPointer>
#include <QWidget>

#include <cstdio>
#include <vector>

void tellAppDialogs(AppBase *app, PanView *view, int command) {
  SysOrg *org = app ? app->sysOrg : nullptr;
  if (!org || !view) return;
  // A dialog told may close and leave the list: the handles are taken first,
  // and each is told only while it is still listed.
  std::vector<QPointer<QWidget>> handles;
  for (Dialog *d = org->dialogs; d; d = d->next) handles.push_back(d->handle);
  // QPointer becomes null when its widget is destroyed, so a dialog that an earlier send destroyed
  // is skipped.
  for (const QPointer<QWidget> &handle : handles)
    if (handle) sendWidgetCommand(handle, command, reinterpret_cast<intptr_t>(view));
}

void addAppDialog(AppBase *app, DialogBox *box, int kind) {
  // With no app, a null list is passed to addSysOrgDialog and its nonzero code is printed.
  int rc = addSysOrgDialog(app ? app->sysOrg : nullptr, box->handle, kind);
  if (rc != 0) std::printf("addAppDialog failed; rc=%d\n", rc);
}

void dropAppDialog(AppBase *app, DialogBox *box) {
  if (app && box) dropSysOrgDialog(app->sysOrg, box->handle);
}

void setAppDialogTitle(DialogBox *box, const char *what) {
  char title[100];
  // snprintf cuts a long title to 99 characters plus the terminator.
  std::snprintf(title, sizeof title, "%s - %s", SKYLUMEN_PRODUCT, what);
  setDialogTitle(box, title);
}

// Where a dialog over the owner opens.
static QPoint getAppDialogPlace(QWidget *owner) {
  // frameGeometry includes the window frame, so the offset is measured from the outer corner.
  return owner->frameGeometry().topLeft() + QPoint(DIALOG_OFFSET_X, DIALOG_OFFSET_Y);
}

void placeAppDialog(DialogBox *box) {
  if (!box || !box->owner) return;
  QPoint at = getAppDialogPlace(box->owner);
  moveDialogBox(box, at.x(), at.y(), false);
}

void placeAppDialogWidget(QWidget *dialog, QWidget *owner) {
  if (!dialog || !owner) return;
  // adjustSize runs first so the widget has its final size before it is moved.
  dialog->adjustSize();
  dialog->move(getAppDialogPlace(owner));
}

void paintAppDialogField(DialogBox *box, int id, bool good) {
  setDialogItemColours(box, id, good ? FIELD_GOOD : FIELD_BAD, FIELD_BACKGROUND);
}

Window *getAppDialogWindow(DialogBox *box, const PanView *view) {
  Window *window = box ? windowFromHandle(box->owner) : nullptr;
  // The window is only returned while it still maps back to this very view.
  return window && view && getWindowView(window) == view ? window : nullptr;
}
