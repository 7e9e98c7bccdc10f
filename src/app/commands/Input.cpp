/*
 * Turns the key, character, mouse and drop messages of a view into commands or direct changes of
 * the view. Keys are looked up in KEYS and characters in CHARS, where an entry posts or sends a
 * command or runs a function, subject to test mode and Ctrl. The last ASCII character is kept in
 * the AppBase, so two-key sequences such as "//" and "[]" can be recognised. In test mode a double
 * quote starts or ends collecting characters into a buffer read through getTestCharacters. A left
 * drag records the direction under the pointer at the press and keeps it under the pointer as it
 * moves.
 */
#include "app/commands/Input.h"

#include "app/AppBase.h"
#include "app/AppViews.h"
#include "app/Update.h"
#include "app/commands/Commands.h"
#include "app/view/ViewDraw.h"
#include "app/view/ViewLife.h"
#include "app/view/ViewLoad.h"
#include "app/view/ViewStatusLines.h"
#include "foundation/Diag.h"
#include "foundation/String.h"
#include "foundation/Utility.h"
#include "shell/Window.h"
#include "still/Exif.h"
#include "still/Still.h"
#include "still/XMP.h"
#include "view/PanView.h"
#include "view/ViewGeometry.h"

#include <cstdio>
#include <cstring>
#include <iterator>

