#include "app/view/ViewOverlay.h"

#include "app/AppBase.h"
#include "app/view/ViewStatus.h"
#include "foundation/Memory.h"
#include "foundation/Utility.h"
#include "geo/Earth.h"
#include "geo/Geography.h"
#include "shell/Canvas.h"
#include "shell/Font.h"
#include "shell/Window.h"
#include "still/Still.h"
#include "view/PanView.h"
#include "view/ViewGeometry.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Where the scales go on the canvas, rows counted from the bottom.
struct OverlayFrame {
  Canvas *canvas;
  int cw, ch;                   // canvas size
  int left, bottom, right, top; // margins outside the picture (0 for a sphere)
  int cwid, asc, lh;            // average character width, ascent, line height
  int y0;                       // bottom of the top text band
  int hb, hy;                   // heading baseline and sampling row
  int tx, sx;                   // tilt text column and sampling column
};

// The yaw and pitch at a canvas point; a point that cannot be mapped reads 0.
void anglesAt(PanView *view, int x, int y, double *yaw, double *pitch) {
  *yaw = 0;
  *pitch = 0;
  noteCaller("addPanViewOverlay", "addPanViewOverlay", __LINE__);
  getPanViewXYangles(view, x, y, yaw, pitch);
}

double yawAt(PanView *view, int x, int y) {
  double yaw, pitch;
  anglesAt(view, x, y, &yaw, &pitch);
  return yaw < 0 ? yaw + 360 : yaw;
}

void setOverlayFrame(PanView *view, Font *font, OverlayFrame *f) {
  Canvas *c = f->canvas;
  f->cw = c->width;
  f->ch = c->height;
  if (isStillSphere(view->still)) {
    f->left = f->bottom = f->right = f->top = 0;
  } else {
    f->left = view->inoffx;
    f->bottom = view->inoffy;
    f->right = f->cw - static_cast<int>(view->insetx) - view->inoffx;
    f->top = f->ch - static_cast<int>(view->insety) - view->inoffy;
  }
  f->cwid = getFontMetric(font, c, FONT_AVERAGE_WIDTH);
  f->asc = getFontMetric(font, c, FONT_ASCENT);
  f->lh = f->asc + getFontMetric(font, c, FONT_DESCENT);
  f->y0 = f->ch - f->lh - f->top;
  f->hb = f->y0 - 4;
  f->hy = (f->asc + 1) / 2 + f->y0 - 4;
  f->tx = f->left + 6;
  f->sx = f->left + 6 + 2 * f->cwid;
}

double getHeadingStep(PanView *view, const OverlayFrame &f, bool compass) {
  int slot = 4 * f.cwid + static_cast<int>(4 * f.cwid * 3.51);
  int n = slot > 0 ? (f.cw - 10) / slot : 0;
  double d = yawAt(view, f.cw - f.right - f.cwid, f.hy) - yawAt(view, f.left + f.cwid, f.hy);
  if (d < 0) d += 360;
  double slotDegrees = n > 0 ? d * (f.cw - 10) / f.cw / n : INFINITY;
  if (compass) return slotDegrees <= 22.5 ? 22.5 : slotDegrees <= 45 ? 45 : 90;
  if (slotDegrees <= 5) return isStillSphere(view->still) ? 5 : niceStep(slotDegrees);
  return slotDegrees <= 15 ? 15 : slotDegrees <= 30 ? 30 : slotDegrees <= 45 ? 45 : 90;
}

double getTiltStep(PanView *view, const OverlayFrame &f, bool heading) {
  int hh = heading ? f.lh + 6 : 0;
  int avail = f.ch - hh - (f.lh / 2 - 2);
  int row = static_cast<int>(f.lh * 3.7) + f.lh;
  int m = row > 0 ? avail / row : 0;
  double yaw, pt, pb;
  anglesAt(view, f.sx, f.ch - hh - f.top, &yaw, &pt);
  anglesAt(view, f.sx, f.bottom, &yaw, &pb);
  double g = m > 0 ? avail * (pt - pb) / f.ch / m : INFINITY;
  if (g <= 5) return isStillSphere(view->still) ? 5 : niceStep(g);
  return g <= 15 ? 15 : g <= 30 ? 30 : 45;
}

