// Font: a face, size and style for writing text on a canvas. The platform font
// is made on first use with a canvas and made again for each new canvas.
#pragma once

#include <cstdint>

struct Canvas;
struct FontSystem;

// Style flags; for the weight the last flag set in this order wins.
#define FONT_LIGHT 1       // weight 300
#define FONT_NORMAL 2      // weight 400, the default
#define FONT_BOLD 4        // weight 700
#define FONT_HEAVY 8       // weight 900
#define FONT_UPRIGHT 16    // not italic, the default
#define FONT_ITALIC 32     // italic
#define FONT_UNDERLINE 64  // underlined
#define FONT_STRIKEOUT 128 // struck out

// Metric kinds for getFontMetric.
#define FONT_HEIGHT 1
#define FONT_ASCENT 2
#define FONT_DESCENT 3
#define FONT_AVERAGE_WIDTH 4
#define FONT_MAXIMUM_WIDTH 5

struct Font {
  void *owner;        // not used
  int32_t points;     // size in points
  int32_t style;      // style flags
  char face[51];      // face name, at most 50 characters
  FontSystem *system; // the platform font, made on demand, owned
  Canvas *canvas;     // the canvas the platform font was last made for
};

// A font of the face (cut to 50 characters), points and style flags; null
// after printing "Could not malloc for Font".
Font *makeFont(void *owner, const char *face, int points, int style);

// Deletes the platform font and frees the record. Null is ignored.
void freeFont(Font *font);

// Makes the platform font for the canvas unless it was made for that canvas
// already: the size in pels is points * the canvas's vertical pels per inch /
// 72. Returns 0; 1 when the face is not on this machine and a close sans face
// stands in ("Unable to match font %s" with Diag); -1 for a null argument.
int matchFont(Font *font, Canvas *canvas);

// The font's height (FONT_HEIGHT), ascent, descent, average or maximum
// character width in canvas pels. Returns the value, -2 for another kind, -1
// when it cannot be had.
int getFontMetric(Font *font, Canvas *canvas, int kind);

// The width and height in pels of the text (UTF-8) drawn in the font; either
// out may be null. Returns 0, or -1 when it cannot be had.
int getFontTextSize(Font *font, Canvas *canvas, const char *text, int *width, int *height);

// Draws the text (UTF-8) in the colour 0xRRGGBB on a transparent background
// with its left end at x and its baseline on canvas row y counted from the
// bottom, under the canvas lock. Returns 0 drawn, 1 when no part of it could
// show on the canvas, -1 when it cannot be drawn, -2 for a null canvas.
int drawFontText(Font *font, Canvas *canvas, int x, int y, const char *text, uint32_t colour);
