#include "image/Draw.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

// A colour as the four pel bytes T, R, G, B.
static void setPelBytes(uint8_t *pel, uint32_t colour) {
  pel[0] = static_cast<uint8_t>(colour >> 24);
  pel[1] = static_cast<uint8_t>(colour >> 16);
  pel[2] = static_cast<uint8_t>(colour >> 8);
  pel[3] = static_cast<uint8_t>(colour);
}

static bool isPelColour(const uint8_t *pel, uint32_t colour) {
  uint8_t bytes[4];
  setPelBytes(bytes, colour);
  return std::memcmp(pel, bytes, 4) == 0;
}

int fillImage(Image *image, uint32_t colour) {
  if (!image || !image->pels) return 0;
  invalidateImage(image);
  uint8_t bytes[4];
  setPelBytes(bytes, colour);
  uint64_t count = static_cast<uint64_t>(image->x) * image->y;
  uint8_t *p = image->pels;
  for (uint64_t n = 0; n < count; n++, p += 4) std::memcpy(p, bytes, 4);
  return static_cast<int>(image->y);
}

// True when the box from (x0, y0) to (x1, y1) widened by l on each side misses
// the image.
static bool isBoxOutside(const Image *image, int64_t x0, int64_t y0, int64_t x1, int64_t y1,
                         int64_t l) {
  return std::max(x0, x1) + l < 0 || std::max(y0, y1) + l < 0 || std::min(x0, x1) - l >= image->x ||
         std::min(y0, y1) - l >= image->y;
}

// Bresenham's walk along a line, one point per step.
struct LineWalk {
  int64_t x, y;      // the current point
  int64_t sx, sy;    // +1 or -1 towards the end
  int64_t dx, dy;    // absolute differences
  int64_t err, n, i; // the error term, the major difference, the step count
};

static void startLineWalk(LineWalk *w, int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
  w->x = x0;
  w->y = y0;
  w->dx = std::llabs(x1 - x0);
  w->dy = std::llabs(y1 - y0);
  w->sx = x1 >= x0 ? 1 : -1;
  w->sy = y1 >= y0 ? 1 : -1;
  bool xmajor = w->dx >= w->dy;
  w->n = xmajor ? w->dx : w->dy;
  w->err = 2 * (xmajor ? w->dy : w->dx) - w->n;
  w->i = 0;
}

// Moves to the next point; false after the last one.
static bool stepLineWalk(LineWalk *w) {
  if (w->i >= w->n) return false;
  w->i++;
  bool xmajor = w->dx >= w->dy;
  while (w->err >= 0) {
    w->err -= 2 * w->n;
    if (xmajor)
      w->y += w->sy;
    else
      w->x += w->sx;
  }
  w->err += 2 * (xmajor ? w->dy : w->dx);
  if (xmajor)
    w->x += w->sx;
  else
    w->y += w->sy;
  return true;
}

static bool isInside(const Image *image, int64_t i, int64_t j) {
  return i >= 0 && j >= 0 && i < image->x && j < image->y;
}

int drawImageLine(Image *image, int x0, int y0, int x1, int y1, uint32_t colour) {
  if (!image || !image->pels || isBoxOutside(image, x0, y0, x1, y1, 0)) return 1;
  invalidateImage(image);
  int drawn = 0;
  LineWalk w;
  startLineWalk(&w, x0, y0, x1, y1);
  do {
    if (isInside(image, w.x, w.y)) {
      setPelBytes(getImagePel(image, static_cast<uint32_t>(w.x), static_cast<uint32_t>(w.y)),
                  colour);
      drawn = 1;
    }
  } while (stepLineWalk(&w));
  return drawn ? 0 : 1;
}

// The disc of a thick line around one point; returns true when any of it lies
// inside the image.
static bool paintDisc(Image *image, int64_t cx, int64_t cy, int64_t l, int64_t inner, uint32_t fill,
                      uint32_t edge) {
  bool drawn = false;
  for (int64_t j = -l; j <= l; j++)
    for (int64_t i = -l; i <= l; i++) {
      int64_t d = i * i + j * j;
      if (d > l * l + 2 || !isInside(image, cx + i, cy + j)) continue;
      uint8_t *pel =
          getImagePel(image, static_cast<uint32_t>(cx + i), static_cast<uint32_t>(cy + j));
      drawn = true;
      if (isPelColour(pel, fill)) continue;
      setPelBytes(pel, d > inner ? edge : fill);
    }
  return drawn;
}

int drawImageThickLine(Image *image, int x0, int y0, int x1, int y1, int width, uint32_t fill,
                       uint32_t edge) {
  if (width < 2) return drawImageLine(image, x0, y0, x1, y1, fill);
  int64_t w = width;
  int64_t l = w % 2 ? (w + 1) / 2 - 1 : w / 2;
  int64_t inner = w <= 25 ? (l - 1) * (l - 1) : (l - 2) * (l - 2);
  if (!image || !image->pels || isBoxOutside(image, x0, y0, x1, y1, l)) return 1;
  invalidateImage(image);
  bool drawn = false;
  LineWalk walk;
  startLineWalk(&walk, x0, y0, x1, y1);
  do {
    if (paintDisc(image, walk.x, walk.y, l, inner, fill, edge)) drawn = true;
  } while (stepLineWalk(&walk));
  return drawn ? 0 : 1;
}
