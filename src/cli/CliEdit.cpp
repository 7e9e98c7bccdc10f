// The editing subcommands: set, fill, expand, unyaw, rotate and resize. Each
// loads the picture, asks the engine for the change and writes the result
// to the file -o names (set may write back to its own file). The edits of a
// picture may write over their input; resize, which makes a new picture,
// may not.

#include "cli/CliArgs.h"
#include "cli/CliCommands.h"
#include "cli/CliSupport.h"
#include "foundation/Result.h"
#include "foundation/String.h"
#include "geo/Geography.h"
#include "image/Image.h"
#include "still/Exif.h"
#include "still/Meta.h"
#include "still/PoleFill.h"
#include "still/Stance.h"
#include "still/Still.h"
#include "still/StillEdit.h"
#include "still/XMP.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace {

// The words of an editing command read, its picture loaded. Frees both.
struct EditJob {
  CliArgs *args;
  Still *still;
  const char *out;
};

void freeEditJob(EditJob *job) {
  freeStill(job->still);
  freeCliArgs(job->args);
}

// How a command treats its output file.
enum {
  EDIT_OUT_OPTIONAL = 1, // without -o the result goes back into FILE
  EDIT_NEW_PICTURE = 2,  // -o may not name FILE itself
};

// Reads the words and checks for one FILE and (unless optional) -o OUT.
// Returns -1 to stop with *status set, else 0.
int readEditJob(int argc, char **argv, const CliOption *table, const char *usage, int flags,
                EditJob *job, int *status) {
  std::memset(static_cast<void *>(job), 0, sizeof(EditJob));
  int rc = readCliCommand(argc, argv, table, usage, &job->args);
  if (rc != 0) {
    *status = rc > 0 ? CLI_OK : CLI_USAGE;
    return -1;
  }
  job->out = getCliOption(job->args, "-o");
  *status = CLI_USAGE;
  if (job->args->count != 1 || (!job->out && !(flags & EDIT_OUT_OPTIONAL))) {
    reportCliError(job->args->count != 1 ? "give exactly one FILE"
                                         : "give the output file with -o OUT");
    std::fputs(usage, stderr);
  } else if (job->out && !isCliJpegName(job->out)) {
    reportCliError("cannot write '%s': pictures are written as .jpg or .jpeg files", job->out);
  } else if (!job->out && !isCliJpegName(job->args->words[0])) {
    reportCliError("cannot write into '%s': pictures are written as .jpg or .jpeg files only; "
                   "give -o OUT.jpg for a JPEG copy",
                   job->args->words[0]);
    *status = CLI_FAILED;
  } else if (!(flags & EDIT_NEW_PICTURE) || !isCliOutputInput(job->args->words[0], job->out)) {
    *status = CLI_OK;
    return 0;
  }
  freeEditJob(job);
  return -1;
}

// Loads the job's picture. Returns -1 to stop with *status set, else 0.
int loadEditJob(EditJob *job, int *status) {
  if (loadCliStill(job->args->words[0], &job->still) == 0) return 0;
  freeEditJob(job);
  *status = CLI_FAILED;
  return -1;
}

// Reads the words and loads the picture, as the two steps above.
int startEditJob(int argc, char **argv, const CliOption *table, const char *usage, int flags,
                 EditJob *job, int *status) {
  if (readEditJob(argc, argv, table, usage, flags, job, status) < 0) return -1;
  return loadEditJob(job, status);
}

// Writes the result (a hold of its own, freed here) to the job's output and
// ends the job.
int finishEditJob(EditJob *job, Still *result) {
  int rc = writeCliStill(result, job->out ? job->out : job->args->words[0]);
  freeStill(result);
  freeEditJob(job);
  return rc == 0 ? CLI_OK : CLI_FAILED;
}

int failEditJob(EditJob *job, int status) {
  freeEditJob(job);
  return status;
}

// Fails unless the still is a 360-degree panorama (or, with wantSphere
// false, unless it is not one).
bool checkEditKind(EditJob *job, const char *command, bool wantSphere) {
  if (isStillSphere(job->still) == wantSphere) return true;
  reportCliError("%s %s; '%s' is %s", command,
                 wantSphere ? "needs a 360-degree panorama"
                            : "cannot be used on a 360-degree panorama",
                 job->args->words[0], getStillProjName(job->still));
  return false;
}

// --- set ---

