// Menus: a window's menu bar and pop-up menus, built from items that carry
// command numbers. Choosing an item queues WM_COMMAND with its number to the
// window; a menu-bar menu about to open sends the window WM_INITMENU first,
// so that the application can grey, check and rename items to suit the
// moment. Item texts take '&' before a mnemonic letter and a tab before the
// key shown at the right.
#pragma once

struct MenuSystem;
struct Window;

struct Menu {
  Window *window;     // the window whose commands the items give, or null
  bool bar;           // the window's menu bar
  MenuSystem *system; // the platform's menu, owned unless it is a bar or a submenu
};

// A pop-up menu for the window's commands; null when it cannot be made.
Menu *makePopupMenu(Window *window);

// Frees a pop-up menu made by makePopupMenu (a bar or submenu goes with its
// owner); null is ignored.
void freeMenu(Menu *menu);

// Appends an item, a separator, or a submenu (whose Menu record the menu
// owns; it is valid while the menu is). Each returns 0, -1 for a bad menu.
int appendMenuItem(Menu *menu, int command, const char *text);
int appendMenuSeparator(Menu *menu);
Menu *appendSubmenu(Menu *menu, const char *text);

// The items of the menu and of its submenus, depth first: calls visit with
// each item's command number. Separators and submenu titles are skipped.
void forEachMenuItem(Menu *menu, void (*visit)(Menu *menu, int command, void *data), void *data);

// Changes the items of that command anywhere in the menu and its submenus.
// Each returns the number of items changed.
int enableMenuItem(Menu *menu, int command, bool enabled);
int checkMenuItem(Menu *menu, int command, bool checked);
int setMenuItemText(Menu *menu, int command, const char *text);
int removeMenuItem(Menu *menu, int command);

// The item's state and text (UTF-8, into out of size bytes); false when the
// menu has no item of that command.
bool getMenuItemState(Menu *menu, int command, bool *enabled, bool *checked, char *out, int size);

// Shows the pop-up menu with its top-left corner at the window's client
// point (x, y), y counted from the top, until an item is chosen or it is
// dismissed; a chosen item's command is queued to the window. Returns the
// command chosen, 0 for none.
int trackPopupMenu(Menu *menu, int x, int y);

// Closes a pop-up menu that trackPopupMenu shows, as if dismissed. For tests
// and for a window that goes away.
void closePopupMenus();

// The window's menu bar (empty until the application fills it), or null.
Menu *getWindowMenuBar(Window *window);
