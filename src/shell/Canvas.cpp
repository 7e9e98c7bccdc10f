#include "shell/Canvas.h"

#include "foundation/Diag.h"
#include "foundation/Memory.h"
#include "foundation/Mutex.h"
#include "foundation/Utility.h"
#include "image/Image.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QRegion>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

struct CanvasSystem {
  QImage *surface; // Format_RGB32 over the pels; its row r is canvas row r
};

static void freeCanvasParts(Canvas *canvas) {
  if (canvas->system) {
    delete canvas->system->surface;
    memFree(canvas->system);
  }
  memFree(canvas->hit);
  memFree(canvas->pels);
  freeMutex(canvas->lock);
  memFree(canvas);
}

// The pels and the surface over them; 0 or -1 after printing the reason.
static int makeCanvasSurface(Canvas *canvas) {
  size_t bytes = static_cast<size_t>(canvas->width) * static_cast<size_t>(canvas->height) * 4;
  canvas->pels = static_cast<uint8_t *>(memAlloc(bytes));
  if (!canvas->pels) {
    std::printf("makeCanvas Not enough memory to create Canvas bitmap\n");
    return -1;
  }
  canvas->system->surface =
      new (std::nothrow) QImage(canvas->pels, canvas->width, canvas->height,
                                qsizetype{canvas->width} * 4, QImage::Format_RGB32);
  if (!canvas->system->surface || canvas->system->surface->isNull()) {
    std::printf("makeCanvas Error trying to create Canvas DC\n");
    return -1;
  }
  return 0;
}

Canvas *makeCanvas(Window *window, int width, int height) {
  if (width <= 0 || height <= 0) return nullptr;
  Canvas *canvas = static_cast<Canvas *>(memAlloc(sizeof(Canvas)));
  if (!canvas) {
    std::printf("makeCanvas could not malloc for Canvas\n");
    return nullptr;
  }
  std::memset(canvas, 0, sizeof *canvas);
  canvas->owner = window;
  canvas->width = width;
  canvas->height = height;
  canvas->bpp = 32;
  canvas->system = static_cast<CanvasSystem *>(memAlloc(sizeof(CanvasSystem)));
  if (!canvas->system) {
    std::printf("makeCanvas could not malloc for Canvas private data\n");
    freeCanvasParts(canvas);
    return nullptr;
  }
  canvas->system->surface = nullptr;
  if (makeCanvasSurface(canvas) < 0) {
    freeCanvasParts(canvas);
    return nullptr;
  }
  canvas->lock = makeMutex(canvas, "Canvas");
  if (!canvas->lock) {
    std::printf("makeCanvas Error trying to create Mutex for Canvas\n");
    freeCanvasParts(canvas);
    return nullptr;
  }
  fillCanvas(canvas, 0xFFFFFF);
  return canvas;
}

void freeCanvas(Canvas *canvas) {
  if (canvas) freeCanvasParts(canvas);
}

void fillCanvas(Canvas *canvas, uint32_t colour) {
  if (!canvas) return;
  if (canvas->bpp < 32 || canvas->bpp > 39) std::printf("fillCanvas does not have 4-byte pels\n");
  // Bytes blue, green, red, 0 are the little-endian word 0x00RRGGBB.
  uint32_t pel = colour & 0xFFFFFF;
  size_t count = static_cast<size_t>(canvas->width) * static_cast<size_t>(canvas->height);
  uint32_t *out = reinterpret_cast<uint32_t *>(canvas->pels);
  for (size_t i = 0; i < count; i++) out[i] = pel;
}

void fillCanvasAround(Canvas *canvas, uint32_t colour, int x, int y, int width, int height) {
  if (!canvas) return;
  uint32_t pel = colour & 0xFFFFFF;
  int64_t x0 = std::clamp<int64_t>(x, 0, canvas->width);
  int64_t x1 = std::clamp<int64_t>(int64_t{x} + std::max(width, 0), x0, canvas->width);
  int64_t y0 = std::clamp<int64_t>(y, 0, canvas->height);
  int64_t y1 = std::clamp<int64_t>(int64_t{y} + std::max(height, 0), y0, canvas->height);
  uint32_t *pels = reinterpret_cast<uint32_t *>(canvas->pels);
  for (int64_t j = 0; j < canvas->height; j++) {
    uint32_t *row = pels + j * canvas->width;
    if (j < y0 || j >= y1) {
      std::fill(row, row + canvas->width, pel);
      continue;
    }
    std::fill(row, row + x0, pel);
    std::fill(row + x1, row + canvas->width, pel);
  }
}

