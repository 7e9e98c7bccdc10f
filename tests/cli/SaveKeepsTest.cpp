// Saving after a geography change keeps everything else a picture held: the
// picture data decode to the same pels, every tag another reader finds
// reads the same, and no new complaint appears. Checked on every JPEG of
// the sample files from real cameras and programs, and on pictures made
// here for the cases those lack, through `skylumen-cli set` and through the
// engine's own save. exiftool and djpeg are the second opinions.
#include "CliFixtures.h"

#include "ExifSegment.h"
#include "MakeJpeg.h"

#include <algorithm>
#include <dirent.h>
#include <map>
#include <set>

namespace {

// ---- Pictures made for the cases the samples lack ----

// An Exif segment of a phone's photograph with that Orientation.
std::string makePhoneExif(double orientation) {
  return makeExifSegment(64, 48, [orientation](Exif *e) {
    setExifNumber(e, META_ORIENTATION, orientation);
    setExifString(e, META_MAKE, "Phone maker");
    setExifString(e, META_MODEL, "Phone 9");
    setExifNumber(e, META_FOCAL, 4.25);
  });
}

// A busy RGB picture: any re-compression would change its pels.
std::string makeBusyJpeg(int w, int h) {
  return encodeJpeg(w, h, 3, JCS_RGB, 92, [w](int r, unsigned char *row) {
    for (int i = 0; i < w * 3; i++) row[i] = (unsigned char)((i * 37 + r * 11) ^ (i * r));
  });
}

// A phone photograph stored on its side: landscape pels, Exif Orientation 6.
std::string makePortraitPhoto() {
  return insertBeforeDqt(makeBusyJpeg(64, 48), makePhoneExif(6));
}

// A photograph carrying an Adobe RGB profile, so it is decoded with colour
// management.
std::string makeAdobeRgbPhoto() {
  std::string profile = readWholeFile(samplesDir() + "/camera-files/ICC_Profile.icc");
  std::string icc = makeSegment(0xE2, std::string("ICC_PROFILE\0\1\1", 14) + profile);
  return insertBeforeDqt(makeBusyJpeg(60, 40), makePhoneExif(1) + icc);
}

// A 360-degree panorama whose XMP another program wrote: GPano attributes
// beside a title and a toolkit of its own.
std::string makeForeignPanorama() {
  const int w = 512, h = 256;
  std::string jpeg = encodeJpeg(w, h, 3, JCS_RGB, 90, [](int r, unsigned char *row) {
    for (int i = 0; i < w; i++) {
      double a = 6.283185307179586 * i / w, v = 1 - double(r) / h;
      row[3 * i] = (unsigned char)(120 + 100 * v * std::cos(a));
      row[3 * i + 1] = (unsigned char)(40 + 150 * v);
      row[3 * i + 2] = (unsigned char)(120 + 100 * v * std::sin(a));
    }
  });
  std::string packet =
      "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\" x:xmptk=\"Stitcher Core 2.1\">\n"
      " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
      "  <rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"\n"
      "    xmlns:GPano=\"http://ns.google.com/photos/1.0/panorama/\"\n"
      "   GPano:ProjectionType=\"equirectangular\" GPano:PoseHeadingDegrees=\"30\"\n"
      "   GPano:StitchingSoftware=\"Stitcher 2.1\">\n"
      "   <dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Harbour \xC3\xA0 l'aube</rdf:li>"
      "</rdf:Alt></dc:title>\n"
      "  </rdf:Description>\n"
      " </rdf:RDF>\n"
      "</x:xmpmeta>\n" +
      std::string(400, ' ') + "\n<?xpacket end=\"w\"?>";
  return insertBeforeDqt(
      jpeg, makeSegment(0xE1, std::string("http://ns.adobe.com/xap/1.0/", 29) + packet));
}

// ---- What exiftool and djpeg make of a file ----

// exiftool's lines of one file: "Group:Tag" and value, every tag found
// (duplicates and unknown tags too), and the warnings of its validation.
struct ExiftoolView {
  std::multimap<std::string, std::string> tags;
  std::set<std::string> warnings;
};

// Reads "[Group]   Tag   : value" into the view.
void addExiftoolLine(const std::string &line, ExiftoolView *view) {
  size_t close = line.find(']'), colon = line.find(" : ");
  if (line.empty() || line[0] != '[' || close == std::string::npos || colon == std::string::npos)
    return;
  std::string group = line.substr(1, close - 1);
  size_t start = line.find_first_not_of(' ', close + 1);
  std::string tag = line.substr(start, line.find(' ', start) - start);
  std::string value = line.substr(colon + 3);
  if (group == "ExifTool" && tag == "Warning") view->warnings.insert(value);
  view->tags.insert({group + ":" + tag, value});
}

// exiftool's view of each file, by path; one run for all of them.
std::map<std::string, ExiftoolView> readWithExiftool(const std::vector<std::string> &paths) {
  std::vector<std::string> args = {"exiftool", "-G1",      "-s",        "-n",      "-a",
                                   "-u",       "-all:all", "-validate", "-warning"};
  args.insert(args.end(), paths.begin(), paths.end());
  std::string out;
  runProgram(args, &out);
  std::map<std::string, ExiftoolView> views;
  ExiftoolView *view = paths.size() == 1 ? &views[paths[0]] : nullptr;
  size_t at = 0;
  while (at < out.size()) {
    size_t end = std::min(out.find('\n', at), out.size());
    std::string line = out.substr(at, end - at);
    if (line.rfind("======== ", 0) == 0)
      view = &views[line.substr(9)];
    else if (view)
      addExiftoolLine(line, view);
    at = end + 1;
  }
  return views;
}

// Tags a geography save means to change, and what only describes the file
// or is worked out from other tags.
bool isChangedOnPurpose(const std::string &key) {
  static const char *const groups[] = {"System:", "ExifTool:", "Composite:", "GPS:", "XMP-GPano:"};
  for (const char *g : groups)
    if (key.rfind(g, 0) == 0) return true;
  // Where embedded pictures start is told as a position in the file, which
  // moves with the segments written before it.
  static const char *const tags[] = {"IFD0:Software", "IFD0:ModifyDate", "XMP-x:XMPToolkit",
                                     "IFD1:ThumbnailOffset", "MPImage2:MPImageStart"};
  return std::find(std::begin(tags), std::end(tags), key) != std::end(tags);
}

// The first value of a tag, or "" when the file has none.
std::string getTag(const ExiftoolView &view, const std::string &key) {
  auto it = view.tags.find(key);
  return it == view.tags.end() ? "" : it->second;
}

// The source tags the result does not read the same, as "tag: before ->
// after" lines.
std::string findLostTags(const ExiftoolView &before, const ExiftoolView &after) {
  // A camera tilt written anew needs the Exif version that has it.
  bool tiltAdded = getTag(before, "ExifIFD:CameraElevationAngle").empty() &&
                   !getTag(after, "ExifIFD:CameraElevationAngle").empty() &&
                   getTag(after, "ExifIFD:ExifVersion") == "0231";
  std::string lost;
  for (auto it = before.tags.begin(); it != before.tags.end(); ++it) {
    if (isChangedOnPurpose(it->first) || (tiltAdded && it->first == "ExifIFD:ExifVersion"))
      continue;
    auto range = after.tags.equal_range(it->first);
    bool found = std::any_of(range.first, range.second,
                             [&](const auto &kv) { return kv.second == it->second; });
    if (!found)
      lost += "  " + it->first + ": " + it->second + " -> " +
              (range.first == range.second ? "(gone)" : range.first->second) + "\n";
  }
  return lost;
}

bool hasGroup(const ExiftoolView &view, const std::string &group) {
  auto it = view.tags.lower_bound(group);
  return it != view.tags.end() && it->first.rfind(group, 0) == 0;
}

std::string findNewWarnings(const ExiftoolView &before, const ExiftoolView &after) {
  std::string added;
  for (const std::string &w : after.warnings)
    if (!before.warnings.count(w)) added += "  " + w + "\n";
  return added;
}

// djpeg's decoded pels; empty when it cannot decode the file.
std::string decodeWithDjpeg(const std::string &path) {
  std::string out;
  return runProgram({"djpeg", "-ppm", path}, &out) == 0 ? out : "";
}

// ---- The two roads a save can take ----

const double kLat = 12.5, kLon = -45.25, kBearing = 77;

int saveWithCli(const std::string &dir, const std::string &src, const std::string &dst) {
  RunResult r =
      runCli(dir, {"set", src, "--lat", "12.5", "--lon", "-45.25", "--bearing", "77", "-o", dst});
  if (r.status != 0) std::fprintf(stderr, "%s", r.err.c_str());
  return r.status;
}

int saveWithEngine(const std::string &, const std::string &src, const std::string &dst) {
  Still *still = loadTestStill(src);
  if (!still) return -1;
  setStillNumber(still, STN_LAT, kLat);
  setStillNumber(still, STN_LON, kLon);
  setStillNumber(still, STN_BEAR, kBearing);
  int rc = writeStillFile(still, dst.c_str());
  freeStill(still);
  return rc;
}

struct SaveRoad {
  const char *name;
  int (*save)(const std::string &dir, const std::string &src, const std::string &dst);
};

const SaveRoad kRoads[] = {{"skylumen-cli set", saveWithCli}, {"writeStillFile", saveWithEngine}};

// Every JPEG of the samples, then the pictures made here, as paths.
std::vector<std::string> listSaveCases(const std::string &dir) {
  std::vector<std::string> paths;
  std::string samples = samplesDir() + "/camera-files";
  if (DIR *d = opendir(samples.c_str())) {
    while (dirent *e = readdir(d)) {
      std::string name = e->d_name;
      if (name.size() > 4 && name.substr(name.size() - 4) == ".jpg")
        paths.push_back(samples + "/" + name);
    }
    closedir(d);
  }
  std::sort(paths.begin(), paths.end());
  const std::pair<const char *, std::string> made[] = {
      {"portrait-orientation-6.jpg", makePortraitPhoto()},
      {"adobe-rgb-profile.jpg", makeAdobeRgbPhoto()},
      {"foreign-xmp-panorama.jpg", makeForeignPanorama()},
  };
  for (const auto &[name, bytes] : made) {
    paths.push_back(dir + "/" + name);
    EXPECT_TRUE(writeWholeFile(paths.back(), bytes));
  }
  return paths;
}

std::string getBaseName(const std::string &path) {
  return path.substr(path.rfind('/') + 1);
}

} // namespace

