/*
 * Checks the UTM conversions. latLonToUTM is compared with PROJ's cs2cs where that tool is
 * installed, then come the round trip through UTMToLatLon, zone and band choice including the
 * exception zones and latitude limits, UTMFromString's error codes, UTMToLatLon's refusals and the
 * module's self-test. The comparison forces PROJ into the zone latLonToUTM chose, so both sides
 * project in the same zone even where an exception zone moves a point.
 */
#include "geo/UTM.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "RunProgram.h"
#include "TestSupport.h"
#include "geo/Earth.h"

namespace {

struct Point {
  double lat, lon;
};

// Points in both hemispheres, zones 1 and 60, near zone edges and the UTM
// latitude limits, and in the Norway and Svalbard exception zones.
const Point POINTS[] = {
    {51.4772, -0.0014},  {0, 0},         {0, -180},        {0, 180},      {-33.9249, 18.4241},
    {45.5017, -73.5673}, {-45.0, 170.0}, {10.0, 5.999},    {-10.0, 6.0},  {-80.0, -177.5},
    {-80.0, 179.9},      {84.0, 0.5},    {84.0, -179.0},   {83.9, 177.3}, {-79.5, 3.1},
    {35.6762, 139.6503}, {-54.8, -68.3}, {60.0, 5.0},      {56.0, 3.0},   {63.99, 11.99},
    {78.0, 10.0},        {78.0, -5.0},   {80.0, 40.0},     {72.0, 20.9},  {83.5, 8.99},
    {75.0, 32.9},        {60.0, 2.99},   {-0.0001, 123.0},
};

double getCentralMeridian(int zone) {
  // Zone 1 is centred on -177, zone 31 on 3 and zone 60 on 177.
  return 6.0 * zone - 183.0;
}

// Easting and northing of the point in the given zone by PROJ.
bool projectWithProj(Point p, int zone, double *easting, double *northing) {
  char zoneArg[32], input[64];
  std::snprintf(zoneArg, sizeof zoneArg, "+zone=%d", zone);
  // cs2cs reads longitude then latitude from standard input, and with -f %.4f it prints easting
  // and northing to four decimals. +south selects the southern false northing.
  std::snprintf(input, sizeof input, "%.10f %.10f\n", p.lon, p.lat);
  std::vector<std::string> argv = {"cs2cs", "+proj=longlat", "+datum=WGS84",
                                   "+to",   "+proj=utm",     zoneArg};
  if (p.lat < 0) argv.push_back("+south");
  argv.insert(argv.end(), {"+datum=WGS84", "-f", "%.4f"});
  std::string output;
  if (runProgram(argv, input, &output) != 0) return false;
  return std::sscanf(output.c_str(), "%lf %lf", easting, northing) == 2;
}

} // namespace

TEST(UTMTest, AgreesWithProj) {
  if (!haveProgram("cs2cs")) GTEST_SKIP() << "cs2cs (proj-bin) is not installed";
  double worstWide = 0, worstNear = 0;
  int compared = 0;
  for (Point p : POINTS) {
    UTMcoord utm;
    ASSERT_EQ(latLonToUTM(LatLon{p.lat, p.lon}, &utm), 0) << p.lat << " " << p.lon;
    double e = 0, n = 0;
    ASSERT_TRUE(projectWithProj(p, utm.zone, &e, &n)) << p.lat << " " << p.lon;
    double diff = std::fmax(std::fabs(utm.easting - e), std::fabs(utm.northing - n));
    // Agreement within 1 m is required only within 3 degrees of the central meridian, because
    // exception zones reach farther: {78, 10} in zone 33 lies 5 degrees from 15. The 1e-9 keeps
    // points exactly 3 degrees off, such as longitude 0 in zone 31, in the near group.
    if (std::fabs(p.lon - getCentralMeridian(utm.zone)) <= 3.0 + 1e-9) {
      compared++;
      worstNear = std::fmax(worstNear, diff);
      EXPECT_LE(diff, 1.0) << p.lat << " " << p.lon << " zone " << utm.zone << " ours "
                           << utm.easting << " " << utm.northing << " PROJ " << e << " " << n;
    } else {
      worstWide = std::fmax(worstWide, diff);
    }
  }
  EXPECT_GE(compared, 15);
  std::printf("UTM against PROJ: worst difference %.3f m within 3 degrees of the central meridian, "
              "%.3f m beyond (wide exception zones)\n",
              worstNear, worstWide);
}

