/*
 * Builds the view window's menus from static entry tables and fits them to the view just before
 * they show. Each table is a flat list in which SUB opens a submenu and ENDSUB closes it, and
 * appendEntries walks it recursively with one shared index. makeAppContextMenu builds a named
 * menu, trims it for the window, the still and the press point, and then Fitmenu greys, checks and
 * renames items from the command table. runPopupMenu shows the result at the press point and frees
 * it.
 */
#include "app/commands/Menus.h"

#include "app/AppBase.h"
#include "app/AppViews.h"
#include "app/Resources.h"
#include "app/Update.h"
#include "app/commands/CommandHandlers.h"
#include "app/commands/Commands.h"
#include "foundation/Diag.h"
#include "foundation/Product.h"
#include "foundation/String.h"
#include "foundation/Utility.h"
#include "geo/Units.h"
#include "shell/Canvas.h"
#include "shell/Menu.h"
#include "shell/Window.h"
#include "still/PoleFill.h"
#include "still/Still.h"
#include "view/PanView.h"
#include "view/ViewGeometry.h"

#include <cstdio>
#include <cstring>

namespace {

// One line of a menu resource: an item (its text from the command table
// unless given), a separator, or a submenu up to its END.
enum EntryKind { ITEM, SEPARATOR, POPUP, END };
// command is read only for ITEM. text is the submenu title for POPUP, and for ITEM it overrides
// the command table's text when it is not null.
struct MenuEntry {
  EntryKind kind;
  int command;
  const char *text;
};

// These macros keep each table at one entry per line. They are undefined after the tables so the
// short names go no further.
#define I(id)                                                                                      \
  { ITEM, id, nullptr }
#define T(id, text)                                                                                \
  { ITEM, id, text }
#define SEP                                                                                        \
  { SEPARATOR, 0, nullptr }
#define SUB(text)                                                                                  \
  { POPUP, 0, text }
#define ENDSUB                                                                                     \
  { END, 0, nullptr }

// Every SUB needs its ENDSUB. An unclosed SUB pulls all the following entries into its submenu,
// and a stray top-level ENDSUB stops the walk and drops everything after it.
const MenuEntry MENUMAIN[] = {
    SUB("Image"),
    I(ID_PANOPEN),
    I(ID_PANOPENNEW),
    SEP,
    I(ID_PANSAVE),
    I(ID_PANSAVEAS),
    I(ID_PANRESIZE),
    SUB("Rotate/mirror image"),
    I(ID_STILLCWISE),
    I(ID_STILLCCWISE),
    I(ID_STILLMIRRORX),
    I(ID_STILLMIRRORY),
    ENDSUB,
    I(ID_PANFILLSPHERE),
    I(ID_GEOGRAPHY),
    SEP,
    I(ID_LOCSHOWSAT),
    I(ID_LOCSHOWMAP),
    I(ID_LOCSHOWGPX),
    I(ID_LOCSHOWKML),
    I(ID_LOCSAVE),
    SEP,
    I(ID_EXIT),
    ENDSUB,

    SUB("View"),
    T(ID_NEWVIEW, "Open new view (window) \tv"),
    I(ID_VIEWSAVE100),
    I(ID_VIEWSAVE),
    I(ID_VIEWWITH),
    SEP,
    T(ID_ASPECT, "Change view (window) aspect ratio ... \ta"),
    I(ID_ENHANCE),
    SEP,
    I(ID_VIEWZENITH),
    I(ID_VIEWHORIZON),
    I(ID_VIEWNADIR),
    I(ID_VIEWCENTRE),
    SEP,
    I(ID_ZOOMIN),
    I(ID_ZOOMOUT),
    I(ID_ZOOM100),
    SEP,
    SUB("Projection"),
    I(ID_PROJRECTILINEAR),
    I(ID_PROJSTEREOGRAPHIC),
    I(ID_PROJPANINI),
    I(ID_PROJFISHEYE),
    SEP,
    I(ID_PROJNEXT),
    ENDSUB,
    I(ID_SMOOTHMINIFY),
    SEP,
    I(ID_INVERTHIDE),
    ENDSUB,

    SUB("Window"),
    T(ID_NEWVIEW, "Open new window (view) \tv"),
    SEP,
    T(ID_ASPECT, "Change window aspect ratio ... \ta"),
    I(ID_FITASPECT),
    I(ID_FITHEIGHT),
    I(ID_FITWIDTH),
    I(ID_FULLSCREEN),
    I(ID_RESTORE),
    I(ID_MAXIMIZE),
    I(ID_MINIMIZE),
    SEP,
    I(ID_MENUBAR),
    I(ID_TITLEBAR),
    ENDSUB,

    SUB("Settings"),
    SUB("Status display"),
    I(ID_SHOWVEX),
    I(ID_SHOWVYP),
    I(ID_SHOWCYP),
    I(ID_SHOWENH),
    I(ID_SHOWPRF),
    SEP,
    I(ID_SHOWIMS),
    I(ID_SHOWEXP),
    I(ID_SHOWLEN),
    I(ID_SHOWGPS),
    I(ID_SHOWTIM),
    I(ID_SHOWCAM),
    I(ID_SHOWDES),
    I(ID_SHOWCPY),
    ENDSUB,
    SUB("Overlays"),
    I(ID_SHOWGRID),
    I(ID_SHOWTIL),
    I(ID_SHOWCPS),
    I(ID_SHOWNLI),
    I(ID_SHOWHLI),
    ENDSUB,
    SUB("Measurement units"),
    I(ID_UNITSMETRIC),
    I(ID_UNITSSTATUTE),
    I(ID_UNITSNAUTICAL),
    ENDSUB,
    SUB("Coordinate formats"),
    I(ID_DEGDMS),
    I(ID_DEGDM),
    I(ID_DEGDEC5),
    I(ID_DEGDEC6),
    I(ID_DEGUTM),
    ENDSUB,
    SUB("Image load and save"),
    I(ID_LASTFOLDER),
    I(ID_POLEFILL),
    I(ID_SAVEUNYAW),
    SUB("Initial zoom on load"),
    I(ID_INITZOOMMIN),
    I(ID_INITZOOMDEFAULT),
    I(ID_INITZOOM100),
    I(ID_INITZOOMMAX),
    ENDSUB,
    I(ID_USEICCSRGB),
    ENDSUB,
    SEP,
    I(ID_SHOWNONE),
    SUB("Diagnostics"),
    I(ID_CONSOLE),
    I(ID_DIAG),
    I(ID_DIAGMSG),
    I(ID_LOGEXTRA),
    I(ID_LOGMSG),
    I(ID_OPENLOGDIR),
    ENDSUB,
    ENDSUB,

    SUB("Help"),
    I(ID_HELP),
    I(ID_WEBSITE),
    I(ID_DOWNLOAD),
    I(ID_ABOUT),
    ENDSUB,
};

// trimContextMenu later removes from this list the window items and pole-fill items that do not
// apply to the current window, still and press point.
const MenuEntry MENUBACK[] = {
    I(ID_VIEWSAVE100),
    I(ID_ENHANCE),
    I(ID_PANFILLAUTOPOP),
    I(ID_PANFILLZENITH),
    I(ID_PANFILLNADIR),
    SUB("Rotate/mirror image"),
    I(ID_STILLCWISE),
    I(ID_STILLCCWISE),
    I(ID_STILLMIRRORX),
    I(ID_STILLMIRRORY),
    ENDSUB,
    SEP,
    I(ID_LOCSHOWSAT),
    I(ID_SETNORTH),
    I(ID_SETHORIZON),
    I(ID_DIRSHOWGPX),
    I(ID_DIRSHOWKML),
    SEP,
    I(ID_FITASPECT),
    I(ID_FITHEIGHT),
    I(ID_FITWIDTH),
    I(ID_ZOOMINPOP),
    I(ID_ZOOMOUTPOP),
    I(ID_ZOOM100POP),
    SEP,
    I(ID_INVERTHIDE),
    I(ID_FULLSCREEN),
    I(ID_RESTORE),
    I(ID_MENUBAR),
    I(ID_TITLEBAR),
};

// The test-mode context menu. Several T entries give plain texts in place of the command table's.
const MenuEntry MENUTEST[] = {
    I(ID_TESTACTIONPOP),
    I(ID_VIEWWITH),
    I(ID_VIEWSNAP),
    I(ID_VIEWSNAP100),
    T(ID_SHOWGRID, "Show Grid"),
    SUB("Rotate/mirror image"),
    I(ID_STILLCWISE),
    I(ID_STILLCCWISE),
    I(ID_STILLMIRRORX),
    I(ID_STILLMIRRORY),
    ENDSUB,
    I(ID_STILLUNYAW),
    I(ID_PANFILLSPHERE),
    I(ID_PANFILLAUTOPOP),
    T(ID_PANFILLZENITH, "Fill image around zenith (+90º)"),
    T(ID_PANFILLNADIR, "Fill image around nadir (–90º)"),
    SEP,
    I(ID_LOCSHOWSAT),
    SEP,
    I(ID_SETNORTH),
    I(ID_SETHORIZON),
    I(ID_DIRSHOWGPX),
    I(ID_DIRSHOWKML),
    SEP,
    I(ID_FITASPECT),
    I(ID_FITHEIGHT),
    I(ID_FITWIDTH),
    I(ID_ZOOM100POP),
    I(ID_TESTVIEW),
    SEP,
    T(ID_DIAG, "Diag"),
    T(ID_DIAGMSG, "DiagMsg"),
    I(ID_FULLSCREEN),
    I(ID_RESTORE),
    I(ID_MENUBAR),
    I(ID_TITLEBAR),
};

#undef I
#undef T
#undef SEP
#undef SUB
#undef ENDSUB

// Appends entries from *at to the menu, up to an END or the last entry;
// *at is left after what was used.
void appendEntries(Menu *menu, const MenuEntry *entries, size_t count, size_t *at) {
  // *at is shared with the recursive calls, so a submenu consumes its own entries. In MENUBACK,
  // reading SUB at index 5 leaves at=6, the inner call reads 6 to 10 and returns on the END with
  // at=11, and the outer walk resumes at the SEP.
  while (*at < count) {
    const MenuEntry &e = entries[(*at)++];
    if (e.kind == END) return;
    if (e.kind == SEPARATOR) {
      appendMenuSeparator(menu);
    } else if (e.kind == POPUP) {
      appendEntries(appendSubmenu(menu, e.text), entries, count, at);
    } else {
      const Command *c = findCommand(e.command);
      // The text falls back in order: the entry's own text, then the command's text, then its
      // name, then "" for an id not in the table.
      appendMenuItem(menu, e.command, e.text ? e.text : c && c->text ? c->text : c ? c->name : "");
    }
  }
}

void appendResource(Menu *menu, const MenuEntry *entries, size_t count) {
  size_t at = 0;
  appendEntries(menu, entries, count, &at);
}

// Each item to its command's tests.
void fitMenuItem(Menu *menu, int id, void *data) {
  // data is the PanView that Fitmenu passes through forEachMenuItem.
  PanView *view = static_cast<PanView *>(data);
  const Command *c = findCommand(id);
  // This runs even when findCommand finds nothing. A check mark is set only for commands that have
  // a checked test.
  enableMenuItem(menu, id, isCommandEnabled(c, view));
  if (c && c->checked) checkMenuItem(menu, id, c->checked(view));
}

// The texts that change with the program's state.
void fitMenuTexts(Menu *menu, PanView *view, bool isBar) {
  AppBase *app = view->appbase;
  char text[120];
  if (isBar) {
    // The About, Download and unit items are only in MENUMAIN, so the context menus skip these
    // rewrites.
    std::snprintf(text, sizeof text, "&About %s  %s  [%d-bit]", SKYLUMEN_PRODUCT, SKYLUMEN_VERSION,
                  SKYLUMEN_BITS);
    setMenuItemText(menu, ID_ABOUT, text);
    String *latest = getAppNewVersion(app);
    if (latest)
      std::snprintf(text, sizeof text, "Download %s %s", SKYLUMEN_PRODUCT, latest->chars);
    else
      copyChars(text, "Download from website", sizeof text);
    freeString(latest);
    setMenuItemText(menu, ID_DOWNLOAD, text);
    // The three unit items are addressed as ID_UNITSMETRIC plus 0 to 2. For example, position 2
    // renames ID_UNITSMETRIC + 1 with the name of the second units entry.
    for (int position = 1; position <= 3; position++) {
      const UnitsEntry *e = getUnitsEntry(app->units, position);
      // A missing units entry leaves the item's text as just "&".
      std::snprintf(text, sizeof text, "&%s", e ? e->name : "");
      setMenuItemText(menu, ID_UNITSMETRIC + position - 1, text);
    }
  }
  bool full = isWindowFullScreen(view->window);
  setMenuItemText(menu, ID_FULLSCREEN, full ? "&Full Screen" : "&Full Screen \tEsc");
  setMenuItemText(menu, ID_RESTORE, full ? "&Restore \tEsc" : "&Restore");
}

// The context menu's own changes: what cannot apply here goes.
void trimContextMenu(Menu *menu, PanView *view) {
  Window *window = view->window;
  int state = getWindowState(window);
  if (state == 0) removeMenuItem(menu, ID_RESTORE);
  if (state == 3) removeMenuItem(menu, ID_FULLSCREEN);
  if (isWindowMenuShown(window)) removeMenuItem(menu, ID_MENUBAR);
  if (isWindowTitleShown(window)) removeMenuItem(menu, ID_TITLEBAR);
  Still *still = view->still;
  // Pole-fill items are kept only for 360-degree stills. The early return also skips the
  // press-point test below.
  if (!isStill360(still)) {
    for (int id : {ID_PANFILLSPHERE, ID_PANFILLZENITH, ID_PANFILLNADIR, ID_PANFILLAUTOPOP})
      removeMenuItem(menu, id);
    return;
  }
  // For a full sphere, the sphere fill is removed and the automatic fill stays only when a pole is
  // black, renamed to name it. For example, a black zenith alone gives "Fill image around zenith
  // automatically". A 360-degree still that is not a full sphere keeps the sphere fill and loses
  // the automatic one.
  if (isStillFullSphere(still)) {
    removeMenuItem(menu, ID_PANFILLSPHERE);
    bool zenith = isStillPoleBlack(still, POLE_ZENITH), nadir = isStillPoleBlack(still, POLE_NADIR);
    if (zenith || nadir) {
      char text[80];
      std::snprintf(text, sizeof text, "Fill image around %s automatically",
                    zenith && nadir ? "both poles"
                    : zenith        ? "zenith"
                                    : "nadir");
      setMenuItemText(menu, ID_PANFILLAUTOPOP, text);
    } else {
      removeMenuItem(menu, ID_PANFILLAUTOPOP);
    }
  } else {
    removeMenuItem(menu, ID_PANFILLAUTOPOP);
  }
  // Only one manual pole fill is kept, chosen by the press point: a pitch of 0 or more removes the
  // nadir fill, and a negative pitch removes the zenith fill. When the press point cannot be
  // converted, both stay.
  const Mouse *mouse = window->mouse;
  double yaw, pitch;
  if (getPanViewXYcentre(view, mouse->pressX, mouse->pressY, &yaw, &pitch) == 0)
    removeMenuItem(menu, pitch >= 0 ? ID_PANFILLNADIR : ID_PANFILLZENITH);
}

} // namespace

