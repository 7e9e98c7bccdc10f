/*
 * Runs a modeless progress dialog for a job that may run on another thread. The job stores a
 * fraction from 0 to 1 in an atomic. A timer in the dialog reads it on each tick, builds and shows
 * the controls at the second useful reading, then updates a percentage line and a 0–1000 meter.
 * The dialog and the job both hold the bar through a mutex-guarded count. Whichever lets go last
 * frees it: the dialog's destructor or endProgressBar.
 */
#include "shell/ProgressBar.h"

#include "foundation/Diag.h"
#include "foundation/Memory.h"
#include "foundation/Product.h"
#include "foundation/Utility.h"
#include "shell/DialogBox.h"
#include "shell/SysOrg.h"
#include "shell/Window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

// The dialog and the job each hold the bar; the last to let go frees it.
struct ProgressBarSystem {
  // Guards holders and gone, and the bar's dialog and timer fields when the dialog goes.
  std::mutex lock;
  int holders;         // the dialog and the job while each still uses the bar
  bool gone;           // the dialog has been destroyed
  QLabel *line;        // control 11
  QProgressBar *meter; // control 12
  QPushButton *cancel; // control 91, or null
  QTimer *timer;       // the 43 ms tick
  bool wantCancel;     // the dialog gets a Cancel button
};

// Both objects were made with placement new on memAlloc memory, so they are destroyed explicitly.
// The lock is dropped before the system that contains it is destroyed.
static void releaseProgressBar(ProgressBar *bar) {
  bool last;
  {
    std::lock_guard<std::mutex> hold(bar->system->lock);
    last = --bar->system->holders == 0;
  }
  if (!last) return;
  bar->system->~ProgressBarSystem();
  memFree(bar->system);
  bar->progress.~atomic();
  memFree(bar);
}

namespace {

class ProgressDialog : public QDialog {
public:
  ProgressDialog(QWidget *owner, ProgressBar *bar) : QDialog(owner), bar_(bar) {
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(false);
  }
  ~ProgressDialog() override {
    traceDialogMessage(WM_DESTROY, 0, 0);
    ProgressBar *bar = bar_;
    bar->system->timer->stop();
    dropSysOrgDialog(bar->org, this);
    {
      // gone is set under the lock so the job's isProgressBarCancelled and endProgressBar see it.
      // The release that follows may free the bar.
      std::lock_guard<std::mutex> hold(bar->system->lock);
      bar->system->gone = true;
      bar->dialog = nullptr;
      bar->timer = 0;
    }
    releaseProgressBar(bar);
  }
  bool closing = false;

protected:
  // Escape and the window manager's close do nothing: only the job ends it.
  void reject() override {}
  void closeEvent(QCloseEvent *e) override {
    traceDialogMessage(WM_CLOSE, 0, 0);
    // Only closeProgressDialog sets closing; any other close request is ignored.
    if (!closing) e->ignore();
  }

private:
  ProgressBar *bar_;
};

// The controls: the text line, the bar and, when asked, Cancel.
void makeProgressControls(ProgressBar *bar, QDialog *dialog, bool cancel) {
  auto *layout = new QVBoxLayout(dialog);
  bar->system->line = new QLabel(QStringLiteral("Starting ..."), dialog);
  bar->system->meter = new QProgressBar(dialog);
  // The rounded percent times ten is written into this 0 to 1000 range.
  bar->system->meter->setRange(0, 1000);
  bar->system->meter->setTextVisible(false);
  bar->system->meter->setStyleSheet(
      QStringLiteral("QProgressBar { background: rgb(192, 192, 192); border: 1px solid gray; }"
                     "QProgressBar::chunk { background: rgb(144, 94, 60); }"));
  layout->addWidget(bar->system->line);
  layout->addWidget(bar->system->meter);
  if (cancel) {
    bar->system->cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
    bar->system->cancel->setDefault(true);
    QObject::connect(bar->system->cancel, &QPushButton::clicked, [bar]() {
      traceDialogMessage(WM_COMMAND, PROGRESS_CANCEL_ID, 0);
      if (Diag) std::printf("ProgressBar dialog Cancel\n");
      // The dialog stays open; the job learns of the cancel only through isProgressBarCancelled.
      bar->cancelled = true;
    });
    layout->addWidget(bar->system->cancel);
  }
  dialog->resize(300, cancel ? 110 : 76);
}

ProgressBar *allocProgressBar(SysOrg *org, QWidget *owner, const char *text, int done,
                              int32_t *result) {
  ProgressBar *bar = static_cast<ProgressBar *>(memAlloc(sizeof(ProgressBar)));
  void *sys = memAlloc(sizeof(ProgressBarSystem));
  if (!bar || !sys) {
    std::printf("makeProgressBar could not malloc for ProgressBar\n");
    memFree(bar);
    memFree(sys);
    return nullptr;
  }
  std::memset(static_cast<void *>(bar), 0, sizeof *bar);
  // NaN is ignored by tickProgressBar, so nothing shows until the job stores a value.
  new (&bar->progress) std::atomic<double>(NAN);
  bar->source = &bar->progress;
  bar->system = new (sys) ProgressBarSystem();
  bar->system->holders = 2;
  bar->org = org;
  bar->owner = owner;
  bar->done = done;
  bar->result = result;
  copyChars(bar->text, text ? text : "progress", sizeof bar->text);
  return bar;
}

} // namespace

