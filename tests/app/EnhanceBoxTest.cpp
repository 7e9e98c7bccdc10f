/*
 * Drives the enhancement dialog that ID_ENHANCE opens over a grey photograph. The checks cover its
 * slider steps and how its sliders set the view's enhance values, colour table, jewel and redraw.
 * They also cover the pointer being held on a slider while it scrolls, and what Reset and Done do.
 */
#include "FirstViewFixture.h"

#include "app/dialogs/EnhanceBox.h"

#include <QMouseEvent>
#include <QScrollBar>
#include <cstring>
#include <string>

namespace {

struct Enhance : FirstViewFixture {
  DialogBox *box = nullptr;

  void open() {
    show(makeGreyStill(600, 400, STJ_PHOTO, 0, 50));
    command(view, ID_ENHANCE);
    box = dialogOf(DIALOG_ENHANCE);
    ASSERT_NE(box, nullptr);
  }
  QScrollBar *slider(int id) { return qobject_cast<QScrollBar *>(getDialogItem(box, id)); }
  // Each action is followed by a wait for the view to take the new value.
  void act(int id, QAbstractSlider::SliderAction action) {
    slider(id)->triggerAction(action);
    EXPECT_TRUE(waitIdle());
  }
};

// A line step moves to the next multiple of ten in its direction, so 37 goes to 40 or 30, and 40
// goes to 50. The range stops it at 100 and -100, and a page step leaves 37 where it was.
TEST_F(Enhance, LineStepsGoToTheNextMultipleOfTenWithinTheRange) {
  open();
  EXPECT_EQ(box->handle->windowTitle().toStdString(), "Skylumen - adjust view enhancements");
  EXPECT_EQ(text(box, ENHANCE_LINE), "Please adjust view enhancements as required; press Reset to "
                                     "reset to defaults or Done when finished.");
  struct Case {
    int from;
    QAbstractSlider::SliderAction action;
    int to;
  } cases[] = {
      {37, QAbstractSlider::SliderSingleStepAdd, 40},
      {37, QAbstractSlider::SliderSingleStepSub, 30},
      {-37, QAbstractSlider::SliderSingleStepAdd, -30},
      {-37, QAbstractSlider::SliderSingleStepSub, -40},
      {40, QAbstractSlider::SliderSingleStepAdd, 50},
      {40, QAbstractSlider::SliderSingleStepSub, 30},
      {100, QAbstractSlider::SliderSingleStepAdd, 100},
      {-100, QAbstractSlider::SliderSingleStepSub, -100},
      {37, QAbstractSlider::SliderPageStepAdd, 37},
  };
  for (const Case &c : cases) {
    setDialogScrollPos(box, ENHANCE_CONTRAST, c.from);
    act(ENHANCE_CONTRAST, c.action);
    EXPECT_EQ(getDialogScrollPos(box, ENHANCE_CONTRAST), c.to) << c.from;
  }
}

TEST_F(Enhance, SlidersSetTheViewsValuesAndRebuildItsTable) {
  open();
  uint32_t identity[256];
  // A copy of the table before any change, to show that moving a slider rebuilds it.
  std::memcpy(identity, view->lut, sizeof identity);
  EXPECT_EQ(view->jewel, 0);

  // Dragging the brightness thumb to 50, then letting go.
  QScrollBar *bright = slider(ENHANCE_BRIGHT);
  bright->setSliderDown(true);
  bright->setSliderPosition(50);
  EXPECT_TRUE(isDialogCursorClipped()) << "the pointer stays on the slider while it moves";
  bright->setSliderDown(false);
  QMouseEvent up(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                 Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(bright, &up);
  EXPECT_TRUE(waitIdle());
  EXPECT_FALSE(isDialogCursorClipped()) << "and is free once the scroll ends";
  EXPECT_DOUBLE_EQ(view->enhance.bright, 0.5);
  EXPECT_EQ(view->jewel, 1);
  EXPECT_NE(std::memcmp(identity, view->lut, sizeof identity), 0) << "a new colour table";
  EXPECT_EQ(view->drawn, 1) << "and the view drawn with it";

  struct Case {
    int slider;
    int position;
    const char *shown;
  } cases[] = {
      {ENHANCE_BRIGHT, 50, "+0.5"}, {ENHANCE_CONTRAST, 0, "0"},  {ENHANCE_WARMTH, -25, "-0.25"},
      {ENHANCE_SATUR, 100, "+1"},   {ENHANCE_SATUR, -100, "-1"},
  };
  for (const Case &c : cases) {
    slider(c.slider)->setSliderDown(true);
    slider(c.slider)->setSliderPosition(c.position);
    slider(c.slider)->setSliderDown(false);
    EXPECT_TRUE(waitIdle());
    // The text item after each slider shows its position over 100 with a sign: 50 shows "+0.5" and
    // -25 shows "-0.25", while 0 has no sign.
    EXPECT_EQ(text(box, c.slider + 1), c.shown);
  }
  EXPECT_DOUBLE_EQ(view->enhance.warmth, -0.25);
  EXPECT_DOUBLE_EQ(view->enhance.satur, -1);

  act(ENHANCE_WARMTH, QAbstractSlider::SliderSingleStepSub);
  EXPECT_TRUE(isDialogCursorClipped());
  press(box, ENHANCE_RESET);
  EXPECT_FALSE(isDialogCursorClipped()) << "Reset lets the pointer go";
  EXPECT_EQ(view->enhance.bright, 0);
  EXPECT_EQ(view->enhance.warmth, 0);
  EXPECT_EQ(view->enhance.satur, 0);
  // Reset sets every value back to zero, and jewel returns to 0 with them.
  EXPECT_EQ(view->jewel, 0);
  EXPECT_EQ(getDialogScrollPos(box, ENHANCE_BRIGHT), 0);
  EXPECT_EQ(text(box, ENHANCE_WARMTH + 1), "0");

  // A second ID_ENHANCE while the box is open only prints that making it failed; the open box is
  // kept.
  testing::internal::CaptureStdout();
  command(view, ID_ENHANCE);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "makeEnhanceBox failed\n");
  press(box, ENHANCE_DONE);
  EXPECT_TRUE(waitIdle());
  // Done closes the box, so the dialog is no longer found.
  EXPECT_EQ(dialogOf(DIALOG_ENHANCE), nullptr);
}

} // namespace