// Both steps of the scales, with the frame they were found in.
int findOverlaySteps(PanView *view, Font *font, OverlayFrame *f, OverlaySteps *s) {
  if (!view || !view->window || !view->window->canvas || !view->appbase) return -2;
  f->canvas = view->window->canvas;
  if (matchFont(font, f->canvas) < 0) return -3;
  setOverlayFrame(view, font, f);
  const AppBase *app = view->appbase;
  s->tilt = app->show.showTilt || app->show.showGrid;
  s->compass = app->show.showCompassPoints && !std::isnan(getStillNumber(view->still, STN_BEAR));
  s->heading = s->compass || s->tilt;
  s->hs = getHeadingStep(view, *f, s->compass);
  s->ts = getTiltStep(view, *f, s->heading);
  if (!s->compass && s->tilt) {
    int a = static_cast<int>(s->ts * 1000 + 0.5), b = static_cast<int>(s->hs * 1000 + 0.5);
    if (a > 0 && b > 0 && a % b != 0 && b % a != 0) s->ts = s->hs = std::fmax(s->ts, s->hs);
  }
  return 0;
}

// An angle label: 2 decimals at most, "+" before a positive value.
void formatAngleLabel(char *out, int size, double v) {
  char number[25];
  formatTrimmed(number, v, 2);
  std::snprintf(out, size, "%s%s", v > 0 ? "+" : "", number);
}

// The text in the outline colour on the eight neighbours, then in colour.
int drawOutlinedText(Font *font, Canvas *canvas, int x, int y, const char *text, uint32_t colour) {
  for (int dy = -1; dy <= 1; dy++)
    for (int dx = -1; dx <= 1; dx++)
      if (dx || dy) drawFontText(font, canvas, x + dx, y + dy, text, OVERLAY_OUTLINE);
  return drawFontText(font, canvas, x, y, text, colour);
}

// Follows a scale along the canvas and says where its angle passes a
// multiple of the step going up. A point that shows nothing breaks the run;
// an angle that runs backwards (where the projection folds the sphere over)
// passes nothing; and no multiple is passed twice, so the labels stand in
// order. Headings are unwrapped, so that 350 to 10 passes 360.
struct ScaleWalk {
  double step, wrap;       // degrees between labels; 360 for headings, 0 for tilts
  bool have = false;       // an angle was seen
  bool running = false;    // the previous point showed an angle
  double last = 0;         // the angle there, unwrapped
  double high = -INFINITY; // the highest multiple passed

  // True with the multiple passed at a point showing angle a (when shown).
  bool pass(bool shown, double a, double *multiple) {
    if (!shown) {
      running = false;
      return false;
    }
    double u = have && wrap > 0 ? last + std::remainder(a - last, wrap) : a;
    bool wasRunning = running;
    double before = last;
    have = running = true;
    last = u;
    if (!wasRunning || !(u > before)) return false;
    double m = std::floor(u / step) * step;
    if (std::floor(u / step) == std::floor(before / step) || m <= high) return false;
    high = m;
    *multiple = m;
    return true;
  }
};

// True when canvas point (x, y) shows a direction, with its yaw and pitch.
bool isScalePoint(PanView *view, int x, int y, double *yaw, double *pitch) {
  *yaw = *pitch = 0;
  noteCaller("addPanViewOverlay", "addPanViewOverlay", __LINE__);
  return getPanViewXYangles(view, x, y, yaw, pitch) == 0 && isPanViewPointShown(view, x, y);
}

void makeHeadingLabels(PanView *view, Font *font, const OverlayFrame &f, const OverlaySteps &s,
                       std::vector<OverlayLabel> *labels) {
  ScaleWalk walk{s.hs, 360};
  int next = f.left + 1;
  for (int i = f.left; i <= f.cw - f.right - 1; i++) {
    double yaw, pitch, m;
    bool shown = isScalePoint(view, i, f.hy, &yaw, &pitch);
    if (!walk.pass(shown, yaw, &m)) continue;
    double v = std::fmod(m, 360.0);
    if (v < 0) v += 360;
    OverlayLabel label{true, v > 180 ? v - 360 : v, i, f.hy, 0, f.hb, 0, {}};
    if (s.compass) {
      const char *point = compassPoint(v);
      copyChars(label.text, point ? point : "", sizeof label.text);
    } else {
      formatAngleLabel(label.text, sizeof label.text, label.value);
    }
    getFontTextSize(font, f.canvas, label.text, &label.width, nullptr);
    label.x = i - label.width / 2;
    if (label.x >= next && label.x + label.width + 3 < f.cw - f.right) labels->push_back(label);
    next = label.x + label.width + 5;
  }
}

