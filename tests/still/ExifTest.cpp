/*
 * Tests the Exif record module against libexif and against exiftool. Fixtures build JPEGs whose
 * APP1 comes either from libexif (RawExif) or from hand-written TIFF bytes, load them with
 * makeExifFromFile, and check the getters, setters, copying, dumping and writeExifMetaFile.
 * exiftool, when installed, reads back files we write and the sample camera files; its JSON output
 * is parsed by a small reader into maps keyed by group-qualified tag names. memInUse is sampled
 * before and after several tests to check that every record frees what it allocated.
 */
#include "still/Exif.h"
#include "foundation/Diag.h"
#include "foundation/File.h"
#include "foundation/Memory.h"
#include "foundation/String.h"

#include "RunProgram.h"
#include "StillFixtures.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <jpeglib.h>
#include <libexif/exif-data.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

// --- Fixtures made by code ---

// An 8 x 8 grey baseline JPEG at the library's default quality: SOI
// followed by a JFIF APP0.
std::string makeTinyJpeg() {
  // Every pel gets the same mid-grey, so the picture is the smallest valid carrier for an APP1
  // inserted after SOI.
  return fixtures::makeJpeg(
      8, 8, [](int, int, unsigned char *rgb) { std::memset(rgb, 128, 3); }, 75);
}

// An APP1 segment (marker, length and payload) around the payload.
std::string makeApp1(const unsigned char *payload, size_t size) {
  // 0xE1 is the JPEG APP1 marker.
  return fixtures::makeSegment(0xE1, std::string(reinterpret_cast<const char *>(payload), size));
}

// Exif data built by libexif itself in the given byte order.
struct RawExif {
  // Owned by this object and released by exif_data_unref in the destructor.
  ExifData *data;
  // Every value the helpers write uses this order, which must match the order set on data for
  // libexif to read the values back correctly.
  ExifByteOrder order;

  explicit RawExif(ExifByteOrder o) : data(exif_data_new()), order(o) {
    exif_data_set_byte_order(data, o);
  }
  ~RawExif() { exif_data_unref(data); }

  // Makes an entry with zeroed data of format size times count. After it is added, unref drops our
  // reference and the directory keeps its own, so the returned data pointer stays valid while data
  // lives.
  unsigned char *add(ExifIfd ifd, int tag, ExifFormat format, unsigned int count) {
    ExifEntry *e = exif_entry_new();
    e->tag = static_cast<ExifTag>(tag);
    e->format = format;
    e->components = count;
    e->size = exif_format_get_size(format) * count;
    e->data = static_cast<unsigned char *>(calloc(1, e->size));
    exif_content_add_entry(data->ifd[ifd], e);
    exif_entry_unref(e);
    return e->data;
  }
  // The count includes the terminating NUL, which is copied too.
  void text(ExifIfd ifd, int tag, const char *s) {
    std::memcpy(add(ifd, tag, EXIF_FORMAT_ASCII, strlen(s) + 1), s, strlen(s) + 1);
  }
  void shortValue(ExifIfd ifd, int tag, int v) {
    exif_set_short(add(ifd, tag, EXIF_FORMAT_SHORT, 1), order, static_cast<ExifShort>(v));
  }
  void rationals(ExifIfd ifd, int tag, std::vector<std::pair<unsigned, unsigned>> values) {
    // Each rational takes 8 bytes, so value i is written at offset 8 * i.
    unsigned char *p = add(ifd, tag, EXIF_FORMAT_RATIONAL, values.size());
    for (size_t i = 0; i < values.size(); i++)
      exif_set_rational(p + 8 * i, order, {values[i].first, values[i].second});
  }
  // Serialises the data, wraps it in an APP1 and places it right after SOI; the buffer libexif
  // allocated is freed once it has been copied.
  std::string jpeg() {
    unsigned char *buf = nullptr;
    unsigned int size = 0;
    exif_data_save_data(data, &buf, &size);
    std::string out = fixtures::insertAfterSoi(makeTinyJpeg(), makeApp1(buf, size));
    free(buf);
    return out;
  }
};

// The entry a setter stored, looked up with libexif directly.
ExifEntry *rawEntry(const Exif *exif, ExifIfd ifd, int tag) {
  // Looks straight into the record's libexif data, bypassing the module's getters; null when the
  // tag is absent.
  return exif_content_get_entry(exif->data->ifd[ifd], static_cast<ExifTag>(tag));
}

std::pair<unsigned, unsigned> rawRational(const Exif *exif, ExifIfd ifd, int tag, int i = 0) {
  ExifEntry *e = rawEntry(exif, ifd, tag);
  // {999, 999} marks an entry that is missing or too short for component i, a pair that no test
  // expects.
  if (!e || e->size < 8u * (i + 1)) return {999, 999};
  // Reads in the record's own byte order, so the check works for loaded Intel records as well as
  // new Motorola ones.
  ExifByteOrder o = exif->bigEndian ? EXIF_BYTE_ORDER_MOTOROLA : EXIF_BYTE_ORDER_INTEL;
  ExifRational r = exif_get_rational(e->data + 8 * i, o);
  return {r.numerator, r.denominator};
}

std::string stringOf(const Exif *exif, int id) {
  String *s = getExifString(exif, id);
  // "<null>" stands in for a null String, so tests can compare absence as text.
  std::string text = s ? s->chars : "<null>";
  freeString(s);
  return text;
}

// Writes the record's APP1 into a tiny JPEG at path.
void writeJpegWithExif(const Exif *exif, const std::string &path) {
  // The segment goes to a side file path.app1, which stays on disk; later tests compare its bytes
  // with the record's block.
  std::string app1Path = path + ".app1";
  File *f = makeFile(nullptr, app1Path.c_str(), FILE_READWRITE);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(writeExifMetaFile(exif, f), 0);
  freeFile(f);
  ASSERT_TRUE(
      writeWholeFile(path, fixtures::insertAfterSoi(makeTinyJpeg(), readWholeFile(app1Path))));
}

// --- exiftool as the second reader ---

using Tags = std::map<std::string, std::string>;

// Reads one flat JSON object's members as raw texts (strings unescaped).
size_t parseObject(const std::string &json, size_t i, Tags *tags) {
  // Starts at an opening quote and returns with p just past the closing one. A backslash makes the
  // next character literal, so escapes such as \n give the bare letter.
  auto readString = [&](size_t &p) {
    std::string s;
    for (p++; p < json.size() && json[p] != '"'; p++) {
      if (json[p] == '\\' && p + 1 < json.size()) p++;
      s += json[p];
    }
    p++;
    return s;
  };
  while (i < json.size() && json[i] != '}') {
    // Anything outside a quoted key, such as commas, blanks and newlines, is skipped one character
    // at a time.
    if (json[i] != '"') {
      i++;
      continue;
    }
    std::string key = readString(i);
    while (json[i] == ' ' || json[i] == ':') i++;
    std::string value;
    // A quoted value is unescaped; anything else is kept as raw text up to the next comma, brace
    // or newline, so a number such as -33.856784 stays as that text.
    if (json[i] == '"')
      value = readString(i);
    else
      while (i < json.size() && json[i] != ',' && json[i] != '}' && json[i] != '\n')
        value += json[i++];
    (*tags)[key] = value;
  }
  // Returns the index just past the closing brace, where the caller searches for the next object.
  return i + 1;
}

// Restricting exiftool to these tags keeps its output small. ExifByteOrder is reported in the File
// group, which is why it is looked up as "File:ExifByteOrder".
const std::vector<std::string> exiftoolTags = {"-IFD0:Make",
                                               "-IFD0:Model",
                                               "-IFD0:Orientation",
                                               "-IFD0:ImageDescription",
                                               "-ExifIFD:FocalLength",
                                               "-ExifIFD:FocalLengthIn35mmFormat",
                                               "-ExifIFD:ExposureTime",
                                               "-ExifIFD:FNumber",
                                               "-ExifIFD:DateTimeOriginal",
                                               "-ExifIFD:CameraElevationAngle",
                                               "-GPS:GPSLatitude",
                                               "-GPS:GPSLatitudeRef",
                                               "-GPS:GPSLongitude",
                                               "-GPS:GPSLongitudeRef",
                                               "-GPS:GPSAltitude",
                                               "-GPS:GPSAltitudeRef",
                                               "-GPS:GPSImgDirection",
                                               "-GPS:GPSImgDirectionRef",
                                               "-ExifByteOrder"};

