/*
 * Makes and frees the one QApplication this module owns, and shows warnings in a box only when a
 * widget application exists, otherwise on standard output.
 */
#include "shell/ShellApp.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <new>

static QApplication *shellApp;

int makeShellApp(const char *programPath) {
  // Any existing application object counts as success and is left alone; shellApp stays null, so
  // freeShellApp deletes nothing.
  if (QCoreApplication::instance()) return 0;
  // The toolkit keeps references to the count and the vector for the
  // object's whole life.
  static int argc = 1;
  static char path[4096];
  static char *argv[] = {path, nullptr};
  std::snprintf(path, sizeof path, "%s", programPath ? programPath : "Skylumen");
  shellApp = new (std::nothrow) QApplication(argc, argv);
  return shellApp ? 0 : -1;
}

void freeShellApp() {
  delete shellApp;
  shellApp = nullptr;
}

void showWarningBox(const char *title, const char *text) {
  if (qobject_cast<QApplication *>(QCoreApplication::instance()))
    QMessageBox::warning(nullptr, QString::fromUtf8(title), QString::fromUtf8(text));
  else
    std::printf("%s: %s\n", title, text);
}
