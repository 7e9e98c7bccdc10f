/*
 * Runs the Resize and Save dialog for a view's picture. makeSizeBox builds a zeroed SizeBox and a
 * non-modal SizeDialog, then posts SIZEBOX_RESET so the fields are filled with the source size.
 * Each edit goes through checkSizeBoxEntry, which keeps the aspect ratio by rewriting the other
 * field. Save either holds the source as it is or starts a detached thread that resizes a copy,
 * sharing a reference-counted SizeBoxJob with the dialog. The thread's progress bar ends by
 * posting SIZEBOX_RESIZED; resized() may then fill the copy to a full sphere and posts it to the
 * view window as ID_PANSAVEFX. While a thread reads a still, that still is listed in the global
 * reading list, and refuseSizeBoxResizing turns away commands on it.
 */
#include "app/SizeBox.h"

#include "app/AppBase.h"
#include "app/AppDialog.h"
#include "app/Commands.h"
#include "app/Notify.h"
#include "foundation/Diag.h"
#include "foundation/Memory.h"
#include "foundation/Product.h"
#include "foundation/String.h"
#include "shell/ProgressBar.h"
#include "shell/SysOrg.h"
#include "shell/Window.h"
#include "still/PoleFill.h"
#include "still/Still.h"
#include "still/StillEdit.h"
#include "view/PanView.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <pthread.h>
#include <vector>

// The resize of one Save, shared by the dialog and its worker: the last of
// the two to let go frees it, so either may go first.
struct SizeBoxJob {
  // Guards holders, gone and work, which the dialog thread and the worker both touch.
  std::mutex lock;
  // Starts at 2, one count for the dialog and one for the worker; releaseJob deletes the job when
  // the count reaches 0.
  int holders;      // the dialog and the worker while each still uses it
  bool gone;        // the dialog has gone: the worker frees its copy
  Still *source;    // read by the worker
  uint32_t x, y;    // the new size
  ProgressBar *bar; // the progress bar; the worker closes it
  Still *work;      // the worker's copy until the dialog takes it
  int32_t result;   // the resize's result, stored by the progress bar
};

namespace {

// Dialog property holding the SizeBox pointer. event() runs posted commands only while it is
// valid, and the destructor clears it.
const char PROPERTY[] = "Save_DD";
const char NO_COPY[] = "Sorry; could not create image to save, probably because storage could "
                       "not be allocated.\n";

// The stills workers are reading now: their pels must not change.
std::mutex readingLock;
// A list rather than a set, so the same still may appear more than once; each removal erases a
// single entry.
std::vector<const Still *> reading;

void setStillReading(const Still *still, bool on) {
  std::lock_guard<std::mutex> hold(readingLock);
  if (on) {
    reading.push_back(still);
  } else {
    // Removing a still that is not listed does nothing.
    auto it = std::find(reading.begin(), reading.end(), still);
    if (it != reading.end()) reading.erase(it);
  }
}

// The count is decremented under the lock. The delete happens after the guard is released, because
// the mutex being locked belongs to the job itself.
void releaseJob(SizeBoxJob *job) {
  bool last;
  {
    std::lock_guard<std::mutex> hold(job->lock);
    last = --job->holders == 0;
  }
  if (last) delete job;
}

// The worker: resizes the source into a new still and ends the progress bar
// with the result, which posts SIZEBOX_RESIZED to the dialog (unless it has
// gone, when the copy is freed here).
void *hacerSizeBoxResize(void *data) {
  SizeBoxJob *job = static_cast<SizeBoxJob *>(data);
  Still *work = nullptr;
  // On failure, rc is logged and work may still be null; resized() turns a null copy into the
  // NO_COPY notice.
  int rc = sizeStill(job->source, job->x, job->y, &work, getProgressBarValue(job->bar));
  if (rc != 0) std::printf("SizeBox sizeStill for save rc=%d\n", rc);
  // The source is taken off the reading list as soon as the worker no longer reads it, so edits of
  // it are allowed again.
  setStillReading(job->source, false);
  {
    std::lock_guard<std::mutex> hold(job->lock);
    // If the dialog has already gone, nobody will collect the copy, so the worker frees it;
    // otherwise it is left for resized().
    if (job->gone)
      freeStill(work);
    else
      job->work = work;
  }
  // The bar is closed only after work is stored, since closing posts SIZEBOX_RESIZED and resized()
  // reads job->work.
  closeProgressBar(job->bar, rc);
  releaseJob(job);
  return nullptr;
}

// The number a field holds, or NaN.
double readField(const QLineEdit *field) {
  // A field whose text does not parse yields NaN, which checkSizeBoxEntry reports as "not a
  // number".
  String *text = makeStringc(field->text().toUtf8().constData());
  double value = doubleFromString(text);
  freeString(text);
  return value;
}

class SizeDialog : public QDialog {
public:
  SizeDialog(QWidget *owner, SizeBox *box);
  ~SizeDialog() override;

protected:
  bool event(QEvent *e) override;
  void closeEvent(QCloseEvent *e) override;
  void reject() override { close(); }

private:
  void runCommand(int command);
  void reset();
  void setTexts();
  void save();
  void startResize(uint32_t x, uint32_t y);
  void resized();
  void fieldChanged(bool isX);
  void paintField(QLineEdit *field, bool good);