// exiftool's numeric readings of the Exif tags of each file, by file path.
std::map<std::string, Tags> readWithExiftool(const std::vector<std::string> &paths) {
  // The exiftool options used: -q twice silences its messages, -n gives numbers instead of printed
  // forms, -j gives JSON, -a keeps duplicate tags, and -G1 prefixes each key with its group, as in
  // "GPS:GPSLatitude".
  std::vector<std::string> args = {"exiftool", "-q", "-q", "-n", "-j", "-a", "-G1"};
  args.insert(args.end(), exiftoolTags.begin(), exiftoolTags.end());
  args.insert(args.end(), paths.begin(), paths.end());
  std::string json;
  runProgram(args, &json);
  std::map<std::string, Tags> result;
  // exiftool gives one object per file; its SourceFile is the path as it was passed, which is how
  // callers index the result.
  for (size_t i = json.find('{'); i != std::string::npos; i = json.find('{', i)) {
    Tags tags;
    i = parseObject(json, i + 1, &tags);
    result[tags["SourceFile"]] = tags;
  }
  return result;
}

double tagNumber(const Tags &tags, const std::string &key) {
  auto it = tags.find(key);
  // exiftool writes a 0/0 rational as "undef", and positions of them empty.
  if (it == tags.end() || it->second.empty() || it->second.find("undef") != std::string::npos)
    return NAN;
  // strtod reads only the leading number of the text.
  return std::strtod(it->second.c_str(), nullptr);
}

// exiftool's signed degrees from a GPS magnitude and its reference letter.
double signedTag(const Tags &tags, const std::string &key, char negative) {
  // A magnitude with its reference letter becomes a signed value; for example GPSLatitude
  // 33.856784 with Ref "S" gives -33.856784.
  double v = tagNumber(tags, "GPS:" + key);
  auto ref = tags.find("GPS:" + key + "Ref");
  return ref != tags.end() && !ref->second.empty() && ref->second[0] == negative ? -v : v;
}

void expectSameNumber(double ours, double theirs, const std::string &what) {
  // When exiftool has no value, ours must be absent (NaN) too.
  if (std::isnan(theirs)) {
    EXPECT_TRUE(std::isnan(ours)) << what << " ours " << ours;
    return;
  }
  // The tolerance is relative to the size of exiftool's value, but never below 1e-6, so values
  // near zero are still compared sensibly.
  EXPECT_NEAR(ours, theirs, 1e-6 * std::max(1.0, std::fabs(theirs))) << what;
}

// Texts compared without the blanks around them.
std::string stripped(const std::string &s) {
  size_t a = s.find_first_not_of(" \t\r\n");
  size_t b = s.find_last_not_of(" \t\r\n");
  // A text that is all blanks becomes empty.
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

void expectSameText(const Exif *exif, int id, const Tags &tags, const std::string &key,
                    const std::string &what) {
  auto it = tags.find(key);
  std::string ours = stringOf(exif, id);
  // When exiftool has no text, or only blanks, ours must be absent or blank.
  if (it == tags.end() || stripped(it->second).empty()) {
    if (ours != "<null>") {
      EXPECT_EQ(stripped(ours), "") << what;
    }
    return;
  }
  // Only exiftool's side is stripped, since our getter already strips texts, as
  // TextsAreStrippedAndTextNumbersParsed shows.
  EXPECT_EQ(ours, stripped(it->second)) << what;
}

// Every MetaID value of a record, as text, for comparing two records.
std::vector<std::string> allValues(const Exif *exif) {
  std::vector<std::string> values;
  // Indexed by MetaID, so two vectors compare value by value.
  for (int id = 0; id < META_COUNT; id++) values.push_back(stringOf(exif, id));
  return values;
}

} // namespace

// --- Vocabulary ---

TEST(Exif, MetaIDNamesAndKinds) {
  EXPECT_STREQ(getMetaIDName(META_APERTURE), "Aperture");
  EXPECT_STREQ(getMetaIDName(META_FOCAL35), "Focal length (35mm)");
  EXPECT_STREQ(getMetaIDName(META_TIMESTAMP_SUBSEC), "Original timestamp sub-second");
  EXPECT_STREQ(getMetaIDName(META_WHITE_BALANCE), "White balance");
  testing::internal::CaptureStdout();
  // Ids outside 0 to META_COUNT - 1 give null and print one line each.
  EXPECT_EQ(getMetaIDName(54), nullptr);
  EXPECT_EQ(getMetaIDName(-1), nullptr);
  EXPECT_EQ(countLines(testing::internal::GetCapturedStdout()), 2); // each reported
  std::vector<int> texts;
  for (int id = 0; id < META_COUNT; id++)
    if (isMetaIDText(id)) texts.push_back(id);
  // The MetaIDs that hold text. Adding or moving an id in the table means changing this list.
  EXPECT_EQ(texts, (std::vector<int>{1, 5, 10, 12, 21, 22, 36, 37, 38, 40, 48, 50, 51}));
}

// --- A new record ---

TEST(Exif, MakeExifHoldsSizeAndSrgb) {
  int64_t before = memInUse();
  FlagGuard diag(Diag);
  testing::internal::CaptureStdout();
  Exif *exif = makeExif(nullptr, 4000, 3000, nullptr);
  diag.restore();
  EXPECT_NE(testing::internal::GetCapturedStdout(), ""); // traced with Diag
  ASSERT_NE(exif, nullptr);
  EXPECT_EQ(exif->x, 4000);
  // A new record is big-endian (Motorola), with colour space 1, the pixel X dimension stored as a
  // LONG, and Exif version "0210".
  EXPECT_EQ(exif->bigEndian, 1);
  EXPECT_EQ(exif_data_get_byte_order(exif->data), EXIF_BYTE_ORDER_MOTOROLA);
  EXPECT_EQ(getExifNumber(exif, META_COLOUR_SPACE), 1);
  ExifEntry *px = rawEntry(exif, EXIF_IFD_EXIF, EXIF_TAG_PIXEL_X_DIMENSION);
  ASSERT_NE(px, nullptr);
  EXPECT_EQ(exif_get_long(px->data, EXIF_BYTE_ORDER_MOTOROLA), 4000u);
  EXPECT_EQ(stringOf(exif, META_EXIF_VERSION), "0210");
  EXPECT_EQ(setExifNumber(exif, META_COLOUR_SPACE, NAN), 0);
  // Clearing the colour space with NaN reads back 65535, unlike other cleared numbers, which read
  // NaN.
  EXPECT_EQ(getExifNumber(exif, META_COLOUR_SPACE), 65535);
  EXPECT_TRUE(std::isnan(getExifNumber(exif, META_LATITUDE)));
  EXPECT_EQ(stringOf(exif, META_MAKE), "<null>");
  FlagGuard diag2(Diag);
  testing::internal::CaptureStdout();
  freeExif(exif);
  // A null record is ignored: only the real free prints its trace line.
  freeExif(nullptr);
  diag2.restore();
  EXPECT_EQ(countLines(testing::internal::GetCapturedStdout()),
            1); // traced with Diag, null ignored
  // Everything the record allocated has been returned.
  EXPECT_EQ(memInUse(), before);
}

// --- Setters: the stored forms ---

