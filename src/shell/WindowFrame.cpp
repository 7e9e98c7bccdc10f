/*
 * Turns Qt events on a window's frame and client widget into numbered window messages and hands
 * each to proxWindow, with the frame as the handle. WindowClient covers the client area and
 * reports painting, resizing, mouse, wheel, context-menu and key events. WindowFrame, the
 * top-level QMainWindow, reports closing, state and activation changes, moves and file drops,
 * delivers queued WindowMessageEvents, and keeps the restored rectangle in the Window's
 * WindowSystem. Points travel packed as two 16-bit halves of l: client coordinates are converted
 * to device pels, while screen coordinates stay in layout units.
 */
#include "shell/WindowFrame.h"

#include "shell/EventQueue.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <QUrl>

#include <cmath>
#include <cstdio>
#include <vector>

// --- Message parameters ---

intptr_t packPoint(int x, int y) {
  // Keeps the low 16 bits of each coordinate: x=-5, y=10 packs to 0x000AFFFB. Values beyond
  // -32768..32767 wrap, so 40000 reads back as -25536.
  return static_cast<intptr_t>((static_cast<uint32_t>(x) & 0xffff) |
                               ((static_cast<uint32_t>(y) & 0xffff) << 16));
}
int lowWord(intptr_t l) {
  // The cast to int16_t restores the sign, so the -5 above reads back as -5.
  return static_cast<int16_t>(l & 0xffff);
}
int highWord(intptr_t l) {
  return static_cast<int16_t>((l >> 16) & 0xffff);
}

WindowMessageEvent::WindowMessageEvent(unsigned m, uintptr_t wp, intptr_t lp)
    : QEvent(kind()), message(m), w(wp), l(lp), queued_(true) {
  // Each event counts as queued from its creation until take or the destructor un-counts it.
  noteQueuedMessage(1);
}

WindowMessageEvent::~WindowMessageEvent() {
  take();
}

void WindowMessageEvent::take() const {
  // queued_ ensures the count is lowered once, whether the event is handled or destroyed
  // undelivered.
  if (!queued_) return;
  queued_ = false;
  noteQueuedMessage(-1);
}

QEvent::Type WindowMessageEvent::kind() {
  // The event type is registered on the first call only and reused for every later event.
  static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

static uintptr_t mouseKeyFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods) {
  uintptr_t flags = 0;
  if (buttons & Qt::LeftButton) flags |= MK_LBUTTON;
  if (buttons & Qt::RightButton) flags |= MK_RBUTTON;
  if (buttons & Qt::MiddleButton) flags |= MK_MBUTTON;
  if (mods & Qt::ShiftModifier) flags |= MK_SHIFT;
  if (mods & Qt::ControlModifier) flags |= MK_CONTROL;
  return flags;
}

int toDevicePels(const QWidget *widget, double units) {
  // Rounds to the nearest pel: 101 units at a ratio of 1.5 give 151.5, rounded to 152.
  return static_cast<int>(std::lround(units * widget->devicePixelRatioF()));
}

// The size message for the window's present state and client size (in
// device pels, the canvas's unit).
static void sendSizeMessage(QWidget *frame, QWidget *client) {
  uintptr_t kind = SIZE_RESTORED;
  // Full screen is reported as maximised; a minimised window sends size 0 instead of its client
  // size.
  if (frame->isMinimized())
    kind = SIZE_MINIMIZED;
  else if (frame->isMaximized() || frame->isFullScreen())
    kind = SIZE_MAXIMIZED;
  intptr_t size = kind == SIZE_MINIMIZED ? 0
                                         : packPoint(toDevicePels(client, client->width()),
                                                     toDevicePels(client, client->height()));
  proxWindow(frame, WM_SIZE, kind, size);
}

// --- The client area ---

WindowClient::WindowClient(QWidget *frame) : QWidget(frame), frame_(frame) {
  // Mouse tracking delivers moves with no button held, and strong focus lets the client take keys.
  // The opaque attribute stops Qt from erasing the area first, since the canvas paints all of it.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void WindowClient::paintEvent(QPaintEvent *e) {
  QPainter painter(this);
  QRect r = e->rect();
  // The painter and the rectangle live on this stack frame, so their addresses are valid only
  // during the call.
  proxWindow(frame_, WM_PAINT, reinterpret_cast<uintptr_t>(&painter),
             reinterpret_cast<intptr_t>(&r));
}

