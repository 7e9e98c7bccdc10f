/*
 * Wraps Qt menu bars and pop-up menus in Menu records whose MenuSystem holds the widget, whether
 * the record owns it, and the records of its submenus. Each item is a QAction whose data holds its
 * command number. Triggering an item posts that number to the record's window. Enabling, checking,
 * renaming, removing and reading items all walk the widget's actions and its submenus depth first,
 * matching on that number.
 */
#include "shell/Menu.h"

#include "foundation/Memory.h"
#include "foundation/Utility.h"
#include "shell/WindowFrame.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

struct MenuSystem {
  QWidget *widget;              // the QMenu or QMenuBar
  // True only for pop-up menus. A bar's widget is the frame's own, and a submenu's QMenu is a Qt
  // child of the widget above it.
  bool owned;                   // freeMenu deletes the widget
  std::vector<Menu *> children; // the submenus' records
};

// The record is zeroed before it is filled, and freed again if the MenuSystem cannot be made, so
// callers get either a whole record or null.
static Menu *makeMenuRecord(Window *window, QWidget *widget, bool owned, bool bar) {
  Menu *menu = static_cast<Menu *>(memAlloc(sizeof(Menu)));
  if (!menu) return nullptr;
  std::memset(static_cast<void *>(menu), 0, sizeof *menu);
  menu->window = window;
  menu->bar = bar;
  menu->system = new (std::nothrow) MenuSystem{widget, owned, {}};
  if (!menu->system) {
    memFree(menu);
    return nullptr;
  }
  return menu;
}

// Frees the records of the menu and its submenus; the widget when owned.
static void freeMenuRecords(Menu *menu) {
  // Children's records go first, but not their widgets. Those are not owned and go with their
  // parent widget.
  for (Menu *child : menu->system->children) freeMenuRecords(child);
  if (menu->system->owned) delete menu->system->widget;
  delete menu->system;
  memFree(menu);
}

Menu *makePopupMenu(Window *window) {
  // Widgets need a QApplication, so under a core application or none no menu is made.
  if (!qobject_cast<QApplication *>(QCoreApplication::instance())) return nullptr;
  QWidget *parent = window && window->system ? window->system->frame : nullptr;
  return makeMenuRecord(window, new QMenu(parent), true, false);
}

void freeMenu(Menu *menu) {
  if (menu) freeMenuRecords(menu);
}

// Frees a window's menu-bar record when the window goes.
void freeWindowMenuBar(Window *window) {
  if (!window || !window->system || !window->system->menuBar) return;
  freeMenuRecords(window->system->menuBar);
  window->system->menuBar = nullptr;
}

Menu *getWindowMenuBar(Window *window) {
  if (!window || !window->system) return nullptr;
  // The bar's record is made on first request around the frame's QMenuBar and stays in the window
  // until freeWindowMenuBar.
  if (!window->system->menuBar)
    window->system->menuBar = makeMenuRecord(window, window->system->frame->menuBar(), false, true);
  return window->system->menuBar;
}

static void addAction(Menu *menu, QAction *action) {
  if (auto *bar = qobject_cast<QMenuBar *>(menu->system->widget))
    bar->addAction(action);
  else
    static_cast<QMenu *>(menu->system->widget)->addAction(action);
}

int appendMenuItem(Menu *menu, int command, const char *text) {
  if (!menu) return -1;
  QWidget *widget = menu->system->widget;
  // The action is parented to the menu widget and dies with it. Its data is what every later
  // lookup matches on.
  auto *action = new QAction(QString::fromUtf8(text ? text : ""), widget);
  action->setData(command);
  Window *window = menu->window;
  // With no window the item still shows and can be chosen, but choosing it posts nothing.
  if (window)
    QObject::connect(action, &QAction::triggered,
                     [window, command]() { postWindowCommand(window, command, 0); });
  addAction(menu, action);
  return 0;
}

int appendMenuSeparator(Menu *menu) {
  if (!menu) return -1;
  if (auto *bar = qobject_cast<QMenuBar *>(menu->system->widget))
    bar->addSeparator();
  else
    static_cast<QMenu *>(menu->system->widget)->addSeparator();
  return 0;
}