// The part of an image that lands on the canvas: image columns i0..i1 and
// rows j0..j1, inclusive.
struct Clip {
  int64_t i0, i1, j0, j1;
};

static bool clipCanIm(const Canvas *canvas, const Image *image, int x, int y, Clip *c) {
  c->i0 = x < 0 ? -static_cast<int64_t>(x) : 0;
  c->j0 = y < 0 ? -static_cast<int64_t>(y) : 0;
  c->i1 = std::min<int64_t>(static_cast<int64_t>(image->x) - 1, int64_t{canvas->width} - x - 1);
  c->j1 = std::min<int64_t>(static_cast<int64_t>(image->y) - 1, int64_t{canvas->height} - y - 1);
  return c->i0 <= c->i1 && c->j0 <= c->j1;
}

// An image pel (bytes T, R, G, B) as a canvas pel (bytes B, G, R, 0): the
// little-endian word 0xBBGGRRTT becomes 0x00RRGGBB. Shifts and masks rather
// than a byte swap, so that the compiler vectorises it.
static inline uint32_t opaquePel(uint32_t p) {
  return p >> 24 | ((p >> 8) & 0xFF00) | ((p << 8) & 0xFF0000);
}

// One canvas channel c under an image channel v of transparency t.
static inline uint32_t blendChannel(uint32_t c, uint32_t v, uint32_t t) {
  return (t * c + (255 - t) * v + 127) / 255;
}

// Draws one image pel onto one canvas pel, with floor d under its
// transparency; false when the pel is skipped (transparent white).
static inline bool drawPel(uint32_t p, uint32_t *out, uint32_t d) {
  uint32_t t = std::max(p & 0xFF, d);
  if (t == 0) {
    *out = opaquePel(p);
    return true;
  }
  if (p == 0xFFFFFFFF) return false;
  uint32_t c = *out;
  uint32_t b = blendChannel(c & 0xFF, p >> 24, t);
  uint32_t g = blendChannel((c >> 8) & 0xFF, (p >> 16) & 0xFF, t);
  uint32_t r = blendChannel((c >> 16) & 0xFF, (p >> 8) & 0xFF, t);
  *out = b | g << 8 | r << 16;
  return true;
}

#if defined(__SSE2__)
// Four opaque pels at once, as opaquePel does for one.
static inline __m128i opaquePels(__m128i p) {
  __m128i b = _mm_srli_epi32(p, 24);
  __m128i g = _mm_and_si128(_mm_srli_epi32(p, 8), _mm_set1_epi32(0xFF00));
  __m128i r = _mm_and_si128(_mm_slli_epi32(p, 8), _mm_set1_epi32(0xFF0000));
  return _mm_or_si128(_mm_or_si128(b, g), r);
}

// Draws the eight pels when all are opaque; false, with nothing written, when
// one is not.
static inline bool drawOpaqueEight(const uint32_t *in, uint32_t *out) {
  __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
  __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 4));
  __m128i ts = _mm_and_si128(_mm_or_si128(lo, hi), _mm_set1_epi32(0xFF));
  if (_mm_movemask_epi8(_mm_cmpeq_epi32(ts, _mm_setzero_si128())) != 0xFFFF) return false;
  _mm_storeu_si128(reinterpret_cast<__m128i *>(out), opaquePels(lo));
  _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 4), opaquePels(hi));
  return true;
}
#else
static inline bool drawOpaqueEight(const uint32_t *in, uint32_t *out) {
  uint32_t ts = 0;
  for (int k = 0; k < 8; k++) ts |= in[k] & 0xFF;
  if (ts != 0) return false;
  for (int k = 0; k < 8; k++) out[k] = opaquePel(in[k]);
  return true;
}
#endif

