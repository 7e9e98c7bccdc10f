/*
 * Tests of a view's status text and overlay. The fixture starts the viewer on the starter picture,
 * then shows a still made in memory with chosen Exif and still numbers. It draws the still once
 * and reads the lines of one status block. The image block is checked against the metadata, the
 * view block's direction and cursor lines against the stance and bearing, and the overlay steps
 * against the zoom. The last test draws a sphere whose pel colours encode their own direction, so
 * each scale label's position can be checked against the angle the drawn picture shows there.
 */
#include "DirectionSphere.h"
#include "MakeJpeg.h"
#include "ViewerFixture.h"

#include "app/view/ViewDraw.h"
#include "app/view/ViewLife.h"
#include "app/view/ViewOverlay.h"
#include "app/view/ViewStatus.h"
#include "app/view/ViewTitle.h"
#include "image/Draw.h"
#include "image/Image.h"
#include "shell/Canvas.h"
#include "still/Exif.h"
#include "still/Still.h"
#include "view/Projection.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

// A still of x by y grey pels of the projection, with the Exif values set
// by fill.
Still *makeStatusStill(uint32_t x, uint32_t y, uint32_t proj,
                       const std::function<void(Still *)> &fill = nullptr) {
  Still *still = makeStill(nullptr);
  still->image = makeImage(nullptr, nullptr, TRGB32, x, y);
  fillImage(still->image, 0x808080);
  // The Exif is sized like the image, so its dimensions agree with the pels.
  still->exif = makeExif(nullptr, static_cast<int>(x), static_cast<int>(y), nullptr);
  still->proj = proj;
  // fill runs after the defaults above, so a case may change any of them.
  if (fill) fill(still);
  return still;
}

bool hasLine(const std::vector<std::string> &lines, const std::string &line) {
  for (const std::string &l : lines)
    if (l == line) return true;
  return false;
}

// Brackets around each line make leading and trailing spaces visible in failure messages.
std::string joined(const std::vector<std::string> &lines) {
  std::string all;
  for (const std::string &l : lines) all += "[" + l + "] ";
  return all;
}

struct StatusFixture : ViewerFixture {
  PanView *view = nullptr;
  void SetUp() override {
    ViewerFixture::SetUp();
    addStarters();
    view = startViewer(nullptr);
  }
  // The view shows the still, drawn once; the lines of the block.
  std::vector<std::string> show(Still *still, int block) {
    setPanViewStill(view, still);
    command(view, ID_REDRAWNOW);
    std::vector<std::string> lines;
    EXPECT_EQ(getPanViewStatusLines(view, block, &lines), 0);
    return lines;
  }
};

