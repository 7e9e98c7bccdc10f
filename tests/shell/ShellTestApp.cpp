#include "ShellTestApp.h"

#include <QApplication>

void ensureShellTestApp() {
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char name[] = "test_shell";
  static char *argv[] = {name, nullptr};
  static QApplication app(argc, argv);
}

// Fontconfig keeps caches it never frees before the process ends (the font
// system makes no call to release them); under the leak checker they would
// count against every test that draws text.
extern "C" const char *__lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
