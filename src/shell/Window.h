// Window: the top-level window of one view. It places the window from the
// saved placement (settings section "Window"), keeps its state (restored,
// minimised, maximised, full screen) and the visibility of its menu bar and
// title bar, saves the placement whenever it changes, owns the window's
// canvas and mouse state, and runs the generic window procedure proxWindow.
//
// The desktop's events reach the program as window messages numbered as the
// message-name table numbers them (WM_SIZE, WM_KEYDOWN, ...). proxWindow does
// the generic work for each and hands it on to the application's procedure,
// which calls defWindowProc for whatever it leaves alone. Keys carry the
// virtual-key numbers below. All window functions run on the user-interface
// thread, except postWindowMessage and postWindowCommand.
#pragma once

#include <cstdint>

class QCursor;
class QEvent;
class QWidget;
struct Canvas;
struct Menu;
struct Mouse;
struct PanView;
struct Persistent;
struct WindowSystem;

// Messages and their parameters (w, l):
enum : unsigned {
  WM_CREATE = 0x0001,      // l: the Window being made
  WM_DESTROY = 0x0002,     // the window goes away; not passed to the application
  WM_MOVE = 0x0003,        // l: left | top << 16 of the client area on the screen
  WM_SIZE = 0x0005,        // w: SIZE_...; l: client width | height << 16
  WM_ACTIVATE = 0x0006,    // w: 1 activated, 0 deactivated
  WM_PAINT = 0x000f,       // w: the QPainter on the client area; l: the QRect to paint
  WM_CLOSE = 0x0010,       // the user or the program asks to close the window
  WM_ERASEBKGND = 0x0014,  // never sent here: the canvas covers the client area
  WM_COPYDATA = 0x004a,    // w: identifier; l: the CopyData record
  WM_CONTEXTMENU = 0x007b, // l: screen x | y << 16
  WM_KEYDOWN = 0x0100,     // w: virtual key; l: repeat count 1, bit 30 set for an auto-repeat
  WM_KEYUP = 0x0101,       // w: virtual key
  WM_CHAR = 0x0102,        // w: the character (Unicode code point)
  WM_COMMAND = 0x0111,     // w: command number; l: its parameter
  WM_INITMENU = 0x0116,    // w: the Menu of the bar whose menu is about to open
  WM_MOUSEMOVE = 0x0200,   // w: MK_... flags; l: client x | y << 16 (y from the top)
  WM_LBUTTONDOWN = 0x0201,
  WM_LBUTTONUP = 0x0202,
  WM_LBUTTONDBLCLK = 0x0203,
  WM_RBUTTONDOWN = 0x0204,
  WM_RBUTTONUP = 0x0205,
  WM_RBUTTONDBLCLK = 0x0206,
  WM_MBUTTONDOWN = 0x0207,
  WM_MBUTTONUP = 0x0208,
  WM_MBUTTONDBLCLK = 0x0209,
  WM_MOUSEWHEEL = 0x020a, // w: MK_... | delta << 16 (120 a notch); l: screen x | y << 16
  WM_DROPFILES = 0x0233,  // w: null-terminated array of UTF-8 file names; l: their count
  WM_MOUSELEAVE = 0x02a3, // the pointer left the client area
  WM_USER = 0x0400,
};

// The command a window sends itself when its state has changed (the
// application refits its view).
enum { WINDOW_NEWSTATE_COMMAND = 905 };

// WM_SIZE kinds.
enum { SIZE_RESTORED = 0, SIZE_MINIMIZED = 1, SIZE_MAXIMIZED = 2 };

// Mouse-message key flags.
enum { MK_LBUTTON = 1, MK_RBUTTON = 2, MK_SHIFT = 4, MK_CONTROL = 8, MK_MBUTTON = 0x10 };

// Virtual keys; letters and digits are their upper-case ASCII codes.
enum {
  VK_BACK = 0x08,
  VK_TAB = 0x09,
  VK_RETURN = 0x0d,
  VK_SHIFT = 0x10,
  VK_CONTROL = 0x11,
  VK_MENU = 0x12,
  VK_PAUSE = 0x13,
  VK_ESCAPE = 0x1b,
  VK_SPACE = 0x20,
  VK_PRIOR = 0x21,
  VK_NEXT = 0x22,
  VK_END = 0x23,
  VK_HOME = 0x24,
  VK_LEFT = 0x25,
  VK_UP = 0x26,
  VK_RIGHT = 0x27,
  VK_DOWN = 0x28,
  VK_INSERT = 0x2d,
  VK_DELETE = 0x2e,
  VK_NUMPAD0 = 0x60,
  VK_MULTIPLY = 0x6a,
  VK_ADD = 0x6b,
  VK_SUBTRACT = 0x6d,
  VK_DECIMAL = 0x6e,
  VK_DIVIDE = 0x6f,
  VK_F1 = 0x70,
  VK_OEM_1 = 0xba, // ;:
  VK_OEM_PLUS = 0xbb,
  VK_OEM_COMMA = 0xbc,
  VK_OEM_MINUS = 0xbd,
  VK_OEM_PERIOD = 0xbe,
  VK_OEM_2 = 0xbf, // /?
  VK_OEM_3 = 0xc0, // `~
  VK_OEM_4 = 0xdb, // [{
  VK_OEM_5 = 0xdc, // \|
  VK_OEM_6 = 0xdd, // ]}
  VK_OEM_7 = 0xde, // '"
};

