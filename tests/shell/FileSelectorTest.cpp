/*
 * Tests the file selector, which asks for a file or folder name by type, for opening or saving,
 * then completes the choice: it adds the type's extension and asks before replacing a file that
 * has content or taking a folder as a file. setFileSelectorAnswer queues the names returned
 * without a dialog, null meaning a cancel, and setMessageBoxAnswer fixes the reply to any
 * question; getLastFileSelection and getLastMessageBoxText show what was asked. The last test
 * drives the real QFileDialog through a timer.
 */
#include "shell/FileSelector.h"

#include "ShellTestApp.h"
#include "TestSupport.h"
#include "foundation/Utility.h"
#include "shell/MessageBox.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

struct FileSelectorFixture : testing::Test {
  std::string dir;
  char path[PATH_BUFFER];
  void SetUp() override {
    ensureShellTestApp();
    dir = makeScratchDir();
    // path starts as the scratch folder, which becomes the selector's start folder.
    copyChars(path, dir.c_str(), sizeof path);
    // Questions get IDYES unless a test says otherwise; TearDown clears both kinds of answer so no
    // test inherits them.
    setMessageBoxAnswer(IDYES);
  }
  void TearDown() override {
    stopFileSelectorAnswers();
    setMessageBoxAnswer(0);
  }
};

// Each type asks for its own thing, offers its own file types and adds its
// own extension.
TEST_F(FileSelectorFixture, TypesGiveTitlesPromptsFiltersAndExtensions) {
  struct Case {
    int type;
    bool save;
    const char *title, *prompt, *filter, *extension;
  } cases[] = {
      {SELECT_IMAGE, false, "Skylumen - Select an image file name",
       "Please select or enter an image file name", "Images (*.jpg; *.png, etc.)", "jpg"},
      {SELECT_JPEG, true, "Skylumen - Save a JPEG image file name",
       "Please select or enter a JPEG image file name", "JPG images (*.jpg, *.jpeg)", "jpg"},
      {SELECT_GPS, true, "Skylumen - Save a GPS (GPX or KML) file name",
       "Please select or enter a GPS (GPX or KML) file name", "GPS files (*.gpx; *.kml)", "gpx"},
      {SELECT_GPS, false, "Skylumen - Select a GPS (GPX or KML) file name",
       "Please select or enter a GPS (GPX or KML) file name", "GPS files (*.gpx; *.kml)", "gpx"},
      {SELECT_FOLDER, false, "Skylumen - Select a folder name",
       "Please select or enter a folder name", "", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.title);
    setFileSelectorAnswer(nullptr);
    // A lone null answer cancels, yet the selection that was asked for is still recorded.
    int rc = c.save ? saveFile(nullptr, c.type, path, "x") : selectFile(nullptr, c.type, path);
    EXPECT_EQ(rc, SELECT_CANCELLED);
    const FileSelection *s = getLastFileSelection();
    EXPECT_STREQ(s->title, c.title);
    EXPECT_STREQ(s->prompt, c.prompt);
    EXPECT_STREQ(s->filter, c.filter);
    EXPECT_STREQ(s->extension, c.extension);
    EXPECT_EQ(s->save, c.save);
    EXPECT_STREQ(s->start, dir.c_str());
  }
  // Types 10 and 0 are refused with SELECT_BAD_TYPE.
  EXPECT_EQ(selectFile(nullptr, 10, path), SELECT_BAD_TYPE);
  EXPECT_EQ(saveFile(nullptr, 0, path, nullptr), SELECT_BAD_TYPE);
}

