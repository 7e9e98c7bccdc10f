/*
 * Checks the text side of the geography module: latLonFromString reading positions in many
 * notations, geography writing a position in each numbered notation, getGeographyType, the
 * bearing, elevation and tilt readers, and compassPoint. Each test walks a table through one call,
 * comparing the return code and, only on success, the value. The round-trip test feeds every
 * written form back into the reader. Readers print diagnostics on failure, so readText captures
 * and drops standard output around each call.
 */
#include "geo/Geography.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "TakeText.h"

namespace {

// Runs a reader on a text, keeping its diagnostic lines off the test output.
template <typename Reader, typename Out> int readText(Reader reader, const char *chars, Out *out) {
  String *text = makeStringc(chars);
  // Only one capture may be open at a time, so it is ended right after the call and its text
  // thrown away.
  testing::internal::CaptureStdout();
  int rc = reader(text, out);
  testing::internal::GetCapturedStdout();
  freeString(text);
  return rc;
}

std::string formatText(LatLon p, int type) {
  return takeText(geography(p, type));
}

} // namespace

// Codes in this table: -1001 for empty or blank text; -1011 to -1015 for a bad latitude word,
// latitude out of range, missing longitude, bad longitude word and longitude out of range; -1099
// for words left over; -1022 to -1028 when three words are read as a UTM grid reference. Worked
// example: N51º30'36" is 51 + 30/60 + 36/3600 = 51.51, and W0º15'18" is -(15/60 + 18/3600) =
// -0.255.
TEST(GeographyTest, ReadsEveryPositionForm) {
  struct Case {
    const char *text;
    int rc;
    double lat, lon;
  } cases[] = {
      {"51.5 -0.25", 0, 51.5, -0.25},
      {"N51.5 W0.25", 0, 51.5, -0.25},
      {"n51.5 w0.25", 0, 51.5, -0.25},
      {"51.5N, 0.25W", 0, 51.5, -0.25},
      {"51.5n,0.25w", 0, 51.5, -0.25},
      {"  +51.5 , +0.25  ", 0, 51.5, 0.25},
      {"S33.9 E18.4", 0, -33.9, 18.4},
      {"33.9S 18.4E", 0, -33.9, 18.4},
      {"-33.9 -18.4", 0, -33.9, -18.4},
      {"51\u00ba30'N 0\u00ba15'W", 0, 51.5, -0.25},
      {"51\xba"
       "30'N 0\xba"
       "15'W",
       0, 51.5, -0.25},
      {"51\u00b030'N 0\u00b015'W", 0, 51.5, -0.25},
      {"51\xb0"
       "30'N 0\xb0"
       "15'W",
       0, 51.5, -0.25},
      {"51\u00f830'N 0\u00f815'W", 0, 51.5, -0.25},
      {"51o30'N 0o15'W", 0, 51.5, -0.25},
      {"51:30:00 -0:15:00", 0, 51.5, -0.25},
      {"51\u00ba30'00\"N 0\u00ba15'00\"W", 0, 51.5, -0.25},
      {"N51\u00ba30'36\" W0\u00ba15'18\"", 0, 51.51, -0.255},
      {"51\u00ba30.6'N 0\u00ba15.3'W", 0, 51.51, -0.255},
      {"90 180", 0, 90, 180},
      {"-90 -180", 0, -90, -180},
      {"30T 453312 4797966", 0, 43.333090, -3.575920},
      {"", -1001, 0, 0},
      {" \t ", -1001, 0, 0},
      {"51 30 N 0 15 W", -1099, 0, 0},
      {"51.5N0.25W", -1011, 0, 0},
      {"N51.5S 0", -1011, 0, 0},
      {"51.5\u00ba30'N 0W", -1011, 0, 0},
      {"51\u00ba60'N 0W", -1011, 0, 0},
      {"51\u00ba30.5'20\"N 0W", -1011, 0, 0},
      {"51\u00ba30'60\"N 0W", -1011, 0, 0},
      {"x51 0", -1011, 0, 0},
      {"E51 0", -1011, 0, 0},
      {"91 0", -1012, 0, 0},
      {"-90.5 0", -1012, 0, 0},
      {"45", -1013, 0, 0},
      {"45N,", -1013, 0, 0},
      {"45 x", -1014, 0, 0},
      {"45 N10", -1014, 0, 0},
      {"45 W10E", -1014, 0, 0},
      {"45 10x", -1014, 0, 0},
      {"45 181", -1015, 0, 0},
      {"45 -180.5", -1015, 0, 0},
      {"45, 10 x", -1099, 0, 0},
      {"45 10 x", -1023, 0, 0}, // three words: read as a UTM reference first
      {"31U 1 2 3 4", -1099, 0, 0},
      {"61U 500000 5000000", -1022, 0, 0},
      {"31I 500000 5000000", -1023, 0, 0},
      {"31U 5000x0 5000000", -1024, 0, 0},
      {"31C 500000 5500000", -1028, 0, 0},
  };
  for (const Case &c : cases) {
    // NaN is near nothing, so a success that never wrote out still fails.
    LatLon out = {NAN, NAN};
    EXPECT_EQ(readText(latLonFromString, c.text, &out), c.rc) << c.text;
    if (c.rc == 0) {
      EXPECT_NEAR(out.lat, c.lat, 1e-4) << c.text;
      EXPECT_NEAR(out.lon, c.lon, 1e-4) << c.text;
    }
  }
  LatLon out;
  EXPECT_EQ(latLonFromString(nullptr, &out), -1);
}