// Each case fills a fresh still. 1280000 bytes is about 1.22 MB and shows as 1.2MB; 960000 bytes
// is 937.5 KB and shows as 938KB. 524288 bytes, exactly half a megabyte, still shows in KB. 800 ×
// 300 pels of a sphere span 360º × 135º, since 300/800 of 360º is 135º.
TEST_F(StatusFixture, ImageBlockLinesFromTheMetadata) {
  struct Case {
    const char *what;
    uint32_t x, y, proj;
    std::function<void(Still *)> fill;
    const char *present; // a line that must appear
    const char *absent;  // the start of a line that must not, or null
  } cases[] = {
      {"exposure", 400, 300, STJ_PHOTO,
       [](Still *s) {
         // 0.004 s is shown as the fraction 1/250 sec; the negative bias is written with an en
         // dash.
         setExifNumber(s->exif, META_SHUTTER, 0.004);
         setExifNumber(s->exif, META_APERTURE, 2.8);
         setExifNumber(s->exif, META_ISO, 100);
         setExifNumber(s->exif, META_EV_BIAS, -0.7);
         setExifNumber(s->exif, META_FLASH, 1);
         setExifNumber(s->exif, META_FOCAL35, 75);
       },
       "Exposure: 1/250 sec, f/2.8, ISO 100, EV –0.7, flash", nullptr},
      {"long exposure", 400, 300, STJ_PHOTO,
       [](Still *s) {
         // At 2.5 s the exposure is shown as decimal seconds rather than a fraction.
         setExifNumber(s->exif, META_SHUTTER, 2.5);
         setExifNumber(s->exif, META_APERTURE, 8);
         setExifNumber(s->exif, META_ISO, 200);
         setExifNumber(s->exif, META_EV_BIAS, 0);
         setExifNumber(s->exif, META_FOCAL35, 75);
       },
       "Exposure: 2.5 sec, f/8, ISO 200", nullptr},
      {"lens", 400, 300, STJ_PHOTO,
       [](Still *s) {
         // The angle of view is taken from the 75 mm equivalent over a 35 mm frame's diagonal:
         // 2·atan(21.6/75) ≈ 32.2º.
         setExifNumber(s->exif, META_FOCAL, 50);
         setExifNumber(s->exif, META_FOCAL35, 75);
       },
       "Lens: 50mm (75mm equivalent), AOV 32.2º", nullptr},
      {"camera named in its model", 400, 300, STJ_PLAIN,
       [](Still *s) {
         // The model already begins with the make, so the make is not repeated.
         setExifString(s->exif, META_MAKE, "Acme");
         setExifString(s->exif, META_MODEL, "Acme Z100");
       },
       "Camera: Acme Z100", nullptr},
      {"camera with a dash before a digit", 400, 300, STJ_PLAIN,
       [](Still *s) {
         // The make is put in front, and the hyphen before a digit becomes an en dash.
         setExifString(s->exif, META_MAKE, "Acme");
         setExifString(s->exif, META_MODEL, "ZX-10");
       },
       "Camera: Acme ZX–10", nullptr},
      {"default description", 400, 300, STJ_PLAIN,
       [](Still *s) { setExifString(s->exif, META_DESCRIPTION, "DEFAULT"); }, "Plain: 400 × 300",
       "Text:"},
      {"blank description", 400, 300, STJ_PLAIN,
       [](Still *s) {
         // Spaces alone count as no text; 480000 bytes is 468.75 KB, shown as 469KB.
         setExifString(s->exif, META_DESCRIPTION, "   ");
         s->filesize = 480000;
       },
       "Plain: 400 × 300, 469KB", "Text:"},
      {"description", 400, 300, STJ_PLAIN,
       [](Still *s) { setExifString(s->exif, META_DESCRIPTION, "Harbour at dawn"); },
       "Text: Harbour at dawn", nullptr},
      {"full sphere", 800, 400, STJ_EQUIR, [](Still *s) { s->filesize = 1280000; },
       "Sphere: 800 × 400 (360º × 180º), 1.2MB", nullptr},
      {"partial sphere", 800, 300, STJ_EQUIR, [](Still *s) { s->filesize = 960000; },
       "Spherical: 800 × 300 (360º × 135º), 938KB", nullptr},
      {"half a megabyte", 256, 512, STJ_PLAIN, [](Still *s) { s->filesize = 524288; },
       "Plain: 256 × 512, 512KB", nullptr},
      {"GPS time alone", 400, 300, STJ_PLAIN,
       [](Still *s) { setExifNumber(s->exif, META_GPS_TIME, 37325.6); }, "Time: 10:22:05 UTC",
       nullptr},
      {"GPS date alone", 400, 300, STJ_PLAIN,
       [](Still *s) { setExifString(s->exif, META_GPS_DATE, "2021:07:14"); },
       "Time: 2021-07-14 UTC", nullptr},
      {"original time with GPS time", 400, 300, STJ_PLAIN,
       [](Still *s) {
         // The timestamp is shown first and the GPS date and time second, as UTC: 37325 s is 10 h
         // 22 min 5 s. The 37325.6 case shows that the fraction of a second is dropped.
         setExifString(s->exif, META_TIMESTAMP, "2021:07:14 12:22:05");
         setExifString(s->exif, META_GPS_DATE, "2021:07:14");
         setExifNumber(s->exif, META_GPS_TIME, 37325);
       },
       "Time: 2021-07-14 12:22:05 (2021-07-14 10:22:05 UTC)", nullptr},
      {"magnetic bearing and tilt", 400, 300, STJ_PLAIN,
       [](Still *s) {
         // A bearing not marked true gets a question mark; a tilt of -12.5 is shown as whole
         // degrees, -13, with an en dash.
         setStillNumber(s, STN_BEAR, 95);
         setStillNumber(s, STN_BEARTRUE, 0);
         setStillNumber(s, STN_TILT, -12.5);
       },
       "Geo: bearing 95º?, tilt –13º", nullptr},
  };
  // The present line must match a whole line; when absent is set, no line may start with it.
  for (const Case &c : cases) {
    std::vector<std::string> lines = show(makeStatusStill(c.x, c.y, c.proj, c.fill), STATUS_IMAGE);
    EXPECT_TRUE(hasLine(lines, c.present)) << c.what << ": " << joined(lines);
    for (const std::string &l : lines) {
      if (c.absent) {
        // rfind with position 0 matches only at the start, so a result of 0 means the line starts
        // with absent.
        EXPECT_NE(l.rfind(c.absent, 0), 0u) << c.what;
      }
    }
  }
}

