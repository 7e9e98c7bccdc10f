/*
 * Builds a view's 256-entry colour table. It starts from levels strictly inside 0..1, then applies
 * brightness as a power on all three channels, contrast through contrastCurve, and warmth as
 * opposite powers on red and blue. Each level is packed as a byte into a 0xRRGGBB word. jewel is
 * set when any enhancement is active, and drawn is cleared.
 */
#include "view/ViewLUT.h"

#include "foundation/Diag.h"
#include "foundation/Utility.h"
#include "view/PanView.h"

#include <cmath>
#include <cstdio>

namespace {

// 5 to the power v.
double getFivePower(double v) {
  // 0.69897... is log10 of 5, so this is 5^v: v 1 gives 5, v -1 gives 0.2.
  return std::pow(10.0, v * 0.6989700043360189);
}

// Entries 1 .. 254 raised to the power e; the ends are left alone.
void raiseMiddle(double *table, double e) {
  // Entries 0 and 255 keep their starting levels whatever the exponent.
  for (int v = 1; v < 255; v++) table[v] = std::pow(table[v], e);
}

bool isBadLevel(double d) {
  return !std::isfinite(d) || d < 0 || d > 1;
}

// Test mode: reports the first entry that is not a level in 0..1.
void checkTables(const double *r, const double *g, const double *b) {
  for (int v = 0; v < 256; v++) {
    if (isBadLevel(r[v])) {
      std::printf("setPanViewLUT bad dlutR[%d] = %f\n", v, r[v]);
      return;
    }
    if (isBadLevel(g[v])) {
      std::printf("setPanViewLUT bad dlutG[%d] = %f\n", v, g[v]);
      return;
    }
    if (isBadLevel(b[v])) {
      std::printf("setPanViewLUT bad dlutB[%d] = %f\n", v, b[v]);
      return;
    }
  }
}

// The integer part of 255 d, low 8 bits kept; a NaN entry gives 0.
uint32_t getLevelByte(double d) {
  if (std::isnan(d)) return 0;
  // 255 d is truncated: 0.996 gives 254, 1 gives 255.
  return static_cast<uint32_t>(static_cast<int64_t>(255 * d)) & 0xFF;
}

} // namespace

void setPanViewLUT(PanView *view) {
  if (!view) {
    if (LogExtra) wlog("setPanViewLUT NULL view");
    return;
  }
  view->jewel = 0;
  if (LogExtra) wlog("setPanViewLUT jewel=%d", 1);
  double r[256], g[256], b[256];
  // (v+1)/257 keeps every level inside (0, 1): v 0 gives 0.0039, v 255 gives 0.996, so powers
  // still move them.
  for (int v = 0; v < 256; v++) r[v] = g[v] = b[v] = (v + 1) / 257.0;
  const enhancement &e = view->enhance;
  if (e.bright != 0) {
    view->jewel = 1;
    // bright 1 gives p 5 and exponent 0.2, so a level of 0.5 becomes 0.87.
    double p = getFivePower(e.bright);
    raiseMiddle(r, 1 / p);
    raiseMiddle(g, 1 / p);
    raiseMiddle(b, 1 / p);
  }
  if (e.contrast != 0) {
    view->jewel = 1;
    // The contrast is squared with its sign kept: -0.5 becomes -0.25.
    double d = e.contrast < 0 ? -e.contrast * e.contrast : e.contrast * e.contrast;
    for (int v = 0; v < 256; v++) {
      r[v] = contrastCurve(r[v], d);
      g[v] = contrastCurve(g[v], d);
      b[v] = contrastCurve(b[v], d);
    }
  }
  if (e.warmth != 0) {
    view->jewel = 1;
    // Positive warmth brightens red and darkens blue: at warmth 1, 0.5 becomes 0.87 in red and
    // 0.03 in blue.
    double p = getFivePower(e.warmth);
    raiseMiddle(r, 1 / p);
    raiseMiddle(b, p);
  }
  if (DiagTest) checkTables(r, g, b);
  if (LogExtra) wlog("setPanViewLUT copy ...");
  for (int v = 0; v < 256; v++)
    view->lut[v] = getLevelByte(r[v]) << 16 | getLevelByte(g[v]) << 8 | getLevelByte(b[v]);
  view->drawn = 0;
  if (LogExtra) wlog("setPanViewLUT PVdrawn=%d", 0);
}
