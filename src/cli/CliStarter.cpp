// make-starter: the starter panorama the viewer shows when it has nothing
// else. A synthetic 360 x 180 scene: a sky with the sun, a mountain outline
// on the horizon with one tall peak to the North, meadows, the compass
// letters N, E, S and W painted on the ground where those bearings lie, and
// a plain nadir, so the projection decision finds it spherical. It carries a
// camera location, a bearing and an initial view.

#include "cli/CliArgs.h"
#include "cli/CliCommands.h"
#include "cli/CliSupport.h"
#include "foundation/Angles.h"
#include "image/Draw.h"
#include "image/Image.h"
#include "still/Exif.h"
#include "still/Still.h"
#include "still/StillLoad.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

const char starterUsage[] =
    "Usage: skylumen-cli make-starter -o OUT.jpg [--width W]\n"
    "\n"
    "Makes the starter panorama, W pels across (default 4096, even, at least\n"
    "512) and W / 2 high.\n";

const CliOption starterOptions[] = {{"-o", true}, {"--width", true}, {nullptr, false}};

const double PI = ANGLE_PI;

// The bearing of the picture's centre column: no compass letter falls on
// the seam at the left and right edges.
const double STARTER_BEARING = 45;

// Where the camera stands (degrees, metres).
const double STARTER_LAT = 46.5580;
const double STARTER_LON = 7.8350;
const double STARTER_ELEVATION = 2970;

// The sun: bearing and elevation of its centre, and its radius, degrees.
const double SUN_BEARING = 160;
const double SUN_PITCH = 32;
const double SUN_RADIUS = 2.2;

// Below this pitch the ground is one colour, the nadir the projection
// decision looks for.
const double NADIR_PITCH = -75;

struct Rgb {
  double r, g, b;
};

Rgb mixRgb(Rgb a, Rgb b, double w) {
  return {a.r + (b.r - a.r) * w, a.g + (b.g - a.g) * w, a.b + (b.b - a.b) * w};
}

double clamp01(double v) {
  return v < 0 ? 0 : v > 1 ? 1 : v;
}

// The angle in degrees between two directions (bearing, pitch).
double angleApart(double b1, double p1, double b2, double p2) {
  double r = PI / 180;
  double c = std::sin(p1 * r) * std::sin(p2 * r) +
             std::cos(p1 * r) * std::cos(p2 * r) * std::cos((b1 - b2) * r);
  return std::acos(c > 1 ? 1 : c < -1 ? -1 : c) / r;
}

// Height of the mountain outline above the horizon at a bearing, degrees:
// rolling ranges (whole waves round the circle, so the outline closes) and
// a tall peak due North with a lower shoulder beside it.
double getRidgeHeight(double bearing) {
  double r = bearing * PI / 180;
  double h = 4 + 2.4 * std::sin(3 * r + 0.4) + 1.6 * std::sin(7 * r + 1.3) +
             0.7 * std::sin(17 * r + 2.1) + 0.3 * std::sin(41 * r + 0.7);
  double d = std::remainder(bearing, 360.0);
  double peak = 15 * std::pow(clamp01(1 - std::fabs(d) / 11), 1.4);
  double shoulder = 8 * std::pow(clamp01(1 - std::fabs(d - 14) / 9), 1.2);
  return std::fmax(h, std::fmax(peak, shoulder));
}

Rgb getSkyColour(double bearing, double pitch) {
  Rgb horizon = {200, 222, 240}, zenith = {38, 92, 178};
  Rgb sky = mixRgb(horizon, zenith, std::pow(clamp01(pitch / 90), 0.6));
  double a = angleApart(bearing, pitch, SUN_BEARING, SUN_PITCH);
  if (a <= SUN_RADIUS) return {255, 250, 226};
  double glow = std::exp(-(a - SUN_RADIUS) / 9) * 0.75;
  return mixRgb(sky, {255, 244, 206}, glow);
}

Rgb getMountainColour(double bearing, double pitch, double ridge) {
  if (pitch > ridge - 2.5 && pitch > 7.5) return {244, 246, 250};
  double shade = 0.5 + 0.5 * std::sin((bearing - SUN_BEARING + 90) * PI / 180);
  Rgb rock = mixRgb({92, 98, 112}, {140, 142, 150}, shade);
  return mixRgb({84, 104, 78}, rock, clamp01(pitch / 4));
}

Rgb getGroundColour(double bearing, double pitch) {
  if (pitch <= NADIR_PITCH) return {58, 78, 44};
  double w = clamp01(-pitch / -NADIR_PITCH);
  Rgb ground = mixRgb({118, 150, 82}, {58, 78, 44}, std::pow(w, 0.7));
  double fields = std::sin(12 * bearing * PI / 180) * (1 - w) * 10;
  return {ground.r + fields, ground.g + fields * 1.2, ground.b + fields * 0.4};
}

Rgb getSceneColour(double bearing, double pitch) {
  if (pitch < 0) return getGroundColour(bearing, pitch);
  double ridge = getRidgeHeight(bearing);
  return pitch < ridge ? getMountainColour(bearing, pitch, ridge) : getSkyColour(bearing, pitch);
}

uint8_t toByte(double v) {
  return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : std::lround(v));
}