TEST(UTMTest, RoundTripWithinAMetre) {
  for (Point p : POINTS) {
    // At the latitude limits, on a band edge and on the antimeridian the
    // whole-metre rounding may land just outside the range or the band, which
    // the reverse conversion refuses.
    bool onBandEdge = p.lat != 0 && std::fmod(p.lat + 80, 8) == 0;
    if (std::fabs(p.lat) >= 80 || std::fabs(p.lon) >= 180 || onBandEdge) continue;
    UTMcoord utm;
    LatLon back = {NAN, NAN};
    ASSERT_EQ(latLonToUTM(LatLon{p.lat, p.lon}, &utm), 0);
    ASSERT_EQ(UTMToLatLon(utm, &back), 0) << p.lat << " " << p.lon;
    // 6378137 m is the WGS84 equatorial radius; π/180 turns the degrees from angleBetween into
    // radians.
    double metres = angleBetween(LatLon{p.lat, p.lon}, back) * 0.017453292519943295 * 6378137.0;
    EXPECT_LE(metres, 0.75) << p.lat << " " << p.lon;
  }
}

// {60, 5} moves from zone 31 to 32, and in band X longitudes 9 and 42 mark the edges of zones 31,
// 33, 37 and 38. Latitudes 84 and -80 themselves are accepted, while just beyond gives -1027,
// latitude 90.5 or NaN gives -1011, and longitude 180.5 gives -1014.
TEST(UTMTest, ZonesBandsAndLimits) {
  struct Case {
    double lat, lon;
    int rc, zone;
    char band;
  } cases[] = {
      {60, 5, 0, 32, 'V'},        {78, 10, 0, 33, 'X'},    {78, -5, 0, 30, 'X'},
      {0, 180, 0, 60, 'N'},       {0, -180, 0, 1, 'N'},    {84, 0, 0, 31, 'X'},
      {-80, 0, 0, 31, 'C'},       {56, 2.99, 0, 31, 'V'},  {64, 5, 0, 31, 'W'},
      {72, 8.99, 0, 31, 'X'},     {72, 9, 0, 33, 'X'},     {72, 41.99, 0, 37, 'X'},
      {72, 42, 0, 38, 'X'},       {71.99, 10, 0, 32, 'W'}, {84.0001, 0, -1027, 0, 0},
      {-80.0001, 0, -1027, 0, 0}, {90.5, 0, -1011, 0, 0},  {45, 180.5, -1014, 0, 0},
      {NAN, 0, -1011, 0, 0},
  };
  for (const Case &c : cases) {
    UTMcoord utm = {0, 0, 0, 0};
    EXPECT_EQ(latLonToUTM(LatLon{c.lat, c.lon}, &utm), c.rc) << c.lat << " " << c.lon;
    if (c.rc == 0) {
      EXPECT_EQ(utm.zone, c.zone) << c.lat << " " << c.lon;
      EXPECT_EQ(utm.band, c.band) << c.lat << " " << c.lon;
    }
  }
}

