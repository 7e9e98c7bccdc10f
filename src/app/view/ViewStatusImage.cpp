// The lines of the image block: what the picture is and what its metadata
// say about exposure, lens, place, time, camera, description and copyright.
#include "app/AppBase.h"
#include "app/view/ViewStatus.h"
#include "app/view/ViewStatusLines.h"
#include "foundation/String.h"
#include "foundation/Utility.h"
#include "geo/Units.h"
#include "image/Image.h"
#include "still/Exif.h"
#include "still/Still.h"
#include "view/PanView.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// One decimal place when the magnitude is below limit, none at or above it; with limit 100, a
// focal length of 135 gets no decimal.
std::string roughly(double v, double limit) {
  return trimmed(v, std::fabs(v) < limit ? 1 : 0);
}

// The Exif text of a MetaID; empty when absent.
std::string exifText(const Still *still, int id) {
  // The String is copied and then freed; a null result gives an empty text.
  String *s = getExifString(still->exif, id);
  std::string text = s ? s->chars : "";
  freeString(s);
  return text;
}

// Takes ownership of s and frees it after copying; null gives an empty text.
std::string takeString(String *s) {
  std::string text = s ? s->chars : "";
  freeString(s);
  return text;
}

// The first image line: projection name, pel size, angles of view and file size.
void addSizeLine(const StatusFrame &f, Lines &lines) {
  Still *still = f.view->still;
  Image *image = still->image;
  // The size of the picture's file; none for a picture no file holds yet.
  double s = static_cast<double>(still->filesize) / 1048576;
  std::string size;
  if (still->filesize > 0)
    size = ", " + (s < 1 ? trimmed(1024 * s, 0) + "KB" : trimmed(s, 1) + "MB");
  std::string angles;
  double rd, ravx, ravy;
  // A plain picture's angles are only assumed: none shown.
  if (isStillSphere(still))
    angles = textf("360º × %dº", static_cast<int>(f.sy * 360 / f.sx + 0.5));
  else if (!isStillPlain(still) && getStillRAVs(still, &rd, &ravx, &ravy) == 0)
    angles = trimmed(ravx, 1) + "º × " + trimmed(ravy, 1) + "º";
  int x = static_cast<int>(image->x), y = static_cast<int>(image->y);
  if (angles.empty())
    lines.push_back(textf("%s: %d × %d%s", getStillProjName(still), x, y, size.c_str()));
  else
    lines.push_back(
        textf("%s: %d × %d (%s)%s", getStillProjName(still), x, y, angles.c_str(), size.c_str()));
}

// No line unless shutter, aperture and ISO are all known.
void addExposureLine(const StatusFrame &f, Lines &lines) {
  const Exif *exif = f.view->still->exif;
  double t = getExifNumber(exif, META_SHUTTER), n = getExifNumber(exif, META_APERTURE);
  double iso = getExifNumber(exif, META_ISO);
  if (std::isnan(t) || std::isnan(n) || std::isnan(iso)) return;
  // Times of a second or more are shown as seconds; shorter ones as a rounded fraction, so 0.004
  // gives 1/250.
  std::string shutter = t >= 1 ? trimmed(t, 1) : textf("1/%d", static_cast<int>(1 / t + 0.5));
  double e = getExifNumber(exif, META_EV_BIAS);
  std::string ev;
  // A zero or unknown bias is omitted; otherwise its sign is always written.
  if (!std::isnan(e) && e != 0)
    ev = std::string(", EV ") + (e < 0 ? "-" : "+") + trimmed(std::fabs(e), 1);
  // Only a flash value of exactly 1 adds the flash note.
  const char *flash = getExifNumber(exif, META_FLASH) == 1 ? ", flash" : "";
  lines.push_back(textf("Exposure: %s sec, f/%g, ISO %d%s%s", shutter.c_str(), n,
                        static_cast<int>(iso), ev.c_str(), flash));
}

void addLensLine(const StatusFrame &f, Lines &lines) {
  double focal = getExifNumber(f.view->still->exif, META_FOCAL);
  if (std::isnan(focal)) return;
  std::string equivalent;
  // The 35 mm equivalent is shown only when known and different from the actual focal length.
  if (!std::isnan(f.f35) && f.f35 != focal)
    equivalent = " (" + roughly(f.f35, 100) + "mm equivalent)";
  lines.push_back(textf("Lens: %smm%s, AOV %sº", roughly(focal, 100).c_str(), equivalent.c_str(),
                        trimmed(getLensDiagonalAngle(f.f35), 1).c_str()));
}

