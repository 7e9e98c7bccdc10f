// The desktop side of a Window, private to the window layer: the Qt widgets
// of the frame and client area, which turn the desktop's events into window
// messages for proxWindow, and the helpers the window files share.
#pragma once

#include "shell/Window.h"

#include <QEvent>
#include <QMainWindow>
#include <QRect>
#include <QWidget>

#include <mutex>

class QCursor;
class QTimer;
class WindowFrame;
class WindowClient;

// The name of the property that ties a desktop window to its Window.
extern const char PROP_WS[];

struct WindowSystem {
  WindowFrame *frame;   // the top-level window; its handle is the window's handle
  WindowClient *client; // the client area, the size of the canvas
  WindowProc proc;      // the application's procedure
  QCursor *crosshair;   // the cursor for picking a point
  Menu *menuBar;        // the menu bar's record, made on first use
  bool placing;         // the program itself is changing the placement
  bool placed;          // the saved placement has been applied
  int left, top;        // the restored window's outer rectangle
  int width, depth;
  QTimer *saveTimer;       // saves the placement once a move or resize has ended, or null
  bool frameUnknown;       // the restored size was applied before the desktop framed the window
  int frameX, frameY;      // the frame's share of the restored window's outer size, when known
  int frameLeft, frameTop; // and of its left and top edges
};

// A length in the widget's layout units as device pels (the canvas's unit).
int toDevicePels(const QWidget *widget, double units);

// The desktop's frame around the restored window (title bar and borders)
// as the difference of its outer and inner sizes: the frame it last had
// restored, which a maximised or full-screen window does not show, else
// the frame it has now.
QSize getWindowDecoration(const Window *window);

// Keeps the frame the desktop gives the restored window.
void noteWindowDecoration(Window *window);

// Once the desktop has framed a window whose restored size was applied
// before it had a frame, sizes it so that its outer size is the one asked
// for; at most once. True when it resized the window.
bool fitRestoredFrame(Window *window);

// Stops the window's pending placement save, if any (it is being saved).
void stopWindowSaveTimer(Window *window);

// Guards the window counts and the swap of a window's canvas.
std::recursive_mutex &getWindowLock();

// The function that fills a window's menu bar, or null.
void (*getWindowMenuMaker())(Window *, Menu *);

// Frees the record of the window's menu bar (the bar goes with the window).
void freeWindowMenuBar(Window *window);

// Frees the records of a window whose desktop window is gone or never came.
void freeWindowRecords(Window *window);

// Counts a window as closed; returns the windows still open.
int countWindowClosed();

// Message parameters: a point as x | y << 16, and its signed halves.
intptr_t packPoint(int x, int y);
int lowWord(intptr_t l);
int highWord(intptr_t l);

// The available area of the screen the widget is on (the primary screen
// without one).
QRect getDesktop(QWidget *widget);

// True on a desktop that places top-level windows itself and tells them
// nothing of where they are (Wayland): windows are then sized but never
// moved, the pointer is never moved, and the positions kept in the
// settings stay as another desktop left them.
bool isWindowPlacedByDesktop();

// A warning box, or a printed line when there is no application to show it.
void warnUser(const char *title, const char *text);

// A message queued for a window.
struct WindowMessageEvent : QEvent {
  unsigned message;
  uintptr_t w;
  intptr_t l;
  WindowMessageEvent(unsigned m, uintptr_t wp, intptr_t lp);
  ~WindowMessageEvent() override;
  // Counts the message as handled from now on (it is being handled; a
  // handler may run a nested loop, as a menu does, for a long while).
  void take() const;
  static QEvent::Type kind();

private:
  mutable bool queued_;
};

// The client area: paints from the canvas and turns input into messages.
class WindowClient : public QWidget {
public:
  explicit WindowClient(QWidget *frame);

protected:
  void paintEvent(QPaintEvent *e) override;
  void resizeEvent(QResizeEvent *) override;
  void mouseMoveEvent(QMouseEvent *e) override;
  void mousePressEvent(QMouseEvent *e) override;
  void mouseReleaseEvent(QMouseEvent *e) override;
  void mouseDoubleClickEvent(QMouseEvent *e) override;
  void wheelEvent(QWheelEvent *e) override;
  void leaveEvent(QEvent *) override;
  void contextMenuEvent(QContextMenuEvent *e) override;
  bool event(QEvent *e) override;

private:
  QWidget *frame_;
  void sendMouse(unsigned message, QMouseEvent *e);
  void sendButton(QMouseEvent *e, int kind);
  bool sendKey(QKeyEvent *e, bool down);
};

// The top-level window: queued messages, close, state, moves and drops.
class WindowFrame : public QMainWindow {
public:
  WindowFrame();
  WindowClient *client = nullptr;

protected:
  bool event(QEvent *e) override;
  void closeEvent(QCloseEvent *e) override;
  void changeEvent(QEvent *e) override;
  void moveEvent(QMoveEvent *e) override;
  void resizeEvent(QResizeEvent *e) override;
  void dragEnterEvent(QDragEnterEvent *e) override;
  void dropEvent(QDropEvent *e) override;

private:
  void noteRestoredRect();
};