TEST(Exif, SettersStoreTheExifForms) {
  Exif *exif = makeExif(nullptr, 100, 50, nullptr);
  using R = std::pair<unsigned, unsigned>;

  // Bearings are stored in hundredths, and 359.996 rounds up to 36000/100, i.e. 360.00, not 0.
  EXPECT_EQ(setExifNumber(exif, META_BEARING, 359.996), 0);
  EXPECT_EQ(rawRational(exif, EXIF_IFD_GPS, 17), R(36000, 100));
  EXPECT_EQ(setExifNumber(exif, META_BEARING, 12.345), 0);
  EXPECT_EQ(rawRational(exif, EXIF_IFD_GPS, 17), R(1235, 100));

  // A negative latitude stores ref "S" and the magnitude as degrees, minutes and seconds in
  // hundredths: 33.5 becomes 33/1, 30/1, 0/100.
  EXPECT_EQ(setExifNumber(exif, META_LATITUDE, -33.5), 0);
  EXPECT_STREQ(reinterpret_cast<char *>(rawEntry(exif, EXIF_IFD_GPS, 1)->data), "S");
  EXPECT_EQ(rawRational(exif, EXIF_IFD_GPS, 2, 0), R(33, 1));
  EXPECT_EQ(rawRational(exif, EXIF_IFD_GPS, 2, 1), R(30, 1));
  EXPECT_EQ(rawRational(exif, EXIF_IFD_GPS, 2, 2), R(0, 100));
  EXPECT_DOUBLE_EQ(getExifNumber(exif, META_LATITUDE), -33.5);
  EXPECT_EQ(setExifNumber(exif, META_LONGITUDE, 151.2093), 0);
  EXPECT_STREQ(reinterpret_cast<char *>(rawEntry(exif, EXIF_IFD_GPS, 3)->data), "E");
  EXPECT_EQ(rawRational(exif, EXIF_IFD_GPS, 4, 2), R(3348, 100)); // 12.5' = 12' 33.48"
  EXPECT_NEAR(getExifNumber(exif, META_LONGITUDE), 151.2093, 1e-6);

  // Below sea level the reference byte is 1, and the magnitude 12.5 is stored as 125/10.
  EXPECT_EQ(setExifNumber(exif, META_ALTITUDE, -12.5), 0);
  EXPECT_EQ(rawEntry(exif, EXIF_IFD_GPS, 5)->data[0], 1);
  EXPECT_EQ(rawRational(exif, EXIF_IFD_GPS, 6), R(125, 10));
  EXPECT_DOUBLE_EQ(getExifNumber(exif, META_ALTITUDE), -12.5);

  // 0.004 s is stored as 1000/250000 and 2 s as 2000/1000; both read back exactly.
  EXPECT_EQ(setExifNumber(exif, META_SHUTTER, 0.004), 0);
  EXPECT_EQ(rawRational(exif, EXIF_IFD_EXIF, 33434), R(1000, 250000));
  EXPECT_EQ(setExifNumber(exif, META_SHUTTER, 2), 0);
  EXPECT_EQ(rawRational(exif, EXIF_IFD_EXIF, 33434), R(2000, 1000));

  // 2.5 is stored as 25/10, while 3 below is stored as 3/1.
  EXPECT_EQ(setExifNumber(exif, META_APERTURE, 2.5), 0);
  EXPECT_EQ(rawRational(exif, EXIF_IFD_EXIF, 33437), R(25, 10));
  // A negative or oversized aperture is refused with -2 and leaves the previous value in place.
  EXPECT_EQ(setExifNumber(exif, META_APERTURE, -1), -2);
  EXPECT_EQ(rawRational(exif, EXIF_IFD_EXIF, 33437), R(25, 10));
  EXPECT_EQ(setExifNumber(exif, META_APERTURE, 1.5e9), -2);
  EXPECT_EQ(setExifNumber(exif, META_APERTURE, 3), 0);
  EXPECT_EQ(rawRational(exif, EXIF_IFD_EXIF, 33437), R(3, 1));
  // NaN removes the entry instead of storing a value.
  EXPECT_EQ(setExifNumber(exif, META_APERTURE, NAN), 0);
  EXPECT_EQ(rawEntry(exif, EXIF_IFD_EXIF, 33437), nullptr);
  // Infinity is 0/0, which reads back as +infinity.
  EXPECT_EQ(setExifNumber(exif, META_APERTURE, INFINITY), 0);
  EXPECT_EQ(rawRational(exif, EXIF_IFD_EXIF, 33437), R(0, 0));
  EXPECT_EQ(getExifNumber(exif, META_APERTURE), INFINITY);
  // Six decimals do not fit 32 bits here: precision gives way, not the value.
  EXPECT_EQ(setExifNumber(exif, META_FOCAL, 123456.789012), 0);
  // 123456.789012 keeps four decimals, stored as 1234567890/10000, because more would overflow the
  // 32-bit numerator.
  EXPECT_EQ(rawRational(exif, EXIF_IFD_EXIF, 37386), R(1234567890, 10000));

  EXPECT_EQ(setExifNumber(exif, META_TILT, -7.25), 0);
  // A tilt can be negative, so it is stored as a signed rational.
  EXPECT_EQ(rawEntry(exif, EXIF_IFD_EXIF, 37893)->format, EXIF_FORMAT_SRATIONAL);
  EXPECT_DOUBLE_EQ(getExifNumber(exif, META_TILT), -7.25);
  EXPECT_EQ(setExifNumber(exif, META_EV_BIAS, -0.7), 0);
  EXPECT_DOUBLE_EQ(getExifNumber(exif, META_EV_BIAS), -0.7);

  // GPS time is split into hours, minutes and seconds: 3723.9 s is 1 h, 2 min, 3 s. The fraction
  // is dropped, so it reads back as 3723.
  EXPECT_EQ(setExifNumber(exif, META_GPS_TIME, 3723.9), 0);
  EXPECT_EQ(rawRational(exif, EXIF_IFD_GPS, 7, 0), R(1, 1));
  EXPECT_EQ(rawRational(exif, EXIF_IFD_GPS, 7, 1), R(2, 1));
  EXPECT_EQ(rawRational(exif, EXIF_IFD_GPS, 7, 2), R(3, 1));
  EXPECT_EQ(getExifNumber(exif, META_GPS_TIME), 3723);

  EXPECT_EQ(setExifNumber(exif, META_LENS_MAX_FOCAL, 55), 0);
  EXPECT_EQ(setExifNumber(exif, META_LENS_F_AT_MAX_FOCAL, 5.6), 0);
  // The lens values share one four-component entry, which is created whole when its first part is
  // set.
  EXPECT_EQ(rawEntry(exif, EXIF_IFD_EXIF, 42034)->components, 4u);
  EXPECT_EQ(getExifNumber(exif, META_LENS_MAX_FOCAL), 55);
  EXPECT_DOUBLE_EQ(getExifNumber(exif, META_LENS_F_AT_MAX_FOCAL), 5.6);

  EXPECT_EQ(setExifNumber(exif, META_BEARING_TRUE, 1), 0);
  EXPECT_EQ(getExifNumber(exif, META_BEARING_TRUE), 1);
  EXPECT_EQ(setExifNumber(exif, META_BEARING_TRUE, 0), 0);
  // 0 selects the magnetic reference "M", and 1 the true one.
  EXPECT_STREQ(reinterpret_cast<char *>(rawEntry(exif, EXIF_IFD_GPS, 16)->data), "M");
  EXPECT_EQ(getExifNumber(exif, META_BEARING_TRUE), 0);
  freeExif(exif);
}

// What readers need beside a value: a magnetic bearing's "M" also where no
// reference was stored, the version of a new GPS directory, and an Exif
// version that has the tags written.
TEST(Exif, SettersAddWhatReadersNeed) {
  Exif *exif = makeExif(nullptr, 100, 50, nullptr);
  // A new record starts with no GPS bearing reference.
  ASSERT_EQ(rawEntry(exif, EXIF_IFD_GPS, 16), nullptr);
  EXPECT_EQ(setExifNumber(exif, META_BEARING_TRUE, 0), 0);
  EXPECT_STREQ(reinterpret_cast<char *>(rawEntry(exif, EXIF_IFD_GPS, 16)->data), "M");
  ExifEntry *version = rawEntry(exif, EXIF_IFD_GPS, 0);
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version->format, EXIF_FORMAT_BYTE);
  // Setting a GPS value also creates the GPS version entry as four bytes.
  EXPECT_EQ(std::string(reinterpret_cast<char *>(version->data), version->size),
            std::string("\2\3\0\0", 4));

  ASSERT_EQ(stringOf(exif, META_EXIF_VERSION), "0210");
  EXPECT_EQ(setExifString(exif, META_LENS_MODEL, "Zoom 1"), 0);
  // The Exif version goes up to 0230 when a lens model is set and to 0231 when a tilt is set.
  EXPECT_EQ(stringOf(exif, META_EXIF_VERSION), "0230");
  EXPECT_EQ(setExifNumber(exif, META_TILT, 5), 0);
  EXPECT_EQ(stringOf(exif, META_EXIF_VERSION), "0231");
  ASSERT_EQ(setExifString(exif, META_EXIF_VERSION, "0232"), 0);
  // 0232 is already set by hand and is higher, so it stays.
  EXPECT_EQ(setExifNumber(exif, META_LENS_MIN_FOCAL, 18), 0); // never lowered
  EXPECT_EQ(stringOf(exif, META_EXIF_VERSION), "0232");
  freeExif(exif);
}

