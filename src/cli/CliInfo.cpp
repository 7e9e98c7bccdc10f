// info: what the engine makes of pictures, as text or JSON.

#include "cli/CliArgs.h"
#include "cli/CliCommands.h"
#include "cli/CliJson.h"
#include "cli/CliSupport.h"
#include "foundation/String.h"
#include "image/Image.h"
#include "still/Exif.h"
#include "still/Still.h"
#include "still/XMP.h"

#include <cmath>
#include <cstdio>

namespace {

// The help text handed to readCliCommand along with the option table below.
const char infoUsage[] =
    "Usage: skylumen-cli info FILE... [--json]\n"
    "\n"
    "Prints, for each picture, the projection the viewer decides on (with the\n"
    "picture's form and its wrap, north and south statistics), its size, angles\n"
    "of view, camera position and attitude, initial view, and every Exif and XMP\n"
    "value the file holds, by name (\"no Exif\" when it has none). A picture whose\n"
    "data end early is reported as truncated. Control characters in texts are\n"
    "shown as \\xHH. With --json: one JSON object for one file, an array for\n"
    "several; unknown values are null, and so is the Exif of a file without.\n";

// The table ends with a null-named entry, and --json takes no value.
const CliOption infoOptions[] = {{"--json", false}, {nullptr, false}};

// The facts printed for a picture, in order; STN_ kinds with their keys.
struct InfoNumber {
  // An STN_ kind for the camera and initial view tables; writeInfoJson also reuses this struct for
  // IMS_ statistics, casting kind to ImageStat.
  int kind;
  const char *key;
};

// The order matters to writeInfoJson: it writes the first four entries, then bearing_true, then
// the last two (tilt, roll).
const InfoNumber cameraNumbers[] = {
    {STN_LAT, "latitude"}, {STN_LON, "longitude"}, {STN_ELEVATION, "elevation"},
    {STN_BEAR, "bearing"}, {STN_TILT, "tilt"},     {STN_ROLL, "roll"},
};

// writeInfoJson loops over exactly four of these, so adding an entry means changing that count
// too.
const InfoNumber initialNumbers[] = {
    {STN_INITBEAR, "bearing"},
    {STN_INITTILT, "tilt"},
    {STN_INITROLL, "roll"},
    {STN_INITPOWER, "power"},
};

// A picture being reported: the still the engine makes of it, and the Exif
// the file itself holds (the still's own Exif gets the program's values when
// it is loaded, and a default one when the file has none).
struct InfoFile {
  const char *path;
  Still *still;
  // Made by makeExifFromFile in runCliInfo and freed there after the file is reported.
  Exif *exif; // null when the file has no Exif
};

// A MetaID's Exif value: a text for text MetaIDs, else a number (NaN and a
// null text when unknown).
String *getInfoExifText(const InfoFile &f, int id, double *number) {
  *number = NAN;
  // Without Exif in the file, every MetaID is unknown: null text and a NaN number.
  if (!f.exif) return nullptr;
  // Text MetaIDs never give a number; *number stays NaN.
  if (isMetaIDText(id)) return getExifString(f.exif, id);
  *number = getExifNumber(f.exif, id);
  return nullptr;
}

// A MetaID's XMP value: a number when the property spells one, else text.
String *getInfoXMPText(const InfoFile &f, int id, double *number) {
  *number = NAN;
  // Every reader returns a text the caller owns and frees with freeString, or null.
  String *text = f.still->xmp ? getXMPString(f.still->xmp, id) : nullptr;
  if (!text) return nullptr;
  // A property that parses as a number is given as that number, and its text is freed: "12.5"
  // gives 12.5 and a null text. When parsing gives NaN, the text itself is returned.
  double v = doubleFromString(text);
  if (std::isnan(v)) return text;
  freeString(text);
  *number = v;
  return nullptr;
}

// A reader returns an owned text or null, and it sets *number, which is NaN unless the value is a
// number.
typedef String *(*MetaReader)(const InfoFile &, int, double *);

// --- Text ---

void printInfoValue(FILE *out, const char *name, double v) {
  // %.10g keeps up to ten significant digits, so 46.558 prints as 46.558.
  if (std::isnan(v))
    std::fprintf(out, "%s: unknown\n", name);
  else
    std::fprintf(out, "%s: %.10g\n", name, v);
}

void printInfoMeta(FILE *out, const char *title, const InfoFile &f, MetaReader read) {
  std::fprintf(out, "%s:\n", title);
  int shown = 0;
  for (int id = 0; id < META_COUNT; id++) {
    double v;
    String *text = read(f, id, &v);
    if (text) {
      std::fprintf(out, "  %s: ", getMetaIDName(id));
      writeSafeText(out, text->chars);
      std::fputc('\n', out);
    } else if (!std::isnan(v))
      std::fprintf(out, "  %s: %.10g\n", getMetaIDName(id), v);
    // Counts each MetaID that has a text or a known number; unknown ones are not printed at all.
    shown += text || !std::isnan(v);
    freeString(text);
  }
  // When every MetaID is unknown, the section still gets a line.
  if (!shown) std::fprintf(out, "  (none)\n");
}

void printInfoText(FILE *out, const InfoFile &f) {
  Still *still = f.still;
  double d, h, v;
  std::fprintf(out, "file: ");
  writeSafeText(out, f.path);
  std::fputc('\n', out);
  if (still->image->truncated)
    std::fprintf(out, "damaged: truncated (its picture data end early; what they miss is grey)\n");
  // %% prints a literal percent sign after each statistic.
  std::fprintf(out, "projection: %s (form %d, wrap %.4g%%, north %.4g%%, south %.4g%%)\n",
               getStillProjName(still), getStillForm(still), getImageStat(still->image, IMS_WRAPX),
               getImageStat(still->image, IMS_NORTH), getImageStat(still->image, IMS_SOUTH));
  std::fprintf(out, "size: %u x %u\n", still->image->x, still->image->y);
  // Angles are printed only when getStillRAVs does not fail; it gives them as diagonal,
  // horizontal, vertical, and they are printed horizontal x vertical.
  if (getStillRAVs(still, &d, &h, &v) >= 0)
    std::fprintf(out, "angles of view: %.6g x %.6g degrees (diagonal %.6g)\n", h, v, d);
  for (const InfoNumber &n : cameraNumbers)
    printInfoValue(out, n.key, getStillNumber(still, n.kind));
  // Only exactly 1 counts as yes; 0 and NaN both print no.
  std::fprintf(out, "bearing true: %s\n", getStillNumber(still, STN_BEARTRUE) == 1 ? "yes" : "no");
  for (const InfoNumber &n : initialNumbers) {
    // 40 bytes hold the longest key, "initial view bearing"; snprintf would cut a longer key short
    // rather than overflow.
    char key[40];
    std::snprintf(key, sizeof key, "initial view %s", n.key);
    printInfoValue(out, key, getStillNumber(still, n.kind));
  }
  // Without Exif a single line is printed, but the XMP section always follows.
  if (f.exif)
    printInfoMeta(out, "exif", f, getInfoExifText);
  else
    std::fprintf(out, "exif: no Exif\n");
  printInfoMeta(out, "xmp", f, getInfoXMPText);
}

// --- JSON ---

void writeJsonKey(FILE *out, const char *key, bool first) {
  // A comma goes before every key but an object's first.
  if (!first) std::fputc(',', out);
  writeJsonString(out, key);
  std::fputc(':', out);
}

// Every MetaID gets a key, with null for an unknown value, so the JSON always has the same keys
// even though text mode skips unknowns.
void writeJsonMeta(FILE *out, const InfoFile &f, MetaReader read) {
  std::fputc('{', out);
  for (int id = 0; id < META_COUNT; id++) {
    double v;
    String *text = read(f, id, &v);
    writeJsonKey(out, getMetaIDName(id), id == 0);
    if (text)
      writeJsonString(out, text->chars);
    else
      writeJsonNumber(out, v);
    freeString(text);
  }
  std::fputc('}', out);
}

// Each key is preceded by a comma, so this is only used after an object's first key.
void writeJsonNumbers(FILE *out, Still *still, const InfoNumber *numbers, int count) {
  for (int i = 0; i < count; i++) {
    writeJsonKey(out, numbers[i].key, false);
    writeJsonNumber(out, getStillNumber(still, numbers[i].kind));
  }
}

void writeInfoJson(FILE *out, const InfoFile &f) {
  Still *still = f.still;
  double d = NAN, h = NAN, v = NAN;
  // All three are reset to NaN on failure, so none of the angles leaks a partly written value;
  // each then becomes null.
  if (getStillRAVs(still, &d, &h, &v) < 0) d = h = v = NAN;
  std::fputc('{', out);
  writeJsonKey(out, "file", true);
  writeJsonString(out, f.path);
  // Keys written with fprintf carry their own leading comma.
  std::fprintf(out, ",\"truncated\":%s", still->image->truncated ? "true" : "false");
  writeJsonKey(out, "projection", false);
  writeJsonString(out, getStillProjName(still));
  std::fprintf(out, ",\"form\":%d", getStillForm(still));
  const InfoNumber stats[] = {{IMS_WRAPX, "wrap"}, {IMS_NORTH, "north"}, {IMS_SOUTH, "south"}};
  for (const InfoNumber &s : stats) {
    writeJsonKey(out, s.key, false);
    writeJsonNumber(out, getImageStat(still->image, static_cast<ImageStat>(s.kind)));
  }
  std::fprintf(out, ",\"width\":%u,\"height\":%u", still->image->x, still->image->y);
  std::fputs(",\"angles_of_view\":{\"horizontal\":", out);
  writeJsonNumber(out, h);
  std::fputs(",\"vertical\":", out);
  writeJsonNumber(out, v);
  std::fputs(",\"diagonal\":", out);
  writeJsonNumber(out, d);
  std::fputc('}', out);
  // Latitude, longitude, elevation and bearing, in that order.
  writeJsonNumbers(out, still, cameraNumbers, 4);
  std::fprintf(out, ",\"bearing_true\":%s",
               getStillNumber(still, STN_BEARTRUE) == 1 ? "true" : "false");
  // cameraNumbers + 4 starts at tilt, so this writes tilt and roll.
  writeJsonNumbers(out, still, cameraNumbers + 4, 2);
  std::fputs(",\"initial_view\":{", out);
  for (int i = 0; i < 4; i++) {
    writeJsonKey(out, initialNumbers[i].key, i == 0);
    writeJsonNumber(out, getStillNumber(still, initialNumbers[i].kind));
  }
  // Closes initial_view; a file without Exif gets a null exif, but xmp is always an object.
  std::fputs("},\"exif\":", out);
  if (f.exif)
    writeJsonMeta(out, f, getInfoExifText);
  else
    std::fputs("null", out);
  std::fputs(",\"xmp\":", out);
  writeJsonMeta(out, f, getInfoXMPText);
  std::fputc('}', out);
}

} // namespace