const char setUsage[] =
    "Usage: skylumen-cli set FILE [-o OUT.jpg] [--lat D] [--lon D] [--elevation M]\n"
    "                        [--bearing D] [--true-north] [--magnetic-north]\n"
    "                        [--tilt D] [--roll D] [--initial-view YAW,PITCH,ROLL,POWER]\n"
    "\n"
    "Changes the camera position and attitude and writes the picture back (to\n"
    "FILE, or to OUT) without re-compressing it. Values are degrees, the\n"
    "elevation metres; 'none' makes a value unknown. The roll and the initial\n"
    "view are kept only by 360-degree panoramas (in their GPano metadata); the\n"
    "initial view is given as a view of the picture: yaw and pitch from its\n"
    "centre, roll, and the zoom power (0 is 100%).\n";

const CliOption setOptions[] = {
    {"-o", true},
    {"--lat", true},
    {"--lon", true},
    {"--elevation", true},
    {"--bearing", true},
    {"--true-north", false},
    {"--magnetic-north", false},
    {"--tilt", true},
    {"--roll", true},
    {"--initial-view", true},
    {nullptr, false},
};

struct SetField {
  const char *name;
  int kind;
  int (*reader)(const String *, double *); // a geography reader, or null
  double lo, hi;                           // the range of a plain number
};

const SetField setFields[] = {
    {"--lat", STN_LAT, nullptr, -90, 90},
    {"--lon", STN_LON, nullptr, -180, 180},
    {"--elevation", STN_ELEVATION, elevationFromString, 0, 0},
    {"--bearing", STN_BEAR, bearingFromString, 0, 0},
    {"--tilt", STN_TILT, tiltFromString, 0, 0},
    {"--roll", STN_ROLL, nullptr, -180, 180},
};

const int SET_FIELDS = static_cast<int>(std::size(setFields));

// What set is asked to change.
struct SetAsk {
  bool given[SET_FIELDS];
  double values[SET_FIELDS]; // NaN for 'none'
  int beartrue;              // 1 true North, 0 magnetic, -1 not given
  bool initial;              // an initial view was given
  stance view;
};

// Reads the value of field f when given ("none" gives NaN). Returns 1 read,
// 0 absent, -1 not a valid value (printed).
int readSetValue(const CliArgs *args, const SetField &f, double *value) {
  const char *text = getCliOption(args, f.name);
  if (!text) return 0;
  if (std::strcmp(text, "none") == 0) {
    *value = NAN;
    return 1;
  }
  String *s = makeStringc(text);
  double v = NAN;
  int rc = -1;
  if (s && f.reader) {
    rc = f.reader(s, &v);
  } else if (s) {
    v = doubleFromString(s);
    rc = v >= f.lo && v <= f.hi ? 0 : -1;
  }
  freeString(s);
  if (rc == 0) {
    *value = v;
    return 1;
  }
  if (f.reader && rc != -1)
    reportCliError("option '%s': '%s': %s", f.name, text, describeResult(RESULT_GEOGRAPHY, rc));
  else
    reportCliError("option '%s' needs a number from %g to %g or 'none', not '%s'", f.name, f.lo,
                   f.hi, text);
  return -1;
}

// Reads "YAW,PITCH,ROLL,POWER" into a stance; false when it does not spell
// four numbers with power in [-2, 2].
bool readInitialView(const char *text, stance *s) {
  double v[4];
  const char *p = text;
  for (int i = 0; i < 4; i++) {
    char *end = nullptr;
    v[i] = std::strtod(p, &end);
    if (end == p || !std::isfinite(v[i]) || *end != (i < 3 ? ',' : '\0')) return false;
    p = end + 1;
  }
  if (!(v[0] >= -180 && v[0] <= 180 && v[1] >= -90 && v[1] <= 90 && v[2] >= -180 && v[2] <= 180 &&
        v[3] >= -2 && v[3] <= 2))
    return false;
  *s = {v[0], v[1], v[2], v[3]};
  return true;
}

// Reads what the command line asks for; false (after saying why) when it
// is not understood.
bool readSetAsk(const CliArgs *args, SetAsk *ask) {
  for (int i = 0; i < SET_FIELDS; i++) {
    int rc = readSetValue(args, setFields[i], &ask->values[i]);
    if (rc < 0) return false;
    ask->given[i] = rc > 0;
  }
  bool trueNorth = hasCliOption(args, "--true-north");
  bool magnetic = hasCliOption(args, "--magnetic-north");
  if (trueNorth && magnetic) {
    reportCliError("give --true-north or --magnetic-north, not both");
    return false;
  }
  ask->beartrue = trueNorth ? 1 : magnetic ? 0 : -1;
  const char *text = getCliOption(args, "--initial-view");
  ask->initial = text != nullptr;
  if (text && !readInitialView(text, &ask->view)) {
    reportCliError("option '--initial-view' needs YAW,PITCH,ROLL,POWER (power from -2 to 2), "
                   "not '%s'",
                   text);
    return false;
  }
  return true;
}

