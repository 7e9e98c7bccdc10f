#include "shell/Font.h"

#include "foundation/Diag.h"
#include "foundation/Memory.h"
#include "foundation/Mutex.h"
#include "foundation/Utility.h"
#include "shell/Canvas.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

// At most this many characters of the face name reach the font system.
static const int FACE_REACH = 31;

struct FontSystem {
  QFont *font; // the font made for the canvas
  int matched; // 0 the face asked for, 1 a stand-in
};

Font *makeFont(void *owner, const char *face, int points, int style) {
  Font *font = static_cast<Font *>(memAlloc(sizeof(Font)));
  if (!font) {
    std::printf("Could not malloc for Font\n");
    return nullptr;
  }
  std::memset(font, 0, sizeof *font);
  font->owner = owner;
  font->points = points;
  font->style = style;
  copyChars(font->face, face, sizeof font->face);
  return font;
}

static void dropFontSystem(Font *font) {
  if (!font->system) return;
  delete font->system->font;
  memFree(font->system);
  font->system = nullptr;
}

void freeFont(Font *font) {
  if (!font) return;
  dropFontSystem(font);
  memFree(font);
}

// Points to pels as the platform's multiply-divide does: rounded half away
// from zero.
static int getFontPels(int points, int dpi) {
  long long n = static_cast<long long>(points) * dpi;
  long long q = (std::llabs(n) + 36) / 72;
  return static_cast<int>(n < 0 ? -q : q);
}

// Weight and attributes from the style flags; later weight flags win.
static void setFontStyle(QFont *qf, int style) {
  qf->setWeight(QFont::Normal);
  if (style & FONT_LIGHT) qf->setWeight(QFont::Light);
  if (style & FONT_NORMAL) qf->setWeight(QFont::Normal);
  if (style & FONT_BOLD) qf->setWeight(QFont::Bold);
  if (style & FONT_HEAVY) qf->setWeight(QFont::Black);
  qf->setItalic((style & FONT_ITALIC) != 0);
  qf->setUnderline((style & FONT_UNDERLINE) != 0);
  qf->setStrikeOut((style & FONT_STRIKEOUT) != 0);
}

// A new platform font for the canvas; sets font->system or returns -1.
static int makeFontSystem(Font *font, Canvas *canvas) {
  char face[FACE_REACH + 1];
  copyChars(face, font->face, sizeof face);
  QString family = QString::fromUtf8(face);
  int matched = 0;
  if (!QFontDatabase::hasFamily(family)) {
    if (Diag) std::printf("Unable to match font %s\n", font->face);
    family = QStringLiteral("sans-serif");
    matched = 1;
  }
  FontSystem *fs = static_cast<FontSystem *>(memAlloc(sizeof(FontSystem)));
  if (!fs) return -1;
  fs->font = new (std::nothrow) QFont(family);
  if (!fs->font) {
    memFree(fs);
    return -1;
  }
  if (matched) fs->font->setStyleHint(QFont::SansSerif);
  int pels = std::abs(getFontPels(font->points, getCanvasDC(canvas)->logicalDpiY()));
  fs->font->setPixelSize(pels > 0 ? pels : 1);
  setFontStyle(fs->font, font->style);
  fs->matched = matched;
  font->system = fs;
  return matched;
}

int matchFont(Font *font, Canvas *canvas) {
  if (!font || !canvas) return -1;
  // Fonts can only be had once the application object exists.
  if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) return -1;
  if (canvas != font->canvas) {
    dropFontSystem(font);
    font->canvas = canvas;
  } else if (font->system) {
    return font->system->matched;
  }
  return makeFontSystem(font, canvas);
}

int getFontMetric(Font *font, Canvas *canvas, int kind) {
  if (kind < FONT_HEIGHT || kind > FONT_MAXIMUM_WIDTH) return -2;
  int rc = matchFont(font, canvas);
  if (rc < 0) return rc;
  QFontMetrics fm(*font->system->font, getCanvasDC(canvas));
  switch (kind) {
  case FONT_HEIGHT:
    return fm.ascent() + fm.descent();
  case FONT_ASCENT:
    return fm.ascent();
  case FONT_DESCENT:
    return fm.descent();
  case FONT_AVERAGE_WIDTH:
    return fm.averageCharWidth();
  default:
    return fm.maxWidth();
  }
}

int getFontTextSize(Font *font, Canvas *canvas, const char *text, int *width, int *height) {
  if (!text || matchFont(font, canvas) < 0) return -1;
  QFontMetrics fm(*font->system->font, getCanvasDC(canvas));
  if (width) *width = fm.horizontalAdvance(QString::fromUtf8(text));
  if (height) *height = fm.ascent() + fm.descent();
  return 0;
}

// True when text of width w and height h with its baseline at row y (from the
// bottom) and descent desc has any part on the canvas.
static bool isFontTextShown(const Canvas *canvas, int x, int y, int desc, int w, int h) {
  long long bottom = static_cast<long long>(y) - desc;
  long long right = static_cast<long long>(x) + w;
  return x < canvas->width && bottom < canvas->height && right > 0 && bottom + h > 0;
}

// Paints the text on the canvas surface. The surface holds the rows bottom-up,
// so the painter works in the window's top-down coordinates through a flip.
static int paintFontText(Font *font, Canvas *canvas, int x, int y, const QString &text,
                         uint32_t colour) {
  QPainter painter;
  if (!painter.begin(getCanvasDC(canvas))) return -1;
  painter.setTransform(QTransform(1, 0, 0, -1, 0, canvas->height));
  painter.setFont(*font->system->font);
  painter.setPen(QColor((colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF));
  painter.setBackgroundMode(Qt::TransparentMode);
  painter.drawText(QPointF(x, static_cast<double>(canvas->height) - y), text);
  return painter.end() ? 0 : -1;
}

// Measures and paints the text in a matched font; 0 drawn, 1 off the canvas.
static int drawMatchedText(Font *font, Canvas *canvas, int x, int y, const char *text,
                           uint32_t colour) {
  QString line = QString::fromUtf8(text);
  QFontMetrics fm(*font->system->font, getCanvasDC(canvas));
  int w = fm.horizontalAdvance(line);
  if (!isFontTextShown(canvas, x, y, fm.descent(), w, fm.ascent() + fm.descent())) return 1;
  return paintFontText(font, canvas, x, y, line, colour);
}

int drawFontText(Font *font, Canvas *canvas, int x, int y, const char *text, uint32_t colour) {
  if (!canvas) return -2;
  lockMutex(canvas->lock);
  int rc = matchFont(font, canvas);
  if (rc >= 0) rc = text ? drawMatchedText(font, canvas, x, y, text, colour) : -1;
  unlockMutex(canvas->lock);
  return rc;
}
