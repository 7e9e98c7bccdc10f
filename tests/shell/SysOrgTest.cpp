/*
 * Tests the organiser a program makes at start. makeSysOrg keeps the command line and the program
 * folder, and setSysOrgFolders chooses where data lives. setupSysOrg builds the settings store,
 * transient folder and repeating timer in that data folder, and a newest-first list of open
 * dialogs allows one dialog per type. Each test gets a fresh organiser and scratch folder. Tests
 * that free the organiser themselves set org to null, so TearDown does not free it again.
 */
#include "shell/SysOrg.h"

#include "ShellTestApp.h"
#include "TestSupport.h"
#include "foundation/Diag.h"
#include "foundation/Persistent.h"
#include "foundation/String.h"
#include "foundation/Transient.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// True only for an existing directory; a plain file or a missing path gives false.
bool isFolder(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Counts calls of the tick callback; reset just before the timing check.
int ticks;
void countTick() {
  ticks++;
}

struct SysOrgFixture : testing::Test {
  SysOrg *org = nullptr;
  std::string scratch;
  void SetUp() override {
    ensureShellTestApp();
    scratch = makeScratchDir();
    org = makeSysOrg(nullptr, "Skylumen64 -diag pano.jpg");
    ASSERT_NE(org, nullptr);
  }
  void TearDown() override { freeSysOrg(org); }
};

TEST_F(SysOrgFixture, MadeWithCommandLineAndProgramFolder) {
  EXPECT_STREQ(org->commandLine->chars, "Skylumen64 -diag pano.jpg");
  char exe[PATH_BUFFER];
  // readlink does not terminate its output, hence the byte kept free for the zero written after
  // it.
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(n, 0);
  exe[n] = 0;
  *std::strrchr(exe, '/') = 0;
  EXPECT_STREQ(org->programFolder, exe);
  // A null command line leaves commandLine null rather than an empty string.
  SysOrg *bare = makeSysOrg(nullptr, nullptr);
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(bare->commandLine, nullptr);
  freeSysOrg(bare);
}

TEST_F(SysOrgFixture, DataFolderIsTheProgramFolderWhenWritable) {
  // The program file need not exist; its folder, the writable scratch folder, is what is used.
  std::string program = scratch + "/Skylumen64";
  EXPECT_EQ(setSysOrgFolders(org, program.c_str()), 0);
  EXPECT_EQ(std::string(org->programFolder), scratch);
  EXPECT_EQ(std::string(org->dataFolder), scratch);
}

// Chooses the folders for the program with XDG_CONFIG_HOME set to config.
int setFoldersWithConfig(SysOrg *org, const std::string &program, const std::string &config) {
  // The old value is copied before setenv, which may change the memory getenv returned.
  const char *old = std::getenv("XDG_CONFIG_HOME");
  std::string saved = old ? old : "";
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  int rc = setSysOrgFolders(org, program.c_str());
  if (old)
    setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  else
    unsetenv("XDG_CONFIG_HOME");
  return rc;
}

TEST_F(SysOrgFixture, DataFolderMovesToTheConfigFolderOtherwise) {
  // Two levels that do not exist yet, so the check below also shows the data folder is made with
  // its parents.
  std::string config = scratch + "/config/deeper";
  // The program's folder does not exist, so it cannot hold the data.
  int rc = setFoldersWithConfig(org, scratch + "/missing/bin/Skylumen64", config);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(std::string(org->programFolder), scratch + "/missing/bin");
  EXPECT_EQ(std::string(org->dataFolder), config + "/Skylumen");
  EXPECT_TRUE(isFolder(config + "/Skylumen"));
}

// An installed program keeps nothing in its bin folder, even one its user
// (or root) may write to.
TEST_F(SysOrgFixture, InstalledProgramKeepsItsDataInTheConfigFolder) {
  std::string prefix = scratch + "/prefix";
  // Laid out as an installed program, with a share folder beside a bin folder that is writable
  // here.
  ASSERT_EQ(system(("mkdir -p " + prefix + "/bin " + prefix + "/share/skylumen").c_str()), 0);
  std::string config = scratch + "/config";
  EXPECT_EQ(setFoldersWithConfig(org, prefix + "/bin/Skylumen64", config), 0);
  EXPECT_EQ(std::string(org->programFolder), prefix + "/bin");
  EXPECT_EQ(std::string(org->dataFolder), config + "/Skylumen");
}

TEST_F(SysOrgFixture, SetupMakesTheServicesInTheDataFolder) {
  setSysOrgFolders(org, (scratch + "/Skylumen64").c_str());
  setSysOrgTick(org, countTick);
  // Runs after the folders are chosen, since the store and the transient folder are placed in the
  // data folder.
  ASSERT_EQ(setupSysOrg(org), 0);
  EXPECT_GE(org->cores, 1);
  ASSERT_NE(org->store, nullptr);
  // The settings file sits directly in the data folder.
  EXPECT_EQ(std::string(org->store->file), scratch + "/Skylumen.ini");
  ASSERT_NE(org->transient, nullptr);
  std::string transient = org->transient->folder;
  EXPECT_TRUE(isFolder(transient));
  EXPECT_EQ(org->console, nullptr);
  EXPECT_EQ(org->timer, SYSORG_TIMER_ID);

  // Reset here so only ticks during the 300 ms pump count; the bounds leave room for a busy
  // machine.
  ticks = 0;
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_GE(ticks, 3); // about seven in 300 ms
  EXPECT_LE(ticks, 8);

  freeSysOrg(org);
  org = nullptr;
  // Freeing the organiser removes the transient folder it made.
  EXPECT_FALSE(isFolder(transient));
}

TEST_F(SysOrgFixture, OneDialogOfEachType) {
  QWidget parent;
  // enhance has a parent and geography has none, so hasSysOrgDialogFor can be checked both ways.
  QDialog enhance(&parent), geography;
  EXPECT_FALSE(isSysOrgDialogOpen(org, 0));
  EXPECT_EQ(addSysOrgDialog(org, &enhance, DIALOG_ENHANCE), 0);
  // A second dialog of a type already in the list is refused.
  EXPECT_EQ(addSysOrgDialog(org, &geography, DIALOG_ENHANCE), -1);
  // Type 0 is refused while the list holds any dialog; isSysOrgDialogOpen with 0 asks whether any
  // dialog is open.
  EXPECT_EQ(addSysOrgDialog(org, &geography, 0), -1);
  EXPECT_EQ(addSysOrgDialog(org, &geography, DIALOG_GEOGRAPHY), 0);
  EXPECT_TRUE(isSysOrgDialogOpen(org, 0));
  EXPECT_TRUE(isSysOrgDialogOpen(org, DIALOG_GEOGRAPHY));
  EXPECT_FALSE(isSysOrgDialogOpen(org, DIALOG_PROGRESS));
  ASSERT_NE(findSysOrgDialog(org, DIALOG_ENHANCE), nullptr);
  EXPECT_EQ(findSysOrgDialog(org, DIALOG_ENHANCE)->handle, &enhance);
  EXPECT_EQ(org->dialogs->handle, &geography); // newest first
  // Matches on the dialog's parent widget as well as its type.
  EXPECT_TRUE(hasSysOrgDialogFor(org, &parent, DIALOG_ENHANCE));
  EXPECT_FALSE(hasSysOrgDialogFor(org, &parent, DIALOG_GEOGRAPHY));

  testing::internal::CaptureStdout();
  // Dropping a widget that is not a listed dialog prints a not-found line and leaves the list as
  // it was.
  dropSysOrgDialog(org, &parent);
  dropSysOrgDialog(org, &enhance);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("dropSysOrgDialog, dial unfound"), std::string::npos);
  EXPECT_NE(out.find("freeDialog '1'"), std::string::npos);
  EXPECT_FALSE(isSysOrgDialogOpen(org, DIALOG_ENHANCE));
  EXPECT_TRUE(isSysOrgDialogOpen(org, 0));
  dropSysOrgDialog(org, &geography);
  EXPECT_FALSE(isSysOrgDialogOpen(org, 0));
  EXPECT_EQ(addSysOrgDialog(org, &geography, 0), 0); // an empty list takes any type
  dropSysOrgDialog(org, &geography);
}

