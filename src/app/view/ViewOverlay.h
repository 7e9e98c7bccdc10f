// View overlays: a heading scale along the top of the picture (compass
// points, or angles) and a tilt scale up its left side, labelled where a line
// of constant heading or tilt crosses the scale, at a spacing that neither
// crowds nor thins out as the view zooms. A scale has no labels where its
// angle runs backwards (where a wide projection folds the sphere over),
// beyond the fisheye's circle, or under the status boxes. Labels are outlined so they stay legible
// over any picture.
#pragma once

#include <vector>

struct PanView;

// The label colours (0xRRGGBB).
#define OVERLAY_OUTLINE 0x601717u
#define OVERLAY_HEADING 0xE03333u
#define OVERLAY_TILT 0xE0A033u

// The spacing of the two scales in degrees, for the view's canvas as it is.
struct OverlaySteps {
  bool tilt;    // the tilt scale is drawn
  bool compass; // the heading scale shows compass points
  bool heading; // the heading scale is drawn
  double hs;    // degrees between heading labels
  double ts;    // degrees between tilt labels
};

// Works out which scales are drawn and their steps. Returns 0, -3 when the
// font cannot be made, -2 without a view, window or canvas.
int getPanViewOverlaySteps(PanView *view, OverlaySteps *steps);

// A label of a scale: the angle it marks (a heading in (-180, 180], a tilt
// in [-90, 90]), the canvas point where the view shows that angle (the first
// point of the scale past it), and where its text goes (left end, baseline;
// rows from the bottom) and its width.
struct OverlayLabel {
  bool heading;
  double value;
  int atx, aty;
  int x, baseline, width;
  char text[40];
};

// The labels the scales would draw now, in the order they are drawn:
// headings from left to right, then tilts from bottom to top. Returns as
// addPanViewOverlay.
int getPanViewOverlayLabels(PanView *view, std::vector<OverlayLabel> *labels);

// Writes the scales onto the view's canvas. Returns 0, -3 when the font
// cannot be made, -2 without a view, window or canvas.
int addPanViewOverlay(PanView *view);
