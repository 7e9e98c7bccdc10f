/*
 * Builds non-modal Qt dialogs from a template of controls placed on a grid, and turns each user
 * action into a numbered message for the caller's procedure: WM_COMMAND with a control id and
 * notification code, WM_HSCROLL, WM_CLOSE, WM_MOUSEMOVE and WM_DESTROY. DialogWindow stores its
 * box pointer as a property and forwards posted messages and commands to it. Controls are kept by
 * number in DialogBoxSystem, which is how the item functions find them. destroyDialogBox tells the
 * procedure of the end, clears record so later messages are dropped, and schedules deletion. The
 * window's destructor then frees the box, so the box must not be used after the event loop deletes
 * the window.
 */
#include "shell/DialogBox.h"

#include "foundation/Diag.h"
#include "foundation/Memory.h"
#include "shell/EventQueue.h"
#include "shell/MessageName.h"
#include "shell/WindowFrame.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QValidator>
#include <QVariant>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>

// The narrowest a scroll bar is drawn, in pels.
static const int SCROLL_WIDTH = 220;

// An edit field shows this text whole: a location in degrees, minutes and
// seconds is the longest entry the dialogs take.
static const char EDIT_SAMPLE[] = "N46º33'28.7\" E117º50'05.9\" ";

// A text wider than this many average characters wraps; a shorter one is
// shown on one line, the dialog widening to hold it.
static const int TEXT_WRAP_CHARACTERS = 64;

// Made with memAlloc and placement new in makeDialogBox; ~DialogWindow runs the destructor
// explicitly before memFree, which the std::map needs to release its nodes.
struct DialogBoxSystem {
  // A repeated id in the template overwrites the earlier entry, so the item functions reach only
  // the last control with that number.
  std::map<int, QWidget *> controls; // by number
  // Once set, sendDialogMessage drops every message and the end is not delivered a second time.
  bool destroyed;                    // WM_DESTROY has been delivered
  // Makes onScrollAction return at once while an action it started is being delivered.
  bool scrolling;                    // a scroll action is being delivered
};

// Property name under which each DialogWindow keeps its box pointer; getDialogBox reads it back.
static const char PROP_BOX[] = "DialogBox";

// --- Messages ---

void traceDialogMessage(unsigned message, uintptr_t w, intptr_t l) {
  if (!DiagMsg && !LogMsg) return;
  char name[MESSAGE_NAME_BUFFER];
  messageName(message, name);
  char line[100];
  // Both parameters are cut to 32 bits for the trace only; the procedure receives them whole.
  std::snprintf(line, sizeof line, "MsgD %s [%08x %08x]", name, static_cast<unsigned>(w),
                static_cast<unsigned>(l));
  if (DiagMsg) std::printf("%s\n", line);
  if (LogMsg) wlog("%s", line);
}

// The end of a dialog, told its procedure once.
static void deliverDialogDestroy(DialogBox *box) {
  box->system->destroyed = true;
  traceDialogMessage(WM_DESTROY, 0, 0);
  // The flag is set before the call, so a procedure that calls destroyDialogBox while handling
  // WM_DESTROY gets no second WM_DESTROY.
  if (box->record) box->proc(box, WM_DESTROY, 0, 0);
}

intptr_t sendDialogMessage(DialogBox *box, unsigned message, uintptr_t w, intptr_t l) {
  if (!box) return 0;
  traceDialogMessage(message, w, l);
  // A box whose record is cleared or that is already ended yields 0, the same as a null box.
  if (!box->record || box->system->destroyed) return 0;
  return box->proc(box, message, w, l);
}

intptr_t sendDialogCommand(DialogBox *box, int command) {
  return sendDialogMessage(box, WM_COMMAND, static_cast<uintptr_t>(command), 0);
}

