// The view of a picture that render draws, shared with thumbnail.
#pragma once

#include "view/PanView.h"

struct Still;

// What a view is asked to be.
struct RenderAsk {
  const char *out;
  bool png;
  int width, height;            // the window the view is drawn for
  double yaw, pitch, zoom, fov; // NaN when not given
  enhancement enhance;
  bool at100, grid;
  int projection; // a VIEW_ projection (view/Projection.h)
  bool smooth;
};

// A new view of the still (the view takes it) from its initial view with the
// asked changes, stance made legal and drawn state set, as a window of the
// asked size would show it; null after printing why (the still freed).
PanView *makeRenderView(Still *still, const char *path, const RenderAsk &ask);