// Stores the values asked for. Returns CLI_OK, or CLI_FAILED (after saying
// why) for what this picture cannot keep.
int applySetAsk(EditJob *job, const SetAsk &ask) {
  bool sphere = isStillSphere(job->still);
  bool roll = ask.given[SET_FIELDS - 1];
  if (roll && !checkEditKind(job, "--roll (kept only in the GPano pose)", true)) return CLI_FAILED;
  if (ask.initial && !checkEditKind(job, "--initial-view", true)) return CLI_FAILED;
  for (int i = 0; i < SET_FIELDS; i++)
    if (ask.given[i] && setStillNumber(job->still, setFields[i].kind, ask.values[i]) < 0) {
      reportCliError("cannot set %s", setFields[i].name);
      return CLI_FAILED;
    }
  if (sphere && (roll || hasCliOption(job->args, "--tilt")))
    std::fprintf(stderr, "skylumen-cli: note: the tilt and roll written are not read back: "
                         "a 360-degree panorama loads level\n");
  if (ask.beartrue >= 0) setStillNumber(job->still, STN_BEARTRUE, ask.beartrue);
  if (ask.initial) {
    stance view = ask.view;
    if (updateStillDataFromStance(job->still, &view) == 1)
      std::fprintf(stderr, "skylumen-cli: note: bearing, tilt or roll unknown; taken as 0\n");
  }
  return CLI_OK;
}

} // namespace

int runCliSet(int argc, char **argv) {
  EditJob job;
  int status = CLI_OK;
  if (readEditJob(argc, argv, setOptions, setUsage, EDIT_OUT_OPTIONAL, &job, &status) < 0)
    return status;
  SetAsk ask;
  if (!readSetAsk(job.args, &ask)) return failEditJob(&job, CLI_USAGE);
  if (!job.out && !isCliJpegName(job.args->words[0])) {
    reportCliError("'%s' is not a JPEG file; give -o OUT.jpg", job.args->words[0]);
    return failEditJob(&job, CLI_USAGE);
  }
  if (loadEditJob(&job, &status) < 0) return status;
  if ((status = applySetAsk(&job, ask)) != CLI_OK) return failEditJob(&job, status);
  return finishEditJob(&job, holdStill(job.still));
}

// --- fill ---

namespace {

const char fillUsage[] =
    "Usage: skylumen-cli fill FILE -o OUT.jpg (--auto | --zenith PITCH | --nadir PITCH)\n"
    "\n"
    "Fills the missing poles of a 360-degree panorama: --auto finds black caps\n"
    "at the zenith and nadir of a full sphere and fills them; --zenith and\n"
    "--nadir fill everything beyond the pitch given (degrees) with a smooth cap.\n";

const CliOption fillOptions[] = {
    {"-o", true}, {"--auto", false}, {"--zenith", true}, {"--nadir", true}, {nullptr, false}};

// The row (counted from the bottom) at the pitch, found through the still's
// own mapping of rows to directions.
int findPitchRow(Still *still, double pitch) {
  int lo = 0, hi = static_cast<int>(still->image->y);
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    double yaw = 0, p = 0;
    if (getStillXYangles(still, 0, mid, &yaw, &p) != 0 || p >= pitch)
      hi = mid;
    else
      lo = mid + 1;
  }
  return lo < static_cast<int>(still->image->y) ? lo : lo - 1;
}

int fillAtPitch(EditJob *job, const char *option, bool zenith) {
  double pitch = 0;
  if (getCliNumber(job->args, option, &pitch) < 0) return CLI_USAGE;
  if (!(pitch >= -90 && pitch <= 90)) {
    reportCliError("%s needs a pitch from -90 to 90", option);
    return CLI_USAGE;
  }
  int row = findPitchRow(job->still, pitch);
  bool above = row >= static_cast<int>(job->still->image->x + 1) / 4;
  if (above != zenith) {
    reportCliError("%s %g lies %s the horizon", option, pitch, zenith ? "below" : "above");
    return CLI_FAILED;
  }
  int rc = fillStillPole(job->still, row);
  if (rc != 0) {
    reportCliError("cannot fill '%s' (rc=%d)", job->args->words[0], rc);
    return CLI_FAILED;
  }
  return CLI_OK;
}

