// Angles: the units and the three wrapping rules that the stills, the views
// and the geography share.
#pragma once

// Half a turn in radians.
constexpr double ANGLE_PI = 3.141592653589793;

// Degrees in one radian, and radians in one degree.
constexpr double DEG_PER_RAD = 57.29577951308232;
constexpr double RAD_PER_DEG = 0.017453292519943295;

// The diagonal of the 36 x 24 mm frame, mm: the yardstick of 35 mm-equivalent
// focal lengths.
constexpr double FRAME35_DIAGONAL = 43.26662;

// A yaw or a longitude brought into [-180, 180) by whole turns. A value in
// range is kept exactly; NaN and the infinities come back unchanged.
double normYaw(double a);

// A pitch or a latitude that went past a pole folded back: below -90 it
// becomes -p - 180, above 90 it becomes 180 - p; then it is clamped to
// [-90, 90]. NaN comes back unchanged.
double normPitch(double p);

// A bearing in degrees from North brought into [0, 360) by whole turns: a
// value in range is kept exactly, 360 becomes 0 and -90 becomes 270. NaN
// and the infinities come back unchanged.
double normaliseBearing(double a);