  SizeBox *box_;
  QLabel *line11_, *line12_, *line42_;
  QLineEdit *fieldX_, *fieldY_;
  QCheckBox *fill_ = nullptr;
  QPushButton *reset_, *save_;
};

QLabel *addLabel(QWidget *parent, const char *name, const char *text) {
  auto *label = new QLabel(QString::fromUtf8(text), parent);
  label->setObjectName(QString::fromUtf8(name));
  return label;
}

// With WA_DeleteOnClose, every close() deletes the dialog, and its destructor frees the SizeBox.
SizeDialog::SizeDialog(QWidget *owner, SizeBox *box) : QDialog(owner), box_(box) {
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(false);
  auto *grid = new QGridLayout(this);
  line11_ = addLabel(this, "11", "");
  line12_ = addLabel(this, "12", "");
  grid->addWidget(line11_, 0, 0, 1, 3);
  grid->addWidget(line12_, 1, 0, 1, 3);
  fieldX_ = new QLineEdit(this);
  fieldX_->setObjectName(QStringLiteral("22"));
  fieldY_ = new QLineEdit(this);
  fieldY_->setObjectName(QStringLiteral("32"));
  grid->addWidget(addLabel(this, "21", "X:"), 2, 0);
  grid->addWidget(fieldX_, 2, 1);
  grid->addWidget(addLabel(this, "31", "Y:"), 3, 0);
  grid->addWidget(fieldY_, 3, 1);
  grid->addWidget(addLabel(this, "33", "pels"), 3, 2);
  line42_ = addLabel(this, "42", "");
  auto *kind = new QHBoxLayout();
  // The fill check box exists only for an expandable still; otherwise fill_ stays null, and
  // runCommand and setTexts test for that.
  if (box->expandable) {
    fill_ = new QCheckBox(this);
    fill_->setObjectName(QStringLiteral("41"));
    connect(fill_, &QCheckBox::clicked, [this]() { runCommand(SIZEBOX_CHECKED); });
    kind->addWidget(fill_);
  }
  kind->addWidget(line42_, 1);
  grid->addLayout(kind, 4, 0, 1, 3);
  reset_ = new QPushButton(QStringLiteral("Reset"), this);
  reset_->setObjectName(QStringLiteral("91"));
  save_ = new QPushButton(QStringLiteral("Save"), this);
  save_->setObjectName(QStringLiteral("92"));
  save_->setDefault(true);
  auto *buttons = new QHBoxLayout();
  buttons->addStretch(1);
  buttons->addWidget(reset_);
  buttons->addWidget(save_);
  grid->addLayout(buttons, 5, 0, 1, 3);
  connect(reset_, &QPushButton::clicked, [this]() { runCommand(SIZEBOX_RESET); });
  connect(save_, &QPushButton::clicked, [this]() { runCommand(SIZEBOX_SAVE); });
  connect(fieldX_, &QLineEdit::textChanged, [this]() { fieldChanged(true); });
  connect(fieldY_, &QLineEdit::textChanged, [this]() { fieldChanged(false); });
  paintField(fieldX_, true);
  paintField(fieldY_, true);
}

// If a resize is under way, the dialog marks itself gone and gives up its hold. The worker then
// frees its own copy and deletes the job when it lets go.
SizeDialog::~SizeDialog() {
  SizeBox *box = box_;
  if (box->job) {
    {
      std::lock_guard<std::mutex> hold(box->job->lock);
      box->job->gone = true;
      freeStill(box->job->work);
      box->job->work = nullptr;
    }
    releaseJob(box->job);
  }
  freeStill(box->work);
  setProperty(PROPERTY, QVariant());
  dropSysOrgDialog(box->app->sysOrg, this);
  // The box was allocated with memAlloc in makeSizeBox. From here on box_ must not be used.
  memFree(box);
}

// Events that are not posted widget commands go to QDialog. Posted commands are run only once
// makeSizeBox has set the property.
bool SizeDialog::event(QEvent *e) {
  int command = 0;
  intptr_t parameter = 0;
  if (!readWidgetCommand(e, &command, &parameter)) return QDialog::event(e);
  traceDialogMessage(WM_COMMAND, static_cast<uintptr_t>(command), parameter);
  if (property(PROPERTY).isValid()) runCommand(command);
  return true;
}

void SizeDialog::closeEvent(QCloseEvent *e) {
  if (Diag) std::printf("SizeBox CLOSE\n");
  e->accept();
}

void SizeDialog::runCommand(int command) {
  switch (command) {
  case SIZEBOX_RESET:
    reset();
    break;
  case SIZEBOX_TEXTS:
    setTexts();
    break;
  case SIZEBOX_CHECKED:
    // Without a check box, fill is always false.
    box_->fill = fill_ && fill_->isChecked();
    break;
  case SIZEBOX_SAVE:
    save();
    break;
  case SIZEBOX_RESIZED:
    resized();
    break;
  default:
    break;
  }
}

void SizeDialog::paintField(QLineEdit *field, bool good) {
  QPalette colours = field->palette();
  colours.setColor(QPalette::Text, QColor(QRgb(good ? FIELD_GOOD : FIELD_BAD)));
  colours.setColor(QPalette::Base, QColor(QRgb(FIELD_BACKGROUND)));
  field->setPalette(colours);
}

void SizeDialog::reset() {
  if (Diag) std::printf("SizeBox Save Reset ...\n");
  char text[32];
  // Setting each field's text fires textChanged, and with it fieldChanged, so the size is
  // rechecked.
  std::snprintf(text, sizeof text, "%g", box_->sourceX);
  fieldX_->setText(QString::fromUtf8(text));
  std::snprintf(text, sizeof text, "%g", box_->sourceY);
  fieldY_->setText(QString::fromUtf8(text));
  // The instruction texts are set after both fields, so they replace the field messages; Reset is
  // disabled and Save enabled.
  runCommand(SIZEBOX_TEXTS);
}

void SizeDialog::setTexts() {
  line11_->setText(QStringLiteral("Please modify image width or height if required; aspect ratio"));
  line12_->setText(QStringLiteral("will be preserved.  Reset restores dimensions from image."));
  const char *kind = box_->expandable ? "Expand this 360º image to full sphere before save."
                     : isStillFullSphere(box_->source) ? "This is a full-sphere 360º image."
                                                       : "This is a standard (not 360º) image.";
  line42_->setText(QString::fromUtf8(kind));
  if (fill_) fill_->setChecked(box_->expandable);
  box_->fill = box_->expandable;
  reset_->setEnabled(false);
  save_->setEnabled(true);
}

void SizeDialog::fieldChanged(bool isX) {
  SizeBox *b = box_;
  double value = readField(isX ? fieldX_ : fieldY_);
  // References to this field's value and flag and to the other field's, so one body serves both X
  // and Y.
  double &mine = isX ? b->newX : b->newY, &theirs = isX ? b->newY : b->newX;
  bool &myGood = isX ? b->goodX : b->goodY, &theirGood = isX ? b->goodY : b->goodX;
  const char *message = "";
  // An unchanged value skips the recheck. For example, with a 4000x2000 source, typing X=3000 sets
  // Y to "1500"; the textChanged that follows reads 1500, which equals newY, so the loop stops.
  // NaN never equals itself, so it is always rechecked.
  if (std::isnan(value) || value != mine) {
    mine = value;
    double other = NAN;
    message = checkSizeBoxEntry(value, isX, b->sourceX, b->sourceY, isStillFullSphere(b->source),
                                &other, &myGood);
    // The other field is written only when this entry is good, and it is then marked good because
    // its value was derived from a valid entry.
    if (myGood && other != theirs) {
      theirs = other;
      theirGood = true;
      char text[32];
      std::snprintf(text, sizeof text, "%d", static_cast<int>(other));
      (isX ? fieldY_ : fieldX_)->setText(QString::fromUtf8(text));
    }
    paintField(fieldX_, b->goodX);
    paintField(fieldY_, b->goodY);
  }
  bool both = b->goodX && b->goodY;
  if (both) message = "X and Y dimensions are both good.";
  line11_->setText(QString::fromUtf8(message));
  line12_->setText(QString());
  // Save can be pressed only while both dimensions pass.
  save_->setEnabled(both);
  reset_->setEnabled(true);
}

void SizeDialog::save() {
  SizeBox *b = box_;
  if (Diag) std::printf("SizeBox Resize & save button clicked\n");
  // A second Save while a job exists is ignored.
  if (b->job) return; // a resize is running
  freeStill(b->work);
  b->work = nullptr;
  // The view may show another picture by now: the dialog follows it.
  if (b->view->still != b->source || !b->source) {
    notifyUser(b->view->window, "The image in this view has changed; please check its new "
                                "dimensions and save again.");
    return;
  }
  // Good entries are integers of at least 100, so the casts are exact.
  uint32_t x = static_cast<uint32_t>(b->newX), y = static_cast<uint32_t>(b->newY);
  // When the size is unchanged, no thread is started: the source is held and SIZEBOX_RESIZED is
  // posted without a job, so resized() uses work directly.
  if (b->newX == b->sourceX && b->newY == b->sourceY) {
    b->work = holdStill(b->source);
    b->resizeResult = 0;
    postWidgetCommand(this, SIZEBOX_RESIZED, 0);
    return;
  }
  startResize(x, y);
}

void SizeDialog::startResize(uint32_t x, uint32_t y) {
  SizeBox *b = box_;
  // If the job or the progress bar cannot be made, Save simply does nothing.
  SizeBoxJob *job = new (std::nothrow) SizeBoxJob();
  if (!job) return;
  job->holders = 2;
  job->source = b->source;
  job->x = x;
  job->y = y;
  // The bar belongs to this dialog; when closed, it stores the result in job->result and posts
  // SIZEBOX_RESIZED.
  job->bar =
      makeProgressBar(b->app->sysOrg, this, "Resizing image", false, SIZEBOX_RESIZED, &job->result);
  if (!job->bar) {
    delete job;
    return;
  }
  b->job = job;
  // The still is marked as being read before the thread starts, so no edit can slip in before the
  // worker begins reading.
  setStillReading(job->source, true);
  pthread_t thread;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // The thread is detached and never joined; the job's holder count decides who frees what.
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  int rc = pthread_create(&thread, &attr, hacerSizeBoxResize, job);
  pthread_attr_destroy(&attr);
  // If the thread fails to start, its work is undone and the worker's hold is dropped here. b->job
  // stays set, so resized() drops the dialog's hold: the count goes 2 → 1 here, then 1 → 0 there.
  if (rc != 0) {
    std::printf("SizeBox could not start hacerSizeBoxResize thread\n");
    setStillReading(job->source, false);
    closeProgressBar(job->bar, 0);
    releaseJob(job);
    return;
  }
  if (Diag)
    std::printf("SizeBox started hacerSizeBoxResize thread [%lu]\n",
                static_cast<unsigned long>(thread));
}

void SizeDialog::resized() {
  SizeBox *b = box_;
  // The copy and the result are taken under the lock, because the worker may still be finishing
  // with the job.
  if (b->job) {
    {
      std::lock_guard<std::mutex> hold(b->job->lock);
      b->work = b->job->work;
      b->job->work = nullptr;
      b->resizeResult = b->job->result;
    }
    releaseJob(b->job);
    b->job = nullptr;
  }
  if (b->resizeResult != 0) std::printf("SizeBox sizerc=%d\n", b->resizeResult);
  if (b->work && b->fill) {
    if (Diag) std::printf("SizeBox Dofill workstill to new still ...\n");
    Still *full = nullptr;
    // The resized copy is replaced by a full-sphere copy. If the copy fails, full stays null, and
    // that leads to the NO_COPY notice.
    int rc = copyStillSphere(b->work, 90, &full);
    if (rc != 0) std::printf("SizeBox fillStill rc=%d\n", rc);
    freeStill(b->work);
    b->work = full;
  }
  if (!b->work) {
    notifyUser(nullptr, "%s", NO_COPY);
    return;
  }
  // The still passes to the ID_PANSAVEFX handler, which frees it as a still parameter; work is
  // cleared so the destructor does not free it too.
  postWindowCommand(b->view->window, ID_PANSAVEFX, reinterpret_cast<intptr_t>(b->work));
  b->work = nullptr;
  close();
}

} // namespace

