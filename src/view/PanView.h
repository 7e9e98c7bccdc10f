// PanView: one view of one still in one window. It holds where the view looks
// (its stance), the enhancement values and their colour table, the part of
// the window's canvas the picture occupies (the inset) and the bookkeeping of
// drawing and loading, and keeps the stance legal for the still shown.
//
// The view engine runs without a display: it never reaches into the window.
// The window layer tells the view its canvas size and window state through
// setPanViewCanvas; until then the view counts as having no window.
#pragma once

#include "still/Stance.h"
#include "still/Still.h"

#include <cstdint>

struct AppBase;
struct Job;
struct Mutex;
struct ProgressBar;
struct String;
struct Window;

// The still pel at the centre is not known.
#define PANVIEW_UNKNOWN_PEL INT32_MIN

// What the last load loaded (PanView.loadkind).
#define PVT_PERSIST 2

// Enhancement values, each in [-1, 1], 0 meaning no change.
struct enhancement {
  double bright;
  double contrast;
  double warmth;
  double satur;
};

// The background work on a view's picture: its load and its save, each a
// job (platform/Worker.h) that owns what it works on, and what the last load
// came to. The window's thread alone changes these.
struct PanViewLoad {
  Job *loadjob;          // the running load, which owns what it loads, or null
  ProgressBar *pbar;     // the progress dialog of the running load
  int32_t loadkind;      // 0 nothing, 1 starter, 2 last viewed, 3 named file
  int32_t loadresult;    // result of the last load
  int32_t loadfailrc;    // the still's result for a named file that could not be loaded
  String *loadfailname;  // that file, owned, or null
  unsigned char preview; // this load: 0 no preview, 1 showing a reduced preview of the
                         // picture loading, 2 its full picture replaced the preview
  Job *savejob;          // the running save of a picture of this view, or null
  ProgressBar *savebar;  // its progress dialog, or null
};

struct PanView {
  AppBase *appbase;          // the application base, not owned
  PanView *next;             // next view of the application's list, not owned
  Window *window;            // the view's window; closed by the window layer
  Image *drawimage;          // the last rendered inset picture, owned
  unsigned char drawn;       // drawimage shows the current stance, still and inset
  int32_t pelstep;           // render resolution: 1 every pel, 2 one pel per 2 x 2 block
  Still *still;              // the still shown, owned (a hold), or null
  Mutex *mutexstill;         // "PanViewStill": guards still, stillname and madename
  String *stillname;         // full path of the still's file, owned, or null
  String *madename;          // a picture made from a file, with no file of its own (filled,
                             // expanded): the file's path with a suffix before its extension
                             // ("/p/pano_filled.jpg"), owned, or null
  ::stance stance;           // where the view looks
  unsigned char keepcentred; // keep a photograph centred
  ::enhancement enhance;     // brightness, contrast, warmth, saturation
  ::stance drawnstance;      // the stance of the last completed drawing
  int32_t drawnproj;         // the still's proj at the last completed drawing
  double drawnzoom;          // the zoom at the last completed drawing
  int32_t centrepelx;        // still pel at the inset centre, or PANVIEW_UNKNOWN_PEL
  int32_t centrepely;        //
  PanViewLoad load;          // the load and save of its picture
  unsigned char dragging;    // the left button is down on the view
  double dragyaw;            // the direction under the mouse at the press
  double dragpitch;          //
  uint32_t background;       // 0xRRGGBB fill outside the inset
  uint32_t insetx;           // inset size in canvas pels
  uint32_t insety;           //
  int32_t inoffx;            // inset position: columns from the left,
  int32_t inoffy;            // rows from the bottom
  uint32_t lut[256];         // colour table, entries 0x00RRGGBB
  unsigned char jewel;       // lut is not the identity and is applied
  unsigned char inverthide;  // inverts the application's ShowNone for this view
  double drawtime;           // seconds taken by the last rendering
  int32_t fillercount;       // inset pels outside the still in the last rendering
  int32_t cores;             // processor cores for the rendering threads
  int32_t xyerrors;          // out-of-still reports printed by getPanViewXYangles
  unsigned char firstfill;   // the last rendering reported its first filler pel
  unsigned char xytrace;     // print the still pel of the next getPanViewXYangles
  unsigned char popupopen;   // the context menu is open
  unsigned char hascanvas;   // the view has a window with a canvas (setPanViewCanvas)
  int32_t canvasx;           // canvas width in pels
  int32_t canvasy;           // canvas height in pels
  int32_t winstate;          // 0 restored, 1 minimised, 2 maximised, 3 full screen
  int32_t projection;        // how a 360-degree still is shown (view/Projection.h), 0 rectilinear
  unsigned char smooth;      // minified views sample pre-averaged copies of the still
  unsigned char smoothlater; // the copies are made in the background (startImageLevels),
                             // not by the rendering, which samples the full pels till then
  double refitby;            // until this time (getPreciseSeconds) after its window left
                             // full screen or maximised, a photo's zoom is fitted again
                             // whenever the canvas comes back to the restored size; or 0
};

