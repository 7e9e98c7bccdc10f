/*
 * Turns one StatusFrame into the text lines of each status block: the view block from enhancement,
 * performance, zoom and angle readings and the directions at the centre and the cursor; the image
 * block through addImageLines; a page of raw measurements in test mode; and the update alert.
 * makeStatusLines picks the builder by block number and then rewrites each line's minus signs as
 * en dashes. The test-colouring flag lives here as an atomic shared across threads; placeBlock
 * reads it to colour the test block's box.
 */
#include "app/view/ViewStatusLines.h"

#include "app/AppBase.h"
#include "foundation/Diag.h"
#include "foundation/Memory.h"
#include "foundation/Product.h"
#include "foundation/String.h"
#include "foundation/Utility.h"
#include "geo/Geography.h"
#include "geo/Units.h"
#include "image/Image.h"
#include "shell/Window.h"
#include "still/Exif.h"
#include "still/Still.h"
#include "view/PanView.h"
#include "view/ViewGeometry.h"

#include <atomic>
#include <cmath>
#include <cstring>

// Atomic so any thread can set it while drawing reads it.
static std::atomic<bool> testColouring{false};

bool isStatusTestColouring() {
  return testColouring;
}

void setStatusTestColouring(bool on) {
  testColouring = on;
}

namespace {

using Lines = std::vector<std::string>;

// 1 decimal below magnitude limit, else 0.
std::string roughly(double v, double limit) {
  return trimmed(v, std::fabs(v) < limit ? 1 : 0);
}

// Positive values get a '+', negative ones keep their minus and zero gets no sign.
std::string signedAngle(double v, int decimals) {
  return std::string(v > 0 ? "+" : "") + trimmed(v, decimals);
}

// True when canvas pel (x, y) lies in the picture drawn last.
bool isInDrawnPicture(const PanView *view, int x, int y) {
  const Image *image = view->drawimage;
  if (!image) return false;
  long px = x - view->inoffx, py = y - view->inoffy;
  return px >= 0 && px < static_cast<long>(image->x) && py >= 0 && py < static_cast<long>(image->y);
}

// "Direction: ..." or the cursor's direction part, and the tilt part.
std::string describeDirection(const StatusFrame &f, double yaw, double pitch, int decimals,
                              bool cursor) {
  double bear = getStillNumber(f.view->still, STN_BEAR);
  std::string direction;
  if (std::isnan(bear)) {
    direction =
        textf("%s%sº,", cursor ? "heading " : "Direction: ", signedAngle(yaw, decimals).c_str());
  } else {
    double y = yaw < 0 ? yaw + 360 : yaw;
    const char *point = compassPoint(y);
    bool isTrue = getStillNumber(f.view->still, STN_BEARTRUE) == 1;
    direction = textf("%s%s %sº%s,", cursor ? "" : "Direction: ", point ? point : "",
                      trimmed(y, decimals).c_str(), isTrue ? "" : "?");
  }
  return direction + " tilt " + signedAngle(pitch, decimals) + "º";
}

void addViewLines(const StatusFrame &f, Lines &lines) {
  const AppBase *app = f.app;
  PanView *view = f.view;
  const enhancement &e = view->enhance;
  // The line appears only when some enhancement is non-zero.
  if (app->show.showEnhancements &&
      (e.bright != 0 || e.contrast != 0 || e.warmth != 0 || e.satur != 0))
    lines.push_back(textf("Enhance: bright %s, contrast %s, warmth %s, saturation %s",
                          trimmed(e.bright, 2).c_str(), trimmed(e.contrast, 2).c_str(),
                          trimmed(e.warmth, 2).c_str(), trimmed(e.satur, 2).c_str()));
  if (app->show.showPerformance) {
    double m = memInUse() / 1048576.0;
    if (view->drawtime > 0) {
      // A draw time of 0.04 seconds gives 25 fps; the test-mode target flag is 1 from 23 fps up.
      double fps = 1 / view->drawtime;
      lines.push_back(DiagTest ? textf("Stats: memory %0.1fMB; drawfps=%0.1f target=%d", m, fps,
                                       fps >= 23 ? 1 : 0)
                               : textf("Stats: memory %0.1fMB; drawfps=%0.1f", m, fps));
    } else {
      lines.push_back(textf("Stat: memory %0.1fMB", m));
    }
  }
  if (app->show.showViewAngles) {
    std::string focal;
    // The focal length is asked only of a drawn sphere or photo.
    if (view->drawn && (isStillSphere(view->still) || isStillPhoto(view->still))) {
      noteCaller("addPanViewStatus", "addPanViewStatus", __LINE__);
      double f35 = getPanViewFocal35(view); // none for a wide projection
      if (!std::isnan(f35)) focal = ", " + roughly(f35, 100) + "mm";
    }
    // Zoom 0.5 shows as 50%; angles below 9.95º keep one decimal.
    lines.push_back(textf("View: %s%%%s (%sº x %sº)",
                          trimmed(100 * getPanViewZoom(view), 0).c_str(), focal.c_str(),
                          roughly(f.maovx, 9.95).c_str(), roughly(f.maovy, 9.95).c_str()));
  }
  // The centre pel rounds up: a canvas 801 wide gives 401.
  int cx = (f.cw + 1) / 2, cy = (f.ch + 1) / 2;
  double yaw = 0, pitch = 0;
  if (app->show.showViewYawPitch && isInDrawnPicture(view, cx, cy) &&
      getPanViewXYcentre(view, cx, cy, &yaw, &pitch) == 0)
    lines.push_back(describeDirection(f, yaw, pitch, 1, false) +
                    (isPanViewCentred(view) ? ", centred" : ""));
  const Mouse *mouse = view->window->mouse;
  // The cursor line needs a tracked mouse inside the drawn picture; test mode shows two decimals.
  if (app->show.showCursorYawPitch && mouse && mouse->tracking &&
      isInDrawnPicture(view, mouse->x, mouse->y) &&
      getPanViewXYcentre(view, mouse->x, mouse->y, &yaw, &pitch) == 0)
    lines.push_back("Cursor: " + describeDirection(f, yaw, pitch, DiagTest ? 2 : 1, true));
}

void addTestLines(const StatusFrame &f, Lines &lines) {
  PanView *view = f.view;
  const Mouse *mouse = view->window->mouse;
  double dx, dy;
  if (mouse && mouse->tracking && isInDrawnPicture(view, mouse->x, mouse->y) &&
      getPanViewXYcentre(view, mouse->x, mouse->y, &dx, &dy) == 0) {
    int px = mouse->x - view->inoffx, py = mouse->y - view->inoffy;
    const uint8_t *pel = getImagePel(view->drawimage, px, py);
    // Bytes 1 to 3 of the pel are read as red, green and blue; byte 0 is skipped.
    int r = pel[1], g = pel[2], b = pel[3];
    lines.push_back(textf("Inset pel X,Y: %d %d, dx,dy= %s,%s; RGB: %d %d %d (mono %d)", px, py,
                          trimmed(dx, 2).c_str(), trimmed(dy, 2).c_str(), r, g, b,
                          (1063 * r + 3576 * g + 361 * b) / 5000));
  }
  lines.push_back(textf("Zooms: Pelratio=%1.1f%% zoom=%1.3f", 100 * getPanViewZoom(view),
                        std::pow(10.0, view->stance.power)));
  lines.push_back(textf(
      "MAOV: %1.2fº [%1.2fº x %1.2fº]; MpelratioX=%s%% MpelratioY=%s%% MAOVfoc35=%smm", f.maov,
      f.maovx, f.maovy, trimmed(100 * (view->insetx / f.sx) * (f.ravx / f.maovx), 1).c_str(),
      trimmed(100 * (view->insety / f.sy) * (f.ravy / f.maovy), 1).c_str(),
      roughly(diagAOVToFocal35(f.maov), 49.95).c_str()));
  double a = static_cast<double>(f.cw) / f.ch;
  lines.push_back(
      textf("PAOV: %1.2fº [%1.2fº x %1.2fº]; %smm [%s, %s]; yaw=%sº pit=%sº pow=%s", f.paov,
            f.paovx, f.paovy, roughly(diagAOVToFocal35(f.paov), 49.95).c_str(),
            roughly(xAOVToFocal35(f.paovx, a), 49.95).c_str(),
            roughly(yAOVToFocal35(f.paovy, a), 49.95).c_str(), trimmed(view->stance.yaw, 1).c_str(),
            trimmed(view->stance.pitch, 1).c_str(), trimmed(view->stance.power, 2).c_str()));
  lines.push_back(textf("SRAV: %1.2fº [%1.2fº x %1.2fº]", f.ravdiag, f.ravx, f.ravy));
  lines.push_back(textf("Canvas: aspect=%1.2f, %d (%d x %d); insets: %d x %d, offsets: %d x %d", a,
                        static_cast<int>(std::hypot(f.cw, f.ch) + 0.5), f.cw, f.ch,
                        static_cast<int>(view->insetx), static_cast<int>(view->insety),
                        view->inoffx, view->inoffy));
  Still *still = view->still;
  lines.push_back(textf(
      "Still form=%d proj=%d; bear=%sº [T=%d] tilt=%sº, wrap X=%1.1f%% S=%1.1f%% N=%1.1f%%",
      getStillForm(still), static_cast<int>(getStillProj(still)),
      trimmed(getStillNumber(still, STN_BEAR), 2).c_str(),
      static_cast<int>(getStillNumber(still, STN_BEARTRUE)),
      trimmed(getStillNumber(still, STN_TILT), 2).c_str(), getImageStat(still->image, IMS_WRAPX),
      getImageStat(still->image, IMS_SOUTH), getImageStat(still->image, IMS_NORTH)));
  String *now = makeStringNow();
  lines.push_back(textf("%s %s, drawn %s, %d-bit, %d-core, DF=%d", SKYLUMEN_PRODUCT,
                        SKYLUMEN_VERSION, now ? now->chars : "", SKYLUMEN_BITS,
                        static_cast<int>(view->cores), static_cast<int>(view->pelstep)));
  // The time string is freed after textf has copied it.
  freeString(now);
}

void addAlertLines(const StatusFrame &f, Lines &lines) {
  const AppBase *app = f.app;
  // No lines unless an update alert is active; a missing version leaves its place empty.
  if (!app->update.alertActive) return;
  lines.push_back(textf("%s %s is now available", SKYLUMEN_PRODUCT,
                        app->update.updateVersion ? app->update.updateVersion->chars : ""));
  lines.push_back("Please use the Help menu to download");
}

} // namespace

// Defined with the image block's lines in ViewStatusImage.cpp.
void addImageLines(const StatusFrame &f, std::vector<std::string> &lines);

std::vector<std::string> makeStatusLines(const StatusFrame &f, int block) {
  Lines lines;
  // The test block is empty outside test mode, and an unknown block number gives no lines.
  if (block == STATUS_VIEW)
    addViewLines(f, lines);
  else if (block == STATUS_IMAGE)
    addImageLines(f, lines);
  else if (block == STATUS_TEST && DiagTest)
    addTestLines(f, lines);
  else if (block == STATUS_ALERT)
    addAlertLines(f, lines);
  for (std::string &line : lines) {
    // Three bytes per input byte plus the terminator leave room for dashForNegative to lengthen
    // the line in place.
    std::vector<char> buffer(line.size() * 3 + 1);
    std::memcpy(buffer.data(), line.c_str(), line.size() + 1);
    dashForNegative(buffer.data(), static_cast<int>(buffer.size()));
    line = buffer.data();
  }
  return lines;
}
