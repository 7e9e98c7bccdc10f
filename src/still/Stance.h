// The stance of a view: where it looks and how far it is zoomed. It lives
// with the stills because editing a still reads it, and the still layer sits
// below the view engine that owns the views.
#pragma once

// Yaw and pitch are relative to the still (its bear and tilt are added only
// for world directions); power is the base-10 logarithm of the zoom, 0 being
// one still pel per canvas pel. All in degrees except power.
struct stance {
  double yaw;
  double pitch;
  double roll;
  double power;
};
