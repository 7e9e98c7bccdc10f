/*
 * Runs the resize-and-save dialog. A SizeBox record holds the state, a SizeDialog widget shows it
 * and acts on commands posted to itself, and a ResizeJob carries one resize onto a worker.
 * makeSizeBox fills the box, builds the dialog and posts SIZEBOX_RESET. Each field edit goes
 * through checkSizeBoxEntry and rewrites the other field to keep the ratio. Save either holds the
 * source as the copy when the size is unchanged, or starts a job whose end moves its copy into
 * box->work and posts SIZEBOX_RESIZED; resized() then optionally fills the sphere, posts the copy
 * to the view window and closes. The dialog's destructor releases the job, the copy, the source
 * hold and the box itself.
 */
#include "app/dialogs/SizeBox.h"

#include "app/AppBase.h"
#include "app/Notify.h"
#include "app/commands/CommandIds.h"
#include "app/dialogs/AppDialog.h"
#include "app/view/StillReads.h"
#include "foundation/Diag.h"
#include "foundation/Memory.h"
#include "foundation/Product.h"
#include "foundation/String.h"
#include "platform/Worker.h"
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
#include <new>

namespace {

// Set on the dialog to the box pointer only once the box is complete, and cleared in the
// destructor; event() runs the dialog's own commands only while it is set.
const char PROPERTY[] = "Save_DD";
const char NO_COPY[] = "Sorry; could not create image to save, probably because storage could "
                       "not be allocated.\n";

// The resize of one Save, as a job: it reads its own hold on the source
// and keeps the copy it makes until the dialog takes it.
struct ResizeJob {
  SizeBox *box;  // the dialog, for the update on the window's thread
  Still *source; // held
  uint32_t x, y; // the new size
  Still *work;   // the copy made, or null
  int result;    // sizeStill's result
};

// Runs on the worker: resizes into r->work using the job's progress, then ends the read mark begun
// in startResize before storing the result, so edits of the source are allowed again as soon as
// its pels are no longer read.
int hacerSizeBoxResize(Job *job) {
  ResizeJob *r = static_cast<ResizeJob *>(getJobData(job));
  int rc = sizeStill(r->source, r->x, r->y, &r->work, getJobProgress(job));
  if (rc != 0) std::printf("SizeBox sizeStill for save rc=%d\n", rc);
  endStillRead(r->source);
  r->result = rc;
  return rc;
}

// Releases the job's own hold on the source and any copy the dialog did not take; after
// takeSizeBoxResize r->work is null, so only an untaken copy is freed here.
void freeResizeJob(void *data) {
  ResizeJob *r = static_cast<ResizeJob *>(data);
  letGoStill(r->source);
  freeStill(r->work);
  delete r;
}

// The resize has ended: its copy goes to the dialog, and the progress bar
// closes, which posts SIZEBOX_RESIZED to it.
void takeSizeBoxResize(Job *job) {
  // Does nothing until the job has finished.
  if (!isJobFinished(job)) return;
  ResizeJob *r = static_cast<ResizeJob *>(getJobData(job));
  SizeBox *b = r->box;
  freeStill(b->work);
  // The copy moves to the box, and r->work is cleared so that freeResizeJob does not free it when
  // the job is dropped.
  b->work = r->work;
  r->work = nullptr;
  b->job = nullptr;
  // job and bar are cleared before the bar closes, so the SIZEBOX_RESIZED it posts finds no
  // running resize and a later Save may start a new one.
  ProgressBar *bar = b->bar;
  b->bar = nullptr;
  closeProgressBar(bar, r->result);
  dropJob(job);
}

const JobKind RESIZE_JOB = {"hacerSizeBoxResize", hacerSizeBoxResize, takeSizeBoxResize,
                            freeResizeJob, false};

// Gives up a running resize: its copy is not wanted any more.
void dropSizeBoxResize(SizeBox *b) {
  // Without a running job there is nothing to give up; job and bar are cleared in the box before
  // the bar is abandoned, so no later call reaches either.
  if (!b->job) return;
  dropJob(b->job);
  b->job = nullptr;
  ProgressBar *bar = b->bar;
  b->bar = nullptr;
  abandonProgressBar(bar);
}

// The number a field holds, or NaN.
double readField(const QLineEdit *field) {
  String *text = makeStringc(field->text().toUtf8().constData());
  double value = doubleFromString(text);
  freeString(text);
  return value;
}

// The widget over one SizeBox: its buttons, check box and posted commands all end in runCommand.
// It deletes itself on close, and its destructor frees the box.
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
  void followView(int command);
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

// Lays out five rows: two message lines, the X and Y fields, the sphere check box (only when the
// box is expandable at creation) beside its text, and Reset and Save. Save is the default button,
// so Enter saves.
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
  // Every change of a field's text re-checks it, including text set from code by reset() or by the
  // other field.
  connect(fieldX_, &QLineEdit::textChanged, [this]() { fieldChanged(true); });
  connect(fieldY_, &QLineEdit::textChanged, [this]() { fieldChanged(false); });
  paintField(fieldX_, true);
  paintField(fieldY_, true);
}