// r is the source's X/Y ratio. From X, Y = trunc(X/r); from Y, X = trunc(r·Y+0.5), rounded. For a
// 4000x2000 source, X=3000 gives Y=1500, and Y=1001 gives X=trunc(2002.5)=2002. The checks run in
// order: number, integer, at least 100, at most 10 times the source, even X for a full sphere,
// then the same bounds on the derived value. *other is written even when the entry fails.
const char *checkSizeBoxEntry(double value, bool isX, double x, double y, bool fullSphere,
                              double *other, bool *good) {
  double r = x / y;
  *other = isX ? std::trunc(value / r) : std::trunc(r * value + 0.5);
  double mine = isX ? x : y, theirs = isX ? y : x;
  *good = false;
  if (std::isnan(value))
    return isX ? "X dimension is not a number." : "Y dimension is not a number.";
  if (value != std::trunc(value))
    return isX ? "X dimension is not an integer." : "Y dimension is not an integer.";
  if (value < 100) return isX ? "X dimension is less than 100." : "Y dimension is less than 100.";
  if (value > 10 * mine)
    return isX ? "X dimension is more than 10x source." : "Y dimension is more than 10x source.";
  if (isX && fullSphere && std::fmod(value, 2) != 0)
    return "X dimension must be even for a full-sphere image.";
  if (*other < 100)
    return isX ? "Y dimension would be less than 100." : "X dimension would be less than 100.";
  if (*other > 10 * theirs)
    return isX ? "Y dimension would be more than 10x source."
               : "X dimension would be more than 10x source.";
  *good = true;
  return isX ? "X dimension is good." : "Y dimension is good.";
}

