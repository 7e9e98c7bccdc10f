// render: a picture of one view of a picture, made by the view engine's
// snapshot (the same renderer as the viewer's windows) and written with the
// snapshot's metadata.

#include "cli/CliRender.h"
#include "cli/CliArgs.h"
#include "cli/CliCommands.h"
#include "cli/CliSupport.h"
#include "foundation/Angles.h"
#include "foundation/String.h"
#include "foundation/Utility.h"
#include "image/Codec.h"
#include "image/Image.h"
#include "still/Still.h"
#include "view/PanView.h"
#include "view/Projection.h"
#include "view/Render.h"
#include "view/Snapshot.h"
#include "view/ViewGeometry.h"
#include "view/ViewLUT.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

const char renderUsage[] =
    "Usage: skylumen-cli render FILE -o OUT.jpg|OUT.png [--yaw D] [--pitch D]\n"
    "                           [--zoom PERCENT | --fov D] [--size WxH] [--at100]\n"
    "                           [--grid] [--bright V] [--contrast V] [--warmth V]\n"
    "                           [--satur V]\n"
    "                           [--projection rectilinear|stereographic|panini|fisheye]\n"
    "                           [--no-smooth]\n"
    "\n"
    "Renders the view of the picture that the viewer would show in a window of\n"
    "W x H pels (default 1280x720) and writes it with the picture's metadata\n"
    "(the bearing and tilt of the view, the focal length where it means\n"
    "something). The view starts from the picture's initial view; --yaw and\n"
    "--pitch turn it (degrees from the picture's centre), --zoom sets the zoom\n"
    "(100 is one picture pel per screen pel), --fov the horizontal angle of\n"
    "view in degrees. --at100 writes the view at the size where one picture pel\n"
    "at the centre is one pel. --grid draws lines every 15 degrees. The\n"
    "enhancements --bright, --contrast, --warmth and --satur go from -1 to 1.\n"
    "--projection shows a 360-degree picture in a wide view: stereographic (the\n"
    "little planet, looking at the nadir), panini (straight verticals) or\n"
    "fisheye (up to the whole sphere); other pictures are always shown flat.\n"
    "Zoomed-out views are sampled from averaged copies of the picture, as the\n"
    "viewer shows them; --no-smooth samples the full picture only.\n"
    "PNG files carry no metadata.\n";

const CliOption renderOptions[] = {
    {"-o", true},           {"--yaw", true},        {"--pitch", true},  {"--zoom", true},
    {"--fov", true},        {"--size", true},       {"--at100", false}, {"--grid", false},
    {"--bright", true},     {"--contrast", true},   {"--warmth", true}, {"--satur", true},
    {"--projection", true}, {"--no-smooth", false}, {nullptr, false},
};

// The spacing of the grid lines of --grid, degrees.
const double RENDER_GRID_SPACING = 15;

// The largest window side a view is rendered for.
const int RENDER_MAX_SIZE = 16384;

// The renderer asks only that a view belong to an application; this tool has
// no application object, so its views carry this token, never looked into.
int renderAppToken;

bool readRenderSize(const char *text, int *width, int *height) {
  char *end = nullptr;
  long w = std::strtol(text, &end, 10);
  if (end == text || (*end != 'x' && *end != 'X')) return false;
  const char *rest = end + 1;
  long h = std::strtol(rest, &end, 10);
  if (end == rest || *end != '\0') return false;
  if (w < 1 || h < 1 || w > RENDER_MAX_SIZE || h > RENDER_MAX_SIZE) return false;
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  return true;
}

// Reads a number option that must lie in [lo, hi]; false after printing why.
bool readRenderNumber(const CliArgs *args, const char *name, double lo, double hi, double *v) {
  int rc = getCliNumber(args, name, v);
  if (rc < 0) return false;
  if (rc > 0 && !(*v >= lo && *v <= hi)) {
    reportCliError("%s needs a value from %g to %g", name, lo, hi);
    return false;
  }
  return true;
}