// window is unused here. The bar is filled with MENUMAIN but is not fitted.
void makeAppMenuBar(Window *window, Menu *bar) {
  appendResource(bar, MENUMAIN, std::size(MENUMAIN));
  (void)window;
}

Menu *makeAppMenu(PanView *view, const char *name) {
  if (!view || !name) return nullptr;
  const MenuEntry *entries = nullptr;
  size_t count = 0;
  // Names are compared without case. An unknown name leaves entries null, so no menu is made and
  // null is returned.
  if (isEqualNoCase(name, "menumain")) entries = MENUMAIN, count = std::size(MENUMAIN);
  if (isEqualNoCase(name, "menuback")) entries = MENUBACK, count = std::size(MENUBACK);
  if (isEqualNoCase(name, "menutest")) entries = MENUTEST, count = std::size(MENUTEST);
  Menu *menu = entries ? makePopupMenu(view->window) : nullptr;
  if (menu) appendResource(menu, entries, count);
  return menu;
}

// In the diagnostic line, the margin is min/(min-1) of the canvas sides; an 800 by 600 canvas
// gives 600/599, about 1.0017. A side of 1 or less prints 1.0, which avoids dividing by zero.
void Fitmenu(Menu *menu, PanView *view, bool isBar) {
  if (!menu || !view || !view->window) return;
  checkAppResources(view->appbase);
  if (Diag && view->still)
    std::printf("Fitmenu: fitx=%g fity=%g [fitmarg=%g]\n", getPanViewPelratioX(view),
                getPanViewPelratioY(view),
                std::min(view->canvasx, view->canvasy) > 1
                    ? std::min(view->canvasx, view->canvasy) /
                          (std::min(view->canvasx, view->canvasy) - 1.0)
                    : 1.0);
  // Items are fitted first, then the state-dependent texts are set.
  forEachMenuItem(menu, fitMenuItem, view);
  fitMenuTexts(menu, view, isBar);
}

