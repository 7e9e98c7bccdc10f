#include "shell/FileSelector.h"

#include "foundation/Diag.h"
#include "foundation/Product.h"
#include "foundation/Utility.h"
#include "shell/MessageBox.h"

#include <QApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QStringList>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <sys/stat.h>

namespace {

// One selection type: what is asked for when opening and when saving, and
// the file types offered (each a name and its patterns) with the default
// extension.
struct SelectionType {
  const char *open;
  const char *save;
  bool file;
  const char *filters[2][2]; // {name, patterns separated by ';'}
  const char *extension;     // added to a typed name without one, or null
};

const SelectionType TYPES[] = {
    {"a folder name", "a folder name", false, {}, nullptr},
    {"a file name", "a file name", true, {{"All files (*.*)", "*"}}, "txt"},
    {"a PNG image file name",
     "a PNG image file name",
     true,
     {{"PNG images (*.png)", "*.png"}},
     "png"},
    {"a JPEG image file name",
     "a JPEG image file name",
     true,
     {{"JPG images (*.jpg, *.jpeg)", "*.jpg;*.jpeg"}},
     "jpg"},
    {"an image file name",
     "an image file name",
     true,
     {{"Images (*.jpg; *.png, etc.)",
       "*.jpg;*.png;*.jpeg;*.gif;*.bmp;*.tif;*.tiff;*.webp;*.heic;*.heif;*.avif"},
      {"All files (*.*)", "*"}},
     "jpg"},
    {"a GPX file name", "a GPX file name", true, {{"GPX files (*.gpx)", "*.gpx"}}, "gpx"},
    {"a KML file name", "a KML file name", true, {{"KML files (*.kml)", "*.kml"}}, "kml"},
    {"a GPS (GPX or KML) file name",
     "a GPS (GPX or KML) file name",
     true,
     {{"GPS files (*.gpx; *.kml)", "*.gpx;*.kml"}},
     "gpx"},
    {"an Ovamap folder name", "a Ovamap folder name", false, {}, nullptr},
};
const int TYPE_COUNT = sizeof TYPES / sizeof TYPES[0];

const SelectionType *findType(int type) {
  return type >= 1 && type <= TYPE_COUNT ? &TYPES[type - 1] : nullptr;
}

// The answers tests give instead of a person.
struct Answer {
  bool chosen;
  std::string path;
};
bool automatic = false;
std::deque<Answer> answers;
FileSelection last;

void recordSelection(const SelectionType *t, const char *path, const char *defaultName,
                     const char *title, const char *prompt, bool save) {
  copyChars(last.title, title, sizeof last.title);
  copyChars(last.prompt, prompt, sizeof last.prompt);
  copyChars(last.start, path, sizeof last.start);
  copyChars(last.name, defaultName, sizeof last.name);
  copyChars(last.filter, t && t->filters[0][0] ? t->filters[0][0] : "", sizeof last.filter);
  copyChars(last.extension, t && t->extension ? t->extension : "", sizeof last.extension);
  last.save = save;
}

bool isFolder(const char *path) {
  struct stat st;
  return path[0] && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// "Name (*.a *.b)": the name shown and the patterns the dialog reads from
// the last parentheses (hidden from the user).
QStringList getNameFilters(const SelectionType *t) {
  QStringList list;
  for (const auto &f : t->filters) {
    if (!f[0]) break;
    QString patterns = QString::fromUtf8(f[1]).replace(QLatin1Char(';'), QLatin1Char(' '));
    list << QString::fromUtf8(f[0]) + QStringLiteral(" (") + patterns + QStringLiteral(")");
  }
  return list;
}

// Where the dialog starts: the folder of the path buffer, and the file
// named there when no default name is given.
void setDialogStart(QFileDialog *dialog, const char *path, const char *defaultName) {
  std::string start = path;
  std::string name = defaultName ? defaultName : "";
  if (!start.empty() && !isFolder(start.c_str())) {
    size_t slash = start.rfind('/');
    if (name.empty()) name = start.substr(slash == std::string::npos ? 0 : slash + 1);
    start = slash == std::string::npos ? std::string() : start.substr(0, slash);
  }
  if (!start.empty() && isFolder(start.c_str()))
    dialog->setDirectory(QString::fromUtf8(start.c_str()));
  if (!name.empty()) dialog->selectFile(QString::fromUtf8(name.c_str()));
}

// The prompt as a line of its own under the dialog's controls.
void addDialogPrompt(QFileDialog *dialog, const char *prompt) {
  auto *grid = qobject_cast<QGridLayout *>(dialog->layout());
  if (!grid) {
    if (Diag) std::printf("AddText failed\n");
    return;
  }
  auto *line = new QLabel(QString::fromUtf8(prompt), dialog);
  line->setObjectName(QStringLiteral("1000"));
  grid->addWidget(line, grid->rowCount(), 0, 1, grid->columnCount());
}

// The platform's dialog, or the test's answer. Returns SELECT_CHOSEN with
// the path in the buffer, or SELECT_CANCELLED.
int selectorV(QWidget *parent, int type, const SelectionType *t, char *path,
              const char *defaultName, const char *title, const char *prompt, bool save) {
  if (Diag) std::printf("selectorV [type=%d] path: %s\n", type, path);
  std::string chosen;
  if (automatic) {
    bool has = !answers.empty() && answers.front().chosen;
    if (has) chosen = answers.front().path;
    if (!answers.empty()) answers.pop_front();
  } else if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
    QFileDialog dialog(parent, QString::fromUtf8(title));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    if (!t->file)
      dialog.setFileMode(QFileDialog::Directory);
    else
      dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (t->file) {
      dialog.setNameFilters(getNameFilters(t));
      if (t->extension) dialog.setDefaultSuffix(QString::fromUtf8(t->extension));
    }
    setDialogStart(&dialog, path, defaultName);
    addDialogPrompt(&dialog, prompt);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
      chosen = dialog.selectedFiles().first().toUtf8().toStdString();
  }
  if (chosen.empty()) {
    std::printf("selectorV dialog Show !SUCCEEDED\n");
    return SELECT_CANCELLED;
  }
  std::printf("selectorV dialog Show SUCCEEDED\n");
  copyChars(path, chosen.c_str(), PATH_BUFFER);
  return SELECT_CHOSEN;
}

// Asks a Yes/No question; true for Yes.
bool askAgain(QWidget *parent, const char *format, const char *path) {
  char text[PATH_BUFFER + 200];
  std::snprintf(text, sizeof text, format, path);
  return showMessageBox(parent, SKYLUMEN_PRODUCT, text,
                        MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES;
}

// True when the chosen file exists and is not empty, so saving would
// replace something. A file whose size cannot be read (a symbolic link
// loop, a folder on the way that may not be searched) is not asked about.
bool hasFileContent(const char *path) {
  struct stat st;
  if (stat(path, &st) == 0) return st.st_size > 0;
  if (errno != ENOENT && errno != ENOTDIR)
    std::printf("selector bad file size for file '%s'\n", path);
  return false;
}

// The front ends' common work: the title and prompt of the type.
int selectFor(QWidget *parent, int type, char *path, const char *defaultName, bool save) {
  const SelectionType *t = findType(type);
  if (!t) return SELECT_BAD_TYPE;
  const char *thing = save ? t->save : t->open;
  char title[120], prompt[120];
  std::snprintf(title, sizeof title, save ? "%s - Save %s" : "%s - Select %s", SKYLUMEN_PRODUCT,
                thing);
  std::snprintf(prompt, sizeof prompt, "Please select or enter %s", thing);
  return selector(parent, type, path, defaultName, title, prompt, t->file, save);
}

} // namespace

int selector(QWidget *parent, int type, char *path, const char *defaultName, const char *title,
             const char *prompt, bool file, bool save) {
  const SelectionType *t = findType(type);
  if (!t || !path) return SELECT_BAD_TYPE;
  if (Diag) std::printf("selector: vista=%d path='%s'\n", 1, path);
  recordSelection(t, path, defaultName, title, prompt, save);
  char start[PATH_BUFFER];
  copyChars(start, path, sizeof start);
  for (;;) {
    copyChars(path, start, PATH_BUFFER);
    int rc = selectorV(parent, type, t, path, defaultName, title, prompt, save);
    if (rc != SELECT_CHOSEN || !file) return rc;
    if (isFolder(path)) {
      if (askAgain(parent,
                   "The selection '%s' is a directory, but a file name is required.\n\nWould you "
                   "like to select again?",
                   path))
        continue;
      return SELECT_CANCELLED;
    }
    bool named = std::strchr(getPathFileName(path), '.') != nullptr;
    if (!named && (!t->extension || addext(path, t->extension, PATH_BUFFER) < 0)) {
      std::printf("selector: could not add default extension to path\n");
      return SELECT_NO_EXT;
    }
    if (!save) return SELECT_CHOSEN;
    if (Diag) std::printf("Selected file '%s'\n", path);
    if (!hasFileContent(path)) return SELECT_CHOSEN;
    if (askAgain(parent,
                 "The file '%s' already exists.\n\nDo you want to replace it?  (Choose No to "
                 "select again.)",
                 path))
      return SELECT_CHOSEN;
  }
}

int selectFile(QWidget *parent, int type, char *path) {
  return selectFor(parent, type, path, nullptr, false);
}

int saveFile(QWidget *parent, int type, char *path, const char *defaultName) {
  return selectFor(parent, type, path, defaultName, true);
}

void setFileSelectorAnswer(const char *path) {
  automatic = true;
  answers.push_back({path != nullptr, path ? path : ""});
}

void stopFileSelectorAnswers() {
  automatic = false;
  answers.clear();
}

const FileSelection *getLastFileSelection() {
  return &last;
}