static void notifyDialog(DialogBox *box, int id, int code) {
  // The control id goes in the low 16 bits and the code above them: id 12 with code 5 gives
  // 0x5000C.
  uintptr_t w = static_cast<uintptr_t>(id) | (static_cast<uintptr_t>(code) << 16);
  sendDialogMessage(box, WM_COMMAND, w, 0);
}

static void scrollDialog(DialogBox *box, int id, int code, int position) {
  // The code is in the low half, the position is masked to 16 bits in the high half (-1 becomes
  // 0xffff), and the control id travels in l.
  uintptr_t w = static_cast<uintptr_t>(code) | ((static_cast<uintptr_t>(position) & 0xffff) << 16);
  sendDialogMessage(box, WM_HSCROLL, w, id);
}

namespace {

class DialogWindow : public QDialog {
public:
  DialogWindow(QWidget *owner, DialogBox *box) : QDialog(owner), box_(box) {
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // Non-modal, so the owner keeps taking input while the dialog is open.
    setModal(false);
    setMouseTracking(true);
    setProperty(PROP_BOX, QVariant::fromValue(reinterpret_cast<quintptr>(box)));
  }
  // Reached either through deleteLater after destroyDialogBox or when the owner widget deletes its
  // child; the box and its system are freed here in both cases.
  ~DialogWindow() override {
    // The owner went first: the procedure still hears of the end.
    if (!box_->system->destroyed) deliverDialogDestroy(box_);
    box_->system->~DialogBoxSystem();
    memFree(box_->system);
    memFree(box_);
  }

protected:
  bool event(QEvent *e) override {
    int command;
    intptr_t parameter;
    // Commands that readWidgetCommand recognises reach the procedure as WM_COMMAND, with their
    // parameter in l.
    if (readWidgetCommand(e, &command, &parameter)) {
      sendDialogMessage(box_, WM_COMMAND, static_cast<uintptr_t>(command), parameter);
      return true;
    }
    if (e->type() == WindowMessageEvent::kind()) {
      auto *m = static_cast<WindowMessageEvent *>(e);
      m->take();
      sendDialogMessage(box_, m->message, m->w, m->l);
      return true;
    }
    return QDialog::event(e);
  }
  // The window ignores the close box and stays open until the procedure acts on WM_CLOSE.
  void closeEvent(QCloseEvent *e) override {
    e->ignore();
    sendDialogMessage(box_, WM_CLOSE, 0, 0);
  }
  // Escape closes the dialog as its close box does.
  void reject() override { sendDialogMessage(box_, WM_CLOSE, 0, 0); }
  void mouseMoveEvent(QMouseEvent *e) override {
    QPoint at = e->position().toPoint();
    // Dialog-relative x goes in the low 16 bits and y in the high 16 bits of l; a negative value
    // keeps only its low bits, so -3 becomes 0xfffd.
    sendDialogMessage(box_, WM_MOUSEMOVE, 0,
                      (at.x() & 0xffff) | (static_cast<intptr_t>(at.y() & 0xffff) << 16));
  }

private:
  DialogBox *box_;
};

// Keeps a single-line field's text to its first line, as the desktop's
// single-line edit fields do with pasted text.
class FirstLineOnly : public QValidator {
public:
  explicit FirstLineOnly(QObject *parent) : QValidator(parent) {}
  // Truncates at the first CR or LF and pulls the cursor back to the cut: "ab\ncd" with position 5
  // becomes "ab" with position 2. The result is always accepted.
  State validate(QString &input, int &position) const override {
    static const QRegularExpression lineEnd(QStringLiteral("[\r\n]"));
    qsizetype cut = input.indexOf(lineEnd);
    if (cut >= 0) {
      input.truncate(cut);
      if (position > cut) position = static_cast<int>(cut);
    }
    return Acceptable;
  }
};

// Ends a scroll once the input that drove it is over: the button let go,
// the key released, the wheel turned.
class ScrollEnd : public QObject {
public:
  ScrollEnd(QObject *parent, DialogBox *box, int id) : QObject(parent), box_(box), id_(id) {}

protected:
  // Never consumes the event. The end is handed to postToUserThread, and the QPointer check drops
  // it if the bar is gone by then.
  bool eventFilter(QObject *watched, QEvent *e) override {
    QEvent::Type t = e->type();
    if (t == QEvent::MouseButtonRelease || t == QEvent::KeyRelease || t == QEvent::Wheel) {
      QPointer<QObject> alive(watched);
      DialogBox *box = box_;
      int id = id_;
      postToUserThread(this, [alive, box, id]() {
        if (alive) scrollDialog(box, id, SB_ENDSCROLL, 0);
      });
    }
    return false;
  }

private:
  DialogBox *box_;
  int id_;
};

// Converts 0xRRGGBB to a QColor: 0x336699 gives red 0x33, green 0x66 and blue 0x99. rgbOf below
// reverses this and drops alpha.
QColor colourOf(uint32_t rgb) {
  return QColor((rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff);
}

uint32_t rgbOf(const QColor &c) {
  return (static_cast<uint32_t>(c.red()) << 16) | (static_cast<uint32_t>(c.green()) << 8) |
         static_cast<uint32_t>(c.blue());
}

// Every action not listed, the dragging SliderMove among them, is reported as SB_THUMBTRACK.
int codeOfAction(int action) {
  switch (action) {
  case QAbstractSlider::SliderSingleStepSub:
    return SB_LINELEFT;
  case QAbstractSlider::SliderSingleStepAdd:
    return SB_LINERIGHT;
  case QAbstractSlider::SliderPageStepSub:
    return SB_PAGELEFT;
  case QAbstractSlider::SliderPageStepAdd:
    return SB_PAGERIGHT;
  case QAbstractSlider::SliderToMinimum:
    return SB_LEFT;
  case QAbstractSlider::SliderToMaximum:
    return SB_RIGHT;
  default:
    return SB_THUMBTRACK;
  }
}

// The procedure, not the scroll bar, decides where the thumb goes: the bar's
// own step is undone before the procedure hears of the action.
void onScrollAction(DialogBox *box, QScrollBar *bar, int id, int action) {
  if (box->system->scrolling) return;
  // sliderPosition is where the action would put the thumb. Example: value 40 and a page-right
  // action give 50, the thumb is reset to 40, and the procedure gets SB_PAGERIGHT with 50; the
  // procedure moves the thumb through setDialogScrollPos.
  int thumb = bar->sliderPosition();
  box->system->scrolling = true;
  bar->setSliderPosition(bar->value());
  scrollDialog(box, id, codeOfAction(action), thumb);
  box->system->scrolling = false;
}

QWidget *makeScrollBar(DialogBox *box, QWidget *parent, int id) {
  auto *bar = new QScrollBar(Qt::Horizontal, parent);
  bar->setMinimumWidth(SCROLL_WIDTH);
  bar->setSingleStep(1);
  // These steps only set the thumb position proposed with line and page actions.
  bar->setPageStep(10);
  QObject::connect(bar, &QAbstractSlider::actionTriggered,
                   [box, bar, id](int action) { onScrollAction(box, bar, id, action); });
  // Releasing a dragged thumb reports the bar's value, which the procedure may have set while
  // dragging.
  QObject::connect(bar, &QAbstractSlider::sliderReleased,
                   [box, bar, id]() { scrollDialog(box, id, SB_THUMBPOSITION, bar->value()); });
  bar->installEventFilter(new ScrollEnd(bar, box, id));
  return bar;
}

QWidget *makeEdit(DialogBox *box, QWidget *parent, int id) {
  auto *edit = new QLineEdit(parent);
  // The field is wide enough to show EDIT_SAMPLE whole in its own font.
  edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QString::fromUtf8(EDIT_SAMPLE)));
  edit->setValidator(new FirstLineOnly(edit));
  // textEdited fires only for the user's edits; setDialogItemText sends EN_UPDATE itself for text
  // it sets.
  QObject::connect(edit, &QLineEdit::textEdited,
                   [box, id](const QString &) { notifyDialog(box, id, EN_UPDATE); });
  return edit;
}

