// The editing subcommands: set, fill, expand, unyaw, rotate and resize. Each
// loads the picture, asks the engine for the change and writes the result
// to the file -o names (set may write back to its own file).

#include "cli/CliArgs.h"
#include "cli/CliCommands.h"
#include "cli/CliSupport.h"
#include "foundation/String.h"
#include "geo/Geography.h"
#include "image/Image.h"
#include "still/PoleFill.h"
#include "still/Stance.h"
#include "still/Still.h"
#include "still/StillEdit.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

// Reads the words, checks for one FILE and (unless optional) -o OUT, and
// loads the picture. Returns -1 to stop with *status set, else 0.
int startEditJob(int argc, char **argv, const CliOption *table, const char *usage, bool outOptional,
                 EditJob *job, int *status) {
  std::memset(static_cast<void *>(job), 0, sizeof(EditJob));
  int rc = readCliCommand(argc, argv, table, usage, &job->args);
  if (rc != 0) {
    *status = rc > 0 ? CLI_OK : CLI_USAGE;
    return -1;
  }
  job->out = getCliOption(job->args, "-o");
  if (job->args->count != 1 || (!job->out && !outOptional)) {
    reportCliError(job->args->count != 1 ? "give exactly one FILE"
                                         : "give the output file with -o OUT");
    std::fputs(usage, stderr);
    freeEditJob(job);
    *status = CLI_USAGE;
    return -1;
  }
  if (job->out && !isCliJpegName(job->out)) {
    reportCliError("cannot write '%s': pictures are written as .jpg or .jpeg files", job->out);
    freeEditJob(job);
    *status = CLI_USAGE;
    return -1;
  }
  if (loadCliStill(job->args->words[0], &job->still) != 0) {
    freeEditJob(job);
    *status = CLI_FAILED;
    return -1;
  }
  return 0;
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
    "elevation metres; 'none' makes a value unknown. The initial view (kept only\n"
    "by 360-degree panoramas) is given as a view of the picture: yaw and pitch\n"
    "from its centre, roll, and the zoom power (0 is 100%).\n";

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

// A geography value read by reader (or as a plain number in [lo, hi] when
// reader is null); "none" gives NaN. Returns 1 read, 0 absent, -1 bad.
int readSetValue(const CliArgs *args, const char *name, int (*reader)(const String *, double *),
                 double lo, double hi, double *value) {
  const char *text = getCliOption(args, name);
  if (!text) return 0;
  if (std::strcmp(text, "none") == 0) {
    *value = NAN;
    return 1;
  }
  String *s = makeStringc(text);
  double v = NAN;
  int rc = -1;
  if (s && reader)
    rc = reader(s, &v);
  else if (s) {
    v = doubleFromString(s);
    rc = v >= lo && v <= hi ? 0 : -1;
  }
  freeString(s);
  if (rc != 0) {
    reportCliError("option '%s': '%s' is not a valid value", name, text);
    return -1;
  }
  *value = v;
  return 1;
}

struct SetField {
  const char *name;
  int kind;
  int (*reader)(const String *, double *);
  double lo, hi;
};

const SetField setFields[] = {
    {"--lat", STN_LAT, nullptr, -90, 90},
    {"--lon", STN_LON, nullptr, -180, 180},
    {"--elevation", STN_ELEVATION, elevationFromString, 0, 0},
    {"--bearing", STN_BEAR, bearingFromString, 0, 0},
    {"--tilt", STN_TILT, tiltFromString, 0, 0},
    {"--roll", STN_ROLL, nullptr, -180, 180},
};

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

int applySetFields(EditJob *job) {
  for (const SetField &f : setFields) {
    double v = NAN;
    int rc = readSetValue(job->args, f.name, f.reader, f.lo, f.hi, &v);
    if (rc < 0) return -1;
    if (rc > 0 && setStillNumber(job->still, f.kind, v) < 0) return -1;
  }
  if (hasCliOption(job->args, "--true-north") && hasCliOption(job->args, "--magnetic-north")) {
    reportCliError("give --true-north or --magnetic-north, not both");
    return -1;
  }
  if (isStillSphere(job->still) &&
      (hasCliOption(job->args, "--tilt") || hasCliOption(job->args, "--roll")))
    std::fprintf(stderr, "skylumen-cli: note: the tilt and roll written are not read back: "
                         "a 360-degree panorama loads level\n");
  if (hasCliOption(job->args, "--true-north")) setStillNumber(job->still, STN_BEARTRUE, 1);
  if (hasCliOption(job->args, "--magnetic-north")) setStillNumber(job->still, STN_BEARTRUE, 0);
  return 0;
}

int applyInitialView(EditJob *job) {
  const char *text = getCliOption(job->args, "--initial-view");
  if (!text) return 0;
  stance s;
  if (!readInitialView(text, &s)) {
    reportCliError("option '--initial-view' needs YAW,PITCH,ROLL,POWER, not '%s'", text);
    return -1;
  }
  if (!checkEditKind(job, "--initial-view", true)) return -1;
  if (updateStillDataFromStance(job->still, &s) == 1)
    std::fprintf(stderr, "skylumen-cli: note: bearing, tilt or roll unknown; taken as 0\n");
  return 0;
}

} // namespace

