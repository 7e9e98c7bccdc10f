/*
 * Reads the window's stored press pel and passes it to getPanViewXYcentre; a missing view, window
 * or mouse gives -2.
 */
#include "app/commands/PressPoint.h"

#include "shell/Window.h"
#include "view/PanView.h"
#include "view/ViewGeometry.h"

int getPanViewPressAngles(PanView *view, double *x, double *y) {
  if (!view || !view->window || !view->window->mouse) return -2;
  const Mouse *mouse = view->window->mouse;
  return getPanViewXYcentre(view, mouse->pressX, mouse->pressY, x, y);
}