// Sets a text control's text. Its lines are kept whole up to
// TEXT_WRAP_CHARACTERS (a wrapping label would otherwise break a line the
// dialog has room to widen for, and its height would change with the text).
void setLabelText(QLabel *label, const QString &text) {
  label->setText(text);
  const QFontMetrics &metrics = label->fontMetrics();
  int widest = 0;
  for (const QString &line : text.split(QLatin1Char('\n')))
    widest = std::max(widest, metrics.horizontalAdvance(line));
  // The minimum width is the widest line capped at TEXT_WRAP_CHARACTERS average characters, plus
  // 2, and it never drops below an earlier minimum. With 7-pel characters the cap is 448: a
  // 300-pel line sets 302, and a 600-pel line sets 450 and wraps.
  int most = metrics.averageCharWidth() * TEXT_WRAP_CHARACTERS;
  label->setMinimumWidth(std::max(label->minimumWidth(), std::min(widest, most) + 2));
}

QWidget *makeButton(DialogBox *box, QWidget *parent, const DialogControl &c) {
  auto *button = new QPushButton(QString::fromUtf8(c.text ? c.text : ""), parent);
  // With auto-default off, focus alone never makes a button the default; only CONTROL_DEFBUTTON is
  // set as default.
  button->setAutoDefault(false);
  button->setDefault(c.kind == CONTROL_DEFBUTTON);
  int id = c.id;
  QObject::connect(button, &QPushButton::clicked,
                   [box, id]() { notifyDialog(box, id, BN_CLICKED); });
  return button;
}

