// export: the camera location of a picture as a GPX or KML document.

#include "cli/CliArgs.h"
#include "cli/CliCommands.h"
#include "cli/CliSupport.h"
#include "foundation/String.h"
#include "foundation/Utility.h"
#include "geo/Earth.h"
#include "geo/Location.h"
#include "still/Still.h"

#include <cmath>
#include <cstring>

namespace {

const char exportUsage[] =
    "Usage: skylumen-cli export FILE (--gpx | --kml) [--bearing D] -o OUT\n"
    "\n"
    "Writes the picture's camera location as a GPX 1.1 or KML 2.2 document; with\n"
    "--bearing, the view direction (degrees from North) is drawn as a 5 km line.\n"
    "Without --gpx or --kml the kind follows OUT's extension.\n";

const CliOption exportOptions[] = {
    {"-o", true}, {"--gpx", false}, {"--kml", false}, {"--bearing", true}, {nullptr, false}};

// 1 for KML, 0 for GPX, -1 when neither is given nor told by the extension.
int chooseExportKind(const CliArgs *args, const char *out) {
  // Both --gpx and --kml at once give -1, which the caller reports as needing one of them. Without
  // either flag, the extension of OUT decides, ignoring case, so "route.KML" gives 1.
  bool gpx = hasCliOption(args, "--gpx"), kml = hasCliOption(args, "--kml");
  if (gpx && kml) return -1;
  if (gpx || kml) return kml ? 1 : 0;
  const char *ext = getPathExt(out);
  if (isEqualNoCase(ext, "kml")) return 1;
  return isEqualNoCase(ext, "gpx") ? 0 : -1;
}

// The picture's name for the document: its file name without the extension.
void getExportPictureName(const char *path, char *name, int size) {
  copyChars(name, getPathFileName(path), size);
  char *dot = std::strrchr(name, '.');
  // Only the last dot is cut, so "alps.view.jpg" becomes "alps.view". A name whose only dot is its
  // first character, such as ".jpg", is kept whole.
  if (dot && dot != name) *dot = '\0';
}

int writeExportDocument(Still *still, const char *path, const char *out, int kind, double bearing) {
  char name[PATH_BUFFER];
  getExportPictureName(path, name, static_cast<int>(sizeof name));
  // A NaN bearing is passed on when --bearing was not given. The document string is owned here and
  // freed after the write.
  String *doc = makeLocationDocumentFor(still->LatLon, bearing, kind, name);
  if (!doc) {
    reportCliError("cannot make the location document for '%s'", path);
    return CLI_FAILED;
  }
  int rc = writeCliFileAtomic(out, doc->chars, std::strlen(doc->chars));
  freeString(doc);
  return rc == 0 ? CLI_OK : CLI_FAILED;
}

} // namespace

int runCliExport(int argc, char **argv) {
  CliArgs *args = nullptr;
  int rc = readCliCommand(argc, argv, exportOptions, exportUsage, &args);
  if (rc != 0) return rc > 0 ? CLI_OK : CLI_USAGE;
  const char *out = getCliOption(args, "-o");
  // The kind is only chosen when -o was given; otherwise -1 stands, and the first check below
  // fails anyway.
  int kind = out ? chooseExportKind(args, out) : -1;
  double bearing = NAN;
  int status = CLI_USAGE;
  // The checks run in order and stop at the first failure. Branches that set CLI_USAGE without a
  // message rely on the called function having printed why. bearing stays NaN when --bearing is
  // absent, because getCliNumber leaves it untouched.
  if (args->count != 1 || !out)
    reportCliError("give one FILE and the output file with -o OUT");
  else if (isCliOutputInput(args->words[0], out))
    status = CLI_USAGE;
  else if (kind < 0)
    reportCliError("give one of --gpx or --kml");
  else if (getCliNumber(args, "--bearing", &bearing) < 0)
    status = CLI_USAGE;
  else if (!std::isnan(bearing) && !(bearing >= -360 && bearing <= 360))
    reportCliError("--bearing needs degrees from -360 to 360");
  else
    status = CLI_OK;
  Still *still = nullptr;
  // The picture is loaded only after every check on the words has passed.
  if (status == CLI_OK && loadCliStill(args->words[0], &still) != 0) status = CLI_FAILED;
  // A missing latitude or longitude, held as NaN, means there is no location to write.
  if (status == CLI_OK && (std::isnan(still->LatLon.lat) || std::isnan(still->LatLon.lon))) {
    reportCliError("'%s' has no camera location", args->words[0]);
    status = CLI_FAILED;
  }
  if (!std::isnan(bearing)) bearing = normaliseBearing(bearing);
  if (status == CLI_OK) status = writeExportDocument(still, args->words[0], out, kind, bearing);
  freeStill(still);
  freeCliArgs(args);
  return status;
}