TEST(Exif, ShortsAndRefusals) {
  Exif *exif = makeExif(nullptr, 100, 50, nullptr);
  struct Case {
    int id;
    double value;
    int rc;
    // readBack is what the getter returns afterwards. Stored shorts are not simply rounded: 6.9
    // reads 6 and 99.6 reads 100, and a flash of 25 reads 1.
    double readBack; // NaN: the tag is absent afterwards
  } cases[] = {
      {META_ORIENTATION, 6.9, 0, 6},
      {META_ISO, 99.6, 0, 100},
      {META_FOCAL35, 27.5, 0, 28},
      {META_FLASH, 25, 0, 1},
      {META_WHITE_BALANCE, -1, -2, NAN},
      {META_METERING_MODE, 70000, -2, NAN},
      {META_EXPOSURE_PROGRAM, INFINITY, -2, NAN},
      {META_RESOLUTION_UNIT, 3, 0, 3},
      {META_X_RESOLUTION, 300, 0, 300},
      {META_ORIENTATION, NAN, 0, NAN},
      {META_CROP_LEFT, 5, -2, NAN},
      {META_USE_PANO_VIEWER, 1, -2, NAN},
      {META_MAKE, 5, -2, NAN},
      {54, 1, -2, NAN},
  };
  for (const Case &c : cases) {
    // Negative, infinite and over-65535 values are refused with -2, as are MetaIDs that are not
    // numeric Exif tags and the out-of-range id 54; a refused value leaves the tag absent.
    EXPECT_EQ(setExifNumber(exif, c.id, c.value), c.rc) << c.id;
    double v = getExifNumber(exif, c.id);
    if (std::isnan(c.readBack)) {
      EXPECT_TRUE(std::isnan(v)) << c.id;
    } else {
      EXPECT_EQ(v, c.readBack) << c.id;
    }
  }
  // A null record gives -2, NaN or null.
  EXPECT_EQ(setExifNumber(nullptr, META_ISO, 100), -2);
  EXPECT_TRUE(std::isnan(getExifNumber(nullptr, META_ISO)));
  EXPECT_EQ(getExifString(nullptr, META_MAKE), nullptr);
  freeExif(exif);
}

TEST(Exif, TextsAreStrippedAndTextNumbersParsed) {
  Exif *exif = makeExif(nullptr, 100, 50, nullptr);
  // Blanks and line ends around a text are dropped before it is stored as ASCII.
  EXPECT_EQ(setExifString(exif, META_MAKE, "  Canon \r\n"), 0);
  EXPECT_EQ(stringOf(exif, META_MAKE), "Canon");
  EXPECT_EQ(rawEntry(exif, EXIF_IFD_0, 271)->format, EXIF_FORMAT_ASCII);
  EXPECT_TRUE(std::isnan(getExifNumber(exif, META_MAKE)));
  EXPECT_EQ(setExifString(exif, META_DESCRIPTION, "42"), 0);
  // The number getter parses a text value, so the description "42" reads as 42.
  EXPECT_EQ(getExifNumber(exif, META_DESCRIPTION), 42);
  EXPECT_EQ(setExifString(exif, META_MAKE, nullptr), 0);
  EXPECT_EQ(stringOf(exif, META_MAKE), "<null>");

  // Number MetaIDs take the number the text spells; a text that spells
  // none is refused and leaves the value alone.
  EXPECT_EQ(setExifString(exif, META_APERTURE, " 2.8 "), 0);
  EXPECT_DOUBLE_EQ(getExifNumber(exif, META_APERTURE), 2.8);
  EXPECT_EQ(stringOf(exif, META_APERTURE), "2.8");
  // A text that spells no number is refused with -2, and the stored 2.8 stays.
  EXPECT_EQ(setExifString(exif, META_APERTURE, "f/4"), -2);
  EXPECT_DOUBLE_EQ(getExifNumber(exif, META_APERTURE), 2.8);
  EXPECT_EQ(setExifString(exif, META_APERTURE, nullptr), 0);
  EXPECT_EQ(stringOf(exif, META_APERTURE), "<null>");

  EXPECT_EQ(setExifString(exif, META_EXIF_VERSION, "0232"), 0);
  ExifEntry *v = rawEntry(exif, EXIF_IFD_EXIF, 36864);
  EXPECT_EQ(v->format, EXIF_FORMAT_UNDEFINED);
  // The Exif version is stored as four UNDEFINED bytes with no terminating NUL.
  EXPECT_EQ(v->size, 4u);
  EXPECT_EQ(stringOf(exif, META_EXIF_VERSION), "0232");
  freeExif(exif);
}

// --- The 35 mm-equivalent focal length ---

TEST(Exif, Focal35Estimate) {
  struct Case {
    double f, s;
    const char *model;
    // x and y are the picture size passed to the loader, with 0 meaning unknown. s is the stored
    // 35 mm value; 65535, or a value equal to round(f) or round(2f), is not taken as given but
    // replaced by f or 2f.
    double xres, yres, unit; // focal-plane resolution, NaN when absent
    int x, y;
    double expected;
  } cases[] = {
      {4.5, 0, "X", 2000, 2000, 3, 4000, 3000, 8},   // 20 x 15 mm sensor
      {4.5, NAN, "X", 2000, 2000, 3, 4000, 3000, 8}, // same, tag absent
      {50, 0, "X", 1000, 1000, 2, 1417, 945, 50},    // full frame: crop counts as 1
      {4.5, 0, "X", 2000, 2000, 4, 4000, 3000, 5},   // unknown unit: f rounded
      {4.5, 0, "X", 2000, 2000, 3, 0, 0, 5},         // picture size unknown
      {12, 0, "E-M10", 2000, 2000, 3, 4000, 3000, 24},
      {12, 0, "E-M", NAN, NAN, NAN, 0, 0, 12},    // model too short to count
      {34.6, 35, "X", NAN, NAN, NAN, 0, 0, 34.6}, // s = round(f)
      {17.2, 34, "X", NAN, NAN, NAN, 0, 0, 34.4}, // s = round(2f)
      {4.5, 65535, "X", NAN, NAN, NAN, 0, 0, 4.5},
      {6.1, 28, "X", NAN, NAN, NAN, 0, 0, 28},
      {NAN, 28, "X", NAN, NAN, NAN, 0, 0, 28},
      {7.4, NAN, "X", NAN, NAN, NAN, 0, 0, 7},
      {NAN, NAN, "X", NAN, NAN, NAN, 0, 0, NAN},
  };
  for (const Case &c : cases) {
    RawExif raw(EXIF_BYTE_ORDER_INTEL);
    raw.text(EXIF_IFD_0, 272, c.model);
    // The focal length is stored in tenths: 4.5 becomes 45/10.
    if (!std::isnan(c.f))
      raw.rationals(EXIF_IFD_EXIF, 37386, {{static_cast<unsigned>(std::lround(c.f * 10)), 10}});
    if (!std::isnan(c.s)) raw.shortValue(EXIF_IFD_EXIF, 41989, static_cast<int>(c.s));
    if (!std::isnan(c.unit)) {
      raw.rationals(EXIF_IFD_EXIF, 41486, {{static_cast<unsigned>(c.xres), 1}});
      raw.rationals(EXIF_IFD_EXIF, 41487, {{static_cast<unsigned>(c.yres), 1}});
      raw.shortValue(EXIF_IFD_EXIF, 41488, static_cast<int>(c.unit));
    }
    std::string path = makeScratchDir() + "/f.jpg";
    ASSERT_TRUE(writeWholeFile(path, raw.jpeg()));
    // The test passes the picture size itself, since the tiny JPEG's own size is 8 by 8.
    Exif *exif = makeExifFromFile(nullptr, path.c_str(), c.x, c.y);
    ASSERT_NE(exif, nullptr);
    double v = getExifNumber(exif, META_FOCAL35);
    if (std::isnan(c.expected)) {
      EXPECT_TRUE(std::isnan(v)) << c.f << " " << c.s;
    } else {
      EXPECT_NEAR(v, c.expected, 1e-9) << c.f << " " << c.s << " " << c.model;
    }
    freeExif(exif);
  }
}