// Gives up any resize, frees an untaken copy and the source hold, clears the property so commands
// still queued are ignored, unlists the dialog and frees the box; the pointer makeSizeBox returned
// is invalid after this.
SizeDialog::~SizeDialog() {
  SizeBox *box = box_;
  dropSizeBoxResize(box);
  freeStill(box->work);
  letGoStill(box->source);
  setProperty(PROPERTY, QVariant());
  dropSysOrgDialog(box->app->sysOrg, this);
  memFree(box);
}

bool SizeDialog::event(QEvent *e) {
  int command = 0;
  intptr_t parameter = 0;
  // Events that are not posted widget commands go to QDialog unchanged.
  if (!readWidgetCommand(e, &command, &parameter)) return QDialog::event(e);
  traceDialogMessage(WM_COMMAND, static_cast<uintptr_t>(command), parameter);
  // View notices reach every dialog; only those about this box's view are followed, and they are
  // followed whether or not the property is set.
  if (command == DIALOG_STILL_CHANGED || command == DIALOG_VIEW_GONE) {
    if (reinterpret_cast<PanView *>(parameter) == box_->view) followView(command);
  } else if (property(PROPERTY).isValid()) {
    runCommand(command);
  }
  return true;
}

// The view's still was replaced or edited (turned, mirrored): the dialog
// takes the view's still and its size now, and a resize of the old one is
// given up. While the view has no picture (one is loading) nothing can be
// saved; the dialog closes when the view goes.
void SizeDialog::followView(int command) {
  SizeBox *b = box_;
  dropSizeBoxResize(b);
  if (command == DIALOG_VIEW_GONE) {
    close();
    return;
  }
  // With no picture, the hold on the old still is released and Save stays disabled until a later
  // notice brings a picture.
  Still *still = b->view->still;
  if (!still || !still->image) {
    letGoStill(b->source);
    b->source = nullptr;
    save_->setEnabled(false);
    return;
  }
  if (still != b->source) {
    letGoStill(b->source);
    b->source = keepStill(still);
  }
  b->sourceX = still->image->x;
  b->sourceY = still->image->y;
  // The check box exists only when the first still was a partial sphere, so a later partial sphere
  // is offered the fill only in that case.
  b->expandable = fill_ && isStillPartSphere(still);
  // NaN makes the texts reset() writes count as changes in fieldChanged even when the new size
  // equals the old, so both fields are re-checked against the new source.
  b->newX = b->newY = NAN;
  reset();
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
    // fill_ is null in a dialog made without the check box, which leaves fill false.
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
  std::snprintf(text, sizeof text, "%g", box_->sourceX);
  fieldX_->setText(QString::fromUtf8(text));
  std::snprintf(text, sizeof text, "%g", box_->sourceY);
  fieldY_->setText(QString::fromUtf8(text));
  // The texts come after the fields: each setText runs fieldChanged, which writes its message and
  // enables Reset, and setTexts then replaces the messages with the instructions and disables
  // Reset again.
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
  // fill starts as offered, so a partial sphere is expanded unless the user unchecks the box.
  box_->fill = box_->expandable;
  reset_->setEnabled(false);
  save_->setEnabled(true);
}

