/*
 * Shows the application's message boxes. notifyUser and notifyUserStyled pass their arguments to
 * notifyv, which formats them into a fixed buffer and shows a system-modal box captioned with the
 * product name. The other functions are fixed-style wrappers over these or over showMessageBox.
 */
#include "app/Notify.h"

#include "foundation/Product.h"
#include "platform/Launch.h"
#include "shell/MessageBox.h"
#include "shell/Window.h"

#include <cstdarg>
#include <cstdio>

// The longest text of a notification.
static const int NOTIFY_LIMIT = 1000;

static int notifyv(Window *owner, unsigned style, const char *format, va_list args) {
  char text[NOTIFY_LIMIT + 1];
  // vsnprintf returns the untruncated length, so any n of NOTIFY_LIMIT or more is logged as
  // truncated; the buffer keeps the first 1000 characters.
  int n = std::vsnprintf(text, sizeof text, format, args);
  if (n < 0) {
    std::printf("Notification message vsnprintf error\n");
    return 0;
  }
  if (n >= NOTIFY_LIMIT) std::printf("Notification message truncated\n");
  char caption[50];
  std::snprintf(caption, sizeof caption, "%s notification", SKYLUMEN_PRODUCT);
  QWidget *handle = owner ? getWindowHandle(owner) : nullptr;
  // MB_SYSTEMMODAL is always added to the caller's style.
  return showMessageBox(handle, caption, text, style | MB_SYSTEMMODAL);
}

int notifyUser(Window *owner, const char *format, ...) {
  va_list args;
  va_start(args, format);
  int rc = notifyv(owner, MB_ICONWARNING, format, args);
  va_end(args);
  return rc;
}

int notifyUserStyled(Window *owner, unsigned style, const char *format, ...) {
  va_list args;
  va_start(args, format);
  int rc = notifyv(owner, style, format, args);
  va_end(args);
  return rc;
}

unsigned getQuestionStyle() {
  return MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2;
}

void notifyFatal(const char *text) {
  showMessageBox(nullptr, "doom", text, MB_ICONERROR | MB_SYSTEMMODAL);
}

// The opener gave up after the command had returned: the window that asked
// may be gone, so the box has no owner.
void notifyOpenFailure(const char *failure) {
  notifyUser(nullptr, "%s", failure);
}

int openForUser(Window *owner, const char *target, const char *failure) {
  // Returns 0 once the opener has started. A later failure arrives through notifyOpenFailure, with
  // no owner window.
  if (openWithDesktopWatched(target, failure, notifyOpenFailure) == 0) return 0;
  notifyUser(owner, "%s", failure);
  return -1;
}