TEST(SaveKeeps, GeographySaveKeepsPelsTagsAndValidity) {
  NEED_SAMPLES();
  if (!haveProgram("exiftool") || !haveProgram("djpeg"))
    GTEST_SKIP() << "exiftool or djpeg missing";
  std::string dir = makeScratchDir();
  std::vector<std::string> sources = listSaveCases(dir);
  ASSERT_GT(sources.size(), 40u);
  std::map<std::string, ExiftoolView> before = readWithExiftool(sources);
  for (const SaveRoad &road : kRoads) {
    std::string outDir = dir + "/" + (road.save == saveWithCli ? "cli" : "engine");
    std::filesystem::create_directories(outDir);
    std::vector<std::string> outputs;
    for (const std::string &src : sources) {
      outputs.push_back(outDir + "/" + getBaseName(src));
      EXPECT_EQ(road.save(dir, src, outputs.back()), 0) << road.name << " " << src;
    }
    std::map<std::string, ExiftoolView> after = readWithExiftool(outputs);
    for (size_t i = 0; i < sources.size(); i++) {
      const std::string &src = sources[i], &out = outputs[i];
      SCOPED_TRACE(std::string(road.name) + " of " + getBaseName(src));
      std::string pels = decodeWithDjpeg(src);
      EXPECT_FALSE(pels.empty());
      EXPECT_TRUE(decodeWithDjpeg(out) == pels) << "the decoded pels differ";
      EXPECT_EQ(findLostTags(before[src], after[out]), "");
      EXPECT_EQ(findNewWarnings(before[src], after[out]), "");
      EXPECT_EQ(getTag(after[out], "GPS:GPSLatitude"), "12.5");
      // A bearing is magnetic unless the file said it was true, or took it
      // from a GPano pose.
      bool isTrue = getTag(before[src], "GPS:GPSImgDirectionRef") == "T" ||
                    !getTag(before[src], "XMP-GPano:PoseHeadingDegrees").empty();
      EXPECT_EQ(getTag(after[out], "GPS:GPSImgDirectionRef"), isTrue ? "T" : "M");
      if (!hasGroup(before[src], "GPS:")) {
        EXPECT_EQ(getTag(after[out], "GPS:GPSVersionID"), "2 3 0 0");
      }
    }
  }
}
