/*
 * Checks the Units record, which orders metric, statute and nautical for display from ranks kept
 * in a settings store under AppBase Metric, Statute and Nautical, with 0 meaning hidden. makeUnits
 * reads the ranks, toggleUnits switches the unit at a display position, saveUnits writes the ranks
 * back and formatUnitsString joins the shown units' text in order. describe prints unit:rank for
 * positions 1 to 3, with unit numbers 0, 1 and 2 in key order.
 */
#include "geo/Units.h"

#include <gtest/gtest.h>

#include <string>

#include "TakeText.h"
#include "TestSupport.h"
#include "foundation/Diag.h"

namespace {

// A settings store in a fresh folder, with the given AppBase values (null
// leaves a key out).
Persistent *makeStore(const char *metric, const char *statute, const char *nautical) {
  // A fresh folder for each store keeps one case's keys from reaching the next.
  std::string dir = makeScratchDir();
  Persistent *store = makePersistent(nullptr, dir.c_str(), "Skylumen");
  const char *values[3] = {metric, statute, nautical};
  const char *keys[3] = {"Metric", "Statute", "Nautical"};
  for (int i = 0; i < 3; i++)
    if (values[i]) savePersistent(store, "AppBase", keys[i], values[i]);
  return store;
}

// The display order as "unit:rank" pairs, e.g. "0:1 2:2 1:0".
std::string describe(const Units *units) {
  std::string text;
  for (int position = 1; position <= 3; position++) {
    const UnitsEntry *e = getUnitsEntry(units, position);
    if (position > 1) text += ' ';
    text += std::to_string(e->unit) + ":" + std::to_string(e->rank);
  }
  return text;
}

std::string formatWith(const Units *units, double value, int kind) {
  return takeText(formatUnitsString(units, value, kind));
}

// A record showing only the given unit.
Units *makeOnly(int unit) {
  Units *units = makeUnits(nullptr, nullptr);
  // In the default order, metric followed by the hidden statute and nautical, position unit + 1
  // holds the wanted unit. Switching that one on and position 1 off leaves it shown alone.
  if (unit != UNITS_METRIC) {
    toggleUnits(units, unit + 1);
    toggleUnits(units, 1);
  }
  return units;
}

} // namespace

// Ranks only set the order: {"0","0","3"} shows nautical first, and tied ranks, as in
// {"3","1","3"}, fall back to unit order. In these cases unreadable or out-of-range values give
// the default, metric alone.
TEST(UnitsTest, OrdersFromTheSettings) {
  struct Case {
    const char *metric, *statute, *nautical;
    const char *order;
  } cases[] = {
      {nullptr, nullptr, nullptr, "0:1 1:0 2:0"},
      {"1", nullptr, "2", "0:1 2:2 1:0"},
      {"2", nullptr, "1", "2:1 0:2 1:0"},
      {"7", "x", "0", "0:1 1:0 2:0"},
      {"3", "1", "3", "1:1 0:2 2:3"},
      {"0", "0", "3", "2:1 0:0 1:0"},
      {"3", "2", "1", "2:1 1:2 0:3"},
      {" 2", "-1", "1x", "0:1 1:0 2:0"},
  };
  for (const Case &c : cases) {
    Persistent *store = makeStore(c.metric, c.statute, c.nautical);
    Units *units = makeUnits(nullptr, store);
    ASSERT_NE(units, nullptr);
    EXPECT_EQ(describe(units), c.order) << c.metric << " " << c.statute << " " << c.nautical;
    freeUnits(units);
    freePersistent(store);
  }
  Units *units = makeUnits(nullptr, nullptr);
  EXPECT_EQ(describe(units), "0:1 1:0 2:0");
  // With no store to write to, saveUnits gives -2.
  EXPECT_EQ(saveUnits(units), -2);
  freeUnits(units);
}

TEST(UnitsTest, SavesRanksUnderTheirKeys) {
  Persistent *store = makeStore("2", nullptr, "1");
  Units *units = makeUnits(nullptr, store);
  toggleUnits(units, 3); // Statute on, third
  toggleUnits(units, 1); // Nautical off
  // The toggles leave metric first and statute second. Those ranks are saved, and a record read
  // from the store must show the same order.
  ASSERT_EQ(saveUnits(units), 0);
  char value[12];
  const char *expected[3][2] = {{"Metric", "1"}, {"Statute", "2"}, {"Nautical", "0"}};
  for (auto &kv : expected) {
    readPersistent(store, "AppBase", kv[0], value, sizeof value);
    EXPECT_STREQ(value, kv[1]) << kv[0];
  }
  Units *again = makeUnits(nullptr, store);
  EXPECT_EQ(describe(again), describe(units));
  freeUnits(again);
  freeUnits(units);
  freePersistent(store);
}