// A new view for the application base: stance, enhancement and inset zero,
// pelstep 1, centre unknown, the "PanViewStill" mutex made, cores the
// processor count, no window yet. Null after "Could not malloc for PanView"
// or "Error trying to make mutexstill for PanView".
PanView *makePanView(AppBase *appbase);

// Stance and enhancement to 0, the identity colour table, drawn cleared.
void initPanView(PanView *view);

// Frees the still hold, the still name, drawimage, the mutex and the record.
// The window is left to the window layer. Null is ignored.
void freePanView(PanView *view);

// Tells the view about its window's canvas: width, height and the window
// state (0 restored, 1 minimised, 2 maximised, 3 full screen). A width or
// height below 1 means the view has no canvas. Clears drawn when anything
// changes.
void setPanViewCanvas(PanView *view, int width, int height, int state);

// True when the view has a canvas at least one pel wide and high.
bool hasPanViewCanvas(const PanView *view);

// 10^power with a canvas, else NaN.
double getPanViewZoom(const PanView *view);

// The planar angles of view of the current power and inset, in degrees.
// Returns 0; -2 without a view, canvas or outputs; the negative result of
// getStillDims or getStillRAVs.
int getPanViewPAOVs(const PanView *view, double *diagonal, double *x, double *y);

// The diagonal of a view paovx by paovy degrees: 2 atan(sqrt(tan^2(x/2) +
// tan^2(y/2))); 0 unless both are above 0.
double xyAOVToDiagAOV(double paovx, double paovy);

// The nominal zoom extremes 2 and 0.1 (1 for a null view).
double getPanViewMaxZoom(const PanView *view);
double getPanViewMinZoom(const PanView *view);

// Replaces the stance and makes it legal; centre unknown, drawn cleared.
void setPanViewStance(PanView *view, ::stance s);

// Adds increments (normalised first) to the stance and makes it legal.
// Nothing without a canvas or still, or when all four are 0.
void movePanViewStance(PanView *view, double dyaw, double dpitch, double droll, double dpower);

// Yaw and pitch to 0 through setPanViewStance, when not already 0.
void setPanViewCentred(PanView *view);

// True with a still and yaw and pitch both exactly 0.
bool isPanViewCentred(const PanView *view);

// Sets pitch (only p in [-90, 90], with a canvas); checked at the next drawing.
void setPanViewPitch(PanView *view, double p);

// Sets power to log10(z) for z > 0; checked at the next drawing.
void setPanViewZoom(PanView *view, double z);

// Zooms so the still fills the canvas across (fitx), up (fity) or covers it
// (both); checked at the next drawing.
void setPanViewZoomFit(PanView *view, bool fitx, bool fity);

// Applies the application's InitZoom setting to a newly loaded still: 1 the
// minimum (power -1), 2 the maximum (power log10 2), 3 100%; 0 and other
// values keep power. Clears drawn in every case.
void applyInitZoom(PanView *view, int initzoom);

// The stance the still's initial view suggests, (0, 0, 0, 0) without one;
// also taken as the drawn stance, with drawn cleared and the centre unknown.
// Views are drawn level, so an initial roll other than 0 is taken as 0 (and
// a console line says so); a roll set any other way is still refused by
// checkPanView.
void resetPanViewStance(PanView *view);

// All four stance values 0.
void zeroPanViewStance(PanView *view);

// Sets drawn.
void setPanViewDrawn(PanView *view, bool flag);

// True when the whole still fits a restored window at the current zoom;
// never for a 360-degree still in a projection other than the rectilinear.
bool isPanViewShowingAll(const PanView *view);

// True while a load runs (load.loadjob is not null).
bool isPanViewLoading(const PanView *view);

// Makes the stance legal for the still, canvas and window state, and sets the
// inset. Returns 0; -1 for a non-zero roll (nothing changes); -2 without a
// canvas, still or image; the negative result of getStillDims or getStillRAVs.
int checkPanView(PanView *view);

// The zoom half of checkPanView: pulls power within the still's limits and
// sets the inset (letterboxed for a picture in a maximised window). A
// 360-degree still in a wide projection (stereographic, fisheye) may be
// zoomed out until the canvas width reaches getWidestPlaneRadius on either
// side of the centre; the partial sphere's own limit then does not apply,
// and its missing top may come into sight as filler. Returns
// 0; -2 without a canvas, still or image; the negative result of getStillDims
// or getStillRAVs (then nothing changes).
int checkPanViewPower(PanView *view);

// Clamps settings values: yaw and roll to [-180, 180], pitch to [-90, 90],
// power to [-2, 2]; each enhancement to [-1, 1]. A NaN becomes the lower bound.
void clampStance(::stance *s);
void clampEnhance(::enhancement *e);

// True when all four values are equal (a NaN makes them unequal).
bool isStanceEqual(const ::stance *a, const ::stance *b);
