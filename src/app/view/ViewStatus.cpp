/*
 * Measures the view once into a StatusFrame, asks makeStatusLines for each block's text, then
 * places, sizes and draws each block as a tinted box with its lines on the canvas. Each public
 * call makes its own status font, matches it to the canvas before measuring anything, and frees it
 * before returning. getPanViewStatusBoxes and addPanViewStatus both go through fitBlock and
 * placeBlock, so the boxes reported are the boxes drawn. Blocks run from STATUS_VIEW to
 * STATUS_ALERT; a block with no lines, or a view or image block too big for the inset, is left
 * out.
 */
#include "app/view/ViewStatus.h"

#include "app/AppBase.h"
#include "app/view/ViewStatusLines.h"
#include "foundation/Diag.h"
#include "foundation/Memory.h"
#include "foundation/String.h"
#include "foundation/Utility.h"
#include "geo/Geography.h"
#include "image/Draw.h"
#include "image/Image.h"
#include "shell/Canvas.h"
#include "shell/Font.h"
#include "shell/Window.h"
#include "still/Still.h"
#include "view/PanView.h"
#include "view/ViewGeometry.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

// Output longer than 1199 bytes is cut short by vsnprintf; an encoding failure gives an empty
// string instead.
std::string textf(const char *format, ...) {
  char buffer[1200];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return n < 0 ? std::string() : std::string(buffer);
}

std::string trimmed(double value, int decimals) {
  char buffer[25];
  return formatTrimmed(buffer, value, decimals);
}

// getGeographyType returns 0 for a coordinate format it does not handle, and then no text is made.
String *formatAppLocation(const AppBase *app, double lat, double lon) {
  if (!app) return nullptr;
  int type = getGeographyType(app->degreesDec);
  if (!type) return nullptr;
  return geography(LatLon{lat, lon}, type);
}

