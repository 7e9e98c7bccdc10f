// Still: a loaded picture placed on the sphere of directions around the
// camera: its projection, angles of view, camera attitude and position, the
// initial view its metadata suggest, and the metadata records it came with.
//
// NaN means unknown in every geographic, attitude and initial-view value.
// A still may be shown by several views: each extra view holds it
// (holdStill) and each release frees it (freeStill); the last one frees it.
#pragma once

#include "foundation/Angles.h"
#include "foundation/String.h"
#include "geo/LatLon.h"
#include "image/Image.h"

#include <cstdint>

struct Exif;
struct XMP;
struct Meta;

// Projection kinds (Still.proj).
enum {
  STJ_DEFAULT = 0, // not yet decided
  STJ_PLAIN = 1,   // rectilinear, unknown lens: assumed 42.46 mm (35 mm-equivalent)
  STJ_PHOTO = 2,   // rectilinear, 35 mm-equivalent focal length from Exif
  STJ_EQUIR = 3,   // equirectangular: 360 degrees across, up to 180 high
};

// Kinds of getStillNumber and setStillNumber.
enum {
  STN_X = 0,
  STN_Y = 1,
  STN_LAT = 2,
  STN_LON = 3,
  STN_ELEVATION = 4,
  STN_RAVX = 5,
  STN_RAVY = 6,
  STN_RAVDIAG = 7,
  STN_DPP = 8,
  STN_BEAR = 9,
  STN_BEARTRUE = 10,
  STN_TILT = 11,
  STN_ROLL = 12,
  STN_INITBEAR = 13,
  STN_INITTILT = 14,
  STN_INITROLL = 15,
  STN_INITPOWER = 16,
  STN_FULLX = 17,
  STN_FULLY = 18,
  STN_CROPLEFT = 19,
  STN_CROPTOP = 20,
};

// The 35 mm-equivalent focal length assumed for a picture of unknown lens
// (a 54-degree diagonal).
#define STILL_PLAIN_FOCAL35 42.46

// Camera altitude limits, metres.
#define STILL_ELEVATION_MIN -2.1e7
#define STILL_ELEVATION_MAX 1.3e9

struct Still {
  void *owner;           // the view it was made for; passed to its images and Exif
  String *name;          // the file it was loaded from, owned; null until loaded
  int64_t filesize;      // bytes of the file it was loaded from or last saved to; 0 for a
                         // picture no file holds yet (filled, expanded, unyawed)
  int32_t holders;       // extra holders (0: one holder), keeps included
  int32_t keeps;         // holds of dialogs and jobs working on it (keepStill)
  uint32_t proj;         // an STJ_ kind
  unsigned char changed; // differs from what was loaded or last written
  int32_t autofilled;    // poles filled at load: 0 none, 1 zenith, 2 nadir, 3 both
  Image *image;          // the pels, owned; null until loaded
  uint8_t *packed;       // the JPEG file the pels were loaded from, owned, while they match it
  int64_t packedlen;     // its byte count
  double loadorient;     // the Exif Orientation that file gave; NaN when it gave none
  Meta *meta;            // the JPEG segment view of the packed bytes, owned, or null
  Exif *exif;            // owned; never null once initialised
  XMP *xmp;              // the panorama metadata, owned, or null
  double dpp;            // degrees per pel; 0 until computed
  double ravdiag;        // diagonal (rectilinear) or vertical (spherical) angle; 0 until computed
  double ravx;           // horizontal angle of view, degrees; 0 until computed
  double ravy;           // vertical angle of view, degrees; 0 until computed
  ::LatLon LatLon;       // camera position, degrees
  double elevation;      // camera altitude, metres
  double bear;           // bearing of the centre column, [0, 360)
  double tilt;           // camera pitch, [-90, 90], up positive
  double roll;           // camera roll, [-180, 180]
  double beartrue;       // 1 when bear is relative to true North, else 0
  double initbear;       // initial view bearing, [0, 360)
  double inittilt;       // initial view tilt, [-90, 90]
  double initroll;       // initial view roll, [-180, 180]
  double initpower;      // initial view zoom power, [-2, 2]
  uint32_t fullwidth;    // a reduced preview: the width of the picture its pels stand for; else 0
  uint32_t fullheight;   // ... and its height; else 0
  unsigned char cropped; // the pels place the file's picture, a cropped piece of a sphere, on
                         // its full sphere (still/StillCrop.h); cleared when they change
};

// Lens angles, in degrees, of a 35 mm-equivalent focal length f on a picture
// of aspect a (a = 0 counts as 1.5); 180 when f <= 0.
double getLensDiagonalAngle(double f);
double getLensHorizontalAngle(double f, double a);
double getLensVerticalAngle(double f, double a);

