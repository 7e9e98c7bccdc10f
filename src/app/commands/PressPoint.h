// The press point of a view window: the canvas pel of its last mouse-button
// press (for a command chosen from the context menu, the pel right-clicked).
#pragma once

struct PanView;

// The world direction at the centre of the press point: horizontal angle x
// and vertical angle y in degrees, the still's bearing and tilt added where
// known. Returns 0; non-zero without a still, window or mouse, or for a
// point off the canvas.
int getPanViewPressAngles(PanView *view, double *x, double *y);
