// The view renderer: turns a view's still, stance and enhancement into the
// pels of an image. drawPanViewInset splits the image into bands of rows and
// renders them on parallel threads, one per core (32 at most), two threads
// sharing the rows of two bands so that they end together. Each pel is
// mapped to a direction (for a 360-degree still through the view's
// projection), the direction to a point of the still, and the point is
// sampled bilinearly; points outside the still get the filler colour, points
// outside the fisheye's circle the view's background. A smooth view
// (PanView.smooth) of a 360-degree still samples each pel whose footprint
// spans more than about 1.4 still pels from the pre-averaged copies of the
// still (image/Levels.h) nearest its size: where the view is drawn in
// interpolated blocks (most of it) the two nearest blended (trilinear), pel
// by pel the nearer. The same pass draws grid lines and applies the colour
// table or the saturation.
#pragma once

#include <atomic>
#include <cstdint>

struct Image;
struct ImageLevels;
struct PanView;

// The most rendering threads of one drawing.
#define RENDER_MAX_SLICES 32

// Fill of a point outside the still, (R, G, B); yellow in test mode.
#define RENDER_FILLER 0x909090u
#define RENDER_FILLER_TEST 0xFFFF00u
// Grid lines and the major lines (latitude -90, 0, 90; longitude -180, -90,
// 0, 90 after the still's bearing).
#define RENDER_GRID 0xC8B428u
#define RENDER_GRID_MAJOR 0xE64128u

// What the slices of one rendering share, found once before the threads
// start (the still keeps its angles of view lazily, so the threads only read).
struct RenderBasis {
  double ravx, ravy;         // the still's angles of view, degrees
  double paovx, paovy;       // the view's planar angles of view, degrees
  double focal35;            // the still's 35 mm-equivalent focal length, or NaN
  const ImageLevels *levels; // the still's pre-averaged copies for a smooth view, or null
};

// The shared values of a rendering of the view, levels null. Returns 0, or
// the negative code of getStillRAVs (-1 too when the angles are not above 0)
// or getPanViewPAOVs.
int findRenderBasis(const PanView *view, RenderBasis *basis);

// The bands of rows (of a fixed height) that two slices share: one takes
// them from the first on, the other from the last back, until they meet, so
// that neither idles while the other still has rows to render (the cost of
// a view's rows is far from even: minified rows about a pole sample two
// copies of the still).
struct RenderBandQueue {
  std::atomic<uint64_t> untaken; // bands not taken yet: from the low half up to below the high
};

// One band of rows for one thread.
struct PanViewSlice {
  int32_t number;                     // slice number, from 0
  PanView *view;                      // read only, but for the centre pel
  Image *image;                       // the picture rendered into
  int32_t first;                      // first row (rows count from the bottom)
  int32_t rows;                       // number of rows
  int32_t latspacing;                 // degrees between latitude lines, 0 for none
  int32_t lonspacing;                 // degrees between longitude lines, 0 for none
  int32_t fillers;                    // out: filler pels written by this slice
  std::atomic<unsigned char> *report; // shared "first filler reported" flag, or null
  const RenderBasis *basis;           // shared values, or null to find them here
  int32_t rc;              // out: 0 rendered; -3 no memory, or the code of a missing basis
  RenderBandQueue *shared; // the bands of first .. first + rows - 1 shared with a
                           // second slice, or null for rows this slice renders alone
  bool fromlast;           // with shared: this slice takes the bands from the last back
};

// Renders the view's still into image (any size) with the given grid
// spacings in whole degrees. Holds the still mutex throughout; records
// drawtime, fillercount, firstfill (test mode: the first filler pel was
// reported), pelstep and the centre pel in the view. Returns 0; -2 for a
// null view, spacings that are not whole, or a view without a still or
// still image ("drawPanViewInset missing Still"); -1 without an application
// base; the negative code of getStillRAVs (a projection not yet decided) or
// getPanViewPAOVs (no canvas), with nothing rendered; -3 when a band could
// not be rendered for want of memory.
int drawPanViewInset(PanView *view, Image *image, double latspacing, double lonspacing);

// Renders one band; the body of a rendering thread. A band outside the image
// prints "drawPanViewInsetSlice bad start, rows: %d, %d\n" and renders nothing.
void drawPanViewInsetSlice(PanViewSlice *slice);

// Splits rows among min(cores, 32, rows) bands of rows / n rows, the last
// taking the rest. At half resolution (pelstep 2) every band but the first
// starts on an even row, so none copies a row another thread writes. Writes
// the first row and row count of each band; returns the number of bands.
int getPanViewSlices(int rows, int cores, int pelstep, int32_t *first, int32_t *count);

// The pre-averaged copies (image/Levels.h, count of them made) that a
// smooth view samples for a pel whose neighbours across and up show still
// points (ax, ay) and (ux, uy) still pels away: *level the copy (0 the
// still itself) and *weight the part of the next coarser copy blended in,
// 0 to 255 in 256ths. The level of detail grows with log2 of the
// footprint's size, mostly its longer axis.
void chooseRenderLevels(float ax, float ay, float ux, float uy, int count, int *level, int *weight);

// Lets the renderer use the processor's wider vector units when it has them
// (the default); false keeps it to the plain path on any processor.
void allowRenderVectorUnits(bool allow);

// Table-driven asin and atan2 in degrees, within one table step (0.007 and
// 0.003 degrees). x is taken within [-1, 1].
float asinDegFast(float x);
float atan2DegFast(float y, float x);