int runCliInfo(int argc, char **argv) {
  CliArgs *args = nullptr;
  int rc = readCliCommand(argc, argv, infoOptions, infoUsage, &args);
  // A positive rc ends the command with CLI_OK, a negative one with CLI_USAGE.
  if (rc != 0) return rc > 0 ? CLI_OK : CLI_USAGE;
  if (args->count < 1) {
    reportCliError("info needs at least one FILE");
    freeCliArgs(args);
    return CLI_USAGE;
  }
  bool json = hasCliOption(args, "--json");
  // One file gives a bare object; only JSON with several files is wrapped in an array.
  bool array = json && args->count > 1;
  FILE *out = getCliResults();
  int status = CLI_OK, written = 0;
  if (array) std::fputc('[', out);
  for (int i = 0; i < args->count; i++) {
    InfoFile f = {args->words[i], nullptr, nullptr};
    // A file that cannot be loaded makes the status CLI_FAILED, but the other files are still
    // reported. Nothing is written for it and written does not change, so no stray separator
    // appears.
    if (loadCliStill(f.path, &f.still) != 0) {
      status = CLI_FAILED;
      continue;
    }
    // The Exif is read from the file itself, not taken from the still, whose own Exif the program
    // may already have filled in.
    f.exif = makeExifFromFile(nullptr, f.path, static_cast<int>(f.still->image->x),
                              static_cast<int>(f.still->image->y));
    if (json) {
      if (written > 0) std::fputc(',', out);
      writeInfoJson(out, f);
    } else {
      if (written > 0) std::fputc('\n', out);
      printInfoText(out, f);
    }
    written++;
    freeExif(f.exif);
    freeStill(f.still);
  }
  if (array) std::fputc(']', out);
  // An opened array always ends with a newline, even when empty ("[]" if every file failed); a
  // single JSON file that failed writes nothing at all.
  if (json && (array || written > 0)) std::fputc('\n', out);
  freeCliArgs(args);
  return status;
}