QWidget *makeControl(DialogBox *box, QWidget *parent, const DialogControl &c) {
  switch (c.kind) {
  case CONTROL_TEXT: {
    auto *label = new QLabel(parent);
    label->setWordWrap(true);
    setLabelText(label, QString::fromUtf8(c.text ? c.text : ""));
    return label;
  }
  case CONTROL_EDIT:
    return makeEdit(box, parent, c.id);
  case CONTROL_BUTTON:
  case CONTROL_DEFBUTTON:
    return makeButton(box, parent, c);
  case CONTROL_HSCROLL:
    return makeScrollBar(box, parent, c.id);
  }
  return nullptr;
}

} // namespace

// --- Making and ending ---

DialogBox *makeDialogBox(QWidget *owner, const DialogTemplate *form, DialogProc proc, void *record,
                         const char *property) {
  // Widgets need a QApplication; a bare core application does not count.
  if (!form || !proc || !qobject_cast<QApplication *>(QCoreApplication::instance())) {
    std::printf("makeDialogBox: no template, procedure or application\n");
    return nullptr;
  }
  DialogBox *box = static_cast<DialogBox *>(memAlloc(sizeof(DialogBox)));
  void *sys = memAlloc(sizeof(DialogBoxSystem));
  if (!box || !sys) {
    std::printf("makeDialogBox could not malloc for DialogBox\n");
    memFree(box);
    memFree(sys);
    return nullptr;
  }
  // The box is zeroed before its fields are set, so any field not set below starts as zero.
  std::memset(static_cast<void *>(box), 0, sizeof *box);
  box->system = new (sys) DialogBoxSystem();
  box->record = record;
  box->owner = owner;
  box->proc = proc;
  auto *dialog = new DialogWindow(owner, box);
  box->handle = dialog;
  // The optional property holds the record pointer, for code that has only the window.
  if (property)
    dialog->setProperty(property, QVariant::fromValue(reinterpret_cast<quintptr>(record)));
  auto *grid = new QGridLayout(dialog);
  // The dialog takes its layout's size and cannot be resized by hand.
  grid->setSizeConstraint(QLayout::SetFixedSize);
  for (int i = 0; i < form->count; i++) {
    const DialogControl &c = form->controls[i];
    QWidget *control = makeControl(box, dialog, c);
    box->system->controls[c.id] = control;
    // A span of zero or less is taken as one column.
    grid->addWidget(control, c.row, c.column, 1, c.span > 0 ? c.span : 1);
    // Edit fields get the dialog edit colours as soon as they are made.
    if (c.kind == CONTROL_EDIT)
      setDialogItemColours(box, c.id, DIALOG_EDIT_TEXT, DIALOG_EDIT_BACKGROUND);
  }
  return box;
}