TEST(UnitsTest, TogglesKeepTheOrderRules) {
  Units *units = makeUnits(nullptr, nullptr); // Metric alone
  // toggleUnits returns the toggled unit's new position, or 0 once it is hidden. Switching off the
  // only shown unit shows the next one instead.
  EXPECT_EQ(toggleUnits(units, 1), 0);        // the only one off: Statute shows instead
  EXPECT_EQ(describe(units), "1:1 2:0 0:0");
  EXPECT_EQ(toggleUnits(units, 3), 2); // Metric on again, after Statute
  EXPECT_EQ(describe(units), "1:1 0:2 2:0");
  EXPECT_EQ(toggleUnits(units, 3), 3);
  EXPECT_EQ(describe(units), "1:1 0:2 2:3");
  EXPECT_EQ(toggleUnits(units, 1), 0); // first off: the rest move up
  EXPECT_EQ(describe(units), "0:1 2:2 1:0");
  EXPECT_EQ(toggleUnits(units, 9), 0); // other positions mean 1
  EXPECT_EQ(describe(units), "2:1 1:0 0:0");
  EXPECT_EQ(toggleUnits(units, 3), 2);
  EXPECT_EQ(describe(units), "2:1 0:2 1:0");
  EXPECT_EQ(toggleUnits(nullptr, 1), -1);
  freeUnits(units);
}

TEST(UnitsTest, FormatsDistancesHeightsAndSpeeds) {
  struct Case {
    int unit, kind;
    double value;
    const char *text;
  } cases[] = {
      {UNITS_METRIC, UNITS_DISTANCE, 1234, "1.2 km"},
      {UNITS_METRIC, UNITS_DISTANCE, 999.4, "999 m"},
      {UNITS_METRIC, UNITS_DISTANCE, 999.5, "1.0 km"},
      {UNITS_METRIC, UNITS_DISTANCE, 1030, "1 km"},
      {UNITS_METRIC, UNITS_DISTANCE, 1060, "1.1 km"},
      {UNITS_METRIC, UNITS_DISTANCE, 150000, "150 km"},
      {UNITS_STATUTE, UNITS_DISTANCE, 1000, "1094 yd"},
      {UNITS_STATUTE, UNITS_DISTANCE, 1609.344, "1.0 mi"},
      {UNITS_STATUTE, UNITS_DISTANCE, 2000, "1.2 mi"},
      {UNITS_STATUTE, UNITS_DISTANCE, 200000, "124 mi"},
      {UNITS_NAUTICAL, UNITS_DISTANCE, 100, "0.05 NM"},
      {UNITS_NAUTICAL, UNITS_DISTANCE, 600, "0.32 NM"},
      {UNITS_NAUTICAL, UNITS_DISTANCE, 929.7, "0.5 NM"},
      {UNITS_NAUTICAL, UNITS_DISTANCE, 1852, "1.00 NM"},
      {UNITS_NAUTICAL, UNITS_DISTANCE, 9260, "5.0 NM"},
      {UNITS_NAUTICAL, UNITS_DISTANCE, 2, "0 NM"},
      {UNITS_NAUTICAL, UNITS_DISTANCE, 200000, "108 NM"},
      {UNITS_METRIC, UNITS_HEIGHT, 12.4, "+12 m"},
      {UNITS_METRIC, UNITS_HEIGHT, -3, "-3 m"},
      {UNITS_STATUTE, UNITS_HEIGHT, 12.4, "+41 feet"},
      {UNITS_NAUTICAL, UNITS_HEIGHT, 12.4, "+41 feet"},
      {UNITS_METRIC, UNITS_SPEED, 10, "36.0 kph"},
      {UNITS_STATUTE, UNITS_SPEED, 10, "22.4 mph"},
      {UNITS_NAUTICAL, UNITS_SPEED, 10, "19.4 kts"},
  };
  for (const Case &c : cases) {
    Units *units = makeOnly(c.unit);
    EXPECT_EQ(formatWith(units, c.value, c.kind), c.text) << c.unit << " " << c.value;
    freeUnits(units);
  }
}

TEST(UnitsTest, JoinsShownUnitsInOrder) {
  Persistent *store = makeStore("1", nullptr, "2");
  Units *units = makeUnits(nullptr, store);
  // 5000 m is 5 km and 5000 / 1852 = 2.7 NM, joined by ", " in display order.
  EXPECT_EQ(formatWith(units, 5000, UNITS_DISTANCE), "5 km, 2.7 NM");
  toggleUnits(units, 3);
  EXPECT_EQ(formatWith(units, 10, UNITS_SPEED), "36.0 kph, 19.4 kts, 22.4 mph");
  EXPECT_EQ(formatWith(units, 1e300, UNITS_DISTANCE).size(), 60u); // cut to 60 characters
  // Kind 3, kind -1 and a null record all give no text.
  EXPECT_EQ(formatWith(units, 1, 3), "(null)");
  EXPECT_EQ(formatWith(units, 1, -1), "(null)");
  EXPECT_EQ(formatWith(nullptr, 1, 0), "(null)");
  // An impossible unit number in a shown entry makes formatting fail with a printed report.
  units->entry[1].unit = 5;
  FlagGuard diag(Diag);
  testing::internal::CaptureStdout();
  EXPECT_EQ(formatWith(units, 1, 0), "(null)");
  EXPECT_NE(testing::internal::GetCapturedStdout(), ""); // reported
  diag.restore();
  freeUnits(units);
  freePersistent(store);
}