// Draws n pels of one row. At full opacity, runs of eight opaque pels (a
// rendered view is nothing else) are converted eight at a time, so that a
// frame costs about a memory copy.
static void drawCanImRow(const uint32_t *in, uint32_t *out, uint64_t *hits, int64_t n, uint32_t d,
                         uint64_t hit) {
  int64_t i = 0;
  if (d == 0 && !hits) {
    for (; i + 8 <= n; i += 8) {
      if (drawOpaqueEight(in + i, out + i)) continue;
      for (int k = 0; k < 8; k++) drawPel(in[i + k], out + i + k, d);
    }
  }
  for (; i < n; i++) {
    if (drawPel(in[i], out + i, d) && hits) hits[i] = hit;
  }
}

// In test mode, checks that a row's write positions lie in the canvas.
static void checkCanImRow(const Canvas *canvas, int64_t first, int64_t count) {
  int64_t end = int64_t{canvas->width} * canvas->height;
  if (first < 0 || first >= end)
    std::printf("drawCanIm bad offset %d in 0->%d\n", static_cast<int>(first),
                static_cast<int>(end));
  int64_t last = first + count - 1;
  if (last < 0 || last >= end)
    std::printf("drawCanIm bad offset %d in 0->%d\n", static_cast<int>(last),
                static_cast<int>(end));
}

int drawCanIm(Canvas *canvas, const Image *image, int x, int y, int opacity, uint64_t hit) {
  if (!canvas || !image || image->format != TRGB32 || image->bpp != 4 || opacity < 0 ||
      opacity > 100)
    return -2;
  lockMutex(canvas->lock);
  Clip c;
  if (!clipCanIm(canvas, image, x, y, &c)) {
    unlockMutex(canvas->lock);
    return 1;
  }
  uint32_t d = static_cast<uint32_t>(255 - (opacity * 255 + 50) / 100);
  uint64_t *hits = hit ? canvas->hit : nullptr;
  int64_t n = c.i1 - c.i0 + 1;
  for (int64_t j = c.j0; j <= c.j1; j++) {
    const uint32_t *in = reinterpret_cast<const uint32_t *>(image->pels) + j * image->x + c.i0;
    int64_t at = (j + y) * canvas->width + (c.i0 + x);
    if (DiagTest) checkCanImRow(canvas, at, n);
    uint32_t *out = reinterpret_cast<uint32_t *>(canvas->pels) + at;
    drawCanImRow(in, out, hits ? hits + at : nullptr, n, d, hit);
  }
  unlockMutex(canvas->lock);
  return 0;
}

int addCanvasHitArray(Canvas *canvas) {
  if (!canvas) return -2;
  lockMutex(canvas->lock);
  int rc = 0;
  if (canvas->hit) {
    rc = -4;
  } else {
    size_t count = static_cast<size_t>(canvas->width) * static_cast<size_t>(canvas->height);
    canvas->hit = static_cast<uint64_t *>(memAlloc(count * sizeof(uint64_t)));
    if (canvas->hit) {
      std::memset(canvas->hit, 0, count * sizeof(uint64_t));
    } else {
      std::printf("Could not malloc for Canvas hit array\n");
      rc = -3;
    }
  }
  unlockMutex(canvas->lock);
  return rc;
}

int getCanvasDims(Canvas *canvas, double *diagonal, double *width, double *height) {
  if (!canvas) return -2;
  double w = canvas->width, h = canvas->height;
  if (diagonal) *diagonal = std::sqrt(w * w + h * h);
  if (width) *width = w;
  if (height) *height = h;
  return 0;
}

int getCanvasRatio(Canvas *canvas, int *x, int *y) {
  if (!canvas) return -2;
  int g = getGcd(canvas->width, canvas->height);
  if (g <= 0) g = 1;
  if (x) *x = canvas->width / g;
  if (y) *y = canvas->height / g;
  return 0;
}

