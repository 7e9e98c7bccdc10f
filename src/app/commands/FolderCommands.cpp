// Stepping through the folder of a view's picture: the first, last, next
// and previous pictures (Ctrl+PageUp, Ctrl+PageDown, PageDown, PageUp).
#include "app/commands/Folder.h"

#include "app/commands/CommandHandlers.h"
#include "app/commands/Commands.h"
#include "foundation/Diag.h"
#include "foundation/String.h"
#include "foundation/Utility.h"
#include "image/HEIF.h"
#include "shell/Window.h"
#include "view/PanView.h"
#include "view/ViewName.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <string>
#include <vector>

namespace {

// Compares the digit runs at a and b by value; moves both past them.
int compareDigitRuns(const char *&a, const char *&b) {
  while (*a == '0' && std::isdigit(static_cast<unsigned char>(a[1]))) a++;
  while (*b == '0' && std::isdigit(static_cast<unsigned char>(b[1]))) b++;
  // Leading zeros are skipped but the last digit of a run is kept, so "007" and "7" both start at
  // "7" and "000" becomes "0"; sa and sb then mark the significant digits of each run.
  const char *sa = a, *sb = b;
  while (std::isdigit(static_cast<unsigned char>(*a))) a++;
  while (std::isdigit(static_cast<unsigned char>(*b))) b++;
  // A run with more significant digits is the larger number, so "10" beats "9" without converting,
  // whatever the run's length; at equal length strncmp orders digit by digit, which matches
  // numeric order. Runs differing only in leading zeros compare equal here, and compareFileNames
  // settles them afterwards with strcmp.
  if (a - sa != b - sb) return a - sa < b - sb ? -1 : 1;
  int c = std::strncmp(sa, sb, static_cast<size_t>(a - sa));
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// Folds only A to Z and leaves other bytes, including those of 0x80 and above, as they are,
// independent of the locale.
int lowerAscii(unsigned char c) {
  return c >= 'A' && c <= 'Z' ? c + 32 : c;
}

// True for a file name whose extension is a picture kind the program opens:
// besides the platform's kinds, WebP, and HEIC and AVIF from phones.
bool isPictureName(const char *name) {
  return isImageFileName(name) || isEqualNoCase(getPathExt(name), "webp") || isHEIFFileName(name);
}

// Gives bare names, not paths, sorted by compareFileNames, and an empty list when the folder
// cannot be opened. An empty folder opens "/", and the checked path becomes "/name". Names
// starting with '.' are dropped, which also removes "." and "..".
std::vector<std::string> listPictures(const char *folder) {
  std::vector<std::string> names;
  DIR *dir = opendir(folder[0] ? folder : "/");
  if (!dir) return names;
  while (dirent *e = readdir(dir)) {
    if (e->d_name[0] == '.' || !isPictureName(e->d_name)) continue;
    std::string path = std::string(folder) + "/" + e->d_name;
    if (isFileExisting(path.c_str())) names.push_back(e->d_name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end(), [](const std::string &a, const std::string &b) {
    return compareFileNames(a.c_str(), b.c_str()) < 0;
  });
  return names;
}

// The step a view's load came from.
struct FolderStep {
  PanView *view;
  std::string path;
  int step;
};
// At most one entry per view, because stepPanViewFolder updates a view's existing entry instead of
// adding another.
std::vector<FolderStep> steps;

std::vector<FolderStep>::iterator findStep(PanView *view) {
  return std::find_if(steps.begin(), steps.end(),
                      [view](const FolderStep &s) { return s.view == view; });
}

} // namespace

// When both sides are at a digit, whole runs are compared by value; otherwise single bytes after
// ASCII folding. A tie is broken by strcmp on the original names: "A.jpg" comes before "a.jpg",
// and "img02" before "img2".
int compareFileNames(const char *a, const char *b) {
  const char *p = a, *q = b;
  while (*p && *q) {
    if (std::isdigit(static_cast<unsigned char>(*p)) &&
        std::isdigit(static_cast<unsigned char>(*q))) {
      int c = compareDigitRuns(p, q);
      if (c != 0) return c;
      continue;
    }
    int c = lowerAscii(static_cast<unsigned char>(*p)) - lowerAscii(static_cast<unsigned char>(*q));
    if (c != 0) return c < 0 ? -1 : 1;
    p++, q++;
  }
  // The name that still has characters is larger, so "img" sorts before "img1".
  if (*p || *q) return *p ? 1 : -1;
  int c = std::strcmp(a, b);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// The folder is read afresh on each call, so files added or removed since the last step are taken
// into account.
String *findFolderPicture(const char *folder, const char *current, int step) {
  if (!folder || !current) return nullptr;
  std::vector<std::string> names = listPictures(folder);
  if (names.empty()) return nullptr;
  const std::string *found = nullptr;
  if (step == FOLDER_FIRST) {
    found = &names.front();
  } else if (step == FOLDER_LAST) {
    found = &names.back();
  } else if (step == FOLDER_NEXT) {
    // The first name that sorts after current; current need not be in the list, so stepping works
    // after it was deleted or renamed, and from the last name this gives null.
    for (const std::string &n : names)
      if (compareFileNames(n.c_str(), current) > 0) {
        found = &n;
        break;
      }
  } else if (step == FOLDER_PREV) {
    // No break: the loop runs to the end, keeping the last name that sorts before current.
    for (const std::string &n : names)
      if (compareFileNames(n.c_str(), current) < 0) found = &n;
  }
  // For the root folder this gives "/name".
  return found ? makeStringf("%s/%s", folder, found->c_str()) : nullptr;
}

// "/pics/b.jpg" splits into folder "/pics" and name "b.jpg"; "/b.jpg" gives an empty folder,
// meaning the root. A path without '/' does nothing.
void stepPanViewFolder(PanView *view, const char *path, int step) {
  if (!view || !path) return;
  std::string folder = path;
  size_t slash = folder.rfind('/');
  if (slash == std::string::npos) return;
  folder.resize(slash); // empty for the root folder
  String *next = findFolderPicture(folder.c_str(), path + slash + 1, step);
  if (!next) {
    if (Diag) std::printf("Folder step %d from '%s': no picture\n", step, path);
    return;
  }
  auto s = findStep(view);
  // The step is recorded before posting, so that runPanLoad's forgetPanViewFolderStep finds its
  // path and keeps it; the path is copied first because the String goes with the message to its
  // handler.
  if (s == steps.end()) s = steps.insert(steps.end(), {view, "", 0});
  s->path = next->chars;
  s->step = step;
  postWindowCommand(view->window, ID_PANLOAD, reinterpret_cast<intptr_t>(next));
}

// Each step can be taken only once: its entry is erased and the caller owns the returned copy.
String *takePanViewFolderStep(PanView *view, int *step) {
  auto s = findStep(view);
  if (s == steps.end()) return nullptr;
  String *path = makeStringc(s->path.c_str());
  if (step) *step = s->step;
  steps.erase(s);
  return path;
}

// A null name, or a load of any other path, drops the entry, so a later failure of that load is
// not skipped.
void forgetPanViewFolderStep(PanView *view, const char *name) {
  auto s = findStep(view);
  if (s != steps.end() && !(name && s->path == name)) steps.erase(s);
}

void endPanViewFolderStep(PanView *view, const char *name) {
  auto s = findStep(view);
  if (s != steps.end() && name && s->path == name) steps.erase(s);
}

static int runFolderStep(PanView *view, int step) {
  String *name = getPanViewName(view);
  // While the view loads, the step is ignored, so repeated keys during a load start no second
  // load.
  if (name && !isPanViewLoading(view)) stepPanViewFolder(view, name->chars, step);
  freeString(name);
  return COMMAND_DONE;
}

int runFolderFirst(PanView *view, intptr_t) {
  return runFolderStep(view, FOLDER_FIRST);
}
int runFolderLast(PanView *view, intptr_t) {
  return runFolderStep(view, FOLDER_LAST);
}
int runFolderNext(PanView *view, intptr_t) {
  return runFolderStep(view, FOLDER_NEXT);
}
int runFolderPrev(PanView *view, intptr_t) {
  return runFolderStep(view, FOLDER_PREV);
}
