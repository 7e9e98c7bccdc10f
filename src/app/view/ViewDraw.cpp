/*
 * Draws a view. drawPanView takes the still mutex, and drawPanViewLocked sizes the view to the
 * canvas, clears around the inset, renders the inset only when the view's drawn flag is clear,
 * copies it on, then adds overlays, status and title and asks for a repaint. The inset image and
 * the drawn flag persist in the view between calls, so a redraw with nothing changed only copies
 * the kept picture.
 */
#include "app/view/ViewDraw.h"

#include "app/AppBase.h"
#include "app/view/ViewOverlay.h"
#include "app/view/ViewStatus.h"
#include "app/view/ViewTitle.h"
#include "foundation/Diag.h"
#include "foundation/Mutex.h"
#include "image/Draw.h"
#include "image/Image.h"
#include "shell/Canvas.h"
#include "shell/Window.h"
#include "still/Still.h"
#include "view/PanView.h"
#include "view/Render.h"

#include <cmath>
#include <cstdio>

void getPanViewGridSpacings(const PanView *view, int *latitude, int *longitude) {
  *latitude = *longitude = 0;
  const AppBase *app = view->appbase;
  // Decorations show only when the view's inverthide flag matches the global showNone: showNone
  // off with no inversion, or showNone on with the view inverted. Otherwise both spacings stay 0.
  if (!app || (view->inverthide != 0) != app->show.showNone) return;
  // The full grid overrides the single lines at 15 degrees both ways; otherwise a horizon at 90 or
  // a north line at 360 is drawn only when the still gives a tilt or a bearing.
  if (app->show.showGrid) {
    *latitude = *longitude = 15;
    return;
  }
  if (app->show.showHorizonLine && !std::isnan(getStillNumber(view->still, STN_TILT)))
    *latitude = 90;
  if (app->show.showNorthLine && !std::isnan(getStillNumber(view->still, STN_BEAR)))
    *longitude = 360;
}

// The test mode's mark of the canvas centre: a red cross and two lines.
static void markCanvasCentre(Canvas *canvas) {
  // Rounds the centre up: a 101-pel canvas gives cx 51, and the 23-pel cross is placed 12 pels
  // left of and above it.
  int cx = (canvas->width + 1) / 2, cy = (canvas->height + 1) / 2;
  Image *cross = makeImage(nullptr, nullptr, TRGB32, 23, 23);
  if (cross) {
    drawImageThickLine(cross, 2, 12, 22, 12, 3, 0xFF0000, 0x800000);
    drawImageThickLine(cross, 12, 2, 12, 22, 3, 0xFF0000, 0x800000);
    drawCanIm(canvas, cross, cx - 12, cy - 12, 80, 0);
    freeImage(cross);
  }
  Image *column = makeImage(nullptr, nullptr, TRGB32, 1, canvas->height);
  if (column) {
    fillImage(column, 0x800000);
    drawCanIm(canvas, column, cx, 0, 80, 0);
    freeImage(column);
  }
  Image *row = makeImage(nullptr, nullptr, TRGB32, canvas->width, 1);
  if (row) {
    fillImage(row, 0x800000);
    drawCanIm(canvas, row, 0, cy, 80, 0);
    freeImage(row);
  }
}

// A kept inset picture of the right size, rendered when stale. Returns 0 or
// the failure.
static int renderPanViewInset(PanView *view) {
  Image *image = view->drawimage;
  // A kept image of another size is dropped; a new one clears drawn, so it is rendered.
  if (image && (image->x != view->insetx || image->y != view->insety)) {
    freeImage(image);
    view->drawimage = image = nullptr;
  }
  if (!image) {
    image = makeImage(view, nullptr, TRGB32, view->insetx, view->insety);
    if (!image) {
      std::printf("Skylumen drawPanView could not allocate image for draw\n");
      return -3;
    }
    // Only 4-byte pels are accepted; any other image is freed before it is kept.
    if (image->bpp != 4) {
      std::printf("Skylumen drawPanView weird pelsize: %d\n", image->bpp);
      freeImage(image);
      return -1;
    }
    view->drawimage = image;
    view->drawn = 0;
  }
  if (view->drawn) return 0;
  int latitude, longitude;
  getPanViewGridSpacings(view, &latitude, &longitude);
  int rc = drawPanViewInset(view, image, latitude, longitude);
  if (rc != 0) {
    if (DiagTest) std::printf(">> drawPanViewInset rc=%d\n", rc);
    return rc;
  }
  view->drawn = 1;
  return 0;
}

// Overlays and status over the picture, when this view shows them.
static int addPanViewText(PanView *view) {
  const AppBase *app = view->appbase;
  // Same visibility test as the grid spacings; hidden decorations are not an error.
  if (!app || (view->inverthide != 0) != app->show.showNone) return 0;
  int rc = addPanViewOverlay(view);
  if (rc < 0) {
    std::printf("addPanViewOverlay failed; statrc=%d\n", rc);
    return rc;
  }
  rc = addPanViewStatus(view);
  if (rc < 0) std::printf("addPanViewStatus failed; statrc=%d\n", rc);
  return rc < 0 ? rc : 0;
}

// The drawing itself, with the still mutex held.
static int drawPanViewLocked(PanView *view, Canvas *canvas) {
  // Without a picture the window is repainted anyway and 1001 is returned, a positive code rather
  // than a negative failure.
  if (!view->still || !view->still->image) {
    repaintWindow(view->window);
    return 1001;
  }
  setPanViewCanvas(view, canvas->width, canvas->height, getWindowState(view->window));
  int rc = checkPanView(view);
  if (rc < 0) return rc;
  fillCanvasAround(canvas, view->background, view->inoffx, view->inoffy, view->insetx,
                   view->insety);
  rc = renderPanViewInset(view);
  // On a failed render the whole canvas takes the background, so no stale picture stays.
  if (rc != 0) {
    fillCanvas(canvas, view->background);
    return rc;
  }
  // Records what was drawn: stance, projection, and zoom as 10 to the power, e.g. power 0.5 gives
  // about 3.16.
  view->drawnstance = view->stance;
  view->drawnproj = static_cast<int32_t>(view->still->proj);
  view->drawnzoom = std::pow(10.0, view->stance.power);
  drawCanIm(canvas, view->drawimage, view->inoffx, view->inoffy, 100, 0);
  if (DiagTest) markCanvasCentre(canvas);
  // An overlay or status failure is returned, but the title and the repaint still happen.
  rc = addPanViewText(view);
  setPanViewTitle(view);
  repaintWindow(view->window);
  return rc;
}

int drawPanView(PanView *view) {
  if (!view || !view->window) return -2;
  Canvas *canvas = view->window->canvas;
  if (!canvas) return -2;
  // The still and everything read from it stay put for the whole drawing;
  // the canvas lock is only ever taken inside this one, never around it.
  lockMutex(view->mutexstill);
  int rc = drawPanViewLocked(view, canvas);
  unlockMutex(view->mutexstill);
  return rc;
}

void setPanViewCursor(PanView *view) {
  if (!view || !view->window || !view->window->mouse) return;
  // When the view is neither dragging nor tracking the mouse, the cursor is left as it is.
  if (view->dragging)
    setWindowCursor(view->window, WINDOW_CURSOR_HAND);
  else if (view->window->mouse->tracking)
    setWindowCursor(view->window, WINDOW_CURSOR_ARROW);
}