void setCanvasDotsPerInch(Canvas *canvas, double dpi) {
  if (!canvas || !(dpi > 0)) return;
  int dotsPerMetre = static_cast<int>(std::lround(dpi / 0.0254));
  canvas->system->surface->setDotsPerMeterX(dotsPerMetre);
  canvas->system->surface->setDotsPerMeterY(dotsPerMetre);
}

QImage *getCanvasDC(Canvas *canvas) {
  return canvas ? canvas->system->surface : nullptr;
}

// Copies canvas rows top-down and opaque: row count rows from the top of
// r, each into the start of out rows stride bytes apart.
static void copyCanvasRows(const Canvas *canvas, const QRect &r, uint8_t *out, qsizetype stride) {
  const uint32_t *pels = reinterpret_cast<const uint32_t *>(canvas->pels);
  for (int row = 0; row < r.height(); row++) {
    int64_t canvasRow = int64_t{canvas->height} - 1 - (r.top() + row);
    const uint32_t *in = pels + canvasRow * canvas->width + r.left();
    uint32_t *to = reinterpret_cast<uint32_t *>(out + row * stride);
    int i = 0;
#if defined(__SSE2__)
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    for (; i + 4 <= r.width(); i += 4)
      _mm_storeu_si128(
          reinterpret_cast<__m128i *>(to + i),
          _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i)), opaque));
#endif
    for (; i < r.width(); i++) to[i] = in[i] | 0xFF000000;
  }
}

// The image the painter paints into when the canvas rectangle r may be
// written straight into it: a 32-bit image (a raster window's backing
// store) at one device pel per canvas pel, reached by a whole-pel offset
// (into *at), with no clip of the painter's own and r wholly within the
// window's part of it. Null otherwise.
static QImage *findDirectTarget(QPainter *painter, const QRect &r, QRect *at) {
  QPaintDevice *device = painter->device();
  if (!device || device->devType() != QInternal::Image || painter->hasClipping()) return nullptr;
  QImage *target = static_cast<QImage *>(device);
  QImage::Format f = target->format();
  if (f != QImage::Format_RGB32 && f != QImage::Format_ARGB32 &&
      f != QImage::Format_ARGB32_Premultiplied)
    return nullptr;
  QTransform t = painter->deviceTransform();
  if (target->devicePixelRatio() != 1 || t.type() > QTransform::TxTranslate ||
      t.dx() != std::floor(t.dx()) || t.dy() != std::floor(t.dy()))
    return nullptr;
  *at = r.translated(static_cast<int>(t.dx()), static_cast<int>(t.dy()));
  QRegion system = painter->paintEngine() ? painter->paintEngine()->systemClip() : QRegion();
  if (!target->rect().contains(*at) || (!system.isEmpty() && !(QRegion(*at) - system).isEmpty()))
    return nullptr;
  return target;
}

int paintCanvas(Canvas *canvas, QPainter *painter, int left, int top, int width, int height) {
  if (!canvas || !painter) return -2;
  if (!painter->isActive()) return -1;
  QRect r = QRect(left, top, width, height).intersected(QRect(0, 0, canvas->width, canvas->height));
  if (r.isEmpty()) return 0;
  // Straight into the window's backing store where it can be: a frame is
  // then read and written once on its way to the screen.
  QRect at;
  if (QImage *target = findDirectTarget(painter, r, &at)) {
    uint8_t *out = const_cast<uint8_t *>(target->constScanLine(at.top())) + at.left() * 4;
    lockMutex(canvas->lock);
    copyCanvasRows(canvas, r, out, target->bytesPerLine());
    unlockMutex(canvas->lock);
    return 0;
  }
  // Rows are turned top-down into a copy; the unused byte is made opaque so
  // that no drawing path reads it as alpha.
  QImage copy(r.width(), r.height(), QImage::Format_RGB32);
  if (copy.isNull()) return -1;
  lockMutex(canvas->lock);
  copyCanvasRows(canvas, r, copy.bits(), copy.bytesPerLine());
  unlockMutex(canvas->lock);
  // The painter counts layout units; the canvas the device's pels.
  double ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1;
  copy.setDevicePixelRatio(ratio);
  painter->drawImage(QPointF(r.left() / ratio, r.top() / ratio), copy);
  return 0;
}