ProgressBar *makeProgressBar(SysOrg *org, QWidget *owner, const char *text, bool cancel, int done,
                             int32_t *result) {
  if (!qobject_cast<QApplication *>(QCoreApplication::instance())) return nullptr;
  ProgressBar *bar = allocProgressBar(org, owner, text, done, result);
  if (!bar) return nullptr;
  if (Diag) std::printf("makeProgressBar title '%s', cancel=%d\n", bar->text, cancel ? 1 : 0);
  if (Diag)
    std::printf("makeProgressBar CreateDialog boxname='%s'\n", cancel ? "pbardlg" : "pbardlgn");
  auto *dialog = new ProgressDialog(owner, bar);
  bar->dialog = dialog;
  bar->system->timer = new QTimer(dialog);
  int rc = addSysOrgDialog(org, dialog, DIALOG_PROGRESS);
  if (rc != 0) {
    std::printf("makeProgressBar addSysOrgDialog failed; rc=%d\n", rc);
    // Deleting the dialog runs its destructor, which releases one hold. Dropping the count to 1
    // first makes that release the last, so the bar is freed here.
    bar->system->holders = 1; // the job's hold ends here too
    delete dialog;
    return nullptr;
  }
  char title[80];
  std::snprintf(title, sizeof title, "%s - %s", SKYLUMEN_PRODUCT, bar->text);
  if (Diag) std::printf("makeProgressBar wtitle '%s'\n", title);
  dialog->setWindowTitle(QString::fromUtf8(title));
  // The controls are made when the dialog first shows: most jobs end before.
  bar->system->wantCancel = cancel;
  if (owner)
    dialog->move(owner->frameGeometry().topLeft() + QPoint(DIALOG_OFFSET_X, DIALOG_OFFSET_Y));
  QObject::connect(bar->system->timer, &QTimer::timeout, [bar]() {
    traceDialogMessage(WM_TIMER, PROGRESS_TIMER_ID, 0);
    tickProgressBar(bar);
  });
  bar->system->timer->start(PROGRESS_TIMER_MS);
  bar->timer = PROGRESS_TIMER_ID;
  return bar;
}

std::atomic<double> *getProgressBarValue(ProgressBar *bar) {
  return bar ? &bar->progress : nullptr;
}

void setProgressBarSource(ProgressBar *bar, std::atomic<double> *value) {
  // Null restores the bar's own atomic, so source is never null.
  if (bar) bar->source = value ? value : &bar->progress;
}

bool isProgressBarCancelled(ProgressBar *bar) {
  if (!bar) return true;
  std::lock_guard<std::mutex> hold(bar->system->lock);
  // A destroyed dialog reads as a cancel, so the job also stops when its dialog goes.
  return bar->cancelled || bar->system->gone;
}

