// Drawing a view into its window: the stance made legal, the canvas cleared,
// the inset picture rendered when stale and copied on, the overlays and
// status written over it, the title set, and the window asked to repaint.
#pragma once

struct PanView;

// Grid spacings in degrees (latitude first, longitude second) that the
// application's display switches ask of the renderer for this view.
void getPanViewGridSpacings(const PanView *view, int *latitude, int *longitude);

// Draws the view into its window's canvas, on the window's thread. Returns
// 0; -2 without a view or window; 1001 without a still or still image (the
// window is still repainted); the negative result of checkPanView; -3 when
// the inset picture cannot be made; -1 when it does not have 4-byte pels;
// the non-zero result of the renderer (the canvas keeps the background); the
// negative result of the overlays or the status display.
int drawPanView(PanView *view);

// The view's cursor: the pointing hand while dragging, else the arrow while
// the mouse is over the window.
void setPanViewCursor(PanView *view);