void showDialogBox(DialogBox *box) {
  if (!box) return;
  box->handle->show();
  box->handle->raise();
  box->handle->activateWindow();
}

void setDialogTitle(DialogBox *box, const char *title) {
  if (!box) return;
  box->handle->setWindowTitle(QString::fromUtf8(title ? title : ""));
  QIcon icon(QStringLiteral(":/icon"));
  if (!icon.isNull()) box->handle->setWindowIcon(icon);
}

void moveDialogBox(DialogBox *box, int x, int y, bool bottom) {
  if (!box) return;
  // adjustSize runs first so the frame height is current. With bottom set, y is the bottom edge: y
  // 500 and height 200 put the top at 301.
  box->handle->adjustSize();
  int height = box->handle->frameGeometry().height();
  box->handle->move(x, bottom ? y - height + 1 : y);
}

void destroyDialogBox(DialogBox *box) {
  // A second call, or one after the end was delivered, does nothing.
  if (!box || box->system->destroyed) return;
  // Ends pointer confinement whichever dialog started it.
  releaseDialogCursor();
  box->handle->hide();
  deliverDialogDestroy(box);
  // Messages arriving between now and deletion are dropped. deleteLater frees the window, and with
  // it the box, only after control returns to the event loop, so a procedure calling this does not
  // lose its box mid-call.
  box->record = nullptr;
  box->handle->deleteLater();
}

int postDialogClose(QWidget *handle) {
  if (!handle) return -1;
  // The request comes back through DialogWindow::event and reaches the procedure as WM_CLOSE.
  QCoreApplication::postEvent(handle, new WindowMessageEvent(WM_CLOSE, 0, 0));
  return 0;
}

DialogBox *getDialogBox(QWidget *handle) {
  if (!handle) return nullptr;
  QVariant v = handle->property(PROP_BOX);
  // A window without the property gives null.
  return v.isValid() ? reinterpret_cast<DialogBox *>(v.value<quintptr>()) : nullptr;
}

// --- Controls ---

QWidget *getDialogItem(DialogBox *box, int id) {
  if (!box) return nullptr;
  auto it = box->system->controls.find(id);
  return it == box->system->controls.end() ? nullptr : it->second;
}

void setDialogItemText(DialogBox *box, int id, const char *text) {
  QWidget *w = getDialogItem(box, id);
  QString t = QString::fromUtf8(text ? text : "");
  // Scroll bars and unknown ids are ignored; only edits send EN_UPDATE, as if the user had typed.
  if (auto *label = qobject_cast<QLabel *>(w)) setLabelText(label, t);
  if (auto *button = qobject_cast<QPushButton *>(w)) button->setText(t);
  if (auto *edit = qobject_cast<QLineEdit *>(w)) {
    edit->setText(t);
    notifyDialog(box, id, EN_UPDATE);
  }
}

