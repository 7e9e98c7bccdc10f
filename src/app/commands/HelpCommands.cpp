// About, the product website, its download page and the local help pages
// (opened with the desktop's browser).
#include "app/AppBase.h"
#include "app/Notify.h"
#include "app/commands/CommandHandlers.h"
#include "app/commands/Commands.h"
#include "foundation/Diag.h"
#include "foundation/Product.h"
#include "foundation/Utility.h"
#include "platform/ProgramFiles.h"
#include "shell/MessageBox.h"
#include "shell/SysOrg.h"
#include "shell/Window.h"
#include "view/PanView.h"

#include <cstdio>
#include <string>

// The credit line of the About box; the build may give another.
#ifndef SKYLUMEN_CREDIT
#define SKYLUMEN_CREDIT "Made by " SKYLUMEN_AUTHOR "."
#endif

// The private messages: the About box once the menu has closed, and the
// credit line on the console.
enum { ABOUT_MESSAGE = WM_USER + 991, CREDIT_MESSAGE = WM_USER + 43 };

int runAbout(PanView *view, intptr_t) {
  postWindowMessage(view->window, ABOUT_MESSAGE, 0, 0);
  return COMMAND_DONE;
}

void showAboutBox(PanView *view) {
  char caption[257];
  std::snprintf(caption, sizeof caption, "%s  %s  [%d-bit]", SKYLUMEN_PRODUCT, SKYLUMEN_VERSION,
                SKYLUMEN_BITS);
  char text[999];
  std::snprintf(text, sizeof text,
                "Skylumen is a panorama and image viewer.\n\nPlease see the Skylumen help pages "
                "[press F1] for details.\n\n%s",
                SKYLUMEN_CREDIT);
  showMessageBox(getWindowHandle(view->window), caption, text, MB_ICONINFORMATION);
}

void printCreditLine() {
  std::printf("%s\n", SKYLUMEN_CREDIT);
}

// The website address without a closing '/', then the path.
static std::string websiteAddress(const char *path) {
  std::string address = SKYLUMEN_WEBSITE;
  while (!address.empty() && address.back() == '/') address.pop_back();
  return address + path;
}

// Opens the website's page in the browser, or says why not.
static void showWebsitePage(PanView *view, const char *path) {
  std::string address = websiteAddress(path);
  char failure[PATH_BUFFER + 100];
  std::snprintf(failure, sizeof failure, "Sorry, no program could be started to show '%s'.",
                address.c_str());
  openForUser(view->window, address.c_str(), failure);
}

int runWebsite(PanView *view, intptr_t) {
  showWebsitePage(view, "");
  return COMMAND_DONE;
}

int runDownload(PanView *view, intptr_t) {
  showWebsitePage(view, "/download.html");
  return COMMAND_DONE;
}

int runHelp(PanView *view, intptr_t) {
  char page[PATH_BUFFER];
  SysOrg *org = view->appbase ? view->appbase->sysOrg : nullptr;
  if (getProgramDataFile(org ? org->programFolder : "", "help/index.html", page, sizeof page) !=
      0) {
    notifyUser(view->window, "Sorry, the help pages were not found: '%s' is missing.", page);
    return COMMAND_DONE;
  }
  if (Diag) std::printf("Opening help: %s\n", page);
  char failure[PATH_BUFFER + 100];
  std::snprintf(failure, sizeof failure,
                "Sorry, no program could be started to show the help pages '%s'.", page);
  openForUser(view->window, page, failure);
  return COMMAND_DONE;
}