void WindowClient::resizeEvent(QResizeEvent *) {
  sendSizeMessage(frame_, this);
}
void WindowClient::mouseMoveEvent(QMouseEvent *e) {
  sendMouse(WM_MOUSEMOVE, e);
}
void WindowClient::mousePressEvent(QMouseEvent *e) {
  sendButton(e, 0);
}
void WindowClient::mouseReleaseEvent(QMouseEvent *e) {
  sendButton(e, 1);
}
void WindowClient::mouseDoubleClickEvent(QMouseEvent *e) {
  sendButton(e, 2);
}

void WindowClient::wheelEvent(QWheelEvent *e) {
  // Wheel messages carry the screen position in layout units, unlike button and move messages,
  // which carry client pels.
  QPoint at = e->globalPosition().toPoint();
  uintptr_t w = mouseKeyFlags(e->buttons(), e->modifiers());
  // Only the vertical delta is kept, truncated to 16 bits in the high half: a downward notch of
  // -120 lands as 0xff88, and reading that half as int16_t gives -120 again.
  w |= (static_cast<uintptr_t>(e->angleDelta().y()) & 0xffff) << 16;
  proxWindow(frame_, WM_MOUSEWHEEL, w, packPoint(at.x(), at.y()));
}

void WindowClient::leaveEvent(QEvent *) {
  proxWindow(frame_, WM_MOUSELEAVE, 0, 0);
}

void WindowClient::contextMenuEvent(QContextMenuEvent *e) {
  proxWindow(frame_, WM_CONTEXTMENU, 0, packPoint(e->globalPos().x(), e->globalPos().y()));
}

bool WindowClient::event(QEvent *e) {
  // Keys are caught here, before QWidget::event, which would otherwise use Tab to move focus;
  // every key event is consumed.
  if (e->type() == QEvent::KeyPress) return sendKey(static_cast<QKeyEvent *>(e), true);
  if (e->type() == QEvent::KeyRelease) return sendKey(static_cast<QKeyEvent *>(e), false);
  return QWidget::event(e);
}

void WindowClient::sendMouse(unsigned message, QMouseEvent *e) {
  // The client position is converted to device pels, with y counted from the top.
  QPointF at = e->position();
  proxWindow(frame_, message, mouseKeyFlags(e->buttons(), e->modifiers()),
             packPoint(toDevicePels(this, at.x()), toDevicePels(this, at.y())));
}

// kind: 0 press, 1 release, 2 double click.
void WindowClient::sendButton(QMouseEvent *e, int kind) {
  unsigned base;
  // Buttons other than left, right and middle send nothing.
  if (e->button() == Qt::LeftButton)
    base = WM_LBUTTONDOWN;
  else if (e->button() == Qt::RightButton)
    base = WM_RBUTTONDOWN;
  else if (e->button() == Qt::MiddleButton)
    base = WM_MBUTTONDOWN;
  else
    return;
  // Adding kind works because each button's down, up and double-click messages are consecutive:
  // WM_LBUTTONDOWN + 2 is WM_LBUTTONDBLCLK.
  sendMouse(base + kind, e);
}

// Key down then each character it types; key up.
bool WindowClient::sendKey(QKeyEvent *e, bool down) {
  int vk = getVirtualKey(e->key(), e->modifiers() & Qt::KeypadModifier);
  if (!down) {
    // Keys without a virtual key send no key message.
    if (vk) proxWindow(frame_, WM_KEYUP, vk, 0);
    return true;
  }
  if (vk) proxWindow(frame_, WM_KEYDOWN, vk, 1 | (e->isAutoRepeat() ? 1 << 30 : 0));
  // Characters are sent even when the key has no virtual key, one WM_CHAR per code point, after
  // any WM_KEYDOWN.
  for (char32_t c : e->text().toUcs4()) proxWindow(frame_, WM_CHAR, c, 1);
  return true;
}

// --- The frame ---

WindowFrame::WindowFrame() {
  setAcceptDrops(true);
}

bool WindowFrame::event(QEvent *e) {
  if (e->type() == WindowMessageEvent::kind()) {
    auto *m = static_cast<WindowMessageEvent *>(e);
    // The message stops counting as queued before it is handled, not after.
    m->take();
    proxWindow(this, m->message, m->w, m->l);
    return true;
  }
  return QMainWindow::event(e);
}

void WindowFrame::closeEvent(QCloseEvent *e) {
  // Ignoring the event keeps Qt from closing the frame; the window goes away only if the handling
  // of WM_CLOSE destroys it.
  e->ignore();
  proxWindow(this, WM_CLOSE, 0, 0);
}