// The size shown is the picture file's, which a rotation of the pels does
// not change; a picture no file holds shows none.
TEST_F(StatusFixture, ImageLineShowsTheFileSize) {
  std::string path =
      addFile("photo.jpg", encodeJpeg(640, 480, 3, JCS_RGB, 90, [](int r, unsigned char *s) {
                for (int i = 0; i < 3 * 640; i++) s[i] = static_cast<unsigned char>(i * 7 + r * 13);
              }));
  command(view, ID_PANLOAD, reinterpret_cast<intptr_t>(makeStringc(path.c_str())));
  ASSERT_TRUE(waitForLoad(view));
  ASSERT_EQ(view->load.loadresult, 0);
  // The expected size is the file's bytes over 1024, rounded to the nearest whole number.
  int64_t bytes = static_cast<int64_t>(readWholeFile(path).size());
  std::string size = ", " + std::to_string(static_cast<int>(std::lround(bytes / 1024.0))) + "KB";
  auto imageLine = [this] {
    command(view, ID_REDRAWNOW);
    std::vector<std::string> lines;
    EXPECT_EQ(getPanViewStatusLines(view, STATUS_IMAGE, &lines), 0);
    return lines.empty() ? std::string() : lines[0];
  };
  std::string line = imageLine();
  EXPECT_EQ(line, "Plain: 640 × 480" + size); // a plain picture's angles are only assumed
  // Turning the pels swaps the dimensions, but the file on disk stays the same, so the size does
  // not change.
  command(view, ID_STILLCWISE);
  line = imageLine();
  EXPECT_EQ(line, "Plain: 480 × 640" + size) << "after a rotation";
  // A still made in memory here has no filesize set, so its line ends after the dimensions.
  std::vector<std::string> lines = show(makeStatusStill(640, 480, STJ_PLAIN), STATUS_IMAGE);
  EXPECT_TRUE(hasLine(lines, "Plain: 640 × 480")) << joined(lines);
}

TEST_F(StatusFixture, ViewBlockDirectionAndCursor) {
  Still *sphere = makeStatusStill(4096, 2048, STJ_EQUIR);
  setPanViewStill(view, sphere);
  // Yaw 30, pitch -12.5, third value 0, zoom power log10(2); drawn is cleared so that the forced
  // redraw does not count the view as already drawn.
  view->stance = {30, -12.5, 0, std::log10(2.0)};
  view->drawn = 0;
  command(view, ID_REDRAWNOW);
  std::vector<std::string> lines;
  ASSERT_EQ(getPanViewStatusLines(view, STATUS_VIEW, &lines), 0);
  EXPECT_TRUE(hasLine(lines, "Direction: +30º, tilt –12.5º")) << joined(lines);

  // A bearing of 65 turns the shown direction to 30 + 65 = 95, named E, with the question mark of
  // a bearing not marked true.
  setStillNumber(sphere, STN_BEAR, 65);
  setStillNumber(sphere, STN_BEARTRUE, 0);
  view->drawn = 0;
  command(view, ID_REDRAWNOW);
  ASSERT_EQ(getPanViewStatusLines(view, STATUS_VIEW, &lines), 0);
  EXPECT_TRUE(hasLine(lines, "Direction: E 95º?, tilt –12.5º")) << joined(lines);
  bool cursor = false;
  // No line may start with Cursor:, since no pointer is over the offscreen window.
  for (const std::string &l : lines) cursor |= l.rfind("Cursor:", 0) == 0;
  EXPECT_FALSE(cursor) << "no cursor line without the mouse over the window";
}