Menu *appendSubmenu(Menu *menu, const char *text) {
  if (!menu) return nullptr;
  auto *sub = new QMenu(QString::fromUtf8(text ? text : ""), menu->system->widget);
  Menu *record = makeMenuRecord(menu->window, sub, false, false);
  if (!record) {
    delete sub;
    return nullptr;
  }
  addAction(menu, sub->menuAction());
  menu->system->children.push_back(record);
  // A menu of the bar about to open asks the window to fit the whole bar.
  Window *window = menu->window;
  // window->system is checked each time the menu opens, not when the submenu is added.
  if (menu->bar && window)
    QObject::connect(sub, &QMenu::aboutToShow, [window, menu]() {
      if (window->system)
        proxWindow(window->system->frame, WM_INITMENU, reinterpret_cast<uintptr_t>(menu), 0);
    });
  return record;
}

// Each item action of the widget and its submenus, depth first.
template <typename F> static void walkActions(QWidget *widget, F f) {
  for (QAction *action : widget->actions()) {
    if (action->menu())
      walkActions(action->menu(), f);
    else if (!action->isSeparator())
      f(action);
  }
}

void forEachMenuItem(Menu *menu, void (*visit)(Menu *menu, int command, void *data), void *data) {
  if (!menu || !visit) return;
  walkActions(menu->system->widget, [&](QAction *a) { visit(menu, a->data().toInt(), data); });
}

// Applies f to every item of the command; the number changed.
template <typename F> static int changeItems(Menu *menu, int command, F f) {
  if (!menu) return 0;
  int n = 0;
  walkActions(menu->system->widget, [&](QAction *a) {
    if (a->data().toInt() != command) return;
    f(a);
    n++;
  });
  return n;
}

int enableMenuItem(Menu *menu, int command, bool enabled) {
  return changeItems(menu, command, [enabled](QAction *a) { a->setEnabled(enabled); });
}

int checkMenuItem(Menu *menu, int command, bool checked) {
  return changeItems(menu, command, [checked](QAction *a) {
    a->setCheckable(true);
    a->setChecked(checked);
  });
}

int setMenuItemText(Menu *menu, int command, const char *text) {
  QString label = QString::fromUtf8(text ? text : "");
  return changeItems(menu, command, [&label](QAction *a) { a->setText(label); });
}

int removeMenuItem(Menu *menu, int command) {
  std::vector<QAction *> gone;
  // Matches are collected during the walk and deleted only after it, so nothing is destroyed while
  // the action lists are still being walked.
  int n = changeItems(menu, command, [&gone](QAction *a) { gone.push_back(a); });
  for (QAction *a : gone) delete a;
  return n;
}

bool getMenuItemState(Menu *menu, int command, bool *enabled, bool *checked, char *out, int size) {
  QAction *found = nullptr;
  // When several items share the command, only the first in depth-first order is reported.
  changeItems(menu, command, [&found](QAction *a) {
    if (!found) found = a;
  });
  if (!found) return false;
  if (enabled) *enabled = found->isEnabled();
  // An item never passed to checkMenuItem is not checkable, so it reads as unchecked.
  if (checked) *checked = found->isCheckable() && found->isChecked();
  if (out && size > 0) copyChars(out, found->text().toUtf8().constData(), size);
  return true;
}

int trackPopupMenu(Menu *menu, int x, int y) {
  if (!menu || menu->bar || !menu->window || !menu->window->system) return 0;
  QWidget *client = menu->window->system->client;
  double ratio = getWindowPelRatio(menu->window);
  // x and y are device pels; dividing by the pel ratio gives Qt's logical client point. For
  // example, ratio 2 turns (200, 100) into (100, 50) before it is mapped to the screen.
  QPoint at = client->mapToGlobal(QPoint(static_cast<int>(x / ratio), static_cast<int>(y / ratio)));
  // exec blocks in its own event loop. The chosen action's triggered signal has already posted its
  // command, so the return value is for the caller's own use.
  QAction *chosen = static_cast<QMenu *>(menu->system->widget)->exec(at);
  return chosen ? chosen->data().toInt() : 0;
}

// Closing the active popup can leave another one active beneath it, so the loop runs until none is
// left.
void closePopupMenus() {
  while (QWidget *popup = QApplication::activePopupWidget()) popup->close();
}