// What follows a choice: the default extension, the questions about an
// existing file and about a folder, and selecting again after No.
TEST_F(FileSelectorFixture, ChoicesAreCompletedAndQuestioned) {
  writeWholeFile(dir + "/full.gpx", "<gpx/>");
  writeWholeFile(dir + "/empty.gpx", "");
  struct Case {
    const char *what;
    std::vector<const char *> answers; // names in dir, or null for a cancel
    int reply;                         // the answer to a question
    int rc;
    const char *chosen;   // in dir
    const char *question; // the start of the question asked, or empty
  } cases[] = {
      {"a name without extension", {"track"}, IDYES, SELECT_CHOSEN, "track.gpx", ""},
      {"an empty file", {"empty.gpx"}, IDYES, SELECT_CHOSEN, "empty.gpx", ""},
      {"a file replaced", {"full.gpx"}, IDYES, SELECT_CHOSEN, "full.gpx", "The file '"},
      {"a file kept, another chosen",
       {"full.gpx", "other"},
       IDNO,
       SELECT_CHOSEN,
       "other.gpx",
       "The file '"},
      {"a file kept, then cancelled", {"full.gpx"}, IDNO, SELECT_CANCELLED, "", "The file '"},
      {"a folder, chosen again",
       {".", "again"},
       IDYES,
       SELECT_CHOSEN,
       "again.gpx",
       "The selection '"},
      {"a folder, given up", {"."}, IDNO, SELECT_CANCELLED, "", "The selection '"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    setMessageBoxAnswer(c.reply);
    // Answers are used in order, one per selection; after No the next one is taken, and with none
    // left the result is a cancel.
    for (const char *a : c.answers) setFileSelectorAnswer((dir + "/" + a).c_str());
    // Reset because a chosen name overwrites path, and path gives the next start folder.
    copyChars(path, dir.c_str(), sizeof path);
    EXPECT_EQ(saveFile(nullptr, SELECT_GPS, path, "name.gpx"), c.rc);
    if (c.rc == SELECT_CHOSEN) {
      EXPECT_EQ(std::string(path), dir + "/" + c.chosen);
    }
    // rfind at position 0 tests that the text begins with the expected question.
    EXPECT_EQ(std::string(getLastMessageBoxText()).rfind(c.question, 0), 0u)
        << getLastMessageBoxText();
    stopFileSelectorAnswers();
  }
  // A name whose size cannot be read (a link to itself) is said so and
  // taken without a question.
  std::string loop = dir + "/loop.gpx";
  // A link to itself makes reading its size fail.
  ASSERT_EQ(symlink(loop.c_str(), loop.c_str()), 0);
  // No is the reply, so SELECT_CHOSEN below shows that no question was asked.
  setMessageBoxAnswer(IDNO);
  setFileSelectorAnswer(loop.c_str());
  testing::internal::CaptureStdout();
  EXPECT_EQ(saveFile(nullptr, SELECT_GPS, path, "name.gpx"), SELECT_CHOSEN);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "selectorV dialog Show SUCCEEDED\nselector bad file size for file '" + loop + "'\n");
  EXPECT_STREQ(getLastMessageBoxText(), "");
  stopFileSelectorAnswers();
  // Opening asks nothing about an existing file.
  setMessageBoxAnswer(IDYES);
  setFileSelectorAnswer((dir + "/full.gpx").c_str());
  // With IDYES set a question would still leave its text, so the empty text shows opening asks
  // nothing about an existing file.
  EXPECT_EQ(selectFile(nullptr, SELECT_GPS, path), SELECT_CHOSEN);
  EXPECT_STREQ(getLastMessageBoxText(), "");
}

// The dialog itself: its title, prompt line, file types and start folder,
// and the name typed returned with the extension added.
TEST_F(FileSelectorFixture, DialogShowsTheSelection) {
  std::string title, prompt, folder, filter, suffix;
  // The timer fires inside the modal dialog's own event loop, where the dialog is the active modal
  // widget.
  QTimer::singleShot(100, [&] {
    auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
    if (!dialog) return;
    title = dialog->windowTitle().toStdString();
    // The prompt line is the label named "1000".
    if (auto *line = dialog->findChild<QLabel *>(QStringLiteral("1000")))
      prompt = line->text().toStdString();
    folder = dialog->directory().absolutePath().toStdString();
    filter = dialog->nameFilters().join(QStringLiteral("|")).toStdString();
    suffix = dialog->defaultSuffix().toStdString();
    if (auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
      name->setText(QStringLiteral("typed"));
    QMetaObject::invokeMethod(dialog, "accept");
  });
  EXPECT_EQ(saveFile(nullptr, SELECT_KML, path, "proposed.kml"), SELECT_CHOSEN);
  EXPECT_EQ(title, "Skylumen - Save a KML file name");
  EXPECT_EQ(prompt, "Please select or enter a KML file name");
  EXPECT_EQ(folder, dir);
  // Each filter shows its label followed by its patterns in brackets, so the patterns already in
  // this label appear twice.
  EXPECT_EQ(filter, "KML files (*.kml) (*.kml)");
  EXPECT_EQ(suffix, "kml");
  // The typed name gets the default suffix kml and is placed in the start folder.
  EXPECT_EQ(std::string(path), dir + "/typed.kml");

  // The pictures offered include WebP, and HEIC and AVIF from phones.
  QTimer::singleShot(100, [&] {
    auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
    if (!dialog) return;
    filter = dialog->nameFilters().join(QStringLiteral("|")).toStdString();
    // Closing the dialog counts as a cancel.
    dialog->close();
  });
  EXPECT_EQ(selectFile(nullptr, SELECT_IMAGE, path), SELECT_CANCELLED);
  // An "All files" entry follows the image filter.
  EXPECT_EQ(filter, "Images (*.jpg; *.png, etc.) (*.jpg *.png *.jpeg *.gif *.bmp *.tif *.tiff "
                    "*.webp *.heic *.heif *.avif)|All files (*.*) (*)");
}

} // namespace
