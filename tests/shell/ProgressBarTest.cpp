/*
 * Drives the progress dialog through its life against a recording owner widget. makeProgressBar
 * lists it as the organiser's single DIALOG_PROGRESS dialog. tickProgressBar reads the progress
 * value the job writes and updates the label and meter. closeProgressBar takes it out of the list
 * and delivers the done command and result to the owner. The tests pump the Qt event loop
 * themselves, because the dialog lives on the GUI thread while closeProgressBar may run on a job
 * thread.
 */
#include "shell/ProgressBar.h"

#include "ShellTestApp.h"
#include "foundation/Diag.h"
#include "shell/SysOrg.h"
#include "shell/Window.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

// A window that takes commands and records them.
struct Owner : QWidget {
  // Commands in arrival order; the tests expect at most one, the done command given to
  // makeProgressBar.
  std::vector<int> commands;
  bool event(QEvent *e) override {
    int command;
    // Only events that readWidgetCommand recognises are recorded and consumed; the rest go to the
    // usual QWidget handling.
    if (readWidgetCommand(e, &command, nullptr)) {
      commands.push_back(command);
      return true;
    }
    return QWidget::event(e);
  }
};

// Processes events for at least ms milliseconds; the do-while makes one pass even for 0, so posted
// commands get delivered.
void pump(int ms) {
  QElapsedTimer clock;
  clock.start();
  do QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  while (clock.elapsed() < ms);
}

struct ProgressFixture : testing::Test {
  // Value-initialised so the dialog list starts empty; freeDialogList in TearDown clears whatever
  // a test left in it.
  SysOrg org{};
  Owner *owner = nullptr;
  int32_t result = -99;
  void SetUp() override {
    ensureShellTestApp();
    owner = new Owner();
  }
  void TearDown() override {
    // The owner goes first, taking any dialog still open with it, before the list is freed.
    delete owner;
    freeDialogList(&org);
  }
  // Reads the first label and progress bar found among the dialog's children.
  QString lineOf(ProgressBar *bar) { return bar->dialog->findChild<QLabel *>()->text(); }
  int meterOf(ProgressBar *bar) { return bar->dialog->findChild<QProgressBar *>()->value(); }
};

TEST_F(ProgressFixture, ShownFromTheSecondAcceptedTickWithRoundedPercent) {
  ProgressBar *bar = makeProgressBar(&org, owner, "Loading image", false, 109, &result);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->dialog->windowTitle(), "Skylumen - Loading image");
  EXPECT_TRUE(isSysOrgDialogOpen(&org, DIALOG_PROGRESS));
  EXPECT_EQ(tickProgressBar(bar), -1) << "no value yet (NaN)";
  bar->progress = 0;
  EXPECT_EQ(tickProgressBar(bar), -1) << "0 is not progress";
  bar->progress = 0.2;
  EXPECT_EQ(tickProgressBar(bar), -1) << "the first accepted tick only counts";
  EXPECT_FALSE(bar->dialog->isVisible());
  bar->progress = 0.499;
  // 0.499 shows as 50 percent in the label and as 500 on a meter scaled to 1000.
  EXPECT_EQ(tickProgressBar(bar), 50);
  EXPECT_TRUE(bar->dialog->isVisible());
  EXPECT_EQ(lineOf(bar), "Loading image: 50%");
  EXPECT_EQ(meterOf(bar), 500);
  bar->progress = 0.3;
  EXPECT_EQ(tickProgressBar(bar), -1) << "progress never goes back";
  EXPECT_EQ(meterOf(bar), 500);
  // A value above 1 is refused like a backward step, leaving the bar at 50 percent.
  bar->progress = 7;
  EXPECT_EQ(tickProgressBar(bar), -1);
  bar->progress = 1;
  // Exactly 1 returns 100 and marks the bar complete.
  EXPECT_EQ(tickProgressBar(bar), 100);
  EXPECT_TRUE(bar->complete);
  EXPECT_EQ(meterOf(bar), 1000);
  // Closed on this thread with result 0, the dialog leaves the organiser's list at once.
  closeProgressBar(bar, 0);
  EXPECT_FALSE(isSysOrgDialogOpen(&org, DIALOG_PROGRESS));
}

