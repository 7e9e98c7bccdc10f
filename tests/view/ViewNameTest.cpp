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
    EXPECT_EQ(take(getPanViewTitleName(view, c.c)), c.title) << c.file;
    EXPECT_EQ(take(getPanViewName(view)), c.file);
  }
  PanView *view = makeTestView(makeFlatStill(8, 4, STJ_PLAIN), 10, 10);
  ViewGuard guard{view};
  EXPECT_EQ(take(getPanViewTitleName(view, ' ')), "Skylumen 3.11") << "no name";
  EXPECT_EQ(take(getPanViewFolder(view)), "(null)");
  view->stillname = makeStringc("/pics/trip/a.jpg");
  EXPECT_EQ(take(getPanViewFolder(view)), "/pics/trip");
  EXPECT_EQ(getPanViewTitleName(nullptr, ' '), nullptr);
}

} // namespace