// Leading zeros and a band written apart are accepted, the band is upper-cased and fractions of a
// metre are cut off, e.g. 453312.9 to 453312. Codes: -1021 for word count or separators, -1022 for
// a zone outside 1 to 60 or not whole, -1023 for band or word layout, -1024 for easting and -1026
// for northing.
TEST(UTMTest, ReadsTheTextForm) {
  struct Case {
    const char *text;
    int rc;
    UTMcoord utm;
  } cases[] = {
      {"30T 453312 4797966", 0, {30, 'T', 453312, 4797966}},
      {" 030 t 453312.9 4797966.2 ", 0, {30, 'T', 453312, 4797966}},
      {"31U 1 2 3 4", -1021, {}},
      {"31U 1 2 3", -1023, {}}, // four words: word 1 must then be the zone alone
      {"31U,500000 5000000", -1021, {}},
      {"31U 500000", -1021, {}},
      {"61U 500000 5000000", -1022, {}},
      {"0U 500000 5000000", -1022, {}},
      {"31.5U 500000 5000000", -1022, {}},
      {"-5U 500000 5000000", -1022, {}},
      {"31I 500000 5000000", -1023, {}},
      {"31 UU 500000 5000000", -1023, {}},
      {"31U 5 500000 5000000", -1023, {}},
      {"31 500000 5000000", -1023, {}},
      {"31UV 500000 5000000", -1023, {}},
      {"31U 5000x0 5000000", -1024, {}},
      {"31U 1e99 5000000", -1024, {}},
      {"31U 500000 50000y0", -1026, {}},
      {"31U 500000 nan", -1026, {}},
  };
  for (const Case &c : cases) {
    String *text = makeStringc(c.text);
    UTMcoord utm = {0, 0, 0, 0};
    testing::internal::CaptureStdout();
    int rc = UTMFromString(text, &utm);
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(rc, c.rc) << c.text;
    if (rc == 0) {
      EXPECT_EQ(utm.zone, c.utm.zone);
      EXPECT_EQ(utm.band, c.utm.band);
      EXPECT_EQ(utm.easting, c.utm.easting);
      EXPECT_EQ(utm.northing, c.utm.northing);
    }
    // Errors past -1021 must also print a message starting "UTMFromString: UTM "; rfind from 0
    // matches only at the start.
    if (rc < -1021) {
      EXPECT_EQ(printed.rfind("UTMFromString: UTM ", 0), 0u) << c.text;
    }
    freeString(text);
  }
  UTMcoord utm;
  EXPECT_EQ(UTMFromString(nullptr, &utm), -1);
}

TEST(UTMTest, ConvertsGridReferencesBack) {
  struct Case {
    UTMcoord utm;
    int rc;
  } cases[] = {
      {{30, 'T', 453312, 4797966}, 0},
      {{31, 'C', 500000, 5500000}, -1028}, // a northing of band G
      {{31, 'U', 500000, 500000}, -1028},  // band U with a northing near the equator
      {{1, 'P', 100000, 1000000}, -1025},  // west of -180
      {{60, 'P', 900000, 1000000}, -1025}, // east of 180
      {{31, 'X', 500000, 9500000}, -1027}, // north of 84
      {{31, 'C', 500000, 1000000}, -1027}, // south of -80
  };
  for (const Case &c : cases) {
    LatLon out = {NAN, NAN};
    EXPECT_EQ(UTMToLatLon(c.utm, &out), c.rc) << c.utm.zone << c.utm.band;
  }
  LatLon out;
  ASSERT_EQ(UTMToLatLon(UTMcoord{30, 'T', 453312, 4797966}, &out), 0);
  EXPECT_NEAR(out.lat, 43.33, 0.01);
  EXPECT_NEAR(out.lon, -3.58, 0.01);
}

TEST(UTMTest, SelfTestPasses) {
  // The self-test must pass and print nothing. Text with extra spaces and a lower-case band is
  // then read, converted to a position and back, and must format as the canonical text.
  testing::internal::CaptureStdout();
  int rc = UTMTests();
  std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(rc, 0) << printed;
  EXPECT_EQ(printed, "");

  String *text = makeStringc(" 30  t  453300 4798000 ");
  UTMcoord utm;
  LatLon position;
  ASSERT_EQ(UTMFromString(text, &utm), 0);
  ASSERT_EQ(UTMToLatLon(utm, &position), 0);
  ASSERT_EQ(latLonToUTM(position, &utm), 0);
  String *formatted = formatUTMcoord(utm);
  EXPECT_STREQ(formatted->chars, "30T 453300 4798000");
  freeString(formatted);
  freeString(text);
}
