/*
 * Gives the application's dialogs their shared handling: entering them in and dropping them from
 * the SysOrg dialog list, a product-prefixed title, a fixed opening offset from the owner window,
 * good and bad colours for edit fields, and a test that the owner window still shows the view the
 * dialog was opened for.
 */
#include "app/AppDialog.h"

#include "app/AppBase.h"
#include "foundation/Product.h"
#include "shell/DialogBox.h"
#include "shell/SysOrg.h"
#include "shell/Window.h"

#include <QWidget>

#include <cstdio>

// Where a dialog opens from its owner's top-left corner, in pels.
static const int OFFSET_X = 69, OFFSET_Y = 76;

void addAppDialog(AppBase *app, DialogBox *box, int kind) {
  int rc = addSysOrgDialog(app ? app->sysOrg : nullptr, box->handle, kind);
  if (rc != 0) std::printf("addAppDialog failed; rc=%d\n", rc);
}

void dropAppDialog(AppBase *app, DialogBox *box) {
  if (app && box) dropSysOrgDialog(app->sysOrg, box->handle);
}

void setAppDialogTitle(DialogBox *box, const char *what) {
  char title[100];
  std::snprintf(title, sizeof title, "%s - %s", SKYLUMEN_PRODUCT, what);
  setDialogTitle(box, title);
}

void placeAppDialog(DialogBox *box) {
  if (!box || !box->owner) return;
  QPoint at = box->owner->frameGeometry().topLeft() + QPoint(OFFSET_X, OFFSET_Y);
  moveDialogBox(box, at.x(), at.y(), false);
}

void paintAppDialogField(DialogBox *box, int id, bool good) {
  setDialogItemColours(box, id, good ? FIELD_GOOD : FIELD_BAD, FIELD_BACKGROUND);
}

Window *getAppDialogWindow(DialogBox *box, const PanView *view) {
  Window *window = box ? windowFromHandle(box->owner) : nullptr;
  // Null unless the owner handle maps back to a Window whose current view is the one given, so a
  // dialog whose view was replaced or closed gets null.
  return window && view && getWindowView(window) == view ? window : nullptr;
}