// With the message diagnostics on, the dialog's messages are traced as the
// other dialogs' are: the ticks, Cancel, the close and the end.
TEST_F(ProgressFixture, MessagesAreTracedWhenAsked) {
  // DiagMsg is a global flag, reset after the capture so later tests print nothing.
  DiagMsg = 1;
  testing::internal::CaptureStdout();
  // This bar is made with true and ticks from its own timer while events are pumped, as the traced
  // WM_TIMER line confirms; the loop waits for shown rather than calling tickProgressBar.
  ProgressBar *bar = makeProgressBar(&org, owner, "Loading image", true, 109, &result);
  ASSERT_NE(bar, nullptr);
  bar->progress = 0.5;
  QElapsedTimer clock;
  clock.start();
  while (!bar->shown && clock.elapsed() < 5000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  ASSERT_TRUE(bar->shown);
  // Clicking the dialog's push button, its Cancel, sets cancelled without closing the dialog;
  // closeProgressBar still closes it.
  bar->dialog->findChild<QPushButton *>()->click();
  EXPECT_TRUE(bar->cancelled);
  closeProgressBar(bar, 0);
  std::string out = testing::internal::GetCapturedStdout();
  DiagMsg = 0;
  // Each line is searched in the whole output, so the order between them is not checked, but the
  // close and destroy lines must be adjacent.
  for (const char *line :
       {"MsgD WM_TIMER [000003d5 00000000]\n", "MsgD WM_COMMAND [0000005b 00000000]\n",
        "MsgD WM_CLOSE [00000000 00000000]\nMsgD WM_DESTROY [00000000 00000000]\n"})
    EXPECT_NE(out.find(line), std::string::npos) << line << out;
}

TEST_F(ProgressFixture, ShortJobNeverShowsAndPostsItsResult) {
  // A null title falls back to "progress" in the window title.
  ProgressBar *bar = makeProgressBar(&org, owner, nullptr, true, 51, &result);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->dialog->windowTitle(), "Skylumen - progress");
  bar->progress = 0.5;
  // This is the first accepted tick, which only counts, so the dialog stays hidden for this short
  // job.
  tickProgressBar(bar);
  bool everShown = bar->dialog->isVisible();
  std::thread job([bar]() { closeProgressBar(bar, 1004); });
  // The job waits for the dialog to close, which happens on this thread.
  QElapsedTimer clock;
  clock.start();
  while (isSysOrgDialogOpen(&org, DIALOG_PROGRESS) && clock.elapsed() < 5000) pump(5);
  job.join();
  // One more pump delivers the posted done command to the owner before the checks.
  pump(20);
  EXPECT_FALSE(everShown);
  EXPECT_EQ(result, 1004);
  ASSERT_EQ(owner->commands.size(), 1u);
  EXPECT_EQ(owner->commands[0], 51);
}

TEST_F(ProgressFixture, OnlyOneBarAtATime) {
  ProgressBar *first = makeProgressBar(&org, owner, "Loading image", false, 109, &result);
  ASSERT_NE(first, nullptr);
  int32_t other = -99;
  // A second bar while one is open is refused with null, and its result variable is left alone.
  EXPECT_EQ(makeProgressBar(&org, owner, "Resizing image", false, 51, &other), nullptr);
  closeProgressBar(first, 0);
  // Lets the first bar's posted command arrive, so the count below covers both bars.
  pump(10);
  EXPECT_EQ(other, -99);
  ASSERT_EQ(owner->commands.size(), 1u) << "only the first bar's done command";
}

TEST_F(ProgressFixture, OwnerGoneBeforeTheJobEnds) {
  ProgressBar *bar = makeProgressBar(&org, owner, "Resizing image", true, 51, &result);
  ASSERT_NE(bar, nullptr);
  EXPECT_FALSE(isProgressBarCancelled(bar));
  delete owner; // the dialog goes with its owner
  owner = nullptr;
  // The organiser has already dropped the destroyed dialog from its list.
  EXPECT_FALSE(isSysOrgDialogOpen(&org, DIALOG_PROGRESS));
  EXPECT_TRUE(isProgressBarCancelled(bar));
  // Closing after the dialog has gone does not wait for the GUI thread, so the join ends without
  // pumping.
  std::thread job([bar]() { closeProgressBar(bar, 7); });
  job.join();
  EXPECT_EQ(result, -99) << "no result for a bar whose dialog has gone";
  // A null bar also counts as cancelled.
  EXPECT_TRUE(isProgressBarCancelled(nullptr));
}

} // namespace