int getDialogItemText(DialogBox *box, int id, char *out, int size) {
  if (!out || size <= 0) return -1;
  out[0] = 0;
  QWidget *w = getDialogItem(box, id);
  QString t;
  if (auto *label = qobject_cast<QLabel *>(w))
    t = label->text();
  else if (auto *button = qobject_cast<QPushButton *>(w))
    t = button->text();
  else if (auto *edit = qobject_cast<QLineEdit *>(w))
    t = edit->text();
  else
    return -1;
  QByteArray bytes = t.toUtf8();
  // At most size-1 bytes are copied, and a multibyte UTF-8 character may be cut. Size 5 with
  // "hello!" gives "hell" and returns 4.
  int n = static_cast<int>(bytes.size()) < size - 1 ? static_cast<int>(bytes.size()) : size - 1;
  std::memcpy(out, bytes.constData(), static_cast<size_t>(n));
  out[n] = 0;
  return n;
}

void enableDialogItem(DialogBox *box, int id, bool enabled) {
  if (QWidget *w = getDialogItem(box, id)) w->setEnabled(enabled);
}

bool isDialogItemEnabled(DialogBox *box, int id) {
  QWidget *w = getDialogItem(box, id);
  return w && w->isEnabled();
}

void setDialogItemColours(DialogBox *box, int id, uint32_t text, uint32_t background) {
  QWidget *w = getDialogItem(box, id);
  if (!w) return;
  QPalette p = w->palette();
  p.setColor(QPalette::Text, colourOf(text));
  p.setColor(QPalette::Base, colourOf(background));
  w->setPalette(p);
}

bool getDialogItemColours(DialogBox *box, int id, uint32_t *text, uint32_t *background) {
  // Colours can be read only from edit fields, though setDialogItemColours sets any control's
  // palette.
  QWidget *w = qobject_cast<QLineEdit *>(getDialogItem(box, id));
  if (!w) return false;
  if (text) *text = rgbOf(w->palette().color(QPalette::Text));
  if (background) *background = rgbOf(w->palette().color(QPalette::Base));
  return true;
}

void setDialogScrollRange(DialogBox *box, int id, int low, int high) {
  // Neither setRange nor setValue emits actionTriggered, so the procedure is not told of these
  // changes.
  if (auto *bar = qobject_cast<QScrollBar *>(getDialogItem(box, id))) bar->setRange(low, high);
}

void setDialogScrollPos(DialogBox *box, int id, int position) {
  if (auto *bar = qobject_cast<QScrollBar *>(getDialogItem(box, id))) bar->setValue(position);
}

int getDialogScrollPos(DialogBox *box, int id) {
  auto *bar = qobject_cast<QScrollBar *>(getDialogItem(box, id));
  return bar ? bar->value() : 0;
}

// --- The pointer's confinement ---

namespace {

// Keeps the pointer inside a screen rectangle by moving it back whenever
// it leaves.
class CursorClip : public QObject {
public:
  QRect area;

protected:
  bool eventFilter(QObject *, QEvent *e) override {
    // Runs on every mouse move in the application and clamps the pointer back into the area,
    // leaving the event to go on.
    if (e->type() != QEvent::MouseMove) return false;
    QPoint at = QCursor::pos();
    QPoint kept(std::clamp(at.x(), area.left(), area.right()),
                std::clamp(at.y(), area.top(), area.bottom()));
    if (kept != at) QCursor::setPos(kept);
    return false;
  }
};

// One clip is shared by all dialogs; while it is non-null, the pointer is confined.
CursorClip *cursorClip;

} // namespace

bool clipDialogCursor(DialogBox *box, int id) {
  QWidget *w = getDialogItem(box, id);
  // Only the desktop may move the pointer on Wayland.
  if (!w || isWindowPlacedByDesktop()) return false;
  if (!cursorClip) {
    cursorClip = new CursorClip();
    qApp->installEventFilter(cursorClip);
  }
  // The area is in screen coordinates taken at call time, so a dialog moved afterwards keeps the
  // old rectangle.
  cursorClip->area = QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
  return true;
}

void releaseDialogCursor() {
  // Deleting the filter also removes it from the application.
  delete cursorClip;
  cursorClip = nullptr;
}

bool isDialogCursorClipped() {
  return cursorClip != nullptr;
}