int fillAuto(EditJob *job) {
  if (!isStillFullSphere(job->still)) {
    reportCliError("--auto needs a full 360 x 180 panorama; '%s' is %s", job->args->words[0],
                   getStillProjName(job->still));
    return CLI_FAILED;
  }
  fillStillAuto(job->still);
  if (job->still->autofilled == 0)
    std::fprintf(stderr, "skylumen-cli: no black zenith or nadir found to fill\n");
  return CLI_OK;
}

} // namespace

int runCliFill(int argc, char **argv) {
  EditJob job;
  int status = CLI_OK;
  if (startEditJob(argc, argv, fillOptions, fillUsage, 0, &job, &status) < 0) return status;
  const char *const kinds[] = {"--auto", "--zenith", "--nadir", nullptr};
  if (countCliOptions(job.args, kinds) != 1) {
    reportCliError("give one of --auto, --zenith PITCH or --nadir PITCH");
    return failEditJob(&job, CLI_USAGE);
  }
  if (!checkEditKind(&job, "fill", true)) return failEditJob(&job, CLI_FAILED);
  if (hasCliOption(job.args, "--auto"))
    status = fillAuto(&job);
  else if (hasCliOption(job.args, "--zenith"))
    status = fillAtPitch(&job, "--zenith", true);
  else
    status = fillAtPitch(&job, "--nadir", false);
  if (status != CLI_OK) return failEditJob(&job, status);
  return finishEditJob(&job, holdStill(job.still));
}

// --- expand ---

namespace {

const char expandUsage[] =
    "Usage: skylumen-cli expand FILE -o OUT.jpg [--pitch P]\n"
    "\n"
    "Makes a full 360 x 180-degree sphere of a partial 360-degree panorama (a band\n"
    "less than 180 degrees high), painting the missing sky and ground as smooth\n"
    "poles. Where the file's GPano cropped area tells where the band sits, it is\n"
    "placed there and both poles are painted; otherwise the band is taken to reach\n"
    "down to the nadir and the sky above it is painted. --pitch P (degrees, 0 to\n"
    "90, default 90) starts the sky lower, at pitch P, painting over the picture\n"
    "above it; a P above the band's top changes nothing. A full sphere is written\n"
    "as it is.\n";

const CliOption expandOptions[] = {{"-o", true}, {"--pitch", true}, {nullptr, false}};

// The rows between the zenith and the band's top row in a sphere as wide as
// the picture, from the GPano cropped area scaled to the picture; -1 when
// the file has none, or one that does not describe this picture (a note
// says so).
int getExpandBandTop(const EditJob *job) {
  const XMP *xmp = job->still->xmp;
  if (!xmp) return -1;
  double fullx = getXMPNumber(xmp, META_FULL_PANO_X), fully = getXMPNumber(xmp, META_FULL_PANO_Y);
  double width = getXMPNumber(xmp, META_XMP_IMAGE_X), height = getXMPNumber(xmp, META_XMP_IMAGE_Y);
  double top = getXMPNumber(xmp, META_CROP_TOP);
  if (std::isnan(fullx) || std::isnan(fully) || std::isnan(width) || std::isnan(height) ||
      std::isnan(top))
    return -1;
  double x = job->still->image->x, y = job->still->image->y, scale = x / width;
  // A band round the whole circle, of the picture's shape, inside the sphere.
  if (width > 0 && std::fabs(width - fullx) <= 1 && std::fabs(2 * fully - fullx) <= 1 &&
      std::fabs(height * scale - y) <= 1 && top >= 0 && top + height <= fully) {
    int rows = static_cast<int>(std::floor(top * scale + 0.5));
    return std::min(rows, static_cast<int>(x) / 2 - static_cast<int>(y));
  }
  std::fprintf(stderr,
               "skylumen-cli: note: the GPano cropped area of '%s' does not describe "
               "its picture; the band is taken to reach down to the nadir\n",
               job->args->words[0]);
  return -1;
}

// Expands the job's still into *sphere: its band placed by top (or at the
// bottom when top is -1), filled from pitch. CLI_OK, else CLI_FAILED after
// saying why.
int expandBand(EditJob *job, int top, double pitch, Still **sphere) {
  Still *still = job->still;
  int x = static_cast<int>(still->image->x), y = static_cast<int>(still->image->y);
  bool placed = top >= 0 && top != x / 2 - y;
  if (placed) {
    double bottom = 90 - (top + y) * 360.0 / x;
    if (pitch <= bottom) {
      reportCliError("--pitch %g lies at or below the bottom of '%s' (%.4g degrees): nothing of "
                     "the picture would be left",
                     pitch, job->args->words[0], bottom);
      return CLI_FAILED;
    }
  }
  int rc = placed ? copyStillSphereBand(still, top, pitch, sphere)
                  : copyStillSphere(still, pitch, sphere);
  if (rc == 0) return CLI_OK;
  reportCliError("cannot expand '%s': %s", job->args->words[0],
                 rc == -2 ? "the panorama cannot be placed in a sphere"
                          : describeResult(RESULT_COMMON, rc));
  return CLI_FAILED;
}

} // namespace

