// Canvas: the off-screen picture of one window, exactly the size of its
// client area. The view engine fills it, blends images onto it and writes text
// on it; the window copies it to the screen when painted.
//
// Memory layout: width x height pels of 4 bytes, rows bottom-up (row 0 is the
// bottom row of the window), no padding; the bytes of a pel are blue, green,
// red, unused. Colours passed to canvas operations are 0xRRGGBB.
#pragma once

#include <cstdint>

struct Window;
struct Mutex;
struct Image;
struct CanvasSystem;
class QImage;
class QPainter;

struct Canvas {
  Window *owner;        // the window the canvas belongs to, not owned
  int32_t width;        // size in pels, > 0
  int32_t height;       // size in pels, > 0
  uint32_t bpp;         // bits per pel, 32
  uint8_t *pels;        // width * height * 4 bytes, bottom-up rows
  uint64_t *hit;        // width * height hit values, owned, or null
  Mutex *lock;          // "Canvas": held by drawCanIm, text drawing, painting
  CanvasSystem *system; // the drawing surface over pels, owned
};

// A new canvas of width x height white pels (255, 255, 255, 0) without a hit
// array; null when a side is not positive or something cannot be made (the
// reason is printed).
Canvas *makeCanvas(Window *window, int width, int height);

// Frees the hit array, the surface, the pels, the lock and the record. Null is
// ignored.
void freeCanvas(Canvas *canvas);

// Sets every pel to (blue, green, red, 0) of the colour, without the lock.
// Null is ignored.
void fillCanvas(Canvas *canvas, uint32_t colour);

// Sets every pel outside the rectangle of width x height pels whose bottom
// left pel is (x, y) to the colour, as fillCanvas; the pels inside are left
// as they are (a picture about to cover them need not be filled first).
// Null is ignored.
void fillCanvasAround(Canvas *canvas, uint32_t colour, int x, int y, int width, int height);

// Blends a TRGB32 image onto the canvas with its pel (0, 0) on canvas pel
// (x, y), both counted from the bottom left; parts outside are clipped. A
// pel's T byte is its transparency and opacity (0..100 percent) sets a floor
// under it; transparent white pels (all bytes 255) are skipped. When hit is not
// 0 and the canvas has a hit array, hit is stored for every pel drawn. Takes the
// lock. Returns 0 drawn, 1 nothing in range, -2 for a bad argument (null,
// another format, opacity outside 0..100).
int drawCanIm(Canvas *canvas, const Image *image, int x, int y, int opacity, uint64_t hit);

// Gives the canvas a zeroed hit array, under the lock. Returns 0, -2 for a
// null canvas, -4 when it has one already, -3 when out of memory.
int addCanvasHitArray(Canvas *canvas);

// The width, height and diagonal in pels as doubles; any out pointer may be
// null. Returns 0, or -2 for a null canvas (outs untouched).
int getCanvasDims(Canvas *canvas, double *diagonal, double *width, double *height);

// The aspect ratio in lowest terms: width and height divided by their greatest
// common divisor (1920 x 1080 gives 16 and 9). Returns 0, or -2 for a null
// canvas (outs untouched).
int getCanvasRatio(Canvas *canvas, int *x, int *y);

// Sets the resolution text is drawn at, in dots per inch (96 until set); a
// font matched to the canvas before keeps its size. Null is ignored.
void setCanvasDotsPerInch(Canvas *canvas, double dpi);

// The drawing surface over the canvas memory (a Format_RGB32 image whose row r
// is canvas row r, so it shows the window upside down); null for null.
QImage *getCanvasDC(Canvas *canvas);

// Copies the rectangle (left, top, width, height) of the canvas, given in
// canvas pels counted top-down, to the same place on the painter (whose
// layout units may each cover several device pels), under the lock; into a
// window's backing store image it is written directly. Returns 0, -1 when the painter
// is not active, -2 for null arguments.
int paintCanvas(Canvas *canvas, QPainter *painter, int left, int top, int width, int height);
