// The resize-and-save dialog: its entries checked as they are typed, the
// other side following the aspect ratio, the resized copy saved, and the
// offer to expand a partial panorama.
#include "CommandFixture.h"
#include "MakeJpeg.h"
#include "app/Notify.h"
#include "app/dialogs/SizeBox.h"
#include "shell/DialogBox.h"
#include "still/StillLoad.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cmath>

namespace {

TEST(SizeBoxEntry, EntriesAreCheckedAndTheOtherSideFollows) {
  struct Case {
    double value;
    bool isX, fullSphere;
    const char *message;
    double other;
    bool good;
  } cases[] = {
      {300, true, false, "X dimension is good.", 200, true},
      {300, false, false, "Y dimension is good.", 450, true},
      {NAN, true, false, "X dimension is not a number.", NAN, false},
      {300.5, true, false, "X dimension is not an integer.", NAN, false},
      {99, false, false, "Y dimension is less than 100.", NAN, false},
      {6001, true, false, "X dimension is more than 10x source.", NAN, false},
      {120, true, false, "Y dimension would be less than 100.", NAN, false},
      {601, true, true, "X dimension must be even for a full-sphere image.", NAN, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.message);
    double other = -1;
    bool good = !c.good;
    EXPECT_STREQ(checkSizeBoxEntry(c.value, c.isX, 600, 400, c.fullSphere, &other, &good),
                 c.message);
    EXPECT_EQ(good, c.good);
    if (c.good) {
      EXPECT_EQ(other, c.other);
    }
  }
}

struct ResizeSave : CommandFixture {
  QWidget *dialog = nullptr;
  // Opens the dialog for the view's picture.
  bool open() {
    command(view, ID_PANRESIZE);
    for (QWidget *w : QApplication::topLevelWidgets())
      if (w->isVisible() && w->findChild<QLineEdit *>(QStringLiteral("22"))) dialog = w;
    return dialog != nullptr;
  }
  template <class T> T *control(const char *name) {
    return dialog->findChild<T *>(QString::fromLatin1(name));
  }
  std::string text(const char *name) {
    auto *label = control<QLabel>(name);
    return label ? label->text().toStdString() : "";
  }
  // Saves as path and waits until that is done.
  bool saveAs(const std::string &path) {
    setFileSelectorAnswer(path.c_str());
    setMessageBoxAnswer(IDOK);
    control<QPushButton>("92")->click();
    return waitIdle() && isFileExisting(path.c_str()) && getLastMessageBoxText()[0] != 0;
  }
  void expectSize(const std::string &path, uint32_t x, uint32_t y) {
    Still *back = makeStill(nullptr);
    ASSERT_EQ(loadStillFromFile(back, path.c_str(), false, false, nullptr), 0);
    EXPECT_EQ(back->image->x, x);
    EXPECT_EQ(back->image->y, y);
    freeStill(back);
  }
};

TEST_F(ResizeSave, TypedSizeIsCheckedFollowedAndSaved) {
  std::string photo =
      addFile("photo.jpg", encodeJpeg(600, 400, 3, JCS_RGB, 90, [](int r, unsigned char *s) {
                for (int i = 0; i < 3 * 600; i++) s[i] = static_cast<unsigned char>(r);
              }));
  ASSERT_TRUE(load(photo));
  ASSERT_TRUE(open());
  QWidget *owner = getWindowHandle(view->window);
  // Over its window as the other dialogs are, not in the screen's corner
  // (the offscreen platform may settle it at the window's own corner).
  EXPECT_TRUE(owner->frameGeometry().contains(dialog->pos())) << "placed over its window";
  EXPECT_NE(dialog->pos(), QPoint(0, 0)) << "not in the screen's corner";
  EXPECT_EQ(text("42"), "This is a standard (not 360º) image.");
  auto *x = control<QLineEdit>("22");
  auto *y = control<QLineEdit>("32");
  auto *save = control<QPushButton>("92");
  EXPECT_EQ(x->text(), "600");
  EXPECT_EQ(y->text(), "400");

  x->setText("30x");
  EXPECT_EQ(text("11"), "X dimension is not a number.");
  EXPECT_FALSE(save->isEnabled());
  EXPECT_NE(x->palette().color(QPalette::Text), y->palette().color(QPalette::Text))
      << "the bad entry is coloured";

  x->setText("300");
  EXPECT_EQ(y->text(), "200");
  EXPECT_EQ(text("11"), "X and Y dimensions are both good.");
  ASSERT_TRUE(save->isEnabled());
  std::string small = folder + "/small.jpg";
  notifyUser(nullptr, "%s", "");
  ASSERT_TRUE(saveAs(small));
  EXPECT_EQ(lastMessage(), "Image successfully saved to '" + small + "' (300 x 200).");
  expectSize(small, 300, 200);
  EXPECT_EQ(view->still->image->x, 600u) << "the view keeps its picture";
  EXPECT_FALSE(isStillChanged(view->still));
}

// The dialog follows the view's picture: another picture brought into the
// view, or the picture turned, gives the dialog that picture and its size
// (the dialog held on to the first picture before, and read it freed).
TEST_F(ResizeSave, DialogFollowsThePictureOfItsView) {
  auto photo = [](int x, int y) {
    return encodeJpeg(x, y, 3, JCS_RGB, 90, [x](int r, unsigned char *s) {
      for (int i = 0; i < 3 * x; i++) s[i] = static_cast<unsigned char>(r);
    });
  };
  ASSERT_TRUE(load(addFile("a.jpg", photo(600, 400))));
  ASSERT_TRUE(open());
  ASSERT_TRUE(load(addFile("b.jpg", photo(480, 320))));
  auto *x = control<QLineEdit>("22");
  auto *y = control<QLineEdit>("32");
  EXPECT_EQ(x->text(), "480") << "the new picture's size";
  EXPECT_EQ(y->text(), "320");
  x->setText("300");
  EXPECT_EQ(y->text(), "200");

  // Turned right, the 480 x 320 picture is 320 x 480.
  command(view, ID_STILLCWISE);
  EXPECT_EQ(x->text(), "320");
  EXPECT_EQ(y->text(), "480");
  x->setText("200");
  EXPECT_EQ(y->text(), "300");
  std::string small = folder + "/small.jpg";
  ASSERT_TRUE(saveAs(small));
  expectSize(small, 200, 300);
}

TEST_F(ResizeSave, PartialPanoramaIsOfferedExpansion) {
  ASSERT_TRUE(
      load(addFile("part.jpg", encodeJpeg(1024, 384, 3, JCS_RGB, 90, [](int, unsigned char *s) {
                     for (int i = 0; i < 3 * 1024; i++) s[i] = 90;
                   }))));
  ASSERT_TRUE(open());
  EXPECT_EQ(text("42"), "Expand this 360º image to full sphere before save.");
  auto *fill = control<QCheckBox>("41");
  ASSERT_NE(fill, nullptr);
  EXPECT_TRUE(fill->isChecked());
  std::string full = folder + "/full.jpg";
  ASSERT_TRUE(saveAs(full));
  expectSize(full, 1024, 512);
}

} // namespace
