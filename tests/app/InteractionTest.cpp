/*
 * Drives the first view as a user would, sending window messages for mouse buttons, moves, the
 * wheel, keys, characters and dropped files, and checks the view's stance, projection, dragging
 * flag and window state afterwards. Menus are built from the app's menu names, fitted to the view
 * with Fitmenu, and each item's enabled and checked state is compared with the command table's own
 * tests. Other tests cover the test-mode output of a press, the zoom commands, a snapshot opening
 * a second view and the P key stepping through projections. The Interaction fixture takes y
 * counted from the bottom of the canvas and waits for the app to be idle after each message, so
 * the next check sees its result.
 */
#include "FirstViewFixture.h"

#include "app/commands/CommandTests.h"
#include "app/commands/Menus.h"
#include "app/view/ViewLife.h"
#include "foundation/Diag.h"
#include "image/Draw.h"
#include "image/Image.h"
#include "shell/Canvas.h"
#include "shell/Menu.h"
#include "still/Exif.h"
#include "still/Still.h"
#include "view/Projection.h"
#include "view/ViewGeometry.h"

#include <QMainWindow>
#include <QTimer>
#include <QWidget>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Packs x into the low 16 bits and the y counted from the top into the high 16 bits; x 300 and y
// 100 give 300 + 100 × 65536 = 6553900. Negative values keep only their low 16 bits.
intptr_t clientPoint(int x, int yTop) {
  return static_cast<intptr_t>((static_cast<uint32_t>(x) & 0xffff) |
                               ((static_cast<uint32_t>(yTop) & 0xffff) << 16));
}

struct Interaction : FirstViewFixture {
  int height() { return view->window->canvas->height; }
  // The tests count y upwards from the bottom; the message wants it from the top, so y 0 becomes
  // height − 1.
  void mouse(unsigned message, int x, int y, uintptr_t flags = 0) {
    sendWindowMessage(view->window, message, flags, clientPoint(x, height() - 1 - y));
    EXPECT_TRUE(waitIdle());
  }
  // The delta goes in the high 16 bits of the first parameter; the position is in screen
  // coordinates, from the point 200,150 of the client widget mapped to the screen.
  void wheel(int delta) {
    QWidget *client = static_cast<QMainWindow *>(getWindowHandle(view->window))->centralWidget();
    QPoint at = client->mapToGlobal(QPoint(200, 150));
    sendWindowMessage(view->window, WM_MOUSEWHEEL, (static_cast<uintptr_t>(delta) & 0xffff) << 16,
                      clientPoint(at.x(), at.y()));
    EXPECT_TRUE(waitIdle());
  }
  // Each key is followed by a wait, so its command has ended before the stance is read.
  void key(int vk) {
    sendWindowMessage(view->window, WM_KEYDOWN, static_cast<uintptr_t>(vk), 1);
    EXPECT_TRUE(waitIdle());
  }
  // One character message per byte, each waited on, so commands run and finish in order.
  void typed(const char *text) {
    for (const char *c = text; *c; c++) {
      sendWindowMessage(view->window, WM_CHAR, static_cast<unsigned char>(*c), 1);
      EXPECT_TRUE(waitIdle());
    }
  }
  // Returns whether the menu holds the item; its label is copied out only when text is given.
  bool state(Menu *menu, int id, bool *enabled, bool *checked, std::string *text = nullptr) {
    char label[200] = "";
    bool found = getMenuItemState(menu, id, enabled, checked, label, sizeof label);
    if (text) *text = label;
    return found;
  }
};

// Every item of every menu is a command of the table, greyed and checked as
// the table's tests say after fitting.
struct ItemCheck {
  PanView *view;
  int items, missing;
};

// Called for every item: counts it, fails if its id has no command, and compares the item's greyed
// and checked state with the command's tests; the checked state is compared only for commands that
// have a checked test.
void checkItem(Menu *menu, int id, void *data) {
  ItemCheck *c = static_cast<ItemCheck *>(data);
  c->items++;
  const Command *command = findCommand(id);
  if (!command) {
    c->missing++;
    ADD_FAILURE() << "menu item " << id << " is not in the command table";
    return;
  }
  bool enabled = false, checked = false;
  getMenuItemState(menu, id, &enabled, &checked, nullptr, 0);
  EXPECT_EQ(enabled, isCommandEnabled(command, c->view)) << command->name;
  if (command->checked) {
    EXPECT_EQ(checked, command->checked(c->view)) << command->name;
  }
  // An enabled item must have a handler to run.
  if (enabled) {
    EXPECT_NE(command->run, nullptr) << command->name << " on a menu without a handler";
  }
}