namespace {

// The test characters typed between two double quotes in test mode.
bool collecting;
// Holds 250 characters and a terminating zero, which collectChar keeps in place.
char collected[251];

// Sending runs the command before returning; postCommand queues it to run later from the message
// loop.
void sendCommand(PanView *view, int command) {
  sendWindowMessage(view->window, WM_COMMAND, static_cast<uintptr_t>(command), 0);
}

void postCommand(PanView *view, int command) {
  postWindowCommand(view->window, command, 0);
}

bool isLeftDown(const PanView *view) {
  return view->window->mouse && view->window->mouse->left;
}

// Turns the view by the angles, when it shows a still.
void turnView(PanView *view, double yaw, double pitch) {
  // Without a still nothing turns and nothing is redrawn.
  if (!view->still) return;
  movePanViewStance(view, yaw, pitch, 0, 0);
  sendCommand(view, ID_REDRAWALL);
}

// --- Keys ---

struct KeyAction {
  int vk;
  int withCtrl;      // the command sent with Ctrl held, or 0
  int withoutCtrl;   // the command sent otherwise, or 0
  double yaw, pitch; // or the turn of the view
};

// With Ctrl, PageUp and PageDown go to the first and last picture, without it to the previous and
// next; entries without commands turn the view by their yaw and pitch instead.
const KeyAction KEYS[] = {
    {VK_PRIOR, ID_FOLDERFIRST, ID_FOLDERPREV, 0, 0},
    {VK_NEXT, ID_FOLDERLAST, ID_FOLDERNEXT, 0, 0},
    {VK_LEFT, 0, 0, -15, 0},
    {VK_RIGHT, 0, 0, 15, 0},
    {VK_UP, 0, 0, 0, 5},
    {VK_DOWN, 0, 0, 0, -5},
};

// --- Characters ---

enum CharKind {
  CHAR_POST, // post the command
  CHAR_SEND, // send the command
  CHAR_RUN,  // run the function
};

struct CharAction {
  unsigned c;
  CharKind kind;
  int command;            // for CHAR_POST and CHAR_SEND
  void (*run)(PanView *); // for CHAR_RUN
  bool testOnly;          // only in test mode
  bool ctrlHeld;          // only while Ctrl is held
};

void toggleFullScreen(PanView *view) {
  toggleWindowState(view->window);
}

// A running load is cancelled first, and that press does nothing more; otherwise escExit chooses
// between exiting and full screen.
void onEscape(PanView *view) {
  // Esc first gives up a load that is running.
  if (cancelPanViewLoad(view)) return;
  if (view->appbase->escExit)
    postCommand(view, ID_EXIT);
  else
    toggleFullScreen(view);
}

// Starting clears the buffer; ending prints what was collected.
void onQuote(PanView *view) {
  collecting = !collecting;
  if (collecting) {
    collected[0] = 0;
    std::printf("'\"' pressed; collecting testchars\n");
  } else {
    std::printf("'\"' pressed; %d testchars collected: \"%s\"\n",
                static_cast<int>(std::strlen(collected)), collected);
  }
  sendCommand(view, ID_REDRAWALL);
}

// Two slashes in a row always post the test action; a single one only in test mode. Since lastChar
// stays '/', a third slash posts it again.
void onSlash(PanView *view) {
  if (view->appbase->lastChar == '/') {
    std::printf("--- '//' pressed ---\n");
    postCommand(view, ID_TESTACTION);
  } else if (DiagTest) {
    std::printf("--- '/' pressed ---\n");
    postCommand(view, ID_TESTACTION);
  }
}

void onQuestion(PanView *view) {
  std::printf("--- '?' Exif ---\n");
  if (view->still) dumpExif(view->still->exif);
  std::printf("--- '?' XMP ---\n");
  if (view->still) dumpXMP(view->still->xmp);
  std::printf("---\n");
}

void onCapitalC(PanView *view) {
  if (DiagTest) sendCommand(view, ID_KEEPCENTRED);
  sendCommand(view, ID_REDRAW);
}

void onBackslash(PanView *view) {
  setStatusTestColouring(!isStatusTestColouring());
  std::printf("testspecial=%d\n", isStatusTestColouring() ? 1 : 0);
  sendCommand(view, ID_REDRAWALL);
}

// The '[' entry is a no-op that only keeps the character from the diagnostic line; the pair works
// because lastChar is set for every character.
void onCloseBracket(PanView *view) {
  if (view->appbase->lastChar == '[') postCommand(view, ID_TEST);
}

void onCentre(PanView *view) {
  sendCommand(view, ID_VIEWCENTRE);
  sendCommand(view, ID_REDRAW);
}

// Forces the update check; the key is the one just typed, not the last
// character kept for the two-key sequences.
void checkUpdateNow(PanView *view, char key) {
  std::printf("'%c' pressed ...\n", key);
  if (getAppUpdateData(view->appbase, true) == 0)
    std::printf("getAppUpdateData thread started grc=%d\n", 0);
}

void onUpperU(PanView *view) {
  checkUpdateNow(view, 'U');
}

void onLowerU(PanView *view) {
  checkUpdateNow(view, 'u');
}

void onNothing(PanView *) {}

// findChar returns the first entry with a matching code; testOnly entries act only in test mode,
// ctrlHeld entries only while Ctrl is down.
const CharAction CHARS[] = {
    {6, CHAR_POST, ID_FITASPECT, nullptr, false, false},
    {8, CHAR_SEND, ID_FITHEIGHT, nullptr, false, false},
    {9, CHAR_RUN, 0, onNothing, false, false},
    {'[', CHAR_RUN, 0, onNothing, false, false},
    {15, CHAR_POST, ID_PANOPEN, nullptr, false, false},
    {'p', CHAR_POST, ID_PANOPEN, nullptr, false, false},
    {17, CHAR_POST, ID_EXIT, nullptr, false, true},
    {18, CHAR_POST, ID_PANRESIZE, nullptr, false, true},
    {19, CHAR_POST, ID_PANSAVE, nullptr, false, true},
    {23, CHAR_SEND, ID_FITWIDTH, nullptr, false, false},
    {27, CHAR_RUN, 0, onEscape, false, false},
    {' ', CHAR_POST, ID_INVERTHIDE, nullptr, false, false},
    {'!', CHAR_POST, ID_TESTVIEW, nullptr, true, false},
    {'"', CHAR_RUN, 0, onQuote, true, false},
    {'#', CHAR_POST, ID_SHOWGRID, nullptr, false, false},
    {'%', CHAR_POST, ID_ZOOM100, nullptr, false, false},
    {'/', CHAR_RUN, 0, onSlash, false, false},
    {'?', CHAR_RUN, 0, onQuestion, true, false},
    {'@', CHAR_POST, ID_SHOWCPS, nullptr, false, false},
    {'C', CHAR_RUN, 0, onCapitalC, false, false},
    {'I', CHAR_SEND, ID_ZOOMMAX, nullptr, false, false},
    {'O', CHAR_SEND, ID_ZOOMMIN, nullptr, false, false},
    {'P', CHAR_POST, ID_PROJNEXT, nullptr, false, false},
    {'\\', CHAR_RUN, 0, onBackslash, true, false},
    {']', CHAR_RUN, 0, onCloseBracket, false, false},
    {'a', CHAR_POST, ID_ASPECT, nullptr, false, false},
    {'c', CHAR_RUN, 0, onCentre, false, false},
    {'e', CHAR_POST, ID_ENHANCE, nullptr, false, false},
    {'g', CHAR_POST, ID_GEOGRAPHY, nullptr, false, false},
    {'h', CHAR_SEND, ID_VIEWHORIZON, nullptr, false, false},
    {'i', CHAR_SEND, ID_ZOOMIN, nullptr, false, false},
    {'n', CHAR_SEND, ID_VIEWNADIR, nullptr, false, false},
    {'o', CHAR_SEND, ID_ZOOMOUT, nullptr, false, false},
    {'s', CHAR_POST, ID_VIEWSAVE100, nullptr, false, false},
    {'U', CHAR_RUN, 0, onUpperU, false, false},
    {'u', CHAR_RUN, 0, onLowerU, true, false},
    {'v', CHAR_POST, ID_NEWVIEW, nullptr, false, false},
    {'x', CHAR_POST, ID_VIEWWITH, nullptr, false, false},
    {'z', CHAR_SEND, ID_VIEWZENITH, nullptr, false, false},
};

const CharAction *findChar(unsigned c) {
  for (const CharAction &a : CHARS)
    if (a.c == c) return &a;
  return nullptr;
}

void actOnChar(PanView *view, const CharAction &a) {
  if (a.testOnly && !DiagTest) return;
  if (a.ctrlHeld && !isVirtualKeyDown(VK_CONTROL)) return;
  if (a.kind == CHAR_POST)
    postCommand(view, a.command);
  else if (a.kind == CHAR_SEND)
    sendCommand(view, a.command);
  else
    a.run(view);
}

// Collects a test character; true when it was taken.
bool collectChar(unsigned c) {
  // The quote is never taken, so it reaches onQuote to end collecting. A non-ASCII character, or
  // one arriving when the buffer is full, is dropped but still counts as taken, so it runs no
  // command.
  if (!collecting || c == 0 || c == '"') return false;
  size_t n = std::strlen(collected);
  if (n < sizeof collected - 1 && c < 0x80) {
    collected[n] = static_cast<char>(c);
    collected[n + 1] = 0;
  }
  return true;
}

} // namespace