TEST_F(SysOrgFixture, TestFlagPrintsTheListAroundAnAdd) {
  QDialog dialog;
  // FlagGuard turns DiagTest on for the add, and restore puts it back once the output is captured.
  FlagGuard test(DiagTest);
  testing::internal::CaptureStdout();
  addSysOrgDialog(org, &dialog, DIALOG_RESIZE);
  std::string out = testing::internal::GetCapturedStdout();
  test.restore();
  size_t pre = out.find("addSysOrgDialog diallist pre:\n  showSysOrgDialogs: diallist is empty");
  size_t post = out.find("addSysOrgDialog diallist post:\n  showSysOrgDialogs 0: head32=");
  EXPECT_NE(pre, std::string::npos) << out;
  EXPECT_NE(post, std::string::npos) << out;
  EXPECT_LT(pre, post);
  EXPECT_NE(out.find("  showSysOrgDialogs 1: type=9 addr32="), std::string::npos) << out;
  EXPECT_NE(out.find("showSysOrgDialogs done"), std::string::npos);
  dropSysOrgDialog(org, &dialog);
}

TEST_F(SysOrgFixture, DialogsTakeTheirOwnEventsAndCloseAtTheEnd) {
  QDialog *dialog = new QDialog();
  QWidget *field = new QWidget(dialog);
  QWidget other;
  // Kept off screen so the test needs no display, yet the dialog still counts as visible.
  dialog->setAttribute(Qt::WA_DontShowOnScreen);
  dialog->show();
  ASSERT_EQ(addSysOrgDialog(org, dialog, DIALOG_RATIO), 0);
  // A child widget of a listed dialog counts as belonging to that dialog, as does the dialog
  // itself; an unrelated widget does not.
  EXPECT_TRUE(isSysOrgDialogMessage(org, field));
  EXPECT_TRUE(isSysOrgDialogMessage(org, dialog));
  EXPECT_FALSE(isSysOrgDialogMessage(org, &other));
  // Freeing the organiser closes the listed dialog but does not delete it, so the test deletes it
  // afterwards.
  freeSysOrg(org);
  org = nullptr;
  EXPECT_FALSE(dialog->isVisible());
  delete dialog;
}

} // namespace