TEST_F(Interaction, EveryMenuItemIsACommandFittedByItsTests) {
  for (const char *name : {"menumain", "menuback", "menutest"}) {
    Menu *menu = makeAppMenu(view, name);
    ASSERT_NE(menu, nullptr) << name;
    // Only the main menu is fitted with the last argument true.
    Fitmenu(menu, view, std::strcmp(name, "menumain") == 0);
    ItemCheck check{view, 0, 0};
    forEachMenuItem(menu, checkItem, &check);
    EXPECT_GT(check.items, 20) << name;
    EXPECT_EQ(check.missing, 0) << name;
    freeMenu(menu);
  }
}

TEST_F(Interaction, MenuItemsSuitTheViewAndTheSettings) {
  Menu *bar = makeAppMenu(view, "menumain");
  bool enabled, checked;
  std::string text;

  // With the grid shown, these two items show checked and greyed; the setting is turned off again
  // right after.
  app->show.showGrid = true;
  Fitmenu(bar, view, true);
  for (int id : {ID_SHOWNLI, ID_SHOWHLI}) {
    ASSERT_TRUE(state(bar, id, &enabled, &checked));
    EXPECT_TRUE(checked) << id << " shows checked under the grid";
    EXPECT_FALSE(enabled) << id << " and greyed";
  }
  app->show.showGrid = false;

  ASSERT_TRUE(state(bar, ID_ABOUT, &enabled, &checked, &text));
  EXPECT_EQ(text, "&About Skylumen  3.11  [64-bit]");
  ASSERT_TRUE(state(bar, ID_FULLSCREEN, &enabled, &checked, &text));
  EXPECT_EQ(text, "&Full Screen \tEsc");
  EXPECT_TRUE(enabled);
  ASSERT_TRUE(state(bar, ID_RESTORE, &enabled, &checked, &text));
  // The window is not maximised or full screen, so Restore is greyed.
  EXPECT_FALSE(enabled) << "the window is restored";

  // A panorama turns to the zenith; a photograph does not, it turns a quarter.
  show(makeGreyStill(800, 400, STJ_EQUIR));
  Fitmenu(bar, view, true);
  ASSERT_TRUE(state(bar, ID_VIEWZENITH, &enabled, &checked));
  EXPECT_TRUE(enabled);
  show(makeGreyStill(600, 400, STJ_PHOTO, 0, 50));
  Fitmenu(bar, view, true);
  for (int id : {ID_VIEWZENITH, ID_VIEWHORIZON, ID_VIEWNADIR}) {
    ASSERT_TRUE(state(bar, id, &enabled, &checked));
    EXPECT_FALSE(enabled) << id;
  }
  // A photograph is a flat still, and that test greys the rotate items.
  EXPECT_TRUE(hasFlatStill(view)) << "the rotate items' test";
  freeMenu(bar);
}

TEST_F(Interaction, ContextMenuOffersWhatSuitsThePressPoint) {
  // A full sphere with a missing zenith, right-clicked above the horizon.
  show(makeGreyStill(800, 400, STJ_EQUIR, 12));
  // 20 pels below the top of the canvas, in the upper half, above the horizon of the view.
  int cx = view->window->canvas->width / 2, top = height() - 20;
  // The right button shows the menu until it is dismissed, as the user
  // does once it is open.
  QTimer dismiss;
  bool seen = false;
  // The timer fires every 10 ms while the press is handled; once the popup is open it records that
  // and closes it, so the press can return.
  QObject::connect(&dismiss, &QTimer::timeout, [this, &seen] {
    if (!view->popupopen) return;
    seen = true;
    closePopupMenus();
  });
  dismiss.start(10);
  mouse(WM_RBUTTONDOWN, cx, top);
  EXPECT_TRUE(waitIdle());
  dismiss.stop();
  EXPECT_TRUE(seen) << "the menu was shown";
  EXPECT_FALSE(view->popupopen);
  // The context menu is built again after the press, so its items reflect the press point that was
  // just used.
  Menu *menu = makeAppContextMenu(view, "menuback");
  ASSERT_NE(menu, nullptr);
  bool enabled, checked;
  std::string text;
  ASSERT_TRUE(state(menu, ID_PANFILLAUTOPOP, &enabled, &checked, &text));
  EXPECT_EQ(text, "Fill image around zenith automatically");
  EXPECT_TRUE(state(menu, ID_PANFILLZENITH, &enabled, &checked));
  EXPECT_FALSE(state(menu, ID_PANFILLNADIR, &enabled, &checked)) << "below the horizon only";
  EXPECT_TRUE(state(menu, ID_FULLSCREEN, &enabled, &checked)) << "a restored window";
  EXPECT_FALSE(state(menu, ID_RESTORE, &enabled, &checked));
  EXPECT_FALSE(state(menu, ID_MENUBAR, &enabled, &checked)) << "the menu bar is shown";
  freeMenu(menu);
}