// The data of a WM_COPYDATA message.
struct CopyData {
  uintptr_t id;     // the sender's identifier
  uint32_t size;    // bytes of data
  const void *data; // valid during the call only
};

// The application's window procedure; it returns the message's result.
typedef intptr_t (*WindowProc)(QWidget *handle, unsigned message, uintptr_t w, intptr_t l);

struct Window;

struct Mouse {
  Window *owner;
  int x, y;           // position in canvas pels, y counted from the bottom
  int pressX, pressY; // position at the last button press
  int lastX, lastY;   // the position before the latest move that changed it
  int wheel;          // accumulated wheel movement, 120 a notch
  bool tracking;      // the pointer is known to be inside the window
  bool left, middle, right;
};

struct Window {
  PanView *owner;       // the view that made the window
  PanView *view;        // the view shown; null once the view has gone
  int id;               // 1 for the first window of the run, 2 for the next, ...
  int state;            // 0 restored, 1 minimised, 2 maximised, 3 full screen
  int lastState;        // the state before the latest change, never 3
  bool hideMenu;        // the menu bar is hidden
  bool hideTitle;       // the title bar and sizing frame are hidden
  Canvas *canvas;       // the client area's picture
  Mouse *mouse;         // the mouse state
  Persistent *store;    // the settings store
  int screenWidth;      // the screen's resolution in pixels
  int screenHeight;     //
  WindowSystem *system; // the desktop's window and the placement flags
};

// The name of the program's window class, "<program file>_<hash>" with the
// lower-cased file name of the running program and a hash of its lower-cased
// full path; two copies installed in different folders get different names.
// Computed once.
const char *getWindowClassName();

// Writes the class name for a program path into out (size bytes). Returns out.
char *formatWindowClassName(const char *programPath, char *out, int size);

// Installs the function that fills a window's menu bar (null for none).
void setWindowMenuMaker(void (*make)(Window *window, Menu *bar));

// Makes the window for the view, with its canvas and mouse state, places it
// from the saved keys and numbers it. It is shown later by showWindow. Null
// after printing the reason.
Window *makeWindow(PanView *owner, Persistent *store, WindowProc proc, const char *title);

// Applies the saved placement: the state, the bars, the restored rectangle
// (cascaded after the first window of the run, 80% of the desktop when
// nothing sensible is saved). Returns 0, -1 for a null window.
int placeWindow(Window *window);

// Writes the keys "Left", "Top", "Width", "Depth", "State", "StateLast" and,
// except in full screen, "HideMenu" and "HideTitle", those that changed, in
// one write of the settings; only once the window has been placed. Returns
// 0, -1 when not written.
int saveWindowData(Window *window);

// Saves the placement once the window's moving or resizing has ended (no
// further call for a moment), so that a drag of the window writes the
// settings once, not at every step.
void scheduleWindowSave(Window *window);

// Saves a placement that scheduleWindowSave is waiting to save, now.
void flushWindowSave(Window *window);

// Placements of all windows waiting to be saved.
int countPendingWindowSaves();

// Applies the state and the menu and title switches to the desktop's window
// and shows it.
void showWindow(Window *window);

// Changes the state (0..3), remembering the one left unless it was full
// screen, saves the placement and shows the window.
void setWindowState(Window *window, int state);

// Full screen from any other state; back to the last state from full screen.
// Sends the window the command 905 (the state changed). Returns the new
// state, -1 for a null window.
int toggleWindowState(Window *window);

// Shows or hides the menu bar or the title bar.
void showWindowMenu(Window *window, bool shown);
void showWindowTitleBar(Window *window, bool shown);

// Sets the title "Skylumen - <text>" ("[NULL]" for a null text).
void setWindowTitle(Window *window, const char *text);

// Cursor shapes of setWindowCursor.
enum {
  WINDOW_CURSOR_ARROW = 0,
  WINDOW_CURSOR_HAND = 1,
  WINDOW_CURSOR_WAIT = 2,
  WINDOW_CURSOR_CROSS = 3
};

// Sets the cursor shown over the client area. Null is ignored.
void setWindowCursor(Window *window, int shape);