// Looks the still up in the reading list under its lock; a null still is never reported as being
// read.
bool isSizeBoxResizing(AppBase *, const Still *still) {
  std::lock_guard<std::mutex> hold(readingLock);
  return still && std::find(reading.begin(), reading.end(), still) != reading.end();
}

bool refuseSizeBoxResizing(PanView *view, const Still *still) {
  if (!isSizeBoxResizing(view->appbase, still)) return false;
  notifyUser(view->window, "Sorry; this image is being resized for saving; please try again when "
                           "that is done.");
  return true;
}

SizeBox *makeSizeBox(AppBase *app, PanView *view) {
  // Only one resize dialog may be open in the application's dialog registry at a time; a second
  // request returns null.
  if (!app || !view || isSysOrgDialogOpen(app->sysOrg, DIALOG_RESIZE)) return nullptr;
  Still *source = view->still;
  if (!source || !source->image) {
    std::printf("makeSizeBox needs non-NULL still\n");
    return nullptr;
  }
  SizeBox *box = static_cast<SizeBox *>(memAlloc(sizeof(SizeBox)));
  if (!box) {
    std::printf("makeSizeBox could not malloc for SizeBox\n");
    return nullptr;
  }
  // Zeroing leaves job and work null and fill and the good flags false until the first reset.
  std::memset(static_cast<void *>(box), 0, sizeof *box);
  box->app = app;
  box->view = view;
  box->source = source;
  box->sourceX = source->image->x;
  box->sourceY = source->image->y;
  box->expandable = isStillPartSphere(source);
  if (Diag) std::printf("makeSizeBox boxname='%s'\n", box->expandable ? "sizedlgf" : "sizedlg");
  box->viewWindow = getWindowHandle(view->window);
  if (!box->viewWindow) {
    std::printf("makeSizeBox could not create SizeBox dialog, err=%d\n", 0);
    memFree(box);
    return nullptr;
  }
  auto *dialog = new SizeDialog(box->viewWindow, box);
  box->dialog = dialog;
  // The property is set only after construction, so no posted command runs against a half-built
  // dialog.
  dialog->setProperty(PROPERTY, QVariant::fromValue(static_cast<void *>(box)));
  int rc = addSysOrgDialog(app->sysOrg, dialog, DIALOG_RESIZE);
  // A registration failure is only logged; the dialog is still shown.
  if (rc != 0) std::printf("makeSizeBox addAppDialog failed; rc=%d\n", rc);
  char title[80];
  std::snprintf(title, sizeof title, "%s - Resize and Save image", SKYLUMEN_PRODUCT);
  dialog->setWindowTitle(QString::fromUtf8(title));
  QIcon icon(QStringLiteral(":/icon"));
  if (!icon.isNull()) dialog->setWindowIcon(icon);
  // The reset is posted rather than called, so it runs from the event loop with the property
  // already set.
  postWidgetCommand(dialog, SIZEBOX_RESET, 0);
  dialog->show();
  return box;
}