bool readRenderAsk(const CliArgs *args, RenderAsk *ask) {
  *ask = {getCliOption(args, "-o"),
          false,
          1280,
          720,
          NAN,
          NAN,
          NAN,
          NAN,
          {0, 0, 0, 0},
          hasCliOption(args, "--at100"),
          hasCliOption(args, "--grid"),
          VIEW_RECTILINEAR,
          !hasCliOption(args, "--no-smooth")};
  if (args->count != 1 || !ask->out) {
    reportCliError("give one FILE and the output file with -o OUT");
    return false;
  }
  if (isCliOutputInput(args->words[0], ask->out)) return false;
  const char *ext = getPathExt(ask->out);
  ask->png = isEqualNoCase(ext, "png");
  if (!ask->png && !isCliJpegName(ask->out)) {
    reportCliError("cannot write '%s': views are written as .jpg, .jpeg or .png files", ask->out);
    return false;
  }
  const char *size = getCliOption(args, "--size");
  if (size && !readRenderSize(size, &ask->width, &ask->height)) {
    reportCliError("--size needs WxH, each from 1 to %d, not '%s'", RENDER_MAX_SIZE, size);
    return false;
  }
  const char *projection = getCliOption(args, "--projection");
  if (projection && (ask->projection = findViewProjection(projection)) < 0) {
    reportCliError("--projection needs rectilinear, stereographic, panini or fisheye, not '%s'",
                   projection);
    return false;
  }
  if (hasCliOption(args, "--zoom") && hasCliOption(args, "--fov")) {
    reportCliError("give --zoom or --fov, not both");
    return false;
  }
  return readRenderNumber(args, "--yaw", -180, 180, &ask->yaw) &&
         readRenderNumber(args, "--pitch", -90, 90, &ask->pitch) &&
         readRenderNumber(args, "--zoom", 1e-3, 1e5, &ask->zoom) &&
         readRenderNumber(args, "--fov", 1e-3, 360, &ask->fov) &&
         readRenderNumber(args, "--bright", -1, 1, &ask->enhance.bright) &&
         readRenderNumber(args, "--contrast", -1, 1, &ask->enhance.contrast) &&
         readRenderNumber(args, "--warmth", -1, 1, &ask->enhance.warmth) &&
         readRenderNumber(args, "--satur", -1, 1, &ask->enhance.satur);
}

// Puts the asked yaw, pitch and power over the view's stance (roll is
// always 0: the viewer draws no rolled view) and makes it legal.
int placeRenderView(PanView *view, const stance &start, const RenderAsk &ask, double power) {
  stance s = start;
  if (!std::isnan(ask.yaw)) s.yaw = ask.yaw;
  if (!std::isnan(ask.pitch)) s.pitch = ask.pitch;
  s.roll = 0;
  s.power = power;
  view->stance = s;
  int rc = checkPanView(view);
  // The stance is legal and the inset set: what a window has once drawn.
  view->drawnstance = view->stance;
  setPanViewDrawn(view, rc == 0);
  return rc;
}

// The power step that brings a true horizontal angle of view h to the asked
// one: rectilinear views scale the tangent of the half angle, the others
// (and views too wide for a tangent) about the angle itself.
double getFovStep(double h, double fov, int projection) {
  if (projection == VIEW_RECTILINEAR && h < 179 && fov < 179)
    return std::log10(std::tan(h * RAD_PER_DEG / 2) / std::tan(fov * RAD_PER_DEG / 2));
  return std::log10(h / fov);
}

