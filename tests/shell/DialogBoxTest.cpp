/*
 * Tests DialogBox, which builds Qt controls from a template and reports what happens to them
 * through one procedure in Windows message form: WM_COMMAND carries the control number in its low
 * 16 bits and a notification in the high 16, WM_HSCROLL a scroll code low, a position high and the
 * bar's number as l. The procedure here records each message in the Record the box was made with,
 * destroys the box on WM_CLOSE and may place the scroll thumb itself. Each test gets a fresh box
 * owned by a plain widget that TearDown deletes.
 */
#include "shell/DialogBox.h"

#include "ShellTestApp.h"
#include "shell/Window.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QWidget>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

void pump(int ms) {
  QElapsedTimer clock;
  clock.start();
  do {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Deferred deletes are sent explicitly, since processEvents called outside an event loop does
    // not run them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  } while (clock.elapsed() < ms);
}

const DialogControl CONTROLS[] = {
    {11, CONTROL_TEXT, "Line", 0, 0, 2},      {22, CONTROL_EDIT, "", 1, 0, 1},
    {41, CONTROL_HSCROLL, "", 2, 0, 2},       {91, CONTROL_BUTTON, "Reset", 3, 0, 1},
    {92, CONTROL_DEFBUTTON, "Done", 3, 1, 1},
};
const DialogTemplate FORM = {"testdlg", CONTROLS, 5};

// One message as the procedure saw it.
struct Heard {
  unsigned message;
  uintptr_t w;
  intptr_t l;
  std::string text; // field 22's text at an EN_UPDATE
};

struct Record {
  std::vector<Heard> heard;
  int moveTo = -1000; // the position a scroll moves to, or keep it
};

intptr_t proc(DialogBox *box, unsigned message, uintptr_t w, intptr_t l) {
  Record *r = static_cast<Record *>(box->record);
  Heard h{message, w, l, ""};
  // An EN_UPDATE from field 22 comes as 22 | EN_UPDATE << 16; the text is read at that moment so
  // each notice can be checked against what the field held.
  if (message == WM_COMMAND && w == (22 | (EN_UPDATE << 16))) {
    char text[100];
    getDialogItemText(box, 22, text, sizeof text);
    h.text = text;
  }
  r->heard.push_back(h);
  // Destroying from inside the procedure is what makes Escape give WM_CLOSE followed at once by
  // WM_DESTROY.
  if (message == WM_CLOSE) destroyDialogBox(box);
  // Any value but -1000 is set as the new position, because the bar does not move its thumb
  // itself.
  if (message == WM_HSCROLL && r->moveTo != -1000) setDialogScrollPos(box, 41, r->moveTo);
  return 0;
}

struct DialogFixture : testing::Test {
  QWidget *owner = nullptr;
  DialogBox *box = nullptr;
  Record record;

  void SetUp() override {
    ensureShellTestApp();
    owner = new QWidget();
    box = makeDialogBox(owner, &FORM, proc, &record, "Test_DD");
    ASSERT_NE(box, nullptr);
    setDialogScrollRange(box, 41, -100, 100);
    showDialogBox(box);
  }
  void TearDown() override {
    delete owner;
    // Pumping lets the deferred deletion of the dialog run before the next test.
    pump(10);
  }
  QLineEdit *edit() { return qobject_cast<QLineEdit *>(getDialogItem(box, 22)); }
  QScrollBar *bar() { return qobject_cast<QScrollBar *>(getDialogItem(box, 41)); }
  std::vector<Heard> take(unsigned message) {
    std::vector<Heard> out;
    for (const Heard &h : record.heard)
      if (h.message == message) out.push_back(h);
    // Everything heard is cleared, including messages of other kinds, so each take starts a fresh
    // record.
    record.heard.clear();
    return out;
  }
};

TEST_F(DialogFixture, EditFieldsNotifyEveryChangeAndKeepOneLine) {
  setDialogItemText(box, 22, "12");
  setDialogItemText(box, 22, "12");
  std::vector<Heard> set = take(WM_COMMAND);
  ASSERT_EQ(set.size(), 2u) << "setting the same text notifies again";
  EXPECT_EQ(set[1].text, "12");

  edit()->selectAll();
  edit()->insert(QStringLiteral("51.5\n-0.1"));
  std::vector<Heard> typed = take(WM_COMMAND);
  ASSERT_FALSE(typed.empty());
  EXPECT_EQ(typed.back().text, "51.5") << "what follows a line break is cut away";
  EXPECT_EQ(edit()->text().toStdString(), "51.5");

  QGuiApplication::clipboard()->setText(QStringLiteral("first\r\nsecond"));
  edit()->selectAll();
  edit()->paste();
  EXPECT_EQ(edit()->text().toStdString(), "first");
  char text[4];
  // A 4-byte buffer holds three characters and the terminator; the count returned is what was
  // copied.
  EXPECT_EQ(getDialogItemText(box, 22, text, sizeof text), 3);
  EXPECT_STREQ(text, "fir");
  // A number not in the template gives -1.
  EXPECT_EQ(getDialogItemText(box, 77, text, sizeof text), -1);
}

TEST_F(DialogFixture, ButtonsAndColours) {
  qobject_cast<QPushButton *>(getDialogItem(box, 91))->click();
  std::vector<Heard> clicks = take(WM_COMMAND);
  ASSERT_EQ(clicks.size(), 1u);
  // A click reports the button's number with 0 in the high word.
  EXPECT_EQ(clicks[0].w, 91u);
  enableDialogItem(box, 92, false);
  EXPECT_FALSE(isDialogItemEnabled(box, 92));

  uint32_t text = 0, background = 0;
  ASSERT_TRUE(getDialogItemColours(box, 22, &text, &background));
  EXPECT_EQ(background, 0xffffd0u) << "edit fields start on pale yellow";
  setDialogItemColours(box, 22, 0xc00000, 0xffffd0);
  ASSERT_TRUE(getDialogItemColours(box, 22, &text, &background));
  EXPECT_EQ(text, 0xc00000u);
  // Text field 11 has no colours of its own, so the query fails.
  EXPECT_FALSE(getDialogItemColours(box, 11, &text, &background));
}

TEST_F(DialogFixture, ScrollActionsReachTheProcedureWhichPlacesTheThumb) {
  setDialogScrollPos(box, 41, 37);
  record.moveTo = 40;
  bar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  std::vector<Heard> steps = take(WM_HSCROLL);
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_EQ(steps[0].w & 0xffff, static_cast<uintptr_t>(SB_LINERIGHT));
  // The low word is the scroll code, and l is the bar's number, 41.
  EXPECT_EQ(steps[0].l, 41);
  EXPECT_EQ(getDialogScrollPos(box, 41), 40) << "the procedure, not the bar, decides";

  record.moveTo = -1000; // the procedure leaves the thumb where it was
  bar()->triggerAction(QAbstractSlider::SliderPageStepSub);
  EXPECT_EQ(take(WM_HSCROLL)[0].w & 0xffff, static_cast<uintptr_t>(SB_PAGELEFT));
  EXPECT_EQ(getDialogScrollPos(box, 41), 40);

  // A drag reports the thumb's place as a signed 16-bit number.
  record.moveTo = -55;
  bar()->setSliderDown(true);
  bar()->setSliderPosition(-55);
  bar()->setSliderDown(false);
  std::vector<Heard> drag = take(WM_HSCROLL);
  ASSERT_GE(drag.size(), 2u);
  EXPECT_EQ(drag[0].w & 0xffff, static_cast<uintptr_t>(SB_THUMBTRACK));
  // -55 travels in the high 16 bits as 0xFFC9 and is read back by the cast to int16_t.
  EXPECT_EQ(static_cast<int16_t>(drag[0].w >> 16), -55);
  EXPECT_EQ(drag.back().w & 0xffff, static_cast<uintptr_t>(SB_THUMBPOSITION));
  EXPECT_EQ(getDialogScrollPos(box, 41), -55);

  // Letting go of the key ends the scroll.
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier);
  QCoreApplication::sendEvent(bar(), &release);
  // The end of the scroll arrives only once events are processed.
  pump(20);
  std::vector<Heard> end = take(WM_HSCROLL);
  ASSERT_EQ(end.size(), 1u);
  EXPECT_EQ(end[0].w & 0xffff, static_cast<uintptr_t>(SB_ENDSCROLL));
}