TEST(GeographyTest, WritesEveryNotation) {
  struct Case {
    double lat, lon;
    int type;
    const char *text;
  } cases[] = {
      {51.4772, -0.0014, GEO_DMS, "N51\u00ba28'37.9\" W0\u00ba00'05.0\""},
      {0, 0, GEO_DMS, "N0\u00ba00'00.0\" E0\u00ba00'00.0\""},
      // Seconds and minutes are rounded to the figures shown, carrying
      // into minutes and degrees.
      {68.22, -0.0014, GEO_DMS, "N68\u00ba13'12.0\" W0\u00ba00'05.0\""},
      {-33.999999, 151.999986, GEO_DMS, "S34\u00ba00'00.0\" E151\u00ba59'59.9\""},
      {10.999999, 0.016666, GEO_DMS, "N11\u00ba00'00.0\" E0\u00ba01'00.0\""},
      {51.4772, -0.0014, GEO_DM, "N51\u00ba28.632 W0\u00ba00.084"},
      {-0.5, -179.99999, GEO_DM, "S0\u00ba30.000 W179\u00ba59.999"},
      {68.22, -0.9999999, GEO_DM, "N68\u00ba13.200 W1\u00ba00.000"},
      {43.333090, -3.575920, GEO_UTM, "30T 453312 4797966"},
      {85, 0, GEO_UTM, "UTM undefined"},
      {-80.5, 0, GEO_UTM, "UTM undefined"},
      {51.5, -0.25, GEO_DEG5, "51.50000 -0.25000"},
      {51.5, -0.25, GEO_DEG6, "51.500000 -0.250000"},
      {51.5, -0.25, GEO_DEG7, "51.5000000 -0.2500000"},
      {90.5, 0, GEO_DEG6, "(null)"},
      {0, -180.5, GEO_DEG6, "(null)"},
      {NAN, 0, GEO_DEG6, "(null)"},
  };
  // Carry example: -33.999999 has 0.999999 × 60 = 59.99994 minutes, whose 0.99994 × 60 = 59.9964
  // seconds round to 60.0, so the seconds and minutes reset and the degrees become 34.
  for (const Case &c : cases) EXPECT_EQ(formatText(LatLon{c.lat, c.lon}, c.type), c.text);

  testing::internal::CaptureStdout();
  // An unknown notation number gives null and prints a report.
  EXPECT_EQ(geography(LatLon{0, 0}, 999), nullptr);
  EXPECT_NE(testing::internal::GetCapturedStdout(), ""); // reported
}

TEST(GeographyTest, MapsDisplayFormatsToTypes) {
  const int types[9] = {GEO_DMS, GEO_DM, GEO_UTM, 0, 0, GEO_DEG5, GEO_DEG6, GEO_DEG7, 0};
  // Formats 3, 4 and 8, and any negative format, map to 0.
  for (int format = 0; format < 9; format++) EXPECT_EQ(getGeographyType(format), types[format]);
  EXPECT_EQ(getGeographyType(-1), 0);
}