void makeTiltLabels(PanView *view, Font *font, const OverlayFrame &f, const OverlaySteps &s,
                    std::vector<OverlayLabel> *labels) {
  int limit = f.y0 - 2;
  ScaleWalk walk{s.ts, 0};
  int next = f.bottom + 1;
  for (int y = f.bottom; y <= limit; y++) {
    double yaw, pitch, m;
    bool shown = isScalePoint(view, f.sx, y, &yaw, &pitch);
    if (!walk.pass(shown, pitch, &m)) continue;
    OverlayLabel label{false, m, f.sx, y, f.tx, y - f.lh / 2 + 3, 0, {}};
    formatAngleLabel(label.text, sizeof label.text, m);
    int h = 0;
    getFontTextSize(font, f.canvas, label.text, &label.width, &h);
    if (y >= next && y + h + 3 < limit) labels->push_back(label);
    next = y + h + 3;
  }
}

// True when the label, with its outline, would lie under one of the boxes.
bool isUnderBox(const OverlayFrame &f, const OverlayLabel &label,
                const std::vector<StatusBox> &boxes) {
  int x0 = label.x - 1, x1 = label.x + label.width + 1;
  int y0 = label.baseline - (f.lh - f.asc) - 1, y1 = label.baseline + f.asc + 1;
  for (const StatusBox &b : boxes)
    if (x0 < b.x + b.width && b.x <= x1 && y0 < b.y + b.height && b.y <= y1) return true;
  return false;
}

// The labels of the scales that are drawn, but none under a status box.
int makeOverlayLabels(PanView *view, Font *font, std::vector<OverlayLabel> *labels,
                      OverlayFrame *f) {
  OverlaySteps s{};
  labels->clear();
  int rc = findOverlaySteps(view, font, f, &s);
  if (rc != 0 || !s.heading) return rc;
  std::vector<OverlayLabel> all;
  makeHeadingLabels(view, font, *f, s, &all);
  if (s.tilt) makeTiltLabels(view, font, *f, s, &all);
  std::vector<StatusBox> boxes;
  if (getPanViewStatusBoxes(view, &boxes) != 0) boxes.clear();
  for (const OverlayLabel &label : all)
    if (!isUnderBox(*f, label, boxes)) labels->push_back(label);
  return 0;
}

Font *makeOverlayFont() {
  return makeFont(nullptr, "Lucida Sans", 12, FONT_UPRIGHT);
}

} // namespace

int getPanViewOverlaySteps(PanView *view, OverlaySteps *steps) {
  Font *font = makeOverlayFont();
  if (!font) return -3;
  OverlayFrame f{};
  int rc = findOverlaySteps(view, font, &f, steps);
  freeFont(font);
  return rc;
}

int getPanViewOverlayLabels(PanView *view, std::vector<OverlayLabel> *labels) {
  Font *font = makeOverlayFont();
  if (!font) return -3;
  OverlayFrame f{};
  int rc = makeOverlayLabels(view, font, labels, &f);
  freeFont(font);
  return rc;
}

int addPanViewOverlay(PanView *view) {
  Font *font = makeOverlayFont();
  if (!font) return -3;
  OverlayFrame f{};
  std::vector<OverlayLabel> labels;
  int rc = makeOverlayLabels(view, font, &labels, &f);
  for (const OverlayLabel &label : labels) {
    uint32_t colour = label.heading ? OVERLAY_HEADING : OVERLAY_TILT;
    int drc = drawOutlinedText(font, f.canvas, label.x, label.baseline, label.text, colour);
    if (drc)
      std::printf(label.heading ? "Heading text draw rc=%d\n" : "Tilt text draw rc=%d\n", drc);
  }
  freeFont(font);
  return rc;
}
