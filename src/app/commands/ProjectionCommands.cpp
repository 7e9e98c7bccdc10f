// The view settings of every window: the projection of 360-degree stills
// (rectilinear, stereographic, Panini, fisheye; P steps through them) and the
// smooth sampling of minified views. Both are the application's settings,
// shown by every view alike and written back at the end of the run.

#include "app/AppBase.h"
#include "app/AppViews.h"
#include "app/commands/CommandHandlers.h"
#include "app/commands/Commands.h"
#include "foundation/Diag.h"
#include "view/PanView.h"
#include "view/Projection.h"

#include <cstdio>

namespace {

int setProjection(PanView *view, int projection) {
  AppBase *app = view ? view->appbase : nullptr;
  if (!app) return COMMAND_DONE;
  app->projection = checkViewProjection(projection);
  if (Diag) std::printf("Projection=%s\n", getViewProjectionName(app->projection));
  applyAppViewSettings(app);
  requestAppPanViewDraw(app, view);
  return COMMAND_DONE;
}

} // namespace

int runProjectionRectilinear(PanView *view, intptr_t) {
  return setProjection(view, VIEW_RECTILINEAR);
}
int runProjectionStereographic(PanView *view, intptr_t) {
  return setProjection(view, VIEW_STEREOGRAPHIC);
}
int runProjectionPanini(PanView *view, intptr_t) {
  return setProjection(view, VIEW_PANINI);
}
int runProjectionFisheye(PanView *view, intptr_t) {
  return setProjection(view, VIEW_FISHEYE);
}

int runProjectionNext(PanView *view, intptr_t) {
  if (!view || !view->appbase) return COMMAND_DONE;
  return setProjection(view, (view->appbase->projection + 1) % VIEW_PROJECTIONS);
}

int runSmoothMinify(PanView *view, intptr_t) {
  AppBase *app = view ? view->appbase : nullptr;
  if (!app) return COMMAND_DONE;
  app->smoothMinify = !app->smoothMinify;
  applyAppViewSettings(app);
  requestAppPanViewDraw(app, view);
  return COMMAND_DONE;
}