int runCliSet(int argc, char **argv) {
  EditJob job;
  int status = CLI_OK;
  if (startEditJob(argc, argv, setOptions, setUsage, true, &job, &status) < 0) return status;
  if (!job.out && !isCliJpegName(job.args->words[0])) {
    reportCliError("'%s' is not a JPEG file; give -o OUT.jpg", job.args->words[0]);
    return failEditJob(&job, CLI_FAILED);
  }
  if (applySetFields(&job) < 0 || applyInitialView(&job) < 0) return failEditJob(&job, CLI_FAILED);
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
  if (startEditJob(argc, argv, fillOptions, fillUsage, false, &job, &status) < 0) return status;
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
  if (!hasCliOption(job.args, "--auto") || job.still->autofilled != 0)
    setStillPelsChanged(job.still);
  return finishEditJob(&job, holdStill(job.still));
}

// --- expand ---

namespace {

const char expandUsage[] =
    "Usage: skylumen-cli expand FILE -o OUT.jpg [--pitch P]\n"
    "\n"
    "Expands a partial 360-degree panorama to a full sphere, filling what lies\n"
    "beyond pitch P (degrees, default 90) as a pole.\n";

const CliOption expandOptions[] = {{"-o", true}, {"--pitch", true}, {nullptr, false}};

} // namespace

int runCliExpand(int argc, char **argv) {
  EditJob job;
  int status = CLI_OK;
  if (startEditJob(argc, argv, expandOptions, expandUsage, false, &job, &status) < 0) return status;
  double pitch = 90;
  if (getCliNumber(job.args, "--pitch", &pitch) < 0) return failEditJob(&job, CLI_USAGE);
  if (!checkEditKind(&job, "expand", true)) return failEditJob(&job, CLI_FAILED);
  Still *sphere = nullptr;
  int rc = copyStillSphere(job.still, pitch, &sphere);
  if (rc != 0) {
    reportCliError("cannot expand '%s' (rc=%d)", job.args->words[0], rc);
    return failEditJob(&job, CLI_FAILED);
  }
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
  if (startEditJob(argc, argv, unyawOptions, unyawUsage, false, &job, &status) < 0) return status;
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
  if (startEditJob(argc, argv, rotateOptions, rotateUsage, false, &job, &status) < 0) return status;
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
  return static_cast<uint32_t>(std::floor(given * to / from + 0.5));
}

} // namespace

int runCliResize(int argc, char **argv) {
  EditJob job;
  int status = CLI_OK;
  if (startEditJob(argc, argv, resizeOptions, resizeUsage, false, &job, &status) < 0) return status;
  const char *const sides[] = {"--width", "--height", nullptr};
  double side = 0;
  bool byWidth = hasCliOption(job.args, "--width");
  if (countCliOptions(job.args, sides) != 1 ||
      getCliNumber(job.args, byWidth ? "--width" : "--height", &side) < 0 || side < 1 ||
      side > IMAGE_MAX_SIDE || side != std::floor(side)) {
    reportCliError("give one of --width W or --height H, a whole number of pels");
    return failEditJob(&job, CLI_USAGE);
  }
  uint32_t x = job.still->image->x, y = job.still->image->y;
  uint32_t X = byWidth ? static_cast<uint32_t>(side) : scaleSide(side, y, x);
  uint32_t Y = byWidth ? scaleSide(side, x, y) : static_cast<uint32_t>(side);
  if (X < 1 || Y < 1) {
    reportCliError("a picture of %u x %u pels cannot be made", X, Y);
    return failEditJob(&job, CLI_FAILED);
  }
  std::atomic<double> progress{0};
  CliProgress *line = startCliProgress("Resizing", &progress);
  Still *sized = nullptr;
  int rc = sizeStill(job.still, X, Y, &sized, &progress);
  stopCliProgress(line);
  if (rc != 0) {
    reportCliError("cannot resize '%s' to %u x %u (rc=%d)", job.args->words[0], X, Y, rc);
    return failEditJob(&job, CLI_FAILED);
  }
  return finishEditJob(&job, sized);
}