TEST(GeographyTest, WrittenPositionsReadBack) {
  const LatLon points[] = {{51.4772, -0.0014}, {-33.8688, 151.2093}, {0.5, -179.5}};
  for (LatLon p : points) {
    // Treats the notation numbers from GEO_DMS to GEO_DEG7 as consecutive.
    for (int type = GEO_DMS; type <= GEO_DEG7; type++) {
      String *text = geography(p, type);
      ASSERT_NE(text, nullptr);
      LatLon back = {NAN, NAN};
      EXPECT_EQ(latLonFromString(text, &back), 0) << text->chars;
      // Half the last figure shown: 0.05 seconds, 0.0005 minutes.
      double tolerance = type == GEO_UTM   ? 2e-5
                         : type == GEO_DMS ? 1.4e-5
                         : type == GEO_DM  ? 8.4e-6
                                           : 3e-5;
      // In degrees, 0.05 seconds is 0.05/3600 ≈ 1.39e-5 and 0.0005 minutes is 0.0005/60 ≈ 8.3e-6;
      // for UTM, 2e-5 degrees of latitude is about 2.2 m, which leaves room for whole-metre
      // rounding.
      EXPECT_NEAR(back.lat, p.lat, tolerance) << text->chars;
      EXPECT_NEAR(back.lon, p.lon, tolerance) << text->chars;
      freeString(text);
    }
  }
}

// Bearings are brought into [0, 360): -90 becomes 270, and both 360 and -360 become 0. Beyond ±360
// gives -1032, a non-number -1031 and trailing text -1099. Elevation 1e300 is out of range
// (-1042). Tilt must lie within ±90 (-1052), and a letter-led tilt gives -1051.
TEST(GeographyTest, ReadsSingleValues) {
  struct Case {
    int (*reader)(const String *, double *);
    const char *text;
    int rc;
    double value;
  } cases[] = {
      {bearingFromString, "-90", 0, 270},
      {bearingFromString, "360", 0, 0},
      {bearingFromString, "-360", 0, 0},
      {bearingFromString, "-0", 0, 0},
      {bearingFromString, " +45.5 ", 0, 45.5},
      {bearingFromString, ".5", 0, 0.5},
      {bearingFromString, "361", -1032, 0},
      {bearingFromString, "-360.5", -1032, 0},
      {bearingFromString, "12 x", -1099, 0},
      {bearingFromString, "12x", -1099, 0},
      {bearingFromString, "", -1001, 0},
      {bearingFromString, "  ", -1001, 0},
      {bearingFromString, "x", -1031, 0},
      {bearingFromString, "-", -1031, 0},
      {bearingFromString, "+-5", -1031, 0},
      {bearingFromString, ".", -1031, 0},
      {elevationFromString, "-21000000", 0, -21000000},
      {elevationFromString, "1300000000", 0, 1300000000},
      {elevationFromString, "1300000001", -1042, 0},
      {elevationFromString, "1e300", -1042, 0},
      {elevationFromString, "ten", -1041, 0},
      {elevationFromString, "12 m", -1099, 0},
      {tiltFromString, "-90", 0, -90},
      {tiltFromString, "2.5", 0, 2.5},
      {tiltFromString, "90.01", -1052, 0},
      {tiltFromString, "N5", -1051, 0},
      {tiltFromString, "", -1001, 0},
  };
  for (const Case &c : cases) {
    double out = NAN;
    EXPECT_EQ(readText(c.reader, c.text, &out), c.rc) << c.text;
    if (c.rc == 0) {
      EXPECT_EQ(out, c.value) << c.text;
      // A zero result must be positive zero, so inputs such as "-0" and "-360" never come back as
      // -0.
      if (c.value == 0) {
        EXPECT_FALSE(std::signbit(out)) << c.text;
      }
    }
  }
  double out;
  EXPECT_EQ(bearingFromString(nullptr, &out), -1);
  EXPECT_EQ(tiltFromString(nullptr, &out), -1);
}

// The cases fit sixteen sectors of 22.5 degrees centred on each point. N covers 348.75 up to but
// not including 11.25, so 11.24 is N, 11.25 is NNE and 348.7 is NNW. A bearing of 360 counts as N,
// while anything below 0, above 360 or NaN gives null.
TEST(GeographyTest, NamesCompassPoints) {
  struct Case {
    double bearing;
    const char *name;
  } cases[] = {{0, "N"},       {11.24, "N"},  {11.25, "NNE"}, {90, "E"},  {180, "S"},
               {247.5, "WSW"}, {348.75, "N"}, {359, "N"},     {360, "N"}, {348.7, "NNW"}};
  for (const Case &c : cases) EXPECT_STREQ(compassPoint(c.bearing), c.name) << c.bearing;
  EXPECT_EQ(compassPoint(-0.1), nullptr);
  EXPECT_EQ(compassPoint(360.1), nullptr);
  EXPECT_EQ(compassPoint(NAN), nullptr);
}