// Restores a minimised window and brings it to the front. Null is ignored.
void raiseWindow(Window *window);

// The window's outer rectangle on the screen, in the screen's layout units
// (the canvas counts device pels: getWindowPelRatio of them per unit), and
// the frame's extra width and height around the client area. For a restored
// window whose frame is known, the restored rectangle it keeps and that
// frame (the desktop may still report the full screen or maximised geometry
// the window is leaving). Returns 0, -1 for a window without a desktop
// window.
int getWindowOuterRect(Window *window, int *left, int *top, int *width, int *height, int *frameX,
                       int *frameY);

// The canvas's width and height in device pels; for a restored window whose
// frame is known (as getWindowOuterRect), the size the canvas has in the
// restored rectangle it keeps.
void getWindowCanvasSize(Window *window, int *width, int *height);

// Moves and sizes the restored window to the outer rectangle. Returns 0, 1
// when the window is not restored, -1 for a bad window.
int setWindowOuterRect(Window *window, int left, int top, int width, int height);

// Device pels per layout unit of the window's screen (1 on an unscaled one).
double getWindowPelRatio(const Window *window);

// Resizes the restored window so that its canvas becomes width x height.
// Returns 0 when done, 1 when the window is not restored, -1 when it cannot
// be done (it would not fit on the desktop, or a bad argument).
int adjustWindowCanvas(Window *window, int width, int height);

// The desktop's window, or null (printing why).
QWidget *getWindowHandle(Window *window);

// The Window of a desktop window, or null.
Window *windowFromHandle(QWidget *handle);

// Marks the whole client area for repainting.
void repaintWindow(Window *window);

// Queries; a null window reads as 0, false or null.
int getWindowState(const Window *window);
bool isWindowFullScreen(const Window *window);
bool isWindowMaximised(const Window *window);
bool isWindowMenuShown(const Window *window);
bool isWindowTitleShown(const Window *window);
PanView *getWindowView(const Window *window);
QCursor *getWindowCrosshair(const Window *window);

// Forgets the view, which is going away before its window.
void invalidateWindowView(Window *window);

// The generic window procedure: handles a message for the window and passes
// it on to the application's procedure. Returns the message's result.
intptr_t proxWindow(QWidget *handle, unsigned message, uintptr_t w, intptr_t l);

// The default handling of a message the application leaves alone: a close
// destroys the window. Returns the message's result.
intptr_t defWindowProc(QWidget *handle, unsigned message, uintptr_t w, intptr_t l);

// Destroys the window: its records are freed and, when it was the last open
// window, the application is told to quit. Null is ignored.
void destroyWindow(Window *window);

// Queues the message for the window; safe from any thread. Returns 0, -1 for
// a null window.
int postWindowMessage(Window *window, unsigned message, uintptr_t w, intptr_t l);

// Queues the command with its parameter (a WM_COMMAND). Returns 0 or -1.
int postWindowCommand(Window *window, int command, intptr_t parameter);

// Queues a command with its parameter for any widget that takes commands: a
// window (as postWindowCommand) or a dialog of the program. Safe from any
// thread. Returns 0, -1 for a null widget.
int postWidgetCommand(QWidget *handle, int command, intptr_t parameter);

// Hands a command with its parameter to a widget that takes commands (a
// window or a dialog of the program) at once, as if it had been posted.
// User-interface thread only. Returns 0, -1 for a null widget.
int sendWidgetCommand(QWidget *handle, int command, intptr_t parameter);

// True when the event is a command queued by postWidgetCommand; its number
// and parameter go to the outs (either may be null). The command then no
// longer counts as queued (shell/EventQueue.h): it is being handled.
bool readWidgetCommand(const QEvent *event, int *command, intptr_t *parameter);

// Handles the message at once. Returns its result, 0 for a null window.
intptr_t sendWindowMessage(Window *window, unsigned message, uintptr_t w, intptr_t l);

// Holds the windows' lock and returns the window's canvas (null for a null
// window), which a resize cannot swap or free until unlockWindowCanvas. For
// threads other than the user-interface thread; keep the hold short.
Canvas *lockWindowCanvas(Window *window);
void unlockWindowCanvas();

// Windows made in this run, and windows open now.
int getWindowsMade();
int getWindowsOpen();

// The virtual key of a desktop key code (keypad set for keys of the number
// pad), or 0 when it has none.
int getVirtualKey(int qtKey, bool keypad);

// True while the virtual key (VK_SHIFT, VK_CONTROL, VK_MENU) is held down.
bool isVirtualKeyDown(int virtualKey);

// A new Mouse for the window; null after "makeMouse could not malloc for
// Mouse".
Mouse *makeMouse(Window *owner);

// Frees the Mouse; null is ignored.
void freeMouse(Mouse *mouse);