// A new empty still: no image, proj 0, geography and initial view NaN. Null
// when memory fails ("makeStill could not malloc for Still").
Still *makeStill(void *owner);

// Adds one holder; returns the still. Any thread.
Still *holdStill(Still *still);

// Takes one holder away, or, for the last holder, frees the still and the
// records it owns. Null is ignored. Any thread.
void freeStill(Still *still);

// Copies the eleven doubles from lat to initpower.
void copyStillGeog(Still *to, const Still *from);

// A copy of the still's file name for the caller to free, or null.
String *getStillName(const Still *still);

// The projection kind; 0 for null.
uint32_t getStillProj(const Still *still);

// Projection tests; all false for null or an image-less still. A sphere is
// equirectangular of sphere shape (form 2 or 3), a full sphere of form 2, a
// partial sphere has aspect in (2, 4].
bool isStillPlain(const Still *still);
bool isStillPhoto(const Still *still);
bool isStillSphere(const Still *still);
bool isStillFullSphere(const Still *still);
bool isStillPartSphere(const Still *still);

// True for a still of equirectangular projection, whatever its shape (a
// 360-degree picture); false for null.
bool isStill360(const Still *still);

// The shape of an x by y picture: 4 above 4:1, 3 above 2:1, 2 for 2:1
// (also x + 1 = 2y), 1 otherwise; 0 for a zero height.
int getImageForm(uint32_t x, uint32_t y);

// The shape of the still's picture as getImageForm; 0 for null or no image.
int getStillForm(const Still *still);

// "Default", "Plain", "Photo", "Sphere" (full) or "Spherical"; "Unknown" for
// null or an unknown projection.
const char *getStillProjName(const Still *still);

// A hold for a dialog or a job that works on the still (reads it, edits its
// geography): it keeps the still alive as holdStill does, but is no other
// view of it, so isStillChanged still tells. Released with letGoStill.
// Returns the still. Any thread.
Still *keepStill(Still *still);

// Lets go of a keepStill hold, freeing the still when it was the last hold.
// Null is ignored. Any thread.
void letGoStill(Still *still);

// The changed flag; false while the still has extra holders other than
// keeps (another view shows it).
bool isStillChanged(const Still *still);

// The packed JPEG that describes the still's pels for saving, owned by the
// still or its image, with its byte count in *length: the file the pels were
// loaded from for as long as they match it, else the image's JPEG encoding
// (made at quality 90 when missing). Pels turned upright, colour-managed or
// pole-filled or placed on their full sphere at load still match their
// file: those changes are made only to show them. Null for no still or pels,
// or when encoding fails.
const uint8_t *getStillPacked(Still *still, int64_t *length);

// Records that the still's pels changed: the packed bytes no longer describe
// them. Drops the file the pels were loaded from, the image's packed forms
// and statistics and the segment record, so that the next write encodes the
// pels afresh, clears the cropped flag and sets the changed flag. Null is
// ignored.
void setStillPelsChanged(Still *still);

// Width, height and diagonal in pels: for a reduced preview (fullwidth set)
// those of the full picture its pels stand for, as are its angles of view,
// shape, STN_X and STN_Y and the pels getStillXYangles takes. Returns 0, or
// -2 without an image.
int getStillDims(const Still *still, double *diagonal, double *x, double *y);

// The 35 mm-equivalent focal length in mm; NaN for null, Plain, a sphere, or
// when Exif does not tell.
double getStillFocal35(const Still *still);

// The diagonal, horizontal and vertical angles of view, in degrees, kept in
// the still after the first call (recomputed every call in test mode). Returns
// 0; 1 when the angles are assumed (Plain); -1 for an undecided projection;
// -2 without a still or image.
int getStillRAVs(Still *still, double *diagonal, double *horizontal, double *vertical);

// The direction (yaw, pitch in degrees; yaw relative to North when bear is
// known) of image point (sx, sy), counted from the left and bottom edges; the
// far edges sx = x, sy = y are allowed. Returns 0; -1 for an undecided
// projection; -2 for a null argument; -5 for a point outside the picture.
int getStillXYangles(Still *still, int sx, int sy, double *yaw, double *pitch);

// The numeric fact of that STN_ kind; NaN for null, no image, an unknown kind
// or an unknown value (angles of view not computable read as NaN).
double getStillNumber(Still *still, int kind);

// Stores a value of that STN_ kind, brought into its range; sets the changed
// flag when the stored value changes. Returns 0; -7 for an infinite value;
// -2 for a null still or a kind that cannot be set.
int setStillNumber(Still *still, int kind, double value);

// 0 when every known value lies in its range; -5 at the first one that does
// not (printed when Diag is on); -2 for null. Changes nothing.
int checkStillData(const Still *still);