int runCliExpand(int argc, char **argv) {
  EditJob job;
  int status = CLI_OK;
  if (readEditJob(argc, argv, expandOptions, expandUsage, 0, &job, &status) < 0) return status;
  double pitch = 90;
  if (getCliNumber(job.args, "--pitch", &pitch) < 0) return failEditJob(&job, CLI_USAGE);
  if (!(pitch >= 0 && pitch <= 90)) {
    reportCliError("--pitch needs degrees from 0 to 90, not %g", pitch);
    return failEditJob(&job, CLI_USAGE);
  }
  if (loadEditJob(&job, &status) < 0) return status;
  if (!checkEditKind(&job, "expand", true)) return failEditJob(&job, CLI_FAILED);
  Still *sphere = nullptr;
  if ((status = expandBand(&job, getExpandBandTop(&job), pitch, &sphere)) != CLI_OK)
    return failEditJob(&job, status);
  return finishEditJob(&job, sphere);
}

// --- unyaw ---

namespace {

const char unyawUsage[] =
    "Usage: skylumen-cli unyaw FILE --yaw D -o OUT.jpg\n"
    "\n"
    "Turns a 360-degree panorama sideways so that the direction D degrees from\n"
    "its centre (-180 to 180) becomes its centre; bearings follow.\n";

const CliOption unyawOptions[] = {{"-o", true}, {"--yaw", true}, {nullptr, false}};

} // namespace

int runCliUnyaw(int argc, char **argv) {
  EditJob job;
  int status = CLI_OK;
  if (startEditJob(argc, argv, unyawOptions, unyawUsage, 0, &job, &status) < 0) return status;
  double yaw = NAN;
  int given = getCliNumber(job.args, "--yaw", &yaw);
  if (given < 0) return failEditJob(&job, CLI_USAGE);
  if (given == 0 || !(yaw >= -180 && yaw <= 180)) {
    reportCliError("unyaw needs --yaw D, from -180 to 180");
    return failEditJob(&job, CLI_USAGE);
  }
  if (!checkEditKind(&job, "unyaw", true)) return failEditJob(&job, CLI_FAILED);
  Still *turned = nullptr;
  int rc = unyawStill(job.still, &yaw, &turned);
  if (rc != 0) {
    reportCliError("cannot unyaw '%s' (rc=%d)", job.args->words[0], rc);
    return failEditJob(&job, CLI_FAILED);
  }
  return finishEditJob(&job, turned);
}

// --- rotate ---

namespace {

const char rotateUsage[] =
    "Usage: skylumen-cli rotate FILE (--cw | --ccw | --mirror-x | --mirror-y) -o OUT.jpg\n"
    "\n"
    "Turns a photograph a quarter turn clockwise or anticlockwise, or mirrors it\n"
    "left to right (--mirror-x) or top to bottom (--mirror-y).\n";

const CliOption rotateOptions[] = {{"-o", true},          {"--cw", false},       {"--ccw", false},
                                   {"--mirror-x", false}, {"--mirror-y", false}, {nullptr, false}};

} // namespace

