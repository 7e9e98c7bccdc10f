/*
 * Builds a view window's title text from the picture's title name, its projection, the keep-centre
 * state, the zoom percent and, for a drawn sphere or photo, the 35 mm-equivalent focal length,
 * then hands it to the window.
 */
#include "app/view/ViewTitle.h"

#include "foundation/Diag.h"
#include "foundation/String.h"
#include "foundation/Utility.h"
#include "shell/Window.h"
#include "still/Still.h"
#include "view/PanView.h"
#include "view/ViewGeometry.h"
#include "view/ViewName.h"

#include <cmath>
#include <cstdio>

bool formatPanViewTitle(PanView *view, char *out, int size) {
  // Emptied first when there is room, so a false return leaves it empty.
  if (size > 0) out[0] = 0;
  if (!view || !view->still || view->insetx == 0) return false;
  String *name = getPanViewTitleName(view, ' ');
  char zoom[25], focal[40] = "";
  formatTrimmed(zoom, 100 * getPanViewZoom(view), 0);
  // A view in a wide projection has no focal length: it is no pinhole camera.
  double f = NAN;
  if (view->drawn && (isStillSphere(view->still) || isStillPhoto(view->still)))
    f = getPanViewFocal35(view);
  if (!std::isnan(f)) {
    char number[25];
    // One decimal place below 100 mm, none from 100 up.
    formatTrimmed(number, f, std::fabs(f) < 100 ? 1 : 0);
    std::snprintf(focal, sizeof focal, ", %smm", number);
  }
  // Reads like IMG 1234; Photo, keep-centre, 50%, 27.3mm; snprintf cuts the text at size bytes.
  std::snprintf(out, size, "%s; %s%s, %s%%%s", name ? name->chars : "",
                getStillProjName(view->still), view->keepcentred ? ", keep-centre" : "", zoom,
                focal);
  freeString(name);
  return true;
}

void setPanViewTitle(PanView *view) {
  char title[PATH_BUFFER + 64];
  if (formatPanViewTitle(view, title, sizeof title)) setWindowTitle(view->window, title);
}
