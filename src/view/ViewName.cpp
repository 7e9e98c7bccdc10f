#include "view/ViewName.h"

#include "foundation/Mutex.h"
#include "foundation/Product.h"
#include "foundation/String.h"
#include "foundation/Utility.h"
#include "view/PanView.h"

#include <cstring>

// Copies the still's name into out under the still mutex; false without one.
static bool copyPanViewName(PanView *view, char *out, int size) {
  if (!view) return false;
  lockMutex(view->mutexstill);
  bool has = view->still && view->stillname && view->stillname->chars[0];
  if (has) copyChars(out, view->stillname->chars, size);
  unlockMutex(view->mutexstill);
  return has;
}

String *getPanViewName(PanView *view) {
  char name[PATH_BUFFER];
  return copyPanViewName(view, name, sizeof name) ? makeStringc(name) : nullptr;
}

String *getPanViewFolder(PanView *view) {
  char name[PATH_BUFFER];
  if (!copyPanViewName(view, name, sizeof name)) return nullptr;
  char *slash = std::strrchr(name, '/');
  if (slash)
    *slash = 0;
  else
    name[0] = 0;
  return makeStringc(name);
}

String *getPanViewTitleName(PanView *view, char c) {
  if (!view) return nullptr;
  char name[PATH_BUFFER];
  if (!copyPanViewName(view, name, sizeof name))
    return makeStringf("%s %s", SKYLUMEN_PRODUCT, SKYLUMEN_VERSION);
  int start = 0;
  char *dot = nullptr;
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