TEST_F(DialogFixture, CommandsCloseAndDestroyReachTheProcedureOnce) {
  // A posted command arrives only after events run, with its number as w and 7 as l.
  postWidgetCommand(box->handle, 93, 7);
  pump(20);
  std::vector<Heard> posted = take(WM_COMMAND);
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].w, 93u);
  EXPECT_EQ(posted[0].l, 7);

  EXPECT_TRUE(clipDialogCursor(box, 41));
  EXPECT_TRUE(isDialogCursorClipped());
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QCoreApplication::sendEvent(box->handle, &escape);
  std::vector<Heard> all = record.heard;
  // Escape is handled within sendEvent, so both messages are there without pumping.
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].message, static_cast<unsigned>(WM_CLOSE)) << "Escape closes as the close box";
  EXPECT_EQ(all[1].message, static_cast<unsigned>(WM_DESTROY));
  EXPECT_FALSE(isDialogCursorClipped()) << "a dialog that goes lets the pointer go";
  record.heard.clear();
  // This close is posted to a dialog already destroyed.
  postDialogClose(box->handle);
  pump(20);
  EXPECT_TRUE(record.heard.empty()) << "nothing reaches a destroyed dialog";
}

TEST_F(DialogFixture, OwnerThatGoesFirstStillEndsTheDialog) {
  delete owner;
  owner = nullptr;
  // Deleting the owner ends the dialog with one WM_DESTROY and no WM_CLOSE; TearDown then deletes
  // a null owner, which does nothing.
  ASSERT_EQ(record.heard.size(), 1u);
  EXPECT_EQ(record.heard[0].message, static_cast<unsigned>(WM_DESTROY));
}

} // namespace
