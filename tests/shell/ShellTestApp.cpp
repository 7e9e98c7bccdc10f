#include "ShellTestApp.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace {

// The application object lives until the process ends: destroyed among the
// exit handlers, after Qt's own statics, it crashes once windows were made.
QApplication *lastingApp;

// Makes the application object before the first test of the program runs.
struct LastingApp : testing::Environment {
  void SetUp() override { ensureShellTestApp(); }
};

[[maybe_unused]] testing::Environment *const lastingAppEnvironment =
    testing::AddGlobalTestEnvironment(new LastingApp);

} // namespace

void ensureShellTestApp() {
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char name[] = "test_shell";
  static char *argv[] = {name, nullptr};
  lastingApp = new QApplication(argc, argv);
}

// Fontconfig keeps caches it never frees before the process ends (the font
// system makes no call to release them); under the leak checker they would
// count against every test that draws text.
extern "C" const char *__lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
