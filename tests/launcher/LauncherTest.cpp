#include "launcher/Launcher.h"

#include "RunProgram.h"
#include "ShellTestApp.h"
#include "TestSupport.h"
#include "foundation/Diag.h"

#include <QApplication>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTimer>
#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// A stand-in viewer: writes its working folder, a new line, and each of its
// arguments followed by a NUL into "started-<its name>" beside it, whole or
// not at all.
const char STAND_IN[] =
    "#!/bin/sh\n"
    "out=\"$(dirname \"$0\")/started-$(basename \"$0\")\"\n"
    "{ pwd; printf '%s\\0' \"$@\"; } >\"$out.part\" && mv \"$out.part\" \"$out\"\n";

void writeProgram(const std::string &path, const std::string &bytes) {
  ASSERT_TRUE(writeWholeFile(path, bytes));
  ASSERT_EQ(chmod(path.c_str(), 0755), 0);
}

// A folder holding a copy of the launcher (it finds the viewer beside its own
// file, so a link would not do) and stand-ins of the viewers named.
std::string makeLauncherFolder(const std::vector<std::string> &viewers) {
  std::string dir = makeScratchDir();
  writeProgram(dir + "/Skylumen", readWholeFile(SKYLUMEN_LAUNCHER));
  for (const std::string &name : viewers) writeProgram(dir + "/" + name, STAND_IN);
  return dir;
}

// What the stand-in of that name recorded, waiting up to ten seconds for it;
// empty when it was not started.
std::string waitForStart(const std::string &dir, const std::string &viewer,
                         int milliseconds = 10000) {
  std::string path = dir + "/started-" + viewer;
  for (int waited = 0; waited < milliseconds; waited += 20) {
    if (access(path.c_str(), F_OK) == 0) return readWholeFile(path);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return "";
}

// The viewer the launcher should pick on this kernel.
std::string expectedViewer() {
  struct utsname names;
  uname(&names);
  return getMachineBits(names.machine) == 64 ? "Skylumen64" : "Skylumen32";
}

std::string otherViewer() {
  return expectedViewer() == "Skylumen64" ? "Skylumen32" : "Skylumen64";
}

// Runs argv from the working folder cwd; its exit status, output in *output.
int runFrom(const std::string &cwd, const std::vector<std::string> &argv, std::string *output) {
  char here[PATH_MAX];
  if (!getcwd(here, sizeof here) || chdir(cwd.c_str()) != 0) return -1;
  int rc = runProgram(argv, "", output);
  EXPECT_EQ(chdir(here), 0);
  return rc;
}

// What the stand-in records for a working folder and arguments.
std::string recorded(const std::string &cwd, const std::vector<std::string> &args) {
  std::string text = cwd + "\n";
  for (const std::string &a : args) text += a + '\0';
  return text;
}

} // namespace

TEST(Launcher, MachineWidths) {
  struct Case {
    const char *machine;
    int bits;
  } cases[] = {{"x86_64", 64}, {"aarch64", 64}, {"ppc64le", 64}, {"i686", 32},
               {"i386", 32},   {"armv7l", 32},  {"armv8l", 32},  {"", 32}};
  for (const Case &c : cases) EXPECT_EQ(getMachineBits(c.machine), c.bits) << c.machine;
}

TEST(Launcher, TargetBesideTheLauncher) {
  char out[64];
  EXPECT_EQ(getLauncherTarget("/opt/sky/bin", 64, out, sizeof out), 0);
  EXPECT_STREQ(out, "/opt/sky/bin/Skylumen64");
  EXPECT_EQ(getLauncherTarget("/opt/sky/bin", 32, out, sizeof out), 0);
  EXPECT_STREQ(out, "/opt/sky/bin/Skylumen32");
  EXPECT_EQ(getLauncherTarget(std::string(80, 'a').c_str(), 64, out, sizeof out), -1);
}

TEST(Launcher, OptionsSetFlagsIgnoringCase) {
  char words[][12] = {"pano.jpg", "diag", "-LOGALL", "-DiagMsg", "-TEST"};
  char *args[] = {words[0], words[1], words[2], words[3], words[4]};
  EXPECT_FALSE(readLauncherOptions(2, args));
  EXPECT_FALSE(Diag);
  EXPECT_FALSE(readLauncherOptions(3, args));
  EXPECT_FALSE(LogExtra || LogMsg || Diag);
  EXPECT_FALSE(readLauncherOptions(5, args));
  EXPECT_TRUE(Diag && DiagMsg && DiagTest);
  char stub[] = "-DiagStub";
  char *stubArgs[] = {words[0], stub};
  EXPECT_TRUE(readLauncherOptions(2, stubArgs));
  Diag = DiagMsg = DiagTest = 0;
}