// Sets the view's stance from the ask: the zoom, or the power whose true
// horizontal angle of view (measured across the inset) is the asked one,
// found in a few rounds since the stance limits may move the inset.
int setRenderStance(PanView *view, const RenderAsk &ask) {
  resetPanViewStance(view);
  stance start = view->stance;
  double power = std::isnan(ask.zoom) ? start.power : std::log10(ask.zoom / 100);
  int rc = placeRenderView(view, start, ask, power);
  for (int round = 0; rc == 0 && !std::isnan(ask.fov) && round < 8; round++) {
    double d, h, v;
    if (getPanViewMAOVs(view, &d, &h, &v) != 0 || !(h > 0)) break;
    int projection = isStillSphere(view->still) ? view->projection : VIEW_RECTILINEAR;
    double step = getFovStep(h, ask.fov, projection);
    if (std::fabs(step) < 1e-6) break;
    rc = placeRenderView(view, start, ask, view->stance.power + step);
  }
  return rc;
}

} // namespace

PanView *makeRenderView(Still *still, const char *path, const RenderAsk &ask) {
  PanView *view = makePanView(reinterpret_cast<AppBase *>(&renderAppToken));
  if (!view) {
    freeStill(still);
    reportCliError("not enough memory");
    return nullptr;
  }
  view->still = still;
  view->stillname = makeStringc(path);
  view->projection = ask.projection;
  view->smooth = ask.smooth ? 1 : 0;
  setPanViewCanvas(view, ask.width, ask.height, 0);
  int rc = setRenderStance(view, ask);
  if (rc != 0) {
    reportCliError("cannot set up the view of '%s' (rc=%d)", path, rc);
    freePanView(view);
    return nullptr;
  }
  double d, h, v;
  if (!std::isnan(ask.fov) && getPanViewMAOVs(view, &d, &h, &v) == 0 &&
      std::fabs(h - ask.fov) > 0.005 * ask.fov)
    std::fprintf(stderr, "skylumen-cli: note: the zoom limits give %.4g degrees across\n", h);
  view->enhance = ask.enhance;
  setPanViewLUT(view);
  setPanViewDrawn(view, true);
  return view;
}

namespace {

// Draws the grid lines into the snapshot's picture, rendered again from the
// same view with lines on.
int addRenderGrid(PanView *view, Still *snap) {
  invalidateImage(snap->image);
  return drawPanViewInset(view, snap->image, RENDER_GRID_SPACING, RENDER_GRID_SPACING);
}

int writeRenderPng(Still *snap, const char *out) {
  int64_t length = 0;
  uint8_t *bytes = getImagePacked(snap->image, &length, PT_PNG);
  if (!bytes) {
    reportCliError("cannot encode '%s' as PNG", out);
    return -3;
  }
  return writeCliFileAtomic(out, bytes, static_cast<size_t>(length));
}

int renderView(PanView *view, const RenderAsk &ask) {
  Still *snap = getPanViewSnapStill(view, ask.at100);
  if (!snap) {
    reportCliError("cannot render the view");
    return CLI_FAILED;
  }
  int rc = ask.grid ? addRenderGrid(view, snap) : 0;
  if (rc != 0)
    reportCliError("cannot draw the grid (rc=%d)", rc);
  else
    rc = ask.png ? writeRenderPng(snap, ask.out) : writeCliStill(snap, ask.out);
  freeStill(snap);
  return rc == 0 ? CLI_OK : CLI_FAILED;
}

} // namespace

int runCliRender(int argc, char **argv) {
  CliArgs *args = nullptr;
  int rc = readCliCommand(argc, argv, renderOptions, renderUsage, &args);
  if (rc != 0) return rc > 0 ? CLI_OK : CLI_USAGE;
  RenderAsk ask;
  if (!readRenderAsk(args, &ask)) {
    freeCliArgs(args);
    return CLI_USAGE;
  }
  Still *still = nullptr;
  int status = CLI_FAILED;
  if (loadCliStill(args->words[0], &still) == 0) {
    PanView *view = makeRenderView(still, args->words[0], ask);
    if (view) status = renderView(view, ask);
    freePanView(view);
  }
  freeCliArgs(args);
  return status;
}
