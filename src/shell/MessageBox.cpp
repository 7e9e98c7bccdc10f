/*
 * Shows Qt message boxes and records each box's caption and text under a mutex for tests. When a
 * test has set an automatic answer, it answers at once without showing anything.
 */
#include "shell/MessageBox.h"

#include "foundation/Utility.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <atomic>
#include <cstdio>
#include <mutex>

static std::atomic<int> automaticAnswer{0};
static std::mutex lastLock;
static char lastText[1001];
static char lastCaption[64];

void setMessageBoxAnswer(int answer) {
  automaticAnswer = answer;
  std::lock_guard<std::mutex> hold(lastLock);
  lastText[0] = lastCaption[0] = 0;
}

const char *getLastMessageBoxText() {
  return lastText;
}

const char *getLastMessageBoxCaption() {
  return lastCaption;
}

static QMessageBox::Icon iconOf(unsigned style) {
  // Only the icon bits are looked at; any value there other than the four known ones gives no
  // icon.
  switch (style & 0xF0) {
  case MB_ICONERROR:
    return QMessageBox::Critical;
  case MB_ICONQUESTION:
    return QMessageBox::Question;
  case MB_ICONWARNING:
    return QMessageBox::Warning;
  case MB_ICONINFORMATION:
    return QMessageBox::Information;
  default:
    return QMessageBox::NoIcon;
  }
}

int showMessageBox(QWidget *owner, const char *caption, const char *text, unsigned style) {
  {
    std::lock_guard<std::mutex> hold(lastLock);
    copyChars(lastText, text, sizeof lastText);
    copyChars(lastCaption, caption, sizeof lastCaption);
  }
  bool yesNo = (style & 0xF) == MB_YESNO;
  // The text is recorded before this check, so an auto-answered box can still be inspected. A
  // Yes/No box answers IDYES only for an answer of IDYES, so IDOK gives IDNO; any other box gives
  // IDOK.
  if (int answer = automaticAnswer.load()) return !yesNo ? IDOK : answer == IDYES ? IDYES : IDNO;
  if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
    std::printf("%s: %s\n", caption ? caption : "", text ? text : "");
    return 0;
  }
  QMessageBox box(iconOf(style), QString::fromUtf8(caption ? caption : ""),
                  QString::fromUtf8(text ? text : ""), QMessageBox::NoButton, owner);
  box.setWindowModality(Qt::ApplicationModal);
  if (yesNo) {
    QPushButton *yes = box.addButton(QMessageBox::Yes);
    QPushButton *no = box.addButton(QMessageBox::No);
    box.setDefaultButton(style & MB_DEFBUTTON2 ? no : yes);
  } else {
    box.addButton(QMessageBox::Ok);
  }
  int pressed = box.exec();
  if (pressed == QMessageBox::Yes) return IDYES;
  if (pressed == QMessageBox::No) return IDNO;
  // A box closed without pressing a button falls back to No, or to OK for a box without Yes and
  // No.
  return yesNo ? IDNO : IDOK;
}