// --- Files in both byte orders ---

TEST(Exif, ReadsBothByteOrders) {
  // The same tags are written in both byte orders, and the reader must give the same values from
  // each.
  for (ExifByteOrder order : {EXIF_BYTE_ORDER_INTEL, EXIF_BYTE_ORDER_MOTOROLA}) {
    RawExif raw(order);
    raw.text(EXIF_IFD_0, 271, "NIKON CORPORATION");
    raw.text(EXIF_IFD_0, 272, "NIKON D70");
    raw.shortValue(EXIF_IFD_0, 274, 6);
    raw.rationals(EXIF_IFD_EXIF, 33434, {{10, 1250}});
    raw.rationals(EXIF_IFD_EXIF, 37386, {{180, 10}});
    raw.shortValue(EXIF_IFD_EXIF, 41989, 27);
    raw.text(EXIF_IFD_EXIF, 36867, "2021:07:14 10:22:05");
    raw.text(EXIF_IFD_GPS, 1, "S");
    raw.rationals(EXIF_IFD_GPS, 2, {{33, 1}, {52, 1}, {1234, 100}});
    raw.text(EXIF_IFD_GPS, 3, "W");
    raw.rationals(EXIF_IFD_GPS, 4, {{70, 1}, {3030, 100}, {0, 1}});
    exif_set_short(raw.add(EXIF_IFD_GPS, 5, EXIF_FORMAT_BYTE, 1), order, 0);
    raw.rationals(EXIF_IFD_GPS, 6, {{12345, 10}});
    raw.rationals(EXIF_IFD_GPS, 7, {{10, 1}, {22, 1}, {5, 1}});
    std::string path = makeScratchDir() + "/order.jpg";
    ASSERT_TRUE(writeWholeFile(path, raw.jpeg()));

    Exif *exif = makeExifFromFile(nullptr, path.c_str(), 3008, 2000);
    ASSERT_NE(exif, nullptr);
    EXPECT_EQ(exif->bigEndian, order == EXIF_BYTE_ORDER_MOTOROLA);
    EXPECT_EQ(stringOf(exif, META_MAKE), "NIKON CORPORATION");
    EXPECT_EQ(getExifNumber(exif, META_ORIENTATION), 6);
    EXPECT_DOUBLE_EQ(getExifNumber(exif, META_SHUTTER), 0.008);
    EXPECT_DOUBLE_EQ(getExifNumber(exif, META_FOCAL), 18);
    // 27 equals neither round(18) = 18 nor round(36) = 36, so the stored value is used as it is.
    EXPECT_DOUBLE_EQ(getExifNumber(exif, META_FOCAL35), 27);
    EXPECT_EQ(stringOf(exif, META_TIMESTAMP), "2021:07:14 10:22:05");
    // 33° 52' 12.34" S is about -(33 + 0.866667 + 0.003428) = -33.870094.
    EXPECT_DOUBLE_EQ(getExifNumber(exif, META_LATITUDE), -(33 + 52 / 60.0 + 12.34 / 3600));
    EXPECT_DOUBLE_EQ(getExifNumber(exif, META_LONGITUDE), -(70 + 30.3 / 60));
    EXPECT_DOUBLE_EQ(getExifNumber(exif, META_ALTITUDE), 1234.5);
    // 10:22:05 reads as 37325 seconds.
    EXPECT_EQ(getExifNumber(exif, META_GPS_TIME), 10 * 3600 + 22 * 60 + 5);
    EXPECT_EQ(getExifNumber(exif, META_COLOUR_SPACE), 65535); // nothing added on load
    // Setting writes in the file's own order.
    EXPECT_EQ(setExifNumber(exif, META_ALTITUDE, -3), 0);
    EXPECT_DOUBLE_EQ(getExifNumber(exif, META_ALTITUDE), -3);
    freeExif(exif);
  }
}

TEST(Exif, FileWithoutExif) {
  std::string dir = makeScratchDir();
  ASSERT_TRUE(writeWholeFile(dir + "/plain.jpg", makeTinyJpeg()));
  std::string missing = dir + "/none.jpg";
  testing::internal::CaptureStdout();
  // A JPEG with no APP1 and a missing file both give null, and each prints one line.
  EXPECT_EQ(makeExifFromFile(nullptr, (dir + "/plain.jpg").c_str(), 8, 8), nullptr);
  EXPECT_EQ(makeExifFromFile(nullptr, missing.c_str(), 8, 8), nullptr);
  EXPECT_EQ(countLines(testing::internal::GetCapturedStdout()), 2); // each reported
}

// --- Copying and dumping ---

TEST(Exif, CopyKeepsEveryValue) {
  int64_t before = memInUse();
  Exif *from = makeExif(nullptr, 4000, 3000, nullptr);
  setExifString(from, META_MAKE, "Canon");
  setExifString(from, META_MODEL, "Canon EOS 5D");
  setExifString(from, META_COPYRIGHT, "(c) Someone");
  setExifString(from, META_EXIF_VERSION, "0230");
  setExifString(from, META_GPS_DATE, "2021:07:14");
  setExifNumber(from, META_LATITUDE, 51.5);
  setExifNumber(from, META_LONGITUDE, -0.125);
  setExifNumber(from, META_ALTITUDE, 35);
  setExifNumber(from, META_BEARING, 270.5);
  setExifNumber(from, META_BEARING_TRUE, 1);
  setExifNumber(from, META_TILT, -2.5);
  setExifNumber(from, META_FOCAL, 24);
  setExifNumber(from, META_FOCAL35, 38);
  setExifNumber(from, META_SHUTTER, 1 / 125.0);
  setExifNumber(from, META_LENS_MIN_FOCAL, 24);
  setExifNumber(from, META_COLOUR_SPACE, 65535);
  // Copying from another record keeps every value except the pixel size, which takes the new 2000
  // by 1500.
  Exif *to = makeExif(nullptr, 2000, 1500, from);
  ASSERT_NE(to, nullptr);
  EXPECT_EQ(allValues(to), allValues(from));
  // Numbers read as text use the shortest form, such as "51.5".
  EXPECT_EQ(stringOf(to, META_LATITUDE), "51.5");
  ExifEntry *px = rawEntry(to, EXIF_IFD_EXIF, EXIF_TAG_PIXEL_X_DIMENSION);
  EXPECT_EQ(exif_get_long(px->data, EXIF_BYTE_ORDER_MOTOROLA), 2000u);
  freeExif(to);
  freeExif(from);
  EXPECT_EQ(memInUse(), before);
}

TEST(Exif, DumpPrintsKnownValues) {
  Exif *exif = makeExif(nullptr, 10, 10, nullptr);
  setExifString(exif, META_MAKE, "Canon");
  setExifNumber(exif, META_ALTITUDE, -12.5);
  testing::internal::CaptureStdout();
  // The dump prints a header naming the function and one line per value present, "  Name: value".
  dumpExif(exif);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("  current function: dumpExif"), std::string::npos) << out;
  EXPECT_NE(out.find("\n  Make: Canon\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\n  Camera altitude: -12.5\n"), std::string::npos) << out;
  // A new record's colour space of 1 is a value like any other and is printed.
  EXPECT_NE(out.find("\n  Colour space: 1\n"), std::string::npos) << out;
  // Absent values, such as the latitude here, are not printed.
  EXPECT_EQ(out.find("Camera latitude"), std::string::npos) << out;
  freeExif(exif);
  testing::internal::CaptureStdout();
  // A null record prints the no-values line instead.
  dumpExif(nullptr);
  out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("  [No known Exif values found]"), std::string::npos) << out;
}

// --- Writing the APP1 segment ---