int tickProgressBar(ProgressBar *bar) {
  if (!bar || !bar->dialog) {
    if (Diag) std::printf("ProgressBar NULL winprop tick\n");
    return -1;
  }
  double p = bar->source->load();
  // Readings must lie in 0..1 and must never fall. For example, 0.4 read after 0.5 returns -1 and
  // leaves last at 0.5.
  if (std::isnan(p) || p < 0 || p > 1 || p < bar->last) return -1;
  bar->last = p;
  // Zero is kept as last but does not count as a tick.
  if (p == 0) return -1;
  bar->ticks++;
  if (p == 1) bar->complete = true;
  if (!bar->shown) {
    // The first positive reading only counts. For example, readings 0.1 then 0.3 return -1, then
    // build and show the dialog at 30%.
    if (bar->ticks == 1) return -1;
    makeProgressControls(bar, static_cast<QDialog *>(bar->dialog), bar->system->wantCancel);
    bar->dialog->show();
    bar->shown = true;
  }
  // Rounds to the nearest percent: 0.456 gives 46, shown as 46% with the meter at 460.
  int n = static_cast<int>(p * 100 + 0.5);
  char line[80];
  std::snprintf(line, sizeof line, "%s: %d%%", bar->text, n);
  line[60] = 0; // the line holds at most 60 characters
  bar->system->line->setText(QString::fromUtf8(line));
  bar->system->meter->setValue(n * 10);
  if ((bar->cancelled || bar->complete) && bar->system->cancel)
    bar->system->cancel->setEnabled(false);
  return n;
}

// Closes the dialog, unless it has gone; user-interface thread only, where
// nothing else destroys it meanwhile.
static void closeProgressDialog(ProgressBar *bar) {
  ProgressDialog *dialog;
  {
    std::lock_guard<std::mutex> hold(bar->system->lock);
    if (bar->system->gone) return;
    dialog = static_cast<ProgressDialog *>(bar->dialog);
  }
  if (!dialog) {
    std::printf("closeProgressBar proghwnd==NULL\n");
    return;
  }
  traceDialogMessage(WM_CLOSE, 0, 0);
  dialog->closing = true;
  // The dialog is deleted outside the lock because its destructor takes the same lock and releases
  // the dialog's hold.
  delete dialog;
}

// Ends the bar, telling its owner the result when told is set.
static void endProgressBar(ProgressBar *bar, int result, bool told) {
  if (!bar) return;
  if (Diag) std::printf("closeProgressBar called\n");
  bool gone;
  {
    std::lock_guard<std::mutex> hold(bar->system->lock);
    gone = bar->system->gone;
    // The result is written and the done command posted only while the dialog lives, and under the
    // lock so it cannot go in between.
    if (!gone && told) {
      if (bar->result) *bar->result = result;
      if (bar->done) postWidgetCommand(bar->owner, bar->done, 0);
    }
  }
  QCoreApplication *app = QCoreApplication::instance();
  // On the user-interface thread the dialog is closed directly. From another thread the close is
  // queued to the application's thread, and this thread blocks until it has run. A blocking queue
  // from the user-interface thread itself would never return.
  if (gone || !app) {
    // The dialog went first: nothing more to do.
  } else if (QThread::currentThread() == app->thread()) {
    closeProgressDialog(bar);
  } else {
    // Waits until the dialog has gone.
    QMetaObject::invokeMethod(
        app, [bar]() { closeProgressDialog(bar); }, Qt::BlockingQueuedConnection);
  }
  // Releases the job's hold, which frees the bar once the dialog is gone, so the caller must not
  // use it afterwards.
  releaseProgressBar(bar);
}

void closeProgressBar(ProgressBar *bar, int result) {
  endProgressBar(bar, result, true);
}

// Ends the bar like closeProgressBar, but writes no result and posts no done command.
void abandonProgressBar(ProgressBar *bar) {
  endProgressBar(bar, 0, false);
}