void SizeDialog::fieldChanged(bool isX) {
  SizeBox *b = box_;
  double value = readField(isX ? fieldX_ : fieldY_);
  double &mine = isX ? b->newX : b->newY, &theirs = isX ? b->newY : b->newX;
  bool &myGood = isX ? b->goodX : b->goodY, &theirGood = isX ? b->goodY : b->goodX;
  const char *message = "";
  // Only a changed value is re-checked. The other side's stored value is set before its text, so
  // the textChanged that setText raises reads the same number and skips this block; e.g. X 3000 on
  // a 4000 by 2000 source sets newY to 1500, then writes "1500" into Y.
  if (std::isnan(value) || value != mine) {
    mine = value;
    double other = NAN;
    message = checkSizeBoxEntry(value, isX, b->sourceX, b->sourceY, isStillFullSphere(b->source),
                                &other, &myGood);
    // The other side is overwritten only when this side is good; an unacceptable entry leaves the
    // other field and its state as they were.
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
  // When both sides are good, that message replaces the entry's own; otherwise the entry's message
  // shows, or an empty line when the value was unchanged.
  bool both = b->goodX && b->goodY;
  if (both) message = "X and Y dimensions are both good.";
  line11_->setText(QString::fromUtf8(message));
  line12_->setText(QString());
  // Save also needs a source, which followView clears while the view has no picture.
  save_->setEnabled(both && b->source);
  reset_->setEnabled(true);
}

void SizeDialog::save() {
  SizeBox *b = box_;
  if (Diag) std::printf("SizeBox Resize & save button clicked\n");
  // A click while a job runs is ignored; the running job's result still arrives.
  if (b->job) return; // a resize is running
  freeStill(b->work);
  b->work = nullptr;
  // The dialog follows the view's still; this is a last guard.
  if (b->view->still != b->source || !b->source) {
    notifyUser(b->view->window, "The image in this view has changed; please check its new "
                                "dimensions and save again.");
    return;
  }
  uint32_t x = static_cast<uint32_t>(b->newX), y = static_cast<uint32_t>(b->newY);
  // Unchanged size: no job runs. The copy is a hold on the source itself, and SIZEBOX_RESIZED is
  // posted as if a resize had ended with 0.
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
  // The job takes its own hold on the source, apart from the box's, so followView or the
  // destructor can release the box's hold while it runs. A failed allocation returns without a
  // bar.
  ResizeJob *r = new (std::nothrow) ResizeJob{b, keepStill(b->source), x, y, nullptr, 0};
  if (!r) return;
  // The bar is given SIZEBOX_RESIZED and the place to store the result, which resized() reads as
  // resizeResult.
  b->bar = makeProgressBar(b->app->sysOrg, this, "Resizing image", false, SIZEBOX_RESIZED,
                           &b->resizeResult);
  if (!b->bar) {
    freeResizeJob(r);
    return;
  }
  // The read mark is set before the job starts, so no edit can slip in between; each failure path
  // below undoes what was done so far, in reverse order.
  beginStillRead(r->source, STILL_READ_RESIZE);
  b->job = startJob(&RESIZE_JOB, r);
  if (!b->job) {
    std::printf("SizeBox could not start hacerSizeBoxResize thread\n");
    endStillRead(r->source);
    freeResizeJob(r);
    ProgressBar *bar = b->bar;
    b->bar = nullptr;
    closeProgressBar(bar, 0);
    return;
  }
  // The bar follows the same progress that hacerSizeBoxResize passes to sizeStill.
  setProgressBarSource(b->bar, getJobProgress(b->job));
  if (Diag) std::printf("SizeBox started hacerSizeBoxResize thread [%d]\n", 0);
}

void SizeDialog::resized() {
  SizeBox *b = box_;
  if (b->resizeResult != 0) std::printf("SizeBox sizerc=%d\n", b->resizeResult);
  // work is null when the resize failed, and the fill applies only to a copy. A failed
  // copyStillSphere leaves full null, so the copy is dropped and the user is told below.
  if (b->work && b->fill) {
    if (Diag) std::printf("SizeBox Dofill workstill to new still ...\n");
    Still *full = nullptr;
    int rc = copyStillSphere(b->work, 90, &full);
    if (rc != 0) std::printf("SizeBox fillStill rc=%d\n", rc);
    freeStill(b->work);
    b->work = full;
  }
  // Without a copy the dialog stays open, so the user can try again.
  if (!b->work) {
    notifyUser(nullptr, "%s", NO_COPY);
    return;
  }
  // Ownership of the copy passes with the command to the view window, so work is cleared before
  // close() to keep the destructor from freeing it.
  postWindowCommand(b->view->window, ID_PANSAVEFX, reinterpret_cast<intptr_t>(b->work));
  b->work = nullptr;
  close();
}

} // namespace