// Joins whichever of location, height, bearing and tilt are known with commas; no line when none
// are.
void addGeoLine(const StatusFrame &f, Lines &lines) {
  Still *still = f.view->still;
  std::vector<std::string> parts;
  double lat = getStillNumber(still, STN_LAT), lon = getStillNumber(still, STN_LON);
  if (!std::isnan(lat) && !std::isnan(lon)) {
    std::string place = takeString(formatAppLocation(f.app, lat, lon));
    if (!place.empty()) parts.push_back(place);
  }
  double height = getStillNumber(still, STN_ELEVATION);
  if (!std::isnan(height)) {
    std::string text = takeString(formatUnitsString(f.app->units, height, UNITS_HEIGHT));
    if (!text.empty()) parts.push_back(text);
  }
  double bear = getStillNumber(still, STN_BEAR);
  if (!std::isnan(bear))
    parts.push_back(textf("bearing %gº%s", std::round(bear),
                          getStillNumber(still, STN_BEARTRUE) == 1 ? "" : "?"));
  double tilt = getStillNumber(still, STN_TILT);
  // A tilt of exactly 0 is left out.
  if (!std::isnan(tilt) && tilt != 0) parts.push_back(textf("tilt %gº", std::round(tilt)));
  if (parts.empty()) return;
  std::string line = "Geo: " + parts[0];
  for (size_t i = 1; i < parts.size(); i++) line += ", " + parts[i];
  lines.push_back(line);
}

// An Exif date "2021:07:14 ..." written "2021-07-14 ...".
void dashDate(std::string &text) {
  // Only positions 4 and 7 are changed, so the colons of a time part stay.
  if (text.size() > 4 && text[4] == ':') text[4] = '-';
  if (text.size() > 7 && text[7] == ':') text[7] = '-';
}

// Shows the Exif timestamp with the GPS UTC date and time in brackets, or whichever of the two
// exists.
void addTimeLine(const StatusFrame &f, Lines &lines) {
  const Exif *exif = f.view->still->exif;
  std::string original = exifText(f.view->still, META_TIMESTAMP);
  std::string date = exifText(f.view->still, META_GPS_DATE);
  double seconds = getExifNumber(exif, META_GPS_TIME);
  std::string time;
  if (!std::isnan(seconds)) {
    int s = static_cast<int>(seconds);
    // Seconds of the day as hours, minutes and seconds: 45296 gives 12:34:56.
    time = textf("%02d:%02d:%02d", s / 3600, s / 60 - 60 * (s / 3600), s % 60);
  }
  std::string utc;
  if (!date.empty() && !time.empty())
    utc = date + " " + time + " UTC";
  else if (!date.empty() || !time.empty())
    utc = (date.empty() ? time : date) + " UTC";
  // Dashes are applied only when the UTC text starts with a date.
  if (!date.empty()) dashDate(utc);
  dashDate(original);
  if (!original.empty() && !utc.empty())
    lines.push_back("Time: " + original + " (" + utc + ")");
  else if (!original.empty() || !utc.empty())
    lines.push_back("Time: " + (original.empty() ? utc : original));
}

// A model that already starts with the make (case-sensitive) is shown alone: make Canon, model
// Canon EOS R5 gives Camera: Canon EOS R5.
void addCameraLines(const StatusFrame &f, Lines &lines) {
  Still *still = f.view->still;
  std::string make = exifText(still, META_MAKE), model = exifText(still, META_MODEL);
  if (!make.empty() && !model.empty())
    lines.push_back("Camera: " +
                    (model.compare(0, make.size(), make) == 0 ? model : make + " " + model));
  else if (!make.empty() || !model.empty())
    lines.push_back("Camera: " + make + model);
}

// An empty text also counts as blank.
bool isBlank(const std::string &text) {
  return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

} // namespace

// Lines are added in a fixed order, each behind its own display switch.
void addImageLines(const StatusFrame &f, std::vector<std::string> &lines) {
  const AppBase *app = f.app;
  if (app->show.showImageStat) addSizeLine(f, lines);
  if (app->show.showImageExposure) addExposureLine(f, lines);
  if (app->show.showImageLens) addLensLine(f, lines);
  if (app->show.showImageGPS) addGeoLine(f, lines);
  if (app->show.showImageTime) addTimeLine(f, lines);
  if (app->show.showImageCamera) addCameraLines(f, lines);
  std::string text = exifText(f.view->still, META_DESCRIPTION);
  // A description that reads default in any letter case is skipped.
  if (app->show.showImageDescription && !isBlank(text) && !isEqualNoCase(text.c_str(), "default"))
    lines.push_back("Text: " + text);
  text = exifText(f.view->still, META_COPYRIGHT);
  if (app->show.showImageCopyright && !isBlank(text)) lines.push_back("Copyright: " + text);
}
