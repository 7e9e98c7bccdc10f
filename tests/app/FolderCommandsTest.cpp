// Stepping through the pictures of a folder: the order of the names, the
// first, last, next and previous pictures, and pictures that cannot be
// loaded skipped with a message.
#include "CommandFixture.h"
#include "MakeHeif.h"
#include "app/commands/Folder.h"

#include <cstdio>
#include <sys/stat.h>

namespace {

int sign(int v) {
  return v < 0 ? -1 : v > 0 ? 1 : 0;
}

TEST(FolderOrder, NamesAreOrderedAsAFileManagerShowsThem) {
  const char *order[] = {"a.jpg",
                         "B1.jpg",
                         "b2.jpg",
                         "b10.jpg",
                         "b10a.jpg",
                         "img007.jpg",
                         "img7.jpg",
                         "img8.jpg",
                         "img10.jpg",
                         "n99999999999999999999.jpg",
                         "n100000000000000000000.jpg",
                         "Same.jpg",
                         "same.jpg",
                         "z.jpg"};
  int n = static_cast<int>(std::size(order));
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++)
      EXPECT_EQ(sign(compareFileNames(order[i], order[j])), sign(i - j))
          << order[i] << " against " << order[j];
}

struct FolderSteps : CommandFixture {
  // The name of the picture shown (only the window's thread, this one,
  // replaces it).
  std::string shown() const {
    return view->stillname ? getPathFileName(view->stillname->chars) : "";
  }
  // Sends the step and, once the viewer is idle, tells whether the view
  // shows the picture expected.
  bool step(int id, const std::string &expected) {
    command(view, id);
    return shown() == expected && !isPanViewLoading(view);
  }
};

TEST_F(FolderSteps, StepsGoThroughTheFolderPicturesInNameOrder) {
  std::string picture = makeDirectionSphereJpeg(128);
  for (const char *name : {"b10.jpg", "B2.JPG", "a.jpeg", ".hidden.jpg"}) addPicture(name, picture);
  addPicture("notes.txt", "not a picture");
  mkdir((pics + "/folder.jpg").c_str(), 0755);
  ASSERT_TRUE(load(pics + "/B2.JPG"));
  setMessageBoxAnswer(IDOK);
  struct Case {
    int command;
    const char *shown;
  } cases[] = {
      {ID_FOLDERNEXT, "b10.jpg"}, {ID_FOLDERNEXT, "b10.jpg"}, {ID_FOLDERPREV, "B2.JPG"},
      {ID_FOLDERFIRST, "a.jpeg"}, {ID_FOLDERPREV, "a.jpeg"},  {ID_FOLDERLAST, "b10.jpg"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.command) + " to " + c.shown);
    EXPECT_TRUE(step(c.command, c.shown)) << shown();
  }
  EXPECT_EQ(lastMessage(), "") << "no picture past the end is no fault";

  // The file shown may have gone: the step still leads on from its name.
  std::remove((pics + "/b10.jpg").c_str());
  EXPECT_TRUE(step(ID_FOLDERPREV, "B2.JPG"));
}

// HEIC and AVIF pictures, as phones store them, are stepped through too.
TEST_F(FolderSteps, HeicAndAvifPicturesAreSteppedThrough) {
  NEED_HEIF_ENC();
  std::string first = addPicture("a.jpg", makeDirectionSphereJpeg(128));
  encodeHeif(addPicture("b.jpg", makeDirectionSphereJpeg(128)), kHeifKinds[0]);
  encodeHeif(addPicture("c.jpg", makeDirectionSphereJpeg(128)), kHeifKinds[1]);
  std::rename((pics + "/c.avif").c_str(), (pics + "/c2.AVIF").c_str());
  ASSERT_TRUE(load(first));
  setMessageBoxAnswer(IDOK);
  for (const char *name : {"b.heic", "b.jpg", "c.jpg", "c2.AVIF"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(step(ID_FOLDERNEXT, name)) << shown();
  }
  EXPECT_EQ(lastMessage(), "");
}

TEST_F(FolderSteps, PicturesThatCannotBeLoadedAreSkippedWithAMessage) {
  std::string picture = makeDirectionSphereJpeg(128);
  std::string p1 = addPicture("p1.jpg", picture), p2 = addPicture("p2.jpg", picture);
  addPicture("p3.jpg", picture);
  std::string p4 = addPicture("p4.jpg", "not a picture at all");
  addPicture("p5.jpg", picture);
  ASSERT_TRUE(load(p1));
  setMessageBoxAnswer(IDOK);

  // Deleted between the listing and the load.
  sendWindowMessage(view->window, WM_COMMAND, ID_FOLDERNEXT, 0);
  std::remove(p2.c_str());
  EXPECT_TRUE(waitIdle());
  EXPECT_EQ(shown(), "p3.jpg");
  EXPECT_EQ(lastMessage().rfind("'" + p2 + "' was skipped: ", 0), 0u) << lastMessage();

  // Not a picture, forwards and backwards.
  EXPECT_TRUE(step(ID_FOLDERNEXT, "p5.jpg")) << shown();
  EXPECT_EQ(lastMessage().rfind("'" + p4 + "' was skipped: ", 0), 0u) << lastMessage();
  EXPECT_TRUE(step(ID_FOLDERPREV, "p3.jpg")) << shown();
  EXPECT_EQ(countAppPanViews(app), 1);
}

} // namespace
