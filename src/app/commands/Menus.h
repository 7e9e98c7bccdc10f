// The view window's menus: the menu bar "menumain", the context menu
// "menuback" (and "menutest" in test mode) built from their resources, and
// Fitmenu, which brings a menu into line with the view and the settings just
// before it shows: items that cannot act are greyed, switches checked and a
// few texts rewritten, each by the command table's tests.
#pragma once

struct Menu;
struct PanView;
struct Window;

// Fills a window's empty menu bar with "menumain" (installed as the window
// layer's menu maker).
void makeAppMenuBar(Window *window, Menu *bar);

// A pop-up menu of the named resource ("menumain", "menuback", "menutest")
// for the view's window, or null for an unknown name.
Menu *makeAppMenu(PanView *view, const char *name);

// The context menu of that name as the right button shows it: the items
// that cannot apply here removed or renamed, then fitted.
Menu *makeAppContextMenu(PanView *view, const char *name);

// Greys, checks and renames the menu's items to suit the view; isBar for the
// window's menu bar. Nothing without a window.
void Fitmenu(Menu *menu, PanView *view, bool isBar);