TEST(Exif, WritesApp1Segment) {
  std::string dir = makeScratchDir();
  Exif *exif = makeExif(nullptr, 100, 50, nullptr);
  setExifString(exif, META_MAKE, "Skylumen test");
  File *f = makeFile(nullptr, (dir + "/seg").c_str(), FILE_READWRITE);
  ASSERT_EQ(writeExifMetaFile(exif, f), 0);
  freeFile(f);
  std::string seg = readWholeFile(dir + "/seg");
  ASSERT_GT(seg.size(), 10u);
  // The segment is FF E1, then a big-endian length that counts itself but not the marker (hence
  // size - 2), then the six-byte Exif header and "MM" for this big-endian record.
  EXPECT_EQ(seg.substr(0, 2), "\xFF\xE1");
  EXPECT_EQ((static_cast<unsigned char>(seg[2]) << 8) | static_cast<unsigned char>(seg[3]),
            static_cast<int>(seg.size()) - 2);
  EXPECT_EQ(seg.substr(4, 6), std::string("Exif\0\0", 6));
  EXPECT_EQ(seg.substr(10, 2), "MM");

  // Too big for one segment: nothing is written.
  std::string huge(70000, 'x');
  // A 70000-character description cannot fit in one segment, whose length field tops out at 65535.
  ASSERT_EQ(setExifString(exif, META_DESCRIPTION, huge.c_str()), 0);
  f = makeFile(nullptr, (dir + "/big").c_str(), FILE_READWRITE);
  // -4 is returned and the file stays empty; nothing is partly written.
  EXPECT_EQ(writeExifMetaFile(exif, f), -4);
  freeFile(f);
  EXPECT_EQ(readWholeFile(dir + "/big").size(), 0u);

  // A file opened for reading refuses the write.
  setExifString(exif, META_DESCRIPTION, nullptr);
  f = makeFile(nullptr, (dir + "/ro").c_str(), FILE_READ);
  testing::internal::CaptureStdout();
  // A file opened for reading only gives -15, with a diagnostic naming the failed writeFile.
  EXPECT_EQ(writeExifMetaFile(exif, f), -15);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("writeExifMetaFile writeFile rc=-15\n"), std::string::npos) << out;
  freeFile(f);
  // A null record gives -1.
  EXPECT_EQ(writeExifMetaFile(nullptr, nullptr), -1);
  freeExif(exif);
}

// What we write must read the same elsewhere: exiftool reads back the values
// set, from a new record (Motorola) and from a loaded Intel one.
TEST(Exif, ExiftoolReadsWhatWeWrite) {
  if (!haveProgram("exiftool")) GTEST_SKIP() << "exiftool not installed";
  std::string dir = makeScratchDir();
  // The loaded record must come from an Intel-order file, so that setters are checked writing
  // little-endian data that exiftool then reads.
  RawExif raw(EXIF_BYTE_ORDER_INTEL);
  raw.text(EXIF_IFD_0, 271, "Maker");
  ASSERT_TRUE(writeWholeFile(dir + "/intel-src.jpg", raw.jpeg()));

  Exif *made = makeExif(nullptr, 8, 8, nullptr);
  Exif *loaded = makeExifFromFile(nullptr, (dir + "/intel-src.jpg").c_str(), 8, 8);
  ASSERT_NE(loaded, nullptr);
  ASSERT_FALSE(loaded->bigEndian);
  std::vector<std::string> paths = {dir + "/made.jpg", dir + "/intel.jpg"};
  Exif *records[] = {made, loaded};
  for (int i = 0; i < 2; i++) {
    Exif *e = records[i];
    ASSERT_EQ(setExifNumber(e, META_LATITUDE, -33.856784), 0);
    ASSERT_EQ(setExifNumber(e, META_LONGITUDE, 151.215297), 0);
    ASSERT_EQ(setExifNumber(e, META_ALTITUDE, -4.25), 0);
    ASSERT_EQ(setExifNumber(e, META_BEARING, 123.45), 0);
    ASSERT_EQ(setExifNumber(e, META_BEARING_TRUE, 1), 0);
    ASSERT_EQ(setExifNumber(e, META_TILT, -3.5), 0);
    ASSERT_EQ(setExifNumber(e, META_FOCAL, 4.3), 0);
    ASSERT_EQ(setExifNumber(e, META_FOCAL35, 26), 0);
    // Both records are written after the same edits, so exiftool must give the same readings for
    // both byte orders.
    writeJpegWithExif(e, paths[i]);
  }
  std::map<std::string, Tags> seen = readWithExiftool(paths);
  for (int i = 0; i < 2; i++) {
    const Tags &t = seen[paths[i]];
    const Exif *e = records[i];
    SCOPED_TRACE(paths[i]);
    expectSameNumber(getExifNumber(e, META_LATITUDE), signedTag(t, "GPSLatitude", 'S'), "lat");
    expectSameNumber(getExifNumber(e, META_LONGITUDE), signedTag(t, "GPSLongitude", 'W'), "lon");
    // Ref 1 marks below sea level, and exiftool reports the magnitude, which is why it is negated
    // before comparing.
    EXPECT_EQ(tagNumber(t, "GPS:GPSAltitudeRef"), 1);
    expectSameNumber(-4.25, -tagNumber(t, "GPS:GPSAltitude"), "altitude");
    expectSameNumber(123.45, tagNumber(t, "GPS:GPSImgDirection"), "bearing");
    // BEARING_TRUE 1 must appear as the "T" reference.
    EXPECT_EQ(t.count("GPS:GPSImgDirectionRef") ? t.at("GPS:GPSImgDirectionRef") : "", "T");
    expectSameNumber(-3.5, tagNumber(t, "ExifIFD:CameraElevationAngle"), "tilt");
    expectSameNumber(4.3, tagNumber(t, "ExifIFD:FocalLength"), "focal");
    expectSameNumber(26, tagNumber(t, "ExifIFD:FocalLengthIn35mmFormat"), "focal35");
  }
  // And our own reader agrees after the round trip through a file.
  Exif *back = makeExifFromFile(nullptr, paths[1].c_str(), 8, 8);
  ASSERT_NE(back, nullptr);
  EXPECT_DOUBLE_EQ(getExifNumber(back, META_TILT), -3.5);
  // Our reader gives every value back, so the file written equals the record it came from.
  EXPECT_EQ(allValues(back), allValues(loaded));
  freeExif(back);
  freeExif(made);
  freeExif(loaded);
}

// --- Real files from many cameras ---

namespace {

std::vector<std::string> sampleJpegs() {
  std::vector<std::string> paths;
  for (const auto &entry : std::filesystem::directory_iterator(samplesDir() + "/camera-files"))
    if (entry.path().extension() == ".jpg") paths.push_back(entry.path().string());
  // Sorted so the run order, and with it the seeded changes in HostileExifIsHarmless, repeats from
  // run to run.
  std::sort(paths.begin(), paths.end());
  return paths;
}

// Our readings of one file agree with exiftool's for the same tags.
void expectAgreement(const Exif *exif, const Tags &t, const std::string &name) {
  // exiftool reports "MM" or "II", which must match the record's bigEndian.
  EXPECT_EQ(t.count("File:ExifByteOrder") ? t.at("File:ExifByteOrder") : "",
            exif->bigEndian ? "MM" : "II")
      << name;
  expectSameNumber(getExifNumber(exif, META_LATITUDE), signedTag(t, "GPSLatitude", 'S'),
                   name + " latitude");
  expectSameNumber(getExifNumber(exif, META_LONGITUDE), signedTag(t, "GPSLongitude", 'W'),
                   name + " longitude");
  // Altitude is signed by its reference, as the getter does.
  double alt = tagNumber(t, "GPS:GPSAltitude");
  expectSameNumber(getExifNumber(exif, META_ALTITUDE),
                   tagNumber(t, "GPS:GPSAltitudeRef") == 1 ? -alt : alt, name + " altitude");
  expectSameNumber(getExifNumber(exif, META_ORIENTATION), tagNumber(t, "IFD0:Orientation"),
                   name + " orientation");
  double f = tagNumber(t, "ExifIFD:FocalLength");
  expectSameNumber(getExifNumber(exif, META_FOCAL), f, name + " focal");
  expectSameNumber(getExifNumber(exif, META_SHUTTER), tagNumber(t, "ExifIFD:ExposureTime"),
                   name + " shutter");
  expectSameNumber(getExifNumber(exif, META_APERTURE), tagNumber(t, "ExifIFD:FNumber"),
                   name + " aperture");
  double s = tagNumber(t, "ExifIFD:FocalLengthIn35mmFormat");
  double f35 = getExifNumber(exif, META_FOCAL35);
  // Mirrors the reader's rules from Focal35Estimate: a stored 35 mm value equal to round(f), or
  // 65535, yields f, one equal to round(2f) yields 2f, and any other non-zero value is used as it
  // is.
  if (!std::isnan(s) && s != 0) {
    double expected = s;
    if (!std::isnan(f) && (s == std::round(f) || s == 65535))
      expected = f;
    else if (!std::isnan(f) && s == std::round(2 * f))
      expected = 2 * f;
    expectSameNumber(f35, expected, name + " focal35");
  } else {
    // With no stored 35 mm value, ours must be present exactly when a focal length is, since it is
    // then estimated.
    EXPECT_EQ(std::isnan(f35), std::isnan(f)) << name << " focal35 " << f35;
  }
  expectSameText(exif, META_MAKE, t, "IFD0:Make", name + " make");
  expectSameText(exif, META_MODEL, t, "IFD0:Model", name + " model");
  expectSameText(exif, META_DESCRIPTION, t, "IFD0:ImageDescription", name + " description");
  expectSameText(exif, META_TIMESTAMP, t, "ExifIFD:DateTimeOriginal", name + " timestamp");
}

} // namespace