// Trimming comes before fitting, so the fitting walk sees only the items that remain.
Menu *makeAppContextMenu(PanView *view, const char *name) {
  Menu *menu = makeAppMenu(view, name);
  if (!menu) return nullptr;
  trimContextMenu(menu, view);
  Fitmenu(menu, view, false);
  return menu;
}

int runPopupMenu(PanView *view, intptr_t parameter) {
  // The parameter carries a String that this command owns and frees. A null parameter picks
  // "menuback".
  String *name = reinterpret_cast<String *>(parameter);
  Menu *menu = makeAppContextMenu(view, name ? name->chars : "menuback");
  freeString(name);
  if (!menu) return COMMAND_DONE;
  raiseWindow(view->window);
  const Mouse *mouse = view->window->mouse;
  Canvas *canvas = view->window->canvas;
  // The press row is flipped within the canvas height. For example, a height of 600 and a pressY
  // of 100 give 499; with no canvas the height counts as 0.
  int y = (canvas ? canvas->height : 0) - mouse->pressY - 1;
  // popupopen is 1 only while trackPopupMenu runs.
  view->popupopen = 1;
  // The menu is placed 4 pels left of and 4 pels above the computed point.
  trackPopupMenu(menu, mouse->pressX - 4, y - 4);
  view->popupopen = 0;
  freeMenu(menu);
  return COMMAND_DONE;
}