TEST_F(Interaction, KeysAndCharactersTurnAndZoomTheView) {
  show(makeGreyStill(4096, 2048, STJ_EQUIR));
  // A known stance, so each key's turn can be checked from zero.
  view->stance = {0, 0, 0, 0};
  key(VK_RIGHT);
  EXPECT_NEAR(view->stance.yaw, 15, 1e-9);
  key(VK_UP);
  EXPECT_NEAR(view->stance.pitch, 5, 1e-9);
  typed("z");
  EXPECT_EQ(view->stance.pitch, 90);
  typed("h");
  EXPECT_EQ(view->stance.pitch, 0);
  double before = view->stance.power;
  typed("i");
  // i moves the power to the next whole step: the old power divided by the step, rounded, plus
  // one, times the step.
  EXPECT_NEAR(view->stance.power,
              (std::round(before / 0.02736636324218011) + 1) * 0.02736636324218011, 1e-12);
  typed("O");
  EXPECT_NEAR(std::pow(10, view->stance.power), 0.2563, 0.01) << "as far out as the sphere goes";

  // Nothing while the left button is held.
  view->window->mouse->left = true;
  key(VK_LEFT);
  typed("z");
  EXPECT_NEAR(view->stance.yaw, 15, 1e-9);
  EXPECT_EQ(view->stance.pitch, 0);
  view->window->mouse->left = false;

  // Esc switches full screen when it does not end the program.
  app->escExit = false;
  typed("\x1b");
  EXPECT_TRUE(waitIdle());
  // The first Esc changes the window's state; the second puts it back to 0.
  EXPECT_EQ(getWindowState(view->window), 3);
  typed("\x1b");
  EXPECT_TRUE(waitIdle());
  EXPECT_EQ(getWindowState(view->window), 0);
}

TEST_F(Interaction, WheelZoomsOneStepAMessageAboutTheCursor) {
  show(makeGreyStill(4096, 2048, STJ_EQUIR));
  view->stance = {0, 0, 0, 0};
  command(view, ID_REDRAWNOW);
  double yaw, pitch;
  // The direction under the point where the wheel is sent (200,150 from the top), read before
  // zooming.
  ASSERT_EQ(getPanViewXYcentre(view, 200, height() - 1 - 150, &yaw, &pitch), 0);
  wheel(60);
  // Two half-notch deltas of 60 add up to one step; the first alone leaves the power at 0.
  EXPECT_EQ(view->stance.power, 0) << "half a notch does nothing yet";
  wheel(60);
  EXPECT_NEAR(view->stance.power, 0.02736636324218011, 1e-12);
  double yaw2, pitch2;
  ASSERT_EQ(getPanViewXYcentre(view, 200, height() - 1 - 150, &yaw2, &pitch2), 0);
  EXPECT_NEAR(yaw2, yaw, 0.05) << "the direction under the cursor stays";
  EXPECT_NEAR(pitch2, pitch, 0.05);
  // A delta of 240 still zooms only one step.
  wheel(240);
  EXPECT_NEAR(view->stance.power, 2 * 0.02736636324218011, 1e-9) << "one step for a big turn";
}