void paintScene(Image *image) {
  uint32_t x = image->x, y = image->y;
  for (uint32_t j = 0; j < y; j++) {
    double pitch = (j + 0.5) * 180 / y - 90;
    for (uint32_t i = 0; i < x; i++) {
      double bearing = (i + 0.5) * 360 / x - 180 + STARTER_BEARING;
      Rgb c = getSceneColour(bearing, pitch);
      uint8_t *p = getImagePel(image, i, j);
      p[0] = 0;
      p[1] = toByte(c.r);
      p[2] = toByte(c.g);
      p[3] = toByte(c.b);
    }
  }
}

// Strokes of the compass letters in a box 0..1 wide and 0..1 high (y up).
struct Stroke {
  double x0, y0, x1, y1;
};

struct Letter {
  double bearing;
  int count;
  Stroke strokes[11];
};

const Letter compassLetters[] = {
    {0, 3, {{0, 0, 0, 1}, {0, 1, 1, 0}, {1, 0, 1, 1}}},
    {90, 4, {{0, 0, 0, 1}, {0, 1, 1, 1}, {0, 0.5, 0.8, 0.5}, {0, 0, 1, 0}}},
    {180,
     11,
     {{1, 0.9, 0.8, 1},
      {0.8, 1, 0.2, 1},
      {0.2, 1, 0, 0.85},
      {0, 0.85, 0, 0.65},
      {0, 0.65, 0.2, 0.5},
      {0.2, 0.5, 0.8, 0.5},
      {0.8, 0.5, 1, 0.35},
      {1, 0.35, 1, 0.15},
      {1, 0.15, 0.8, 0},
      {0.8, 0, 0.2, 0},
      {0.2, 0, 0, 0.1}}},
    {270, 4, {{0, 1, 0.25, 0}, {0.25, 0, 0.5, 0.6}, {0.5, 0.6, 0.75, 0}, {0.75, 0, 1, 1}}},
};

// Paints the letters on the ground below the horizon, each centred on its
// bearing, 9 degrees high.
void paintCompassLetters(Image *image) {
  double ppd = image->x / 360.0;
  double height = 9 * ppd, width = 6.5 * ppd, base = (90 - 14) * ppd;
  int thickness = static_cast<int>(std::fmax(2, 1.1 * ppd));
  for (const Letter &l : compassLetters) {
    double centre = std::remainder(l.bearing - STARTER_BEARING, 360.0) + 180;
    double left = centre * ppd - width / 2;
    for (int s = 0; s < l.count; s++) {
      const Stroke &k = l.strokes[s];
      drawImageThickLine(
          image, static_cast<int>(left + k.x0 * width), static_cast<int>(base + k.y0 * height),
          static_cast<int>(left + k.x1 * width), static_cast<int>(base + k.y1 * height), thickness,
          0x00FFFFFFu, 0x00202020u);
    }
  }
}

Exif *makeStarterExif(uint32_t x, uint32_t y) {
  Exif *exif = makeExif(nullptr, static_cast<int>(x), static_cast<int>(y), nullptr);
  if (!exif) return nullptr;
  setExifNumber(exif, META_LATITUDE, STARTER_LAT);
  setExifNumber(exif, META_LONGITUDE, STARTER_LON);
  setExifNumber(exif, META_ALTITUDE, STARTER_ELEVATION);
  setExifNumber(exif, META_BEARING, STARTER_BEARING);
  setExifNumber(exif, META_BEARING_TRUE, 1);
  setExifString(exif, META_DESCRIPTION, "Skylumen starter panorama");
  return exif;
}

// A new spherical still of the scene, x by x / 2 pels; null on failure.
Still *makeStarterStill(uint32_t x) {
  int rc = 0;
  Image *image = makeImage(nullptr, &rc, TRGB32, x, x / 2);
  if (!image) return nullptr;
  paintScene(image);
  paintCompassLetters(image);
  Exif *exif = makeStarterExif(image->x, image->y);
  Still *still = makeStill(nullptr);
  if (!exif || !still) {
    freeImage(image);
    freeExif(exif);
    freeStill(still);
    return nullptr;
  }
  if (initStillFromImage(still, image, exif, nullptr) != 0 || !isStillFullSphere(still)) {
    freeStill(still);
    return nullptr;
  }
  // The first view looks North, at the peak.
  setStillNumber(still, STN_INITBEAR, 0);
  setStillNumber(still, STN_INITTILT, 4);
  setStillNumber(still, STN_INITROLL, 0);
  setStillNumber(still, STN_INITPOWER, 0);
  return still;
}

} // namespace

int runCliMakeStarter(int argc, char **argv) {
  CliArgs *args = nullptr;
  int rc = readCliCommand(argc, argv, starterOptions, starterUsage, &args);
  if (rc != 0) return rc > 0 ? CLI_OK : CLI_USAGE;
  const char *out = getCliOption(args, "-o");
  double width = 4096;
  int status = CLI_USAGE;
  if (args->count != 0 || !out)
    reportCliError("give the output file with -o OUT.jpg");
  else if (getCliNumber(args, "--width", &width) < 0)
    status = CLI_USAGE;
  else if (!(width >= 512 && width <= 16384) || std::fmod(width, 2) != 0)
    reportCliError("--width needs an even number of pels from 512 to 16384");
  else
    status = CLI_OK;
  Still *still = status == CLI_OK ? makeStarterStill(static_cast<uint32_t>(width)) : nullptr;
  if (status == CLI_OK && !still) {
    reportCliError("cannot make the starter panorama");
    status = CLI_FAILED;
  }
  if (still && writeCliStill(still, out) != 0) status = CLI_FAILED;
  freeStill(still);
  freeCliArgs(args);
  return status;
}