// The other side keeps the ratio x / y, truncated when derived from a width and rounded when
// derived from a height: for 4000 by 2000, r = 2, X 3001 gives Y 1500 and Y 1001 gives X 2002. The
// checks run in order and the first failure is the message: not a number, not whole, under 100,
// over ten times its source side, an odd width on a full sphere, then the other side under 100 or
// over ten times its source. *other is set even when the value fails.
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

// Refuses when a resize dialog is already listed. The new box is zeroed, so job, bar, work, the
// flags and the typed sizes start empty, and it holds the view's still until the dialog's
// destructor lets it go.
SizeBox *makeSizeBox(AppBase *app, PanView *view) {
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
  std::memset(static_cast<void *>(box), 0, sizeof *box);
  box->app = app;
  box->view = view;
  box->source = keepStill(source);
  box->sourceX = source->image->x;
  box->sourceY = source->image->y;
  box->expandable = isStillPartSphere(source);
  if (Diag) std::printf("makeSizeBox boxname='%s'\n", box->expandable ? "sizedlgf" : "sizedlg");
  box->viewWindow = getWindowHandle(view->window);
  // This failure comes before the dialog exists, so the hold and the box are released here; once
  // the dialog exists, its destructor owns both.
  if (!box->viewWindow) {
    std::printf("makeSizeBox could not create SizeBox dialog, err=%d\n", 0);
    letGoStill(box->source);
    memFree(box);
    return nullptr;
  }
  auto *dialog = new SizeDialog(box->viewWindow, box);
  box->dialog = dialog;
  // The property is set only now that the box is complete, which opens event() to the dialog's
  // commands.
  dialog->setProperty(PROPERTY, QVariant::fromValue(static_cast<void *>(box)));
  int rc = addSysOrgDialog(app->sysOrg, dialog, DIALOG_RESIZE);
  // A failed listing is only reported; the dialog is still shown.
  if (rc != 0) std::printf("makeSizeBox addAppDialog failed; rc=%d\n", rc);
  char title[80];
  std::snprintf(title, sizeof title, "%s - Resize and Save image", SKYLUMEN_PRODUCT);
  dialog->setWindowTitle(QString::fromUtf8(title));
  QIcon icon(QStringLiteral(":/icon"));
  if (!icon.isNull()) dialog->setWindowIcon(icon);
  placeAppDialogWidget(dialog, box->viewWindow);
  // The first reset is posted, not called, so it runs from the event loop after show() with the
  // property set; its setText calls then pass through fieldChanged.
  postWidgetCommand(dialog, SIZEBOX_RESET, 0);
  dialog->show();
  return box;
}