TEST_F(Interaction, DraggingKeepsTheGrabbedDirectionUnderTheMouse) {
  show(makeGreyStill(4096, 2048, STJ_EQUIR));
  int x0 = 300, y0 = 200;
  double yaw, pitch;
  // The direction under the press point before the drag.
  ASSERT_EQ(getPanViewXYcentre(view, x0, y0, &yaw, &pitch), 0);
  mouse(WM_LBUTTONDOWN, x0, y0, MK_LBUTTON);
  EXPECT_TRUE(view->dragging);
  // Moved in two messages; only the final point's direction is compared with the one grabbed.
  mouse(WM_MOUSEMOVE, x0 + 120, y0 - 60, MK_LBUTTON);
  mouse(WM_MOUSEMOVE, x0 + 200, y0 - 90, MK_LBUTTON);
  double yaw2, pitch2;
  ASSERT_EQ(getPanViewXYcentre(view, x0 + 200, y0 - 90, &yaw2, &pitch2), 0);
  EXPECT_LT(getDirectionDistance(yaw, pitch, yaw2, pitch2), 0.1);
  mouse(WM_LBUTTONUP, x0 + 200, y0 - 90);
  EXPECT_FALSE(view->dragging);
}

// In test mode a press over a photograph names the still pel under it, taken
// as if the whole still were shown, and its direction; not over a panorama.
TEST_F(Interaction, TestModePressOverAPhotoNamesTheStillPel) {
  // Turns on the test-mode output for the presses below; it is set back to 0 at the end.
  DiagTest = 1;
  for (uint32_t proj : {STJ_PHOTO, STJ_EQUIR}) {
    show(proj == STJ_PHOTO ? makeGreyStill(600, 400, STJ_PHOTO, 0, 50)
                           : makeGreyStill(4096, 2048, STJ_EQUIR));
    int x = 150, y = 90;
    testing::internal::CaptureStdout();
    mouse(WM_LBUTTONDOWN, x, y, MK_LBUTTON);
    std::string out = testing::internal::GetCapturedStdout();
    mouse(WM_LBUTTONUP, x, y);
    EXPECT_NE(out.find("  get MAOVs: D="), std::string::npos) << out;
    if (proj != STJ_PHOTO) {
      EXPECT_EQ(out.find("Still X="), std::string::npos) << out;
      continue;
    }
    double zoom = getPanViewZoom(view);
    // View pels divided by the zoom and truncated give the still pel; at a zoom of 0.5, the point
    // 150,90 gives 300,180.
    int sx = static_cast<int>(x / zoom), sy = static_cast<int>(y / zoom);
    double yaw = 0, pitch = 0;
    int rc = getStillXYangles(view->still, sx, sy, &yaw, &pitch);
    char lines[200];
    // Built with the same formats as the expected output, so the lines must match exactly.
    std::snprintf(lines, sizeof lines,
                  "Still X=%d Y=%d (assuming full Still is visible)\n"
                  "anglex,y at still X=%d Y=%d [%d]: %g, %g\n",
                  sx, sy, sx, sy, rc, yaw, pitch);
    EXPECT_NE(out.find(lines), std::string::npos) << out << "expected\n" << lines;
    EXPECT_EQ(rc, 0);
  }
  DiagTest = 0;
}

// The zoom commands set the power of the view's scale (0 is one still pel per
// view pel at the centre), and a snapshot opens a new window on a still of
// exactly what the view shows.
TEST_F(Interaction, ZoomCommandsAndSnapshots) {
  show(makeGreyStill(4096, 2048, STJ_EQUIR));
  command(view, ID_ZOOMMAX);
  // The largest zoom is a power of log10(2), a scale of 2.
  EXPECT_NEAR(view->stance.power, std::log10(2.0), 1e-9);
  command(view, ID_ZOOM100);
  EXPECT_NEAR(getPanViewZoom(view), 1, 1e-6);
  command(view, ID_ZOOMMIN);
  EXPECT_LT(view->stance.power, 0);
  command(view, ID_ZOOMIN);
  command(view, ID_REDRAWNOW);

  // The snapshot opens a second view; the wait lets it finish before the views are counted.
  command(view, ID_VIEWSNAP);
  EXPECT_TRUE(waitIdle());
  ASSERT_EQ(countAppPanViews(app), 2);
  // The snapshot view is whichever of the two is not the first view.
  PanView *snap = app->views == view ? app->views->next : app->views;
  ASSERT_TRUE(snap && snap->still);
  // The snapshot still is exactly the canvas size.
  EXPECT_EQ(snap->still->image->x, view->window->canvas->width);
  EXPECT_EQ(snap->still->image->y, view->window->canvas->height);
  EXPECT_NE(snap->still, view->still);
}