TEST_F(StatusFixture, OverlayStepsFollowTheZoom) {
  Still *sphere = makeStatusStill(4096, 2048, STJ_EQUIR);
  setPanViewStill(view, sphere);
  setStillNumber(sphere, STN_BEAR, 0);
  // A small window zoomed right out: more than 45 degrees a label slot.
  ASSERT_EQ(adjustWindowCanvas(view->window, 300, 300), 0);
  EXPECT_TRUE(waitIdle());
  view->stance = {0, 0, 0, -1};
  command(view, ID_REDRAWNOW);
  // Zeroed so that any field the call leaves alone reads 0.
  OverlaySteps wide{};
  ASSERT_EQ(getPanViewOverlaySteps(view, &wide), 0);
  EXPECT_TRUE(wide.compass);
  EXPECT_EQ(wide.hs, 90) << "only N, E, S and W at a wide view " << view->window->canvas->width
                         << "x" << view->window->canvas->height << " power " << view->stance.power;

  // With compass points off, compass reports false; on the larger sphere at power log10(2), both
  // steps shrink to 5 degrees.
  app->show.showCompassPoints = false;
  Still *narrow = makeStatusStill(8192, 4096, STJ_EQUIR);
  setPanViewStill(view, narrow);
  view->stance = {0, 0, 0, std::log10(2.0)};
  command(view, ID_REDRAWNOW);
  OverlaySteps close{};
  ASSERT_EQ(getPanViewOverlaySteps(view, &close), 0);
  EXPECT_FALSE(close.compass);
  EXPECT_EQ(close.hs, 5) << "a sphere counts in 5 degrees when zoomed in";
  EXPECT_EQ(close.ts, 5);
}

// A full sphere whose every pel's colour is its direction (rows from the bottom).
Still *makeDirectionStill(uint32_t x) {
  Still *still = makeStatusStill(x, x / 2, STJ_EQUIR);
  for (uint32_t j = 0; j < x / 2; j++)
    for (uint32_t i = 0; i < x; i++) {
      uint8_t *pel = getImagePel(still->image, i, j);
      // Direction of the pel's centre: for x = 2048, i = 0 gives 0.5·360/2048 − 180 ≈ −179.91. The
      // x/2 rows run from latitude −90 up to 90. The colour is written from the pel's second byte
      // onward.
      getDirectionColour((i + 0.5) * 360.0 / x - 180, (j + 0.5) * 360.0 / x - 90, pel + 1);
    }
  return still;
}

// The direction the view shows at canvas point (x, y), read from the colour
// of the drawn direction sphere; false where it shows none.
bool readShownDirection(const PanView *view, int x, int y, double *lon, double *lat) {
  // The drawn picture stands at inoffx, inoffy on the canvas; canvas points off it show no
  // direction.
  int i = x - view->inoffx, j = y - view->inoffy;
  if (i < 0 || j < 0 || i >= static_cast<int>(view->drawimage->x) ||
      j >= static_cast<int>(view->drawimage->y))
    return false;
  const uint8_t *pel = getImagePel(view->drawimage, i, j);
  // Bytes 1 to 3 of the pel, where makeDirectionStill wrote the colour.
  return readDirectionColour(pel[1], pel[2], pel[3], lon, lat);
}

