/*
 * Tests the aspect-ratio dialog that ID_ASPECT opens over a canvas first set to 600 x 400. open()
 * resizes the window, waits for it to settle and fetches the dialog. The tests then type into the
 * X and Y fields, press buttons, and read back the dialog's lines, its button states, the AppBase
 * RatioX and RatioY settings and the canvas ratio. Apply, Reset and Done reshape the window, so
 * each such press is followed by waitIdle before the canvas is measured.
 */
#include "FirstViewFixture.h"

#include "app/dialogs/RatiBox.h"
#include "shell/Canvas.h"

#include <cmath>
#include <string>

namespace {

struct Ratio : FirstViewFixture {
  // Stays null until open() finds the dialog, so each test calls open() first.
  DialogBox *box = nullptr;

  // A 600 x 400 canvas (3 : 2) and the dialog over it.
  void open() {
    // The sizes are checked after waitIdle, so the dialog starts from the settled 3 : 2 canvas.
    ASSERT_EQ(adjustWindowCanvas(view->window, 600, 400), 0);
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(view->window->canvas->width, 600);
    ASSERT_EQ(view->window->canvas->height, 400);
    command(view, ID_ASPECT);
    box = dialogOf(DIALOG_RATIO);
    ASSERT_NE(box, nullptr);
  }
  bool enabled(int id) { return isDialogItemEnabled(box, id); }
  std::string canvasRatio() {
    int x = 0, y = 0;
    // x and y start at 0, so a call that sets neither yields "0:0".
    getCanvasRatio(view->window->canvas, &x, &y);
    return std::to_string(x) + ":" + std::to_string(y);
  }
};

TEST_F(Ratio, OpensOnTheWindowsRatioWithNoPairRemembered) {
  open();
  // 600 : 400 is shown reduced to 3 : 2.
  EXPECT_EQ(text(box, RATIO_LINE1), "Current aspect ratio is  3 : 2\n");
  // Empty fields are no mistake: the instructions stay.
  EXPECT_EQ(text(box, RATIO_LINE2), "Please enter new view aspect ratio values, as required");
  EXPECT_EQ(text(box, RATIO_X), "");
  EXPECT_EQ(text(box, RATIO_Y), "");
  // With no pair remembered both fields are empty, so Apply and Done are off while Reset and Save
  // view are on.
  EXPECT_FALSE(enabled(RATIO_APPLY));
  EXPECT_FALSE(enabled(RATIO_DONE));
  EXPECT_TRUE(enabled(RATIO_RESET));
  EXPECT_TRUE(enabled(RATIO_SAVEVIEW));
  EXPECT_EQ(box->handle->windowTitle().toStdString(), "Skylumen - Set window aspect ratio");

  // Reset fills in the initial ratio, which here is also the window's ratio, so after it neither
  // Reset nor Apply has anything left to do.
  press(box, RATIO_RESET);
  EXPECT_EQ(text(box, RATIO_X), "3");
  EXPECT_EQ(text(box, RATIO_Y), "2");
  EXPECT_EQ(text(box, RATIO_LINE2), "X and Y values are both good");
  EXPECT_FALSE(enabled(RATIO_RESET)) << "the numbers are the initial ratio";
  EXPECT_FALSE(enabled(RATIO_APPLY)) << "and the window's";
  EXPECT_TRUE(enabled(RATIO_SAVEVIEW));

  // A second ID_ASPECT while the dialog is open reports its failure on stdout, which is captured
  // so the text can be checked.
  testing::internal::CaptureStdout();
  command(view, ID_ASPECT);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "makeRatiBox failed\n");
}

