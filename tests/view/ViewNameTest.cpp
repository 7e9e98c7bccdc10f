/*
 * Tests names derived from a view's file: the title, with underscores replaced by a chosen
 * character and the extension dropped, the full name, the folder, and the made name that adds a
 * suffix before the extension. The made name stands in for the title and folder once the view
 * loses its own file name. take turns each returned String into text, with a null becoming
 * "(null)", and frees it.
 */
#include "view/ViewName.h"

#include "ViewFixtures.h"
#include "foundation/String.h"

#include <gtest/gtest.h>
#include <string>

namespace {

std::string take(String *s) {
  std::string text = s ? s->chars : "(null)";
  freeString(s);
  return text;
}

TEST(ViewName, TitleNameFolderAndFullName) {
  struct Case {
    const char *file;
    char c;
    const char *title;
  } cases[] = {
      {"/pics/my_summer.trip_2.jpg", ' ', "my summer.trip 2"},
      {"/pics/my_summer.trip_2.jpg", '.', "my.summer.trip.2"},
      {"/pics/photo_1", '.', "photo"},
      {"/pics/IMG_1234.jpg", ' ', "IMG 1234"},
      {"noslash.png", '_', "noslash"},
      {"/pics/dir.v2/plain", ' ', "plain"},
  };
  for (const Case &c : cases) {
    PanView *view = makeTestView(makeFlatStill(8, 4, STJ_PLAIN), 10, 10);
    ViewGuard guard{view};
    view->stillname = makeStringc(c.file);
    // The title is built from the file's base name with the given character, while getPanViewName
    // returns the full path unchanged.
    EXPECT_EQ(take(getPanViewTitleName(view, c.c)), c.title) << c.file;
    EXPECT_EQ(take(getPanViewName(view)), c.file);
  }
  PanView *view = makeTestView(makeFlatStill(8, 4, STJ_PLAIN), 10, 10);
  ViewGuard guard{view};
  // With no file name, the title falls back to a fixed application string and the folder is null.
  EXPECT_EQ(take(getPanViewTitleName(view, ' ')), "Skylumen 3.11") << "no name";
  EXPECT_EQ(take(getPanViewFolder(view)), "(null)");
  view->stillname = makeStringc("/pics/trip/a.jpg");
  // The folder is the path up to its last slash.
  EXPECT_EQ(take(getPanViewFolder(view)), "/pics/trip");
  EXPECT_EQ(getPanViewTitleName(nullptr, ' '), nullptr);
}

// A picture made from a file is named after it: the suffix before the
// extension, once, and the made name serves the title and the folder while
// the view has no file of its own.
TEST(ViewName, MadeNamesCarryTheOriginalsName) {
  // The file, the name made from it, and that name in the title.
  const char *const cases[][3] = {
      {"/pics/pano.jpg", "/pics/pano_filled.jpg", "pano filled"},
      {"/pics/pano_filled.jpg", "/pics/pano_filled.jpg", "pano filled"},
      {"/pics/my.trip.jpg", "/pics/my.trip_filled.jpg", "my.trip filled"},
      {"/pics/dir.v2/plain", "/pics/dir.v2/plain_filled", "plain filled"},
  };
  for (const auto &c : cases) {
    PanView *view = makeTestView(makeFlatStill(8, 4, STJ_EQUIR), 10, 10);
    ViewGuard guard{view};
    view->stillname = makeStringc(c[0]);
    // The suffix goes before the extension, and only once: a name that already ends in _filled
    // keeps it. A dot inside the directory is not taken for an extension.
    view->madename = makePanViewMadeName(view, "_filled");
    EXPECT_EQ(take(copyString(view->madename)), c[1]);
    freeString(view->stillname);
    // Once stillname is cleared, the title comes from madename while getPanViewName is null, and a
    // new made name is built from the old one.
    view->stillname = nullptr;
    EXPECT_EQ(take(getPanViewTitleName(view, ' ')), c[2]);
    EXPECT_EQ(take(getPanViewName(view)), "(null)") << "no file of its own";
    EXPECT_EQ(take(makePanViewMadeName(view, "_filled")), c[1]);
  }
  PanView *view = makeTestView(makeFlatStill(8, 4, STJ_EQUIR), 10, 10);
  ViewGuard guard{view};
  view->madename = makeStringc("/pics/trip/pano_sphere.jpg");
  EXPECT_EQ(take(getPanViewFolder(view)), "/pics/trip");
  // A null suffix yields no made name.
  EXPECT_EQ(take(makePanViewMadeName(view, nullptr)), "(null)");
}

} // namespace
