/*
 * Derives names from the still's path. copyPanViewName copies the path into a local buffer under
 * the still mutex, so the other functions trim their copy without holding the lock. getPanViewName
 * uses only the file name. The folder, file name, title and made name fall back to madename.
 */
#include "view/ViewName.h"

#include "foundation/Mutex.h"
#include "foundation/Product.h"
#include "foundation/String.h"
#include "foundation/Utility.h"
#include "view/PanView.h"

#include <cstring>
#include <string>

// Copies the still's file name into out under the still mutex, or with
// orMade the made name when there is no file name; false without either.
static bool copyPanViewName(PanView *view, char *out, int size, bool orMade) {
  if (!view) return false;
  lockMutex(view->mutexstill);
  const String *name = view->stillname;
  // An empty file name counts as none.
  if (orMade && (!name || !name->chars[0])) name = view->madename;
  bool has = view->still && name && name->chars[0];
  if (has) copyChars(out, name->chars, size);
  unlockMutex(view->mutexstill);
  return has;
}

String *getPanViewName(PanView *view) {
  char name[PATH_BUFFER];
  return copyPanViewName(view, name, sizeof name, false) ? makeStringc(name) : nullptr;
}

String *getPanViewFolder(PanView *view) {
  char name[PATH_BUFFER];
  if (!copyPanViewName(view, name, sizeof name, true)) return nullptr;
  // "dir/a.jpg" gives "dir"; a path with no slash gives an empty folder.
  char *slash = std::strrchr(name, '/');
  if (slash)
    *slash = 0;
  else
    name[0] = 0;
  return makeStringc(name);
}

String *getPanViewFileName(PanView *view) {
  char name[PATH_BUFFER];
  if (!copyPanViewName(view, name, sizeof name, true)) return nullptr;
  return makeStringc(getPathFileName(name));
}

String *getPanViewTitleName(PanView *view, char c) {
  if (!view) return nullptr;
  char name[PATH_BUFFER];
  if (!copyPanViewName(view, name, sizeof name, true))
    return makeStringf("%s %s", SKYLUMEN_PRODUCT, SKYLUMEN_VERSION);
  int start = 0;
  char *dot = nullptr;
  // The scan runs back from the end and stops at the last separator, so only the last component
  // has '_' replaced by c and the last dot cut: "/p/my_pic.v1.jpg" with ' ' gives "my pic.v1".
  for (int i = static_cast<int>(std::strlen(name)) - 1; i >= 0; i--) {
    if (name[i] == '/' || name[i] == '\\') {
      start = i + 1;
      break;
    }
    if (name[i] == '_') name[i] = c;
    if (name[i] == '.' && !dot) dot = name + i;
  }
  if (dot) *dot = 0;
  return makeStringc(name + start);
}

String *makePanViewMadeName(PanView *view, const char *suffix) {
  char name[PATH_BUFFER];
  if (!suffix || !copyPanViewName(view, name, sizeof name, true)) return nullptr;
  const char *slash = std::strrchr(name, '/');
  // The dot is searched only after the last slash, so "a.b/c" has no extension.
  const char *dot = std::strrchr(slash ? slash : name, '.');
  std::string base(name, dot ? size_t(dot - name) : std::strlen(name));
  size_t n = std::strlen(suffix);
  // The suffix is not doubled: with "_s", "pic.jpg" becomes "pic_s.jpg" and "pic_s.jpg" stays.
  if (base.size() < n || base.compare(base.size() - n, n, suffix) != 0) base += suffix;
  return makeStringf("%s%s", base.c_str(), dot ? dot : "");
}