TEST_F(Interaction, DroppedFilesOpenInNewWindowsLastFirst) {
  std::vector<std::string> files;
  for (const char *name : {"one.jpg", "two.jpg", "three.jpg"})
    files.push_back(addFile(name, makeDirectionSphereJpeg(256)));
  // A null-terminated list of paths passed as the first parameter, and its count as the second.
  const char *names[] = {files[0].c_str(), files[1].c_str(), files[2].c_str(), nullptr};
  sendWindowMessage(view->window, WM_DROPFILES, reinterpret_cast<uintptr_t>(names), 3);
  // The list holds the newest first: the first file's window was made last.
  std::vector<std::string> expected = {files[0], files[1], files[2]}, shown;
  ASSERT_TRUE(waitIdle()) << "the windows' loads end";
  // Walks the list from its head up to the first view; a view still loading or without a name
  // records an empty string.
  for (PanView *v = app->views; v && v != view; v = v->next)
    shown.push_back(v->load.loadjob || !v->stillname ? "" : v->stillname->chars);
  EXPECT_EQ(shown, expected);
}

} // namespace

namespace {

// P steps every view through the projections, the Projection submenu checks
// the one shown, and dragging a little planet keeps the grabbed direction
// under the mouse as in any view.
TEST_F(Interaction, ProjectionKeyMenuAndDragging) {
  show(makeGreyStill(4096, 2048, STJ_EQUIR));
  ASSERT_EQ(app->projection, VIEW_RECTILINEAR);
  int seen[4];
  // Records the projection before each P, so four presses visit four projections and come back
  // round.
  for (int &p : seen) {
    p = app->projection;
    typed("P");
    EXPECT_EQ(view->projection, app->projection);
  }
  EXPECT_EQ(seen[1], VIEW_STEREOGRAPHIC);
  EXPECT_EQ(seen[2], VIEW_PANINI);
  EXPECT_EQ(seen[3], VIEW_FISHEYE);
  EXPECT_EQ(app->projection, VIEW_RECTILINEAR) << "round again";

  // Selects stereographic by command, so the menu can be checked against it.
  command(view, ID_PROJSTEREOGRAPHIC);
  Menu *menu = makeAppMenu(view, "menumain");
  ASSERT_NE(menu, nullptr);
  Fitmenu(menu, view, true);
  bool enabled = false, checked = false;
  ASSERT_TRUE(state(menu, ID_PROJSTEREOGRAPHIC, &enabled, &checked));
  EXPECT_TRUE(enabled && checked);
  ASSERT_TRUE(state(menu, ID_PROJRECTILINEAR, &enabled, &checked));
  EXPECT_FALSE(checked);
  freeMenu(menu);

  // A point of the sky above a little planet, dragged towards the planet:
  // the direction grabbed stays under the mouse. (Dragged away from it, or
  // below the planet, the view would have to look beyond the nadir.)
  view->stance = {0, -90, 0, -2};
  command(view, ID_REDRAWNOW);
  int x0 = 250, y0 = 460, x1 = 280, y1 = 420;
  double yaw, pitch;
  ASSERT_EQ(getPanViewXYcentre(view, x0, y0, &yaw, &pitch), 0);
  mouse(WM_LBUTTONDOWN, x0, y0, MK_LBUTTON);
  mouse(WM_MOUSEMOVE, x1, y1, MK_LBUTTON);
  double yaw2, pitch2;
  ASSERT_EQ(getPanViewXYcentre(view, x1, y1, &yaw2, &pitch2), 0);
  EXPECT_LT(getDirectionDistance(yaw, pitch, yaw2, pitch2), 0.2)
      << yaw << "," << pitch << " -> " << yaw2 << "," << pitch2;
  // The drag lifts the view off the nadir.
  EXPECT_GT(view->stance.pitch, -89);
  mouse(WM_LBUTTONUP, x1, y1);
  // Puts the app's projection back to rectilinear, the value this test asserted at its start.
  command(view, ID_PROJRECTILINEAR);
}

} // namespace