// Points at the shared buffer, whose contents change as characters are collected.
const char *getTestCharacters() {
  return collected;
}

// Keys are ignored during a left drag. F1 posts help, VK_F1 + 10 toggles full screen, and every
// matching KEYS entry is applied; the result is always 0.
intptr_t handleViewKey(PanView *view, int vk) {
  if (isLeftDown(view)) return 0;
  if (vk == VK_F1) {
    postCommand(view, ID_HELP);
    return 0;
  }
  if (vk == VK_F1 + 10) {
    toggleFullScreen(view);
    return 0;
  }
  bool ctrl = isVirtualKeyDown(VK_CONTROL);
  for (const KeyAction &k : KEYS) {
    if (k.vk != vk) continue;
    // A zero command means the entry turns the view; the Page keys have commands both ways, so
    // they never turn.
    int command = ctrl ? k.withCtrl : k.withoutCtrl;
    if (command)
      sendCommand(view, command);
    else
      turnView(view, k.yaw, k.pitch);
  }
  return 0;
}

intptr_t handleViewChar(PanView *view, unsigned c) {
  if (isLeftDown(view)) return 0;
  // A non-ASCII character is kept as 0, so it cannot start a two-key sequence.
  char last = c < 0x80 ? static_cast<char>(c) : 0;
  if (collectChar(c)) {
    view->appbase->lastChar = last;
    return 0;
  }
  const CharAction *a = findChar(c);
  if (a) {
    actOnChar(view, *a);
  } else if (Diag) {
    std::printf("WM_CHAR 0x%02x '%c' %d [S=%d A=%d C=%d]\n", c, c >= 0x20 && c < 0x7f ? c : '?', c,
                isVirtualKeyDown(VK_SHIFT) ? 1 : 0, isVirtualKeyDown(VK_MENU) ? 1 : 0,
                isVirtualKeyDown(VK_CONTROL) ? 1 : 0);
  }
  // Set after acting, so onSlash and onCloseBracket still see the character typed before this one.
  view->appbase->lastChar = last;
  return 0;
}

// --- Mouse ---