// Each label of the two scales stands where the view shows its angle, in
// every projection (whose title and status give a focal length only when
// rectilinear): the headings run forward from left to right and the
// tilts up the window, none twice, none beyond the fisheye's circle, and
// none under a status box (which would let it show through).
TEST_F(StatusFixture, ScaleLabelsStandWhereTheProjectionShowsTheirAngles) {
  // Both scales, but no lines drawn into the picture, whose colours are read.
  app->show.showTilt = true;
  // Grid, horizon and north lines and compass points are turned off, so that no drawn line changes
  // the colours read back.
  app->show.showGrid = app->show.showHorizonLine = app->show.showNorthLine = false;
  app->show.showCompassPoints = false;
  setPanViewStill(view, makeDirectionStill(2048));
  // One 640 by 400 canvas for all cases.
  ASSERT_EQ(adjustWindowCanvas(view->window, 640, 400), 0);
  EXPECT_TRUE(waitIdle());
  struct {
    int projection;
    double yaw, pitch, power; // -2: the widest
  } cases[] = {
      {VIEW_RECTILINEAR, 30, 10, 0},    {VIEW_RECTILINEAR, 0, 70, -2},
      {VIEW_STEREOGRAPHIC, 0, -90, -2}, {VIEW_STEREOGRAPHIC, 60, 20, -0.4},
      {VIEW_PANINI, 0, 0, -2},          {VIEW_PANINI, -40, -30, -0.3},
      {VIEW_FISHEYE, 0, 0, -2},         {VIEW_FISHEYE, 120, 20, -0.3},
  };
  for (auto c : cases) {
    SCOPED_TRACE(std::string(getViewProjectionName(c.projection)) + " " + std::to_string(c.yaw) +
                 "," + std::to_string(c.pitch) + " power " + std::to_string(c.power));
    view->projection = c.projection;
    setPanViewStance(view, {c.yaw, c.pitch, 0, c.power});
    command(view, ID_REDRAWNOW);
    // A focal length only for the rectilinear view, in the title and the status.
    char title[700];
    ASSERT_TRUE(formatPanViewTitle(view, title, sizeof title));
    std::vector<std::string> lines;
    ASSERT_EQ(getPanViewStatusLines(view, STATUS_VIEW, &lines), 0);
    ASSERT_FALSE(lines.empty());
    bool rectilinear = c.projection == VIEW_RECTILINEAR;
    // mm appears in the title and in the view block's first line exactly when the projection is
    // rectilinear.
    EXPECT_EQ(std::string(title).find("mm") != std::string::npos, rectilinear) << title;
    EXPECT_EQ(lines[0].find("mm") != std::string::npos, rectilinear) << lines[0];
    std::vector<OverlayLabel> labels;
    ASSERT_EQ(getPanViewOverlayLabels(view, &labels), 0);
    std::vector<StatusBox> boxes;
    ASSERT_EQ(getPanViewStatusBoxes(view, &boxes), 0);
    EXPECT_FALSE(boxes.empty());
    int headings = 0, tilts = 0;
    // turned adds up the heading steps; lastTilt starts at minus infinity so that the first tilt
    // passes.
    double turned = 0, lastHeading = NAN, lastTilt = -INFINITY;
    for (const OverlayLabel &l : labels) {
      SCOPED_TRACE(std::string(l.heading ? "heading " : "tilt ") + l.text + " at " +
                   std::to_string(l.atx) + "," + std::to_string(l.aty));
      double lon, lat, lon0, lat0;
      // The label's point must show part of the sphere, which also keeps it inside a fisheye's
      // circle.
      ASSERT_TRUE(readShownDirection(view, l.atx, l.aty, &lon, &lat)) << "shows no direction";
      // The label's point is the first past its angle: the angle lies
      // between the one shown there and at the point before.
      int px = l.heading ? l.atx - 1 : l.atx, py = l.heading ? l.aty : l.aty - 1;
      ASSERT_TRUE(readShownDirection(view, px, py, &lon0, &lat0));
      if (l.heading) {
        headings++;
        // Near the poles neighbouring pels differ widely in longitude, so headings are checked
        // only below 80º of latitude.
        if (std::fabs(lat) < 80) {
          // gap is the longitude change across one pel, and the label may be off by that plus 1.5.
          // For example, shown 30.2 beside 29.9 gives a gap of 0.3, so values from 28.4 to 32.0
          // pass.
          double gap = std::fabs(normYaw(lon - lon0));
          EXPECT_LE(std::fabs(normYaw(lon - l.value)), gap + 1.5) << "shown " << lon;
        }
        if (!std::isnan(lastHeading)) {
          // Each heading must lie ahead of the last by the wrapped difference; keeping the sum
          // under 360 means no heading comes round twice.
          double step = normYaw(l.value - lastHeading);
          EXPECT_GT(step, 0) << "after " << lastHeading;
          turned += step;
        }
        lastHeading = l.value;
      } else {
        tilts++;
        // Tilts get the same tolerance against the pel one row back, and must rise strictly from
        // label to label.
        EXPECT_LE(std::fabs(lat - l.value), std::fabs(lat - lat0) + 1.5) << "shown " << lat;
        EXPECT_GT(l.value, lastTilt);
        lastTilt = l.value;
      }
      for (const StatusBox &b : boxes) {
        // A label is clear when it lies wholly to one side of the box; its vertical band is taken
        // as 4 pels on one side of the baseline and 12 on the other.
        bool clear = l.x + l.width < b.x || b.x + b.width <= l.x || l.baseline + 12 < b.y ||
                     b.y + b.height <= l.baseline - 4;
        EXPECT_TRUE(clear) << "under the box at " << b.x << "," << b.y;
      }
    }
    EXPECT_LT(turned, 360);
    // Every case must show at least three labels in all.
    EXPECT_GE(headings + tilts, 3);
  }
}

} // namespace
