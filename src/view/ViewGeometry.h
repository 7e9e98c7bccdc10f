// View geometry: between points of a view's canvas and directions in the
// world, and the measurements of a view (angles of view, the equivalent focal
// length, the share of the canvas the still takes).
//
// Canvas points count from the left and bottom edges. Directions are world
// directions: yaw a compass bearing in [-180, 180) when the still's bearing is
// known (else relative to the still's centre), pitch in [-90, 90].
#pragma once

struct PanView;

// 35 mm-equivalent focal lengths of a diagonal, horizontal or vertical angle
// of view in degrees, on a picture of aspect a (0 counts as 1.5); 0 for an
// angle of 180 or more.
double diagAOVToFocal35(double d);
double xAOVToFocal35(double h, double a);
double yAOVToFocal35(double v, double a);

// asin and atan2 in degrees.
double asinDeg(double x);
double atan2Deg(double y, double x);

// The world direction of canvas point (cx, cy), for a 360-degree still in
// the view's projection; the far edges cx = width and cy = height are
// allowed. Returns 0; -1 when the point cannot be mapped (empty inset, bad
// angles of view, a point outside a photograph, a still kind without a
// mapping); -2 for a missing record, output or a point off the canvas.
int getPanViewXYangles(PanView *view, int cx, int cy, double *yaw, double *pitch);

// False for a canvas point that shows nothing of a 360-degree still: beyond
// the fisheye's circle (where getPanViewXYangles still finds the direction
// the rays reach going on round the sphere). True for every other point.
bool isPanViewPointShown(PanView *view, int cx, int cy);

// The direction of the centre of canvas pel (cx, cy): the means of the
// directions of its two opposite corners. Returns 0; -2 without a still,
// canvas or outputs, or for a pel off the canvas.
int getPanViewXYcentre(PanView *view, int cx, int cy, double *yaw, double *pitch);

// Turns the view (in at most six rounds, within the stance limits) until the
// direction (yaw, pitch) lies under canvas pel (cx, cy); in a wide
// projection of a 360-degree still in one step solved from the pel's ray
// (as near as the pitch limits allow). Returns 0; -2
// without a still or canvas, or for a pel off the canvas.
int setPanViewXYangles(PanView *view, int cx, int cy, double yaw, double pitch);

// The true angles between opposite points of the inset of the last drawing,
// in degrees: diagonal, horizontal (through the centre, at most 360) and
// vertical (at most 180). Returns 0; -2 without a canvas; -1 for an empty
// inset or an undrawn view; or the first failure of getPanViewXYangles.
int getPanViewMAOVs(PanView *view, double *diagonal, double *horizontal, double *vertical);

// The 35 mm-equivalent focal length of the view's measured diagonal: 42.46
// for a plain picture (also when the measurement fails); NaN for a null view,
// no still or an undrawn view.
double getPanViewFocal35(PanView *view);

// zoom * still width / canvas width (height / height): the share of the
// canvas the whole still would take; 1 when it cannot be had.
double getPanViewPelratioX(const PanView *view);
double getPanViewPelratioY(const PanView *view);
