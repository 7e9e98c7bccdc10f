// Pole fill and sphere expansion: painting a plausible zenith or nadir in
// place of the missing rows of a spherical panorama, a smooth cap of the mean
// colour of the picture's edge row blended into the picture.
//
// Rows are stored bottom-up: row 0 is the nadir and row y - 1 the zenith of a
// full sphere. Filled pels are opaque (T = 0). A fill changes the pels in
// place (setStillPelsChanged), so a still written afterwards holds the filled
// picture, encoded afresh.
#pragma once

struct Still;

// Poles for isStillPoleBlack: -1 is the nadir, any other value the zenith.
#define POLE_NADIR -1
#define POLE_ZENITH 1

// Which poles fillStillAuto filled (Still.autofilled), as bits.
#define POLE_FILLED_ZENITH 1
#define POLE_FILLED_NADIR 2

// True when the still is a full sphere more than 34 pels wide whose pole row,
// and the row about one degree from it, are pure black at three columns.
bool isStillPoleBlack(const Still *still, int pole);

// Fills from row ystart (exclusive) to the nearer pole: a solid cap of the
// mean colour of row ystart, blended into a smoothed copy of that row, which
// is feathered into the picture. A zenith fill needs a 2:1 picture, a nadir
// fill one at least 2:1. The packed bytes no longer describe the pels
// (setStillPelsChanged). Returns 0 (also when ystart is
// the first or last row); -2 for a still that is not a sphere, narrower than
// 300 pels, or a ystart outside the picture; -3 when memory fails.
int fillStillPole(Still *still, int ystart);

// Finds black caps at the zenith, then the nadir, of a full sphere and fills
// each one that stops within a quarter of the height; records the poles
// filled in the still's autofilled field. Returns 0, or -2 for a still that is
// not a full sphere.
int fillStillAuto(Still *still);

// A new spherical still holding the partial sphere at the bottom of a full
// sphere (or of an even-width picture when the boundary lies below the
// equator), with everything beyond pitch degrees filled as a pole. A full
// sphere already gives the still itself with one more holder. Returns 0; -2
// for a still that is not a sphere at least 2:1 and 300 pels wide or a pitch
// outside [-90, 90]; -3 when memory fails; or the code of initialising or
// filling the new still. *out is null on failure.
int copyStillSphere(Still *still, double pitch, Still **out);

// A new full spherical still, twice as wide as high, holding the partial
// sphere where its band sits in that sphere: its top row top rows below the
// zenith (as a panorama's GPano cropped area tells). The rows above the band,
// or above pitch degrees when that is lower, are filled as the zenith and
// the rows below the band as the nadir; a band wholly on one side of the
// horizon has its edge row drawn out to the horizon first. Returns 0; -2 for
// a still that is not a sphere at least 2:1, 300 pels wide and of even
// width, a band that does not fit the sphere, or a pitch outside [-90, 90]
// or at or below the band's bottom row (nothing of the picture would be
// left); -3 when memory fails; or the code of initialising or filling the
// new still. *out is null on failure.
int copyStillSphereBand(Still *still, int top, double pitch, Still **out);