TEST(Exif, CameraFilesAgreeWithExiftool) {
  NEED_SAMPLES();
  if (!haveProgram("exiftool")) GTEST_SKIP() << "exiftool not installed";
  std::vector<std::string> paths = sampleJpegs();
  // The checks below assume a sizeable sample set, so a near-empty directory fails here rather
  // than passing vacuously.
  ASSERT_GT(paths.size(), 20u);
  std::map<std::string, Tags> seen = readWithExiftool(paths);
  int64_t before = memInUse();
  int withExif = 0;
  for (const std::string &path : paths) {
    testing::internal::CaptureStdout();
    // The picture size passed is 640 by 480 for every file; loader diagnostics are captured and
    // thrown away.
    Exif *exif = makeExifFromFile(nullptr, path.c_str(), 640, 480);
    testing::internal::GetCapturedStdout();
    const Tags &t = seen[path];
    // A file we read as having no Exif passes only if exiftool reports no byte order for it
    // either.
    if (!exif) {
      // Only files in which exiftool finds no Exif either.
      EXPECT_EQ(t.count("File:ExifByteOrder"), 0u) << path;
      continue;
    }
    withExif++;
    expectAgreement(exif, t, std::filesystem::path(path).filename().string());
    freeExif(exif);
  }
  // Most samples must carry Exif, or the agreement checks prove little.
  EXPECT_GT(withExif, 25);
  EXPECT_EQ(memInUse(), before);
}

// Camera Exif (maker notes and all) edited and re-serialised by us reads the
// same in exiftool, with the values we added.
TEST(Exif, CameraFilesRewrittenReadTheSame) {
  NEED_SAMPLES();
  if (!haveProgram("exiftool")) GTEST_SKIP() << "exiftool not installed";
  std::string dir = makeScratchDir();
  std::vector<std::string> written;
  std::map<std::string, Exif *> records;
  for (const std::string &path : sampleJpegs()) {
    testing::internal::CaptureStdout();
    Exif *exif = makeExifFromFile(nullptr, path.c_str(), 640, 480);
    testing::internal::GetCapturedStdout();
    if (!exif) continue;
    // The same edits are made to every camera record, so each rewritten file must show them beside
    // its original values.
    ASSERT_EQ(setExifNumber(exif, META_TILT, -2.5), 0);
    ASSERT_EQ(setExifNumber(exif, META_BEARING, 45.5), 0);
    ASSERT_EQ(setExifNumber(exif, META_BEARING_TRUE, 1), 0);
    std::string out = dir + "/" + std::filesystem::path(path).filename().string();
    File *f = makeFile(nullptr, (out + ".app1").c_str(), FILE_READWRITE);
    int rc = writeExifMetaFile(exif, f);
    freeFile(f);
    // Stored before the -4 skip, so every loaded record is freed in the final loop.
    records[out] = exif;
    // A file whose thumbnail makes the segment too big is left out, as writeExifMetaFile refuses
    // it.
    if (rc == -4) continue; // a thumbnail too big to share one segment
    ASSERT_EQ(rc, 0) << path;
    ASSERT_TRUE(writeWholeFile(
        out, fixtures::insertAfterSoi(makeTinyJpeg(), readWholeFile(out + ".app1"))));
    written.push_back(out);
  }
  ASSERT_GT(written.size(), 20u);
  std::map<std::string, Tags> seen = readWithExiftool(written);
  for (const std::string &out : written) {
    const Tags &t = seen[out];
    std::string name = "rewritten " + std::filesystem::path(out).filename().string();
    // The re-serialised Exif must still agree with the record it came from.
    expectAgreement(records[out], t, name);
    expectSameNumber(-2.5, tagNumber(t, "ExifIFD:CameraElevationAngle"), name + " tilt");
    expectSameNumber(45.5, tagNumber(t, "GPS:GPSImgDirection"), name + " bearing");
    EXPECT_EQ(t.count("GPS:GPSImgDirectionRef") ? t.at("GPS:GPSImgDirectionRef") : "", "T") << name;
  }
  for (auto &record : records) freeExif(record.second);
}

// Exif read from a file is written back as the block it was read from, the
// changed directories added after it: every byte of the block keeps its
// offset (only the pointer to IFD0 moves), so maker notes and thumbnails
// stay valid; with nothing changed the block is written unchanged.
TEST(Exif, LoadedExifIsPatchedIntoItsOwnBlock) {
  NEED_SAMPLES();
  std::string dir = makeScratchDir();
  int patched = 0;
  for (const std::string &path : sampleJpegs()) {
    testing::internal::CaptureStdout();
    Exif *exif = makeExifFromFile(nullptr, path.c_str(), 640, 480);
    testing::internal::GetCapturedStdout();
    if (!exif) continue;
    SCOPED_TRACE(path);
    // The raw block as read from the file, starting with the six-byte Exif header.
    std::string block(reinterpret_cast<char *>(exif->block), exif->blocklen);
    std::string out = dir + "/patched.jpg";
    writeJpegWithExif(exif, out);
    // Dropping the 2-byte marker and 2-byte length leaves the block; with no changes it must come
    // back byte for byte.
    EXPECT_EQ(readWholeFile(out + ".app1").substr(4), block);

    ASSERT_EQ(setExifNumber(exif, META_LATITUDE, 12.5), 0);
    ASSERT_EQ(setExifNumber(exif, META_TILT, -2.5), 0);
    ASSERT_EQ(setExifString(exif, META_ARTIST, nullptr), 0);
    writeJpegWithExif(exif, out);
    std::string written = readWholeFile(out + ".app1").substr(4);
    // The changed directories are appended, so the block grows.
    ASSERT_GT(written.size(), block.size());
    // Bytes 0 to 9 are the Exif header, the byte-order mark and 42. Bytes 10 to 13 hold the offset
    // of IFD0, the only part allowed to change; everything from 14 on keeps its place.
    EXPECT_EQ(written.substr(0, 10), block.substr(0, 10));
    EXPECT_EQ(written.substr(14, block.size() - 14), block.substr(14));
    testing::internal::CaptureStdout();
    Exif *back = makeExifFromFile(nullptr, out.c_str(), 640, 480);
    testing::internal::GetCapturedStdout();
    ASSERT_NE(back, nullptr);
    EXPECT_DOUBLE_EQ(getExifNumber(back, META_LATITUDE), 12.5);
    EXPECT_DOUBLE_EQ(getExifNumber(back, META_TILT), -2.5);
    EXPECT_EQ(stringOf(back, META_ARTIST), "<null>");
    EXPECT_EQ(stringOf(back, META_MAKE), stringOf(exif, META_MAKE));
    freeExif(back);
    freeExif(exif);
    patched++;
  }
  EXPECT_GT(patched, 30);

  // A GPS directory left empty is no longer pointed at.
  RawExif raw(EXIF_BYTE_ORDER_INTEL);
  // A file whose only GPS value is a latitude, with its reference.
  raw.text(EXIF_IFD_0, 271, "Maker");
  raw.text(EXIF_IFD_GPS, 1, "N");
  raw.rationals(EXIF_IFD_GPS, 2, {{10, 1}, {0, 1}, {0, 1}});
  std::string src = dir + "/gps.jpg";
  ASSERT_TRUE(writeWholeFile(src, raw.jpeg()));
  Exif *exif = makeExifFromFile(nullptr, src.c_str(), 8, 8);
  ASSERT_NE(exif, nullptr);
  ASSERT_EQ(getExifNumber(exif, META_LATITUDE), 10);
  // Clearing the latitude also removes its reference, leaving the GPS directory with no entries.
  ASSERT_EQ(setExifNumber(exif, META_LATITUDE, NAN), 0);
  writeJpegWithExif(exif, src);
  freeExif(exif);
  exif = makeExifFromFile(nullptr, src.c_str(), 8, 8);
  ASSERT_NE(exif, nullptr);
  // The reread record finds nothing in GPS, and IFD0's Make is untouched.
  EXPECT_EQ(exif->data->ifd[EXIF_IFD_GPS]->count, 0u);
  EXPECT_EQ(stringOf(exif, META_MAKE), "Maker");
  freeExif(exif);
}

