// Keyboard and mouse of a view window: keys and characters turned into the
// commands of the command table (sent, handled before the input returns, or
// posted, handled after it), the drag that turns the view, the wheel that
// zooms about the point under the mouse, the right button's context menu,
// and dropped files.
#pragma once

#include <cstdint>

struct PanView;

// A key pressed (virtual key vk). Returns the message's answer (0).
intptr_t handleViewKey(PanView *view, int vk);

// A character typed. Returns the message's answer (0).
intptr_t handleViewChar(PanView *view, unsigned c);

// A mouse message (WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP,
// WM_RBUTTONDOWN, WM_MBUTTONDOWN, WM_MOUSEWHEEL, WM_MOUSELEAVE); the window
// layer has already stored the position and buttons. Returns true when the
// default processing is to follow.
bool handleViewMouse(PanView *view, unsigned message, uintptr_t w);

// Files dropped on the window: each opens in a new view window, the last
// first.
void handleViewDrop(PanView *view, const char *const *names, int count);

// The collected test characters (test mode: typed between two '"').
const char *getTestCharacters();