TEST_F(Ratio, EntriesAreCheckedAndTheLastGoodPairRemembered) {
  open();
  type(box, RATIO_X, "16");
  EXPECT_EQ(text(box, RATIO_LINE2), "Y value is not a number");
  type(box, RATIO_Y, "9");
  EXPECT_EQ(text(box, RATIO_LINE2), "X and Y values are both good");
  EXPECT_TRUE(enabled(RATIO_APPLY));
  EXPECT_TRUE(enabled(RATIO_DONE));
  EXPECT_FALSE(enabled(RATIO_SAVEVIEW)) << "the numbers do not match the window";
  // The good pair reaches the settings as soon as both fields are valid, before any button is
  // pressed.
  EXPECT_EQ(getSetting("AppBase", "RatioX"), "16");
  EXPECT_EQ(getSetting("AppBase", "RatioY"), "9");

  struct Case {
    int field;
    const char *typed, *message;
  } cases[] = {
      {RATIO_X, "2.5", "X value must be a positive whole number"},
      {RATIO_X, "0", "X value must be a positive whole number"},
      {RATIO_X, "-4", "X value must be a positive whole number"},
      {RATIO_X, "2147483648", "X value must be a positive whole number"},
      {RATIO_X, "abc", "X value is not a number"},
      {RATIO_X, "", "X value is not a number"},
      {RATIO_Y, "9.5", "Y value must be a positive whole number"},
      {RATIO_Y, "nine", "Y value is not a number"},
  };
  // 2147483648 is one past the largest 32-bit int, so it is refused in the same way as zero and
  // negatives.
  for (const Case &c : cases) {
    type(box, c.field, c.typed);
    EXPECT_EQ(text(box, RATIO_LINE2), c.message) << c.typed;
    EXPECT_TRUE(isRed(box, c.field)) << c.typed;
    // Each bad entry turns its field red and leaves RatioX at 16; typing the good value back
    // clears the red before the next case.
    EXPECT_EQ(getSetting("AppBase", "RatioX"), "16") << "the settings keep their pair";
    type(box, c.field, c.field == RATIO_X ? "16" : "9");
    EXPECT_FALSE(isRed(box, c.field));
  }

  // 6 : 4 is the window's 3 : 2, and the initial ratio.
  type(box, RATIO_X, "6");
  type(box, RATIO_Y, "4");
  // 6 : 4 equals the window's shape, so Apply is off, and it equals the initial ratio, so Reset is
  // off.
  EXPECT_FALSE(enabled(RATIO_APPLY));
  EXPECT_TRUE(enabled(RATIO_SAVEVIEW));
  EXPECT_FALSE(enabled(RATIO_RESET));

  type(box, RATIO_X, "16");
  type(box, RATIO_Y, "9");
  // Swap exchanges the two fields, and both stay valid.
  press(box, RATIO_SWAP);
  EXPECT_EQ(text(box, RATIO_X), "9");
  EXPECT_EQ(text(box, RATIO_Y), "16");
  EXPECT_EQ(text(box, RATIO_LINE2), "X and Y values are both good");
}

TEST_F(Ratio, ApplyReshapesTheWindowAndResetTakesItBack) {
  open();
  type(box, RATIO_X, "16");
  type(box, RATIO_Y, "9");
  press(box, RATIO_APPLY);
  ASSERT_TRUE(waitIdle());
  ASSERT_EQ(canvasRatio(), "16:9") << "exactly, so the window matches the numbers";
  Canvas *canvas = view->window->canvas;
  // The 600 x 400 diagonal is about 721; 624 x 351, which is 39 steps of 16 : 9, has a diagonal of
  // about 716, inside the tolerance of about 9.2.
  EXPECT_NEAR(std::hypot(canvas->width, canvas->height), std::hypot(600, 400),
              std::hypot(16, 9) / 2)
      << "the diagonal is kept, within half a step of the ratio";
  EXPECT_TRUE(enabled(RATIO_SAVEVIEW)) << "the window now has the shape entered";
  EXPECT_FALSE(enabled(RATIO_APPLY));
  int width = canvas->width;
  // Apply with the same numbers must leave the width unchanged.
  press(box, RATIO_APPLY);
  ASSERT_TRUE(waitIdle());
  EXPECT_EQ(view->window->canvas->width, width) << "Apply again keeps the shape";
  EXPECT_EQ(canvasRatio(), "16:9");
  // Once the window differs from the initial ratio, the first line also shows that initial ratio.
  EXPECT_NE(text(box, RATIO_LINE1).find("[initial ratio 3 : 2]"), std::string::npos)
      << text(box, RATIO_LINE1);
  EXPECT_TRUE(enabled(RATIO_RESET));

  // Back to 3 : 2, as near as whole pels allow.
  press(box, RATIO_RESET);
  ASSERT_TRUE(waitIdle());
  Canvas *c = view->window->canvas;
  EXPECT_EQ(canvasRatio(), "3:2");
  // The canvas reduces exactly to 3:2, and width over height is within 0.01 of 1.5.
  ASSERT_NEAR(c->width / static_cast<double>(c->height), 1.5, 0.01);
  EXPECT_FALSE(enabled(RATIO_RESET));

  // A side beyond 16 bits is scaled with the other.
  Diag = 1;
  type(box, RATIO_X, "65534");
  type(box, RATIO_Y, "1000");
  testing::internal::CaptureStdout();
  press(box, RATIO_DONE);
  std::string out = testing::internal::GetCapturedStdout();
  // 65534 is beyond 32767, so both sides are scaled by the same factor, here one half: 65534
  // becomes 32767 and 1000 becomes 500.
  EXPECT_NE(out.find("revised vx=32767 vy=500\n"), std::string::npos) << out;
  EXPECT_TRUE(waitIdle());
  EXPECT_EQ(dialogOf(DIALOG_RATIO), nullptr) << "Done closes the dialog";
}

} // namespace