void WindowFrame::changeEvent(QEvent *e) {
  QMainWindow::changeEvent(e);
  // A state change such as minimising may not resize the client, so the size message is sent here
  // too; client is null until createFrame sets it.
  if (e->type() == QEvent::WindowStateChange && client) sendSizeMessage(this, client);
  if (e->type() == QEvent::ActivationChange) proxWindow(this, WM_ACTIVATE, isActiveWindow(), 0);
}

void WindowFrame::moveEvent(QMoveEvent *e) {
  QMainWindow::moveEvent(e);
  noteRestoredRect();
  // The client area's screen position is reported, or the frame's when there is no client.
  QPoint at = client ? client->mapToGlobal(QPoint(0, 0)) : pos();
  proxWindow(this, WM_MOVE, 0, packPoint(at.x(), at.y()));
}

void WindowFrame::resizeEvent(QResizeEvent *e) {
  QMainWindow::resizeEvent(e);
  noteRestoredRect();
}

void WindowFrame::dragEnterEvent(QDragEnterEvent *e) {
  if (e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void WindowFrame::dropEvent(QDropEvent *e) {
  std::vector<QByteArray> names;
  for (const QUrl &url : e->mimeData()->urls())
    if (url.isLocalFile()) names.push_back(url.toLocalFile().toUtf8());
  // A drop holding no local files is left unaccepted and sends nothing.
  if (names.empty()) return;
  // names owns the UTF-8 bytes that list points into, so both must live until proxWindow returns;
  // list ends with a null entry, as WM_DROPFILES expects.
  std::vector<const char *> list;
  for (const QByteArray &name : names) list.push_back(name.constData());
  list.push_back(nullptr);
  e->acceptProposedAction();
  proxWindow(this, WM_DROPFILES, reinterpret_cast<uintptr_t>(list.data()),
             static_cast<intptr_t>(names.size()));
}

// Keeps the restored rectangle while the window is restored and the user
// moves or sizes it; only its size where the desktop keeps its place.
void WindowFrame::noteRestoredRect() {
  Window *window = windowFromHandle(this);
  // Nothing is noted while the program itself is placing the window, or while the window is
  // hidden.
  if (!window || !window->system || window->system->placing || !isVisible()) return;
  if (fitRestoredFrame(window)) return; // noted when the new size arrives
  // Only when both the Window and Qt see a restored window; the active flag alone does not count
  // as a state.
  if (window->state != 0 || (windowState() & ~Qt::WindowActive) != Qt::WindowNoState) return;
  QRect r = frameGeometry();
  // The desktop maximising the window, or leaving full screen, may report
  // the size of the whole desktop while the window counts as restored: a
  // window smaller than the desktop does not jump to cover it.
  WindowSystem *sys = window->system;
  QSize whole = size() + getWindowDecoration(window), desk = getDesktop(this).size();
  auto covers = [desk](QSize s) {
    return s.width() >= desk.width() && s.height() >= desk.height();
  };
  // Example: with a 1920x1040 desktop and a saved 1200x800 size, a reported outer size of
  // 1920x1040 or more is ignored; if the saved size already covers the desktop, the report is
  // accepted.
  if (covers(whole) && !covers(QSize(sys->width, sys->depth))) return;
  // Back from full screen, not framed yet: the frame comes with the next event.
  if (r.size() == size() && !window->hideTitle && !getWindowDecoration(window).isNull()) return;
  noteWindowDecoration(window);
  // On Wayland the program cannot place its windows, so the saved left and top are left alone
  // while the size is still noted.
  if (!isWindowPlacedByDesktop()) {
    window->system->left = r.x();
    window->system->top = r.y();
  }
  window->system->width = r.width();
  window->system->depth = r.height();
}

// --- Shared helpers ---

double getWindowPelRatio(const Window *window) {
  // Falls back to 1 when there is no frame, and for a non-positive ratio.
  if (!window || !window->system || !window->system->frame) return 1;
  double ratio = window->system->frame->devicePixelRatioF();
  return ratio > 0 ? ratio : 1;
}

bool isWindowPlacedByDesktop() {
  // Wayland platform plugins have names starting with "wayland".
  return QGuiApplication::platformName().startsWith(QStringLiteral("wayland"));
}

QRect getDesktop(QWidget *widget) {
  QScreen *screen =
      widget && widget->screen() ? widget->screen() : QGuiApplication::primaryScreen();
  // Without any screen, a fixed 1024x768 desktop is assumed.
  return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}