int runCliRotate(int argc, char **argv) {
  EditJob job;
  int status = CLI_OK;
  if (startEditJob(argc, argv, rotateOptions, rotateUsage, 0, &job, &status) < 0) return status;
  const char *const kinds[] = {"--cw", "--ccw", "--mirror-x", "--mirror-y", nullptr};
  if (countCliOptions(job.args, kinds) != 1) {
    reportCliError("give one of --cw, --ccw, --mirror-x or --mirror-y");
    return failEditJob(&job, CLI_USAGE);
  }
  if (!checkEditKind(&job, "rotate", false)) return failEditJob(&job, CLI_FAILED);
  double angle = hasCliOption(job.args, "--cw") ? 90 : hasCliOption(job.args, "--ccw") ? -90 : 0;
  int rc = transformStill(job.still, angle, hasCliOption(job.args, "--mirror-x"),
                          hasCliOption(job.args, "--mirror-y"));
  if (rc != 0) {
    reportCliError("cannot turn '%s' (rc=%d)", job.args->words[0], rc);
    return failEditJob(&job, CLI_FAILED);
  }
  return finishEditJob(&job, holdStill(job.still));
}

// --- resize ---

namespace {

const char resizeUsage[] = "Usage: skylumen-cli resize FILE (--width W | --height H) -o OUT.jpg\n"
                           "\n"
                           "A copy resized to W pels across (or H pels high), keeping the shape.\n";

const CliOption resizeOptions[] = {
    {"-o", true}, {"--width", true}, {"--height", true}, {nullptr, false}};

// The other side for one side given, keeping the picture's shape.
uint32_t scaleSide(double given, uint32_t from, uint32_t to) {
  double side = std::floor(given * to / from + 0.5);
  return side <= IMAGE_MAX_SIDE ? static_cast<uint32_t>(side) : IMAGE_MAX_SIDE + 1;
}

// Reads the one side asked for into *side; false (after saying why) when
// it is not one of --width or --height with a whole number of pels.
bool readResizeSide(const CliArgs *args, bool *byWidth, double *side) {
  const char *const sides[] = {"--width", "--height", nullptr};
  if (countCliOptions(args, sides) != 1) {
    reportCliError("give one of --width W or --height H");
    return false;
  }
  *byWidth = hasCliOption(args, "--width");
  const char *name = *byWidth ? "--width" : "--height";
  if (getCliNumber(args, name, side) < 0) return false;
  if (*side < 1 || *side > IMAGE_MAX_SIDE || *side != std::floor(*side)) {
    reportCliError("%s needs a whole number of pels from 1 to %u, not '%s'", name, IMAGE_MAX_SIDE,
                   getCliOption(args, name));
    return false;
  }
  return true;
}

// The bytes a resize to X by Y pels of a picture y pels high needs in all:
// the new pels, the pass across when both sides change, and what encoding
// the result as a JPEG takes (its rows as RGB and the packed bytes, taken
// as up to two bytes a pel).
uint64_t getResizeBytes(uint32_t X, uint32_t Y, uint32_t y) {
  uint64_t pels = uint64_t(X) * Y;
  return pels * 4 + uint64_t(X) * y * 4 + pels * 3 + pels * 2;
}

} // namespace

int runCliResize(int argc, char **argv) {
  EditJob job;
  int status = CLI_OK;
  if (readEditJob(argc, argv, resizeOptions, resizeUsage, EDIT_NEW_PICTURE, &job, &status) < 0)
    return status;
  bool byWidth = true;
  double side = 0;
  if (!readResizeSide(job.args, &byWidth, &side)) return failEditJob(&job, CLI_USAGE);
  if (loadEditJob(&job, &status) < 0) return status;
  uint32_t x = job.still->image->x, y = job.still->image->y;
  uint32_t X = byWidth ? static_cast<uint32_t>(side) : scaleSide(side, y, x);
  uint32_t Y = byWidth ? scaleSide(side, x, y) : static_cast<uint32_t>(side);
  if (X < 1 || Y < 1 || X > IMAGE_MAX_SIDE || Y > IMAGE_MAX_SIDE) {
    reportCliError("a picture of %u x %u pels cannot be made", X, Y);
    return failEditJob(&job, CLI_FAILED);
  }
  char what[64];
  std::snprintf(what, sizeof what, "a picture of %u x %u pels", X, Y);
  if (!checkCliMemory(getResizeBytes(X, Y, y), what)) return failEditJob(&job, CLI_FAILED);
  std::atomic<double> progress{0};
  CliProgress *line = startCliProgress("Resizing", &progress);
  Still *sized = nullptr;
  int rc = sizeStill(job.still, X, Y, &sized, &progress);
  stopCliProgress(line);
  if (rc != 0) {
    reportCliError("cannot resize '%s' to %u x %u: %s", job.args->words[0], X, Y,
                   describeResult(RESULT_COMMON, rc));
    return failEditJob(&job, CLI_FAILED);
  }
  return finishEditJob(&job, sized);
}