namespace {

// The still pel under canvas point (x, y) when the whole still fills the
// view at the current zoom, and its direction, for checking a photograph's
// lens by hand.
void printStillPoint(PanView *view, int x, int y) {
  // A zoom of zero, below zero or NaN prints nothing. At zoom 0.5, canvas x 100 gives still X 200.
  double zoom = getPanViewZoom(view);
  if (!(zoom > 0)) return;
  int sx = static_cast<int>(x / zoom), sy = static_cast<int>(y / zoom);
  std::printf("Still X=%d Y=%d (assuming full Still is visible)\n", sx, sy);
  double yaw = 0, pitch = 0;
  int rc = getStillXYangles(view->still, sx, sy, &yaw, &pitch);
  std::printf("anglex,y at still X=%d Y=%d [%d]: %g, %g\n", sx, sy, rc, yaw, pitch);
}

void onLeftDown(PanView *view) {
  const Mouse *mouse = view->window->mouse;
  view->xytrace = 1;
  if (Diag) std::printf("Lbutt: down %d %d\n", mouse->x, mouse->y);
  double yaw, pitch;
  // A drag starts only when the pressed point gives a direction; otherwise the press only prints
  // its diagnostics.
  bool found = getPanViewXYcentre(view, mouse->x, mouse->y, &yaw, &pitch) == 0;
  if (DiagTest) {
    double d, x, y;
    getPanViewMAOVs(view, &d, &x, &y);
    std::printf("  get MAOVs: D=%g X=%g Y=%g drawn=%d\n", d, x, y, view->drawn);
    if (getStillProj(view->still) == STJ_PHOTO) printStillPoint(view, mouse->x, mouse->y);
  }
  view->xytrace = 0;
  if (!found) return;
  view->dragging = 1;
  view->dragyaw = yaw;
  view->dragpitch = pitch;
  setPanViewCursor(view);
  requestAppPanViewDraw(view->appbase, view);
}

void onMove(PanView *view) {
  const Mouse *mouse = view->window->mouse;
  // Places the direction grabbed at the press under the pointer's current position, so the picture
  // follows the mouse.
  if (view->dragging) setPanViewXYangles(view, mouse->x, mouse->y, view->dragyaw, view->dragpitch);
  requestAppPanViewDraw(view->appbase, view);
}

// Ends any drag and redraws, whether or not the view has a picture.
void onLeftUp(PanView *view) {
  view->dragging = 0;
  view->xytrace = 0;
  setPanViewCursor(view);
  sendCommand(view, ID_REDRAWALL);
}

void onRightDown(PanView *view) {
  setPanViewCursor(view);
  const Mouse *mouse = view->window->mouse;
  if (DiagTest) std::printf("Rbutt: down %d %d drawn=%d\n", mouse->x, mouse->y, view->drawn);
  // The posted String names the menu: the test menu in test mode, otherwise the usual one.
  String *name = makeStringc(DiagTest ? "menutest" : "menuback");
  postWindowCommand(view->window, ID_POPUPMENU, reinterpret_cast<intptr_t>(name));
  requestAppPanViewDraw(view->appbase, view);
}

// One wheel message makes one zoom step at most, whatever the sum.
bool onWheel(PanView *view) {
  Mouse *mouse = view->window->mouse;
  if (mouse->left) return false;
  bool ctrl = isVirtualKeyDown(VK_CONTROL);
  if (mouse->wheel >= 120 || mouse->wheel <= -120) {
    bool in = mouse->wheel > 0;
    mouse->wheel = 0;
    int command =
        in ? (ctrl ? ID_ZOOMINFINE : ID_ZOOMINAT) : (ctrl ? ID_ZOOMOUTFINE : ID_ZOOMOUTAT);
    sendCommand(view, command);
    return true;
  }
  requestAppPanViewDraw(view->appbase, view);
  return false;
}

// Leaving the window ends any drag, so the next move after coming back turns nothing.
void onLeave(PanView *view) {
  view->dragging = 0;
  setWindowCursor(view->window, WINDOW_CURSOR_ARROW);
  requestAppPanViewDraw(view->appbase, view);
}

bool hasPicture(const PanView *view) {
  return view->still && view->still->image;
}

} // namespace

// Returns false for each message listed here, except that the wheel gives onWheel's result, and
// true for any other message. Press and move act only when there is a picture.
bool handleViewMouse(PanView *view, unsigned message, uintptr_t) {
  switch (message) {
  case WM_LBUTTONDOWN:
    if (hasPicture(view)) onLeftDown(view);
    return false;
  case WM_MOUSEMOVE:
    if (hasPicture(view)) onMove(view);
    return false;
  case WM_LBUTTONUP:
    onLeftUp(view);
    return false;
  case WM_RBUTTONDOWN:
    onRightDown(view);
    return false;
  case WM_MBUTTONDOWN:
    setPanViewCursor(view);
    return false;
  case WM_MOUSEWHEEL:
    return onWheel(view);
  case WM_MOUSELEAVE:
    onLeave(view);
    return false;
  default:
    return true;
  }
}

// Names are posted from the last to the first; if a String cannot be made, that name and all
// earlier ones are not posted.
void handleViewDrop(PanView *view, const char *const *names, int count) {
  if (DiagTest) std::printf("WM_DROPFILES\n");
  for (int i = count - 1; i >= 0; i--) {
    String *name = makeStringc(names[i]);
    if (!name) return;
    if (Diag) std::printf("WM_DROPFILES got %d: '%s'\n", i, name->chars);
    postWindowCommand(view->window, ID_NEWVIEW, reinterpret_cast<intptr_t>(name));
  }
}
