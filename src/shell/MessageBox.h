// Message boxes: a caption, a text, an icon and buttons, shown over the
// whole application until answered; the answer in the numbering the callers
// compare with.
#pragma once

class QWidget;

// Styles: one button set, one icon and one default button, or'ed together.
enum : unsigned {
  MB_OK = 0x0,
  MB_YESNO = 0x4,
  MB_ICONERROR = 0x10,
  MB_ICONQUESTION = 0x20,
  MB_ICONWARNING = 0x30,
  MB_ICONINFORMATION = 0x40,
  MB_DEFBUTTON2 = 0x100,
  MB_SYSTEMMODAL = 0x1000,
};

// Answers.
enum { IDOK = 1, IDYES = 6, IDNO = 7 };

// Shows the box over owner (or over nothing) and waits for the answer.
// Returns IDOK, IDYES or IDNO; 0 when no box can be shown (no application;
// the text is then printed on standard output).
int showMessageBox(QWidget *owner, const char *caption, const char *text, unsigned style);

// Makes every later box answer at once with answer (IDOK for a box without
// Yes and No) instead of waiting for a person, and remembers the text of each
// box; 0 shows boxes again. Forgets the last box. For tests.
void setMessageBoxAnswer(int answer);

// The caption and text of the last box shown or answered, for tests; empty
// before the first.
const char *getLastMessageBoxText();
const char *getLastMessageBoxCaption();