// A damaged block: an entry whose value lies beyond the block (it would read
// the directories written after it), and a GPS directory reached from inside
// the EXIF directory instead of IFD0 (it would shadow the one written).
// Written back, neither misleads a reader, and nothing readable is lost.
TEST(Exif, DamagedBlockIsPatchedWithoutMisleadingReaders) {
  // A little-endian TIFF header whose first directory is at offset 8.
  std::string t = "II*\0\x08\0\0\0"s;
  auto u16 = [&](int v) { t += char(v & 0xFF), t += char(v >> 8); };
  auto u32 = [&](uint32_t v) { u16(int(v & 0xFFFF)), u16(int(v >> 16)); };
  auto entry = [&](int tag, int format, uint32_t count, uint32_t value) {
    u16(tag), u16(format), u32(count), u32(value);
  };
  // IFD0 takes 2 + 3 * 12 + 4 = 42 bytes, from 8 to 50. The EXIF directory takes 30 bytes, ending
  // at 80, and GPS takes 42, ending at 122. The rationals end at 146 and the date at 157, so a
  // Make at 160 lies past the end.
  u16(3);                         // IFD0 at 8
  entry(0x010F, 2, 6, 160);       // Make, its value just beyond the block
  entry(0x0110, 2, 3, 0x0031'4D); // Model "M1" in the entry
  entry(0x8769, 4, 1, 50);        // the EXIF directory
  u32(0);
  u16(2);                  // EXIF at 50
  // The GPS directory is reached only through this misplaced pointer.
  entry(0x8825, 4, 1, 80); // a GPS pointer where none belongs
  entry(0x8822, 3, 1, 2);  // ExposureProgram 2
  u32(0);
  u16(3); // GPS at 80
  entry(0x0001, 2, 2, 'N');
  entry(0x0002, 5, 3, 122);
  entry(0x001D, 2, 11, 146); // GPSDateStamp
  u32(0);
  for (uint32_t v : {1u, 1u, 0u, 1u, 0u, 1u}) u32(v); // 1 deg 0' 0" at 122
  t += "2020:01:02\0"s;                               // at 146
  // The bytes are wrapped in APP1 with the Exif header by hand, since libexif cannot produce this
  // layout.
  std::string dir = makeScratchDir(), path = dir + "/damaged.jpg";
  ASSERT_TRUE(
      writeWholeFile(path, fixtures::insertAfterSoi(makeTinyJpeg(),
                                                    fixtures::makeSegment(0xE1, "Exif\0\0"s + t))));
  Exif *exif = makeExifFromFile(nullptr, path.c_str(), 8, 8);
  ASSERT_NE(exif, nullptr);
  // The reader follows the misplaced GPS pointer, and gives no Make because its value lies outside
  // the block.
  ASSERT_EQ(getExifNumber(exif, META_LATITUDE), 1);
  ASSERT_EQ(stringOf(exif, META_MAKE), "<null>");
  ASSERT_EQ(setExifNumber(exif, META_LATITUDE, -12.5), 0);
  ASSERT_EQ(setExifNumber(exif, META_TILT, 3), 0);
  writeJpegWithExif(exif, path);
  freeExif(exif);
  // Reread after the rewrite: the new values win over the old GPS directory, while its date stamp
  // and the readable IFD0 and EXIF values survive.
  exif = makeExifFromFile(nullptr, path.c_str(), 8, 8);
  ASSERT_NE(exif, nullptr);
  EXPECT_EQ(getExifNumber(exif, META_LATITUDE), -12.5);
  EXPECT_EQ(getExifNumber(exif, META_TILT), 3);
  EXPECT_EQ(stringOf(exif, META_GPS_DATE), "2020:01:02");
  // The Make that pointed past the block must not pick up the bytes now written there.
  EXPECT_EQ(stringOf(exif, META_MAKE), "<null>");
  EXPECT_EQ(stringOf(exif, META_MODEL), "M1");
  EXPECT_EQ(getExifNumber(exif, META_EXPOSURE_PROGRAM), 2);
  freeExif(exif);
}

// Truncated and corrupted Exif never crashes the reader, the getters, the
// dump or the writer, and leaks nothing.
TEST(Exif, HostileExifIsHarmless) {
  NEED_SAMPLES();
  std::string dir = makeScratchDir();
  int64_t before = memInUse();
  // A fixed seed makes the random changes the same on every run.
  unsigned seed = 12345;
  for (const std::string &path : sampleJpegs()) {
    std::string bytes = readWholeFile(path);
    size_t app1 = bytes.find("Exif");
    // Files with no "Exif", or with one too near the start to leave room for its segment length,
    // are skipped.
    if (app1 == std::string::npos || app1 < 6) continue;
    // Truncations at fixed distances past "Exif" and at half the file.
    std::vector<std::string> variants;
    for (size_t cut : {app1 + 8, app1 + 20, app1 + 60, app1 + 300, bytes.size() / 2})
      if (cut < bytes.size()) variants.push_back(bytes.substr(0, cut));
    // The first directory far outside the data, or the segment longer than the file.
    std::string farIfd = bytes;
    // The byte at app1 + 6 gives the byte order, so the IFD0 offset is overwritten in that order
    // with a value far past the data.
    farIfd.replace(app1 + 10, 4, farIfd[app1 + 6] == 'I' ? "\xF0\xFF\xFF\xFF" : "\xFF\xFF\xFF\xF0");
    variants.push_back(farIfd);
    std::string longSegment = bytes;
    // The two bytes before "Exif" are the segment length; FF FF makes it claim more than the file
    // holds.
    longSegment[app1 - 2] = longSegment[app1 - 1] = '\xFF';
    variants.push_back(longSegment);
    for (int round = 0; round < 8; round++) {
      std::string v = bytes;
      // The changes stay within the APP1 area: up to 2000 bytes after "Exif", or fewer if the file
      // ends sooner.
      size_t span = std::min<size_t>(v.size() - app1, 2000);
      for (int k = 0; k < 12; k++) {
        seed = seed * 1103515245 + 12345;
        // A linear congruential step picks both the position, from seed >> 8, and the new byte,
        // from seed >> 20.
        v[app1 + (seed >> 8) % span] = static_cast<char>(seed >> 20);
      }
      variants.push_back(v);
    }
    for (const std::string &v : variants) {
      std::string file = dir + "/hostile.jpg";
      ASSERT_TRUE(writeWholeFile(file, v));
      // Every diagnostic is captured and thrown away; only crashes and leaks count.
      testing::internal::CaptureStdout();
      Exif *exif = makeExifFromFile(nullptr, file.c_str(), 100, 100);
      if (exif) {
        for (int id = 0; id < META_COUNT; id++) {
          getExifNumber(exif, id);
          freeString(getExifString(exif, id));
        }
        dumpExif(exif);
        // Copying, and writing both the damaged record and its copy, must also cope; their return
        // codes are not checked.
        Exif *copy = makeExif(nullptr, 50, 50, exif);
        File *f = makeFile(nullptr, (dir + "/out").c_str(), FILE_READWRITE);
        writeExifMetaFile(exif, f);
        writeExifMetaFile(copy, f);
        freeFile(f);
        freeExif(copy);
        freeExif(exif);
      }
      testing::internal::GetCapturedStdout();
    }
  }
  // Nothing allocated by any variant, read or failed, is left behind.
  EXPECT_EQ(memInUse(), before);
}
