// View projections: how the picture plane of a view of a 360-degree still
// maps to directions. The rectilinear view (a pinhole camera) is the
// default; the wide views keep their own kind of line straight or their
// own kind of distance true:
//
// - stereographic: radius 2 tan(theta / 2) from the view centre for a
//   direction theta away from it; keeps angles, and looking at the nadir
//   shows the "little planet";
// - Panini (distance 1): a cylinder of directions seen from one radius
//   behind its axis, x = 2 tan(phi / 2), y = 2 tan(lat) / (1 + cos phi) for
//   a direction phi across and lat up; keeps verticals straight in a level
//   view, for wide views of buildings;
// - equidistant fisheye: radius theta; shows the whole sphere.
//
// Plane coordinates are in radians of the view's picture plane, where one
// plane degree is one degree at the centre; x right, y up.
// Flat stills (plain pictures and photographs) are always shown flat.
#pragma once

enum ViewProjection {
  VIEW_RECTILINEAR = 0,
  VIEW_STEREOGRAPHIC = 1,
  VIEW_PANINI = 2,
  VIEW_FISHEYE = 3,
};

// The number of projections; the valid values are 0 .. VIEW_PROJECTIONS - 1.
#define VIEW_PROJECTIONS 4

// The projection's name as the command-line tool writes it ("rectilinear",
// "stereographic", "panini", "fisheye"); "rectilinear" for an unknown value.
const char *getViewProjectionName(int projection);

// The projection of a name (any case), or -1 for none.
int findViewProjection(const char *name);

// The projection itself, or VIEW_RECTILINEAR for a value out of range.
int checkViewProjection(int projection);

// The ray of plane point (x, y) in the view's own frame: right, up and
// forward, not of unit length. The fisheye's circle of the whole sphere has
// radius pi; beyond it (where views show nothing) its rays go on round the
// sphere, so that every point of a window has a direction, up to radius 2 pi.
// False (ray untouched) beyond that.
bool getProjectionRay(int projection, double x, double y, double ray[3]);

// True when plane point (x, y) shows the sphere: everywhere but beyond the
// fisheye's circle.
bool isProjectionPointShown(int projection, double x, double y);

// Moves a plane point beyond the fisheye's circle onto its rim; other points
// and projections are left as they are.
void clampProjectionPoint(int projection, double *x, double *y);

// True for the projections that may be zoomed out to show (nearly) the whole
// sphere across the view: stereographic and fisheye.
bool isWideProjection(int projection);

// The plane radius at which the widest view of the projection has its side
// edges: the fisheye pi (360 degrees across), the stereographic that of 165
// degrees (330 across: the direction behind the view lies at infinity).
double getWidestPlaneRadius(int projection);
