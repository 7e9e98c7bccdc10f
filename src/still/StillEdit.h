// Editing a still besides its geography: turning or mirroring its picture,
// unyawing a 360-degree panorama so that a view direction becomes its centre,
// taking a view's stance as the still's initial view, and making a resized
// copy for saving.
#pragma once

#include "still/Stance.h"

#include <atomic>
#include <cstdint>

struct Image;
struct Still;

// Turns the still's picture clockwise by rotation degrees (a multiple of 90)
// and mirrors it as flagged, in place: the angles of view are recomputed for
// the new shape, and the pels no longer match the file they were loaded from
// (setStillPelsChanged).
// Returns 0 (also when nothing is asked); -1 when the transform failed; -2 for
// a null still.
int transformStill(Still *still, double rotation, bool mirrorx, bool mirrory);

// A new still whose picture is the spherical still's rolled sideways so that
// the direction *yaw (degrees relative to the still, -180 to 180) becomes its
// centre column, with bearings turned to match. Whole pels only are shifted:
// the part of a pel left over is stored back in *yaw. For yaw 0 *out is the
// still itself with one more holder. Returns 0; -2 for a still that is not a
// sphere with pels or a yaw out of range; -3 when memory fails; or the code
// of initialising the new still. *out is null on failure.
int unyawStill(Still *still, double *yaw, Still **out);

// A new still initialised from image (which it takes, also on failure),
// with an Exif for the image's size copied from old's, old's geography and
// initial view, and the changed flag set; fn names the caller in messages.
// Returns 0 with *out set; -3 when memory fails; or initStillFromImage's
// code. *out is null on failure.
int makeStillFromImage(Still *old, Image *image, const char *fn, Still **out);

// Sets the still's initial view from a view's stance: bearing = stance yaw +
// bear, tilt = tilt + stance pitch, roll = roll + stance roll, power = stance
// power, each brought into its range (unknown bear, tilt or roll count as 0).
// Does not set the changed flag. Returns 1 when bear, tilt or roll is unknown,
// else 0; -2 for a null still or stance.
int updateStillDataFromStance(Still *still, const stance *view);

// A new still of X by Y pels resized from the still, with its Exif, geography
// and initial view; the same size gives the still itself with one more holder.
// progress, when not null, follows the resize. Returns 0, or -3 (nothing made)
// for no still or pels, a refused size or no memory. *out is null on failure.
int sizeStill(Still *still, uint32_t X, uint32_t Y, Still **out, std::atomic<double> *progress);