// The viewer beside the launcher gets the arguments byte for byte and the
// launcher's working folder, wherever the launcher is started from.
TEST(Launcher, HandsArgumentsUnchangedFromAnotherFolder) {
  std::string dir = makeLauncherFolder({"Skylumen64", "Skylumen32"});
  std::string elsewhere = dir + "/elsewhere";
  ASSERT_EQ(mkdir(elsewhere.c_str(), 0755), 0);
  std::string output;
  int rc = runFrom(elsewhere, {dir + "/Skylumen", "my pano.jpg", "-diag", "it's"}, &output);
  EXPECT_EQ(rc, 0) << output;
  EXPECT_EQ(waitForStart(dir, expectedViewer()),
            recorded(elsewhere, {"my pano.jpg", "-diag", "it's"}));
  EXPECT_NE(output.find("About to start: '" + dir + "/" + expectedViewer() + "'\n"),
            std::string::npos)
      << output;
  EXPECT_NE(output.find("   Commandline: '\"my pano.jpg\" -diag it's'\n"), std::string::npos)
      << output;
  EXPECT_EQ(waitForStart(dir, otherViewer(), 0), "");
}

// Under a 32-bit personality the kernel names a 32-bit machine, and the
// launcher picks the 32-bit viewer.
TEST(Launcher, PicksThe32BitViewerOnA32BitKernel) {
  if (!haveProgram("setarch")) GTEST_SKIP() << "setarch is not installed";
  std::string dir = makeLauncherFolder({"Skylumen64", "Skylumen32"});
  std::string output;
  int rc = runFrom(dir, {"setarch", "i686", dir + "/Skylumen", "-test", "x.jpg"}, &output);
  if (output.find("WinStub") == std::string::npos) GTEST_SKIP() << "setarch i686: " << output;
  EXPECT_EQ(rc, 0) << output;
  EXPECT_EQ(waitForStart(dir, "Skylumen32"), recorded(dir, {"-test", "x.jpg"}));
}

TEST(Launcher, EndsWithMinusOneAndStartsNothingWithoutItsViewer) {
  std::string dir = makeLauncherFolder({otherViewer()});
  std::string output;
  int rc = runFrom(dir, {dir + "/Skylumen", "pano.jpg"}, &output);
  EXPECT_EQ(rc, 255); // -1 as an exit status
  EXPECT_EQ(output,
            "WinStub ... winstub cound not find exe: '" + dir + "/" + expectedViewer() + "'\n");
  EXPECT_EQ(waitForStart(dir, otherViewer(), 300), "");
}

TEST(Launcher, ReportsAViewerThatCannotBeStarted) {
  std::string dir = makeScratchDir();
  std::string viewer = dir + "/" + expectedViewer();
  ASSERT_TRUE(writeWholeFile(viewer, "not a program"));
  char name[] = "Skylumen";
  char *argv[] = {name};
  testing::internal::CaptureStdout();
  EXPECT_EQ(runLauncher(dir.c_str(), 1, argv, false), -1);
  std::string output = testing::internal::GetCapturedStdout();
  EXPECT_NE(output.find("winstub could not start '" + viewer + "'"), std::string::npos) << output;
}

// With -diagstub the console shows the widths, the target and the command
// line, and stays until the pause box is closed.
TEST(Launcher, StubConsoleStaysUntilThePauseBoxCloses) {
  ensureShellTestApp();
  std::string dir = makeLauncherFolder({expectedViewer()});
  char words[][16] = {"Skylumen", "-diagstub", "two words.jpg"};
  char *argv[] = {words[0], words[1], words[2]};
  QString boxTitle, boxText, consoleText;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QTimer poll;
  poll.callOnTimeout([&] {
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    if (!box) return;
    for (QWidget *w : QApplication::topLevelWidgets())
      if (w->objectName() == "Console" && w->isVisible())
        consoleText = qobject_cast<QPlainTextEdit *>(w)->toPlainText();
    if (!consoleText.contains("Commandline")) return; // lines still on their way
    boxTitle = box->windowTitle();
    boxText = box->text();
    icon = box->icon();
    box->accept();
  });
  poll.start(10);
  EXPECT_EQ(runLauncher(dir.c_str(), 3, argv, true), 0);
  poll.stop();
  EXPECT_EQ(boxTitle, "Skylumen");
  EXPECT_EQ(boxText, "Exit-stub pause ...");
  EXPECT_EQ(icon, QMessageBox::Warning);
  std::string shown = consoleText.toStdString();
  std::string widths = "WinStub ... Skylumen stub is " + std::to_string(8 * sizeof(void *)) +
                       "-bit under " + std::to_string(getKernelBits()) + "-bit\n";
  EXPECT_NE(shown.find(widths), std::string::npos) << shown;
  EXPECT_NE(shown.find("About to start: '" + dir + "/" + expectedViewer() + "'\n"),
            std::string::npos)
      << shown;
  EXPECT_NE(shown.find("   Commandline: '-diagstub \"two words.jpg\"'"), std::string::npos)
      << shown;
  char here[PATH_MAX];
  EXPECT_EQ(waitForStart(dir, expectedViewer()),
            recorded(getcwd(here, sizeof here), {"-diagstub", "two words.jpg"}));
  for (QWidget *w : QApplication::topLevelWidgets())
    EXPECT_FALSE(w->objectName() == "Console" && w->isVisible());
}