namespace {

// Fills the frame: the canvas, the margins, the font's measures and the
// still's and view's angles. Returns 0 or the failure.
int setStatusFrame(PanView *view, Font *font, StatusFrame *f) {
  // A view without window, canvas, application or still yields -2 before any field is filled.
  if (!view || !view->window || !view->window->canvas || !view->appbase || !view->still) return -2;
  f->view = view;
  f->app = view->appbase;
  f->canvas = view->window->canvas;
  f->cw = f->canvas->width;
  f->ch = f->canvas->height;
  if (isStillSphere(view->still)) {
    f->left = f->bottom = f->right = f->top = 0;
  } else {
    // Rows count from the bottom, so bottom and top are the bands below and above the inset. A
    // 1000×800 canvas with a 900×700 inset at offset (40, 60) gives left 40, right 60, bottom 60
    // and top 40.
    f->left = view->inoffx;
    f->bottom = view->inoffy;
    f->right = f->cw - static_cast<int>(view->insetx) - view->inoffx;
    f->top = f->ch - static_cast<int>(view->insety) - view->inoffy;
  }
  // The font must be matched to this canvas before its ascent and descent are read; the pitch adds
  // one pel between lines.
  if (matchFont(font, f->canvas) < 0) return -3;
  f->asc = getFontMetric(font, f->canvas, FONT_ASCENT);
  f->desc = getFontMetric(font, f->canvas, FONT_DESCENT);
  f->pitch = f->asc + f->desc + 1;
  f->f35 = getStillFocal35(view->still);
  int rc = getStillDims(view->still, &f->sd, &f->sx, &f->sy);
  if (rc < 0) return rc;
  rc = getStillRAVs(view->still, &f->ravdiag, &f->ravx, &f->ravy);
  if (rc < 0) return rc;
  if (DiagTest && f->ravdiag == 0) std::printf("!!! %g %g %g \n", f->ravdiag, f->ravx, f->ravy);
  // Unknown view angles become 0 rather than failing the frame, so the status still draws.
  if (getPanViewPAOVs(view, &f->paov, &f->paovx, &f->paovy) != 0) f->paov = f->paovx = f->paovy = 0;
  noteCaller("addPanViewStatus", "addPanViewStatus", __LINE__);
  if (getPanViewMAOVs(view, &f->maov, &f->maovx, &f->maovy) != 0) f->maov = f->maovx = f->maovy = 0;
  return 0;
}

// Where a block goes and how it looks.
struct BlockPlace {
  int x, y;          // the box's bottom-left corner
  uint32_t colour;   // the box's colour
  int opacity;       // percent
  int baseline;      // the first line's baseline
  const char *error; // printed in test mode when a line cannot be drawn
};

BlockPlace placeBlock(const StatusFrame &f, int block, int wmax, int n) {
  // Box height is n pitches plus one pel. A right-hand box, wmax + 10 wide, ends at the inset's
  // right edge. lowBaseline puts the last line just above the bottom margin: pitch 15, ascent 12,
  // n 3 and bottom 0 give baselines 34, 19 and 4. topBaseline puts the first line against the top
  // margin: canvas height 600, descent 3 and top 0 give 588, whose ascent of 12 reaches 600, the
  // box's top.
  int height = n * f.pitch + 1;
  int rightX = f.cw - wmax - f.right - 10;
  int lowBaseline = n * f.pitch + f.bottom - f.asc + 1;
  int topBaseline = f.ch + f.desc - f.top - f.pitch;
  // Any block number other than the three named ones, STATUS_ALERT among them, takes the top-left
  // place.
  switch (block) {
  case STATUS_VIEW:
    return {rightX, f.ch - height - f.top, 0xFFFFFF, 55, topBaseline, "Status 3 text draw rc=%d\n"};
  case STATUS_IMAGE:
    return {rightX, f.bottom, 0xFFFFFF, 55, lowBaseline, "Status2 text draw rc=%d\n"};
  case STATUS_TEST:
    return {f.left, f.bottom,    isStatusTestColouring() ? 0xBE9B52u : 0xCCCC00u,
            65,     lowBaseline, "Status3 text draw rc=%d\n"};
  default:
    return {f.left, f.ch - height - f.top, 0xCCCC00, 85, topBaseline, "Status A text draw rc=%d\n"};
  }
}

// The pale box behind a block; skipped when its picture cannot be made.
void drawBlockBox(const StatusFrame &f, const BlockPlace &p, int width, int height) {
  // Drawn at p.opacity percent, so the picture shows through the tint.
  Image *box = makeImage(nullptr, nullptr, TRGB32, width, height);
  if (!box) return;
  fillImage(box, p.colour);
  drawCanIm(f.canvas, box, p.x, p.y, p.opacity, 0);
  freeImage(box);
}

// Where the block of these lines goes, and its box's width; false when it
// has no lines or does not fit.
bool fitBlock(const StatusFrame &f, Font *font, int block, const std::vector<std::string> &lines,
              BlockPlace *p, int *width) {
  // The box is 10 pels wider than the widest line, leaving 5 on each side of text drawn at x + 5.
  int wmax = 0, n = static_cast<int>(lines.size());
  for (const std::string &line : lines) {
    int w = 0;
    getFontTextSize(font, f.canvas, line.c_str(), &w, nullptr);
    if (w > wmax) wmax = w;
  }
  if (n == 0) return false;
  // The two right-hand blocks share the inset's right side, so each must fit in two thirds of its
  // width and under half its height less half a line; that keeps the top and bottom boxes apart.
  // The test and alert blocks have no such limit.
  if (block == STATUS_VIEW || block == STATUS_IMAGE) {
    int wlimit = 2 * static_cast<int>(f.view->insetx) / 3;
    int hlimit = static_cast<int>(f.view->insety) / 2 - f.pitch / 2;
    if (wlimit < wmax + 10 || hlimit < n * f.pitch + 1) return false;
  }
  *p = placeBlock(f, block, wmax, n);
  *width = wmax + 10;
  return true;
}

void drawBlock(const StatusFrame &f, Font *font, int block, std::vector<std::string> &lines) {
  BlockPlace p;
  int width, n = static_cast<int>(lines.size());
  if (!fitBlock(f, font, block, lines, &p, &width)) return;
  drawBlockBox(f, p, width, n * f.pitch + 1);
  for (int i = 0; i < n; i++) {
    // Line i sits i pitches below the first baseline; a failed draw skips only that line and is
    // reported in test mode.
    int rc = drawFontText(font, f.canvas, p.x + 5, p.baseline - i * f.pitch, lines[i].c_str(), 0);
    if (rc != 0 && DiagTest) std::printf(p.error, rc);
  }
}

Font *makeStatusFont() {
  return makeFont(nullptr, "Verdana", 10, FONT_UPRIGHT);
}

} // namespace

// lines is left as it was when the font or the frame cannot be made.
int getPanViewStatusLines(PanView *view, int block, std::vector<std::string> *lines) {
  Font *font = makeStatusFont();
  if (!font) return -3;
  StatusFrame f{};
  int rc = setStatusFrame(view, font, &f);
  if (rc == 0) *lines = makeStatusLines(f, block);
  freeFont(font);
  return rc;
}

int getPanViewStatusBoxes(PanView *view, std::vector<StatusBox> *boxes) {
  // Cleared first, so any failure returns no boxes.
  boxes->clear();
  Font *font = makeStatusFont();
  if (!font) return -3;
  StatusFrame f{};
  int rc = setStatusFrame(view, font, &f);
  // rc is set once before the loop, so after a failure no block is tried.
  for (int block = STATUS_VIEW; rc == 0 && block <= STATUS_ALERT; block++) {
    BlockPlace p;
    int width;
    std::vector<std::string> lines = makeStatusLines(f, block);
    if (fitBlock(f, font, block, lines, &p, &width))
      boxes->push_back({p.x, p.y, width, static_cast<int>(lines.size()) * f.pitch + 1});
  }
  freeFont(font);
  return rc;
}

int addPanViewStatus(PanView *view) {
  Font *font = makeStatusFont();
  if (!font) return -3;
  StatusFrame f{};
  int rc = setStatusFrame(view, font, &f);
  for (int block = STATUS_VIEW; rc == 0 && block <= STATUS_ALERT; block++) {
    std::vector<std::string> lines = makeStatusLines(f, block);
    drawBlock(f, font, block, lines);
  }
  freeFont(font);
  return rc;
}
