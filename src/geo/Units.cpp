/*
 * Keeps the user's choice of display units as a record of three entries. makeUnits reads one rank
 * per unit from the settings and sorts the entries so that shown units lead in rank order.
 * toggleUnits switches one entry on or off while keeping that order and gap-free numbering, and
 * saveUnits or setUnitsBatch write the ranks back. formatUnitsString walks the shown entries in
 * display order and joins one value per unit, choosing its precision from the size of the value.
 */
#include "geo/Units.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/Diag.h"
#include "foundation/Memory.h"

namespace {

// KEYS and NAMES are indexed by unit number, so their order must follow UNITS_METRIC,
// UNITS_STATUTE, UNITS_NAUTICAL.
const char *const SECTION = "AppBase";
const char *const KEYS[3] = {"Metric", "Statute", "Nautical"};
const char *const NAMES[3] = {"Metric", "Statute (customary)", "Nautical"};
const int TEXT_LIMIT = 60;

// A rank from the settings: 1..3, or 0 for a missing or unusable value.
int readRank(Persistent *store, const char *key) {
  char buffer[12] = "";
  if (!store || readPersistent(store, SECTION, key, buffer, sizeof buffer) <= 0) return 0;
  char *end = nullptr;
  long rank = std::strtol(buffer, &end, 10);
  while (*end == ' ' || *end == '\t') end++;
  // Trailing blanks or tabs are accepted, but any other trailing text, an empty value or a number
  // outside 1..3 reads as 0, so "2 " gives 2 while "2x" or "7" give hidden.
  if (end == buffer || *end != 0 || rank < 1 || rank > 3) return 0;
  return (int)rank;
}

// Orders the entries: shown ones by ascending rank, then the others, each
// group keeping the order Metric, Statute, Nautical; renumbers the shown.
void orderUnits(Units *units, const int rank[3]) {
  bool taken[3] = {false, false, false};
  int shown = 0;
  for (int place = 0; place < 3; place++) {
    int best = -1;
    for (int u = 0; u < 3; u++) {
      if (taken[u]) continue;
      // This is a selection sort. Unranked units sort as 4, after every rank, and an empty pick
      // sorts as 5 so any candidate beats it. The strict < keeps the lower unit number on ties:
      // Metric 2, Statute 2, Nautical 1 becomes Nautical, Metric, Statute, renumbered 1, 2, 3.
      int key = rank[u] ? rank[u] : 4, bestKey = best < 0 ? 5 : (rank[best] ? rank[best] : 4);
      if (key < bestKey) best = u;
    }
    taken[best] = true;
    units->entry[place] = UnitsEntry{best, rank[best] ? ++shown : 0, NAMES[best]};
  }
  // With no usable rank every key is 4 and Metric is picked first, so Metric becomes the one shown
  // unit.
  if (shown == 0) units->entry[0].rank = 1;
}

int countShown(const Units *units) {
  int shown = 0;
  for (const UnitsEntry &e : units->entry) shown += e.rank > 0;
  return shown;
}

// Fractional part of the absolute value.
double frac(double x) {
  x = std::fabs(x);
  return x - std::floor(x);
}

int formatDistance(char *out, int size, int unit, double m) {
  if (unit == UNITS_METRIC) {
    double k = m * 0.001;
    // Values under 999.5 m stay in metres because they would round to "1000 m"; negative distances
    // always take this branch.
    if (m < 999.5) return std::snprintf(out, size, "%0.0f m", m);
    // One decimal is shown only under 100 km and when the fraction reaches 0.05: 1234 m prints
    // "1.2 km", 2020 m prints "2 km".
    if (k < 100 && frac(k) >= 0.05) return std::snprintf(out, size, "%0.1f km", k);
    return std::snprintf(out, size, "%0.0f km", k);
  }
  if (unit == UNITS_STATUTE) {
    double mi = m * 0.0006213711922;
    if (mi * 1760 < 1759.5) return std::snprintf(out, size, "%0.0f yd", mi * 1760);
    if (mi < 100 && frac(mi) >= 0.05) return std::snprintf(out, size, "%0.1f mi", mi);
    return std::snprintf(out, size, "%0.0f mi", mi);
  }
  double n = m * 0.000539956803;
  // Below 1 NM up to two decimals are shown, dropping to one when the second is zero: 0.5 prints
  // "0.5 NM", 0.27 prints "0.27 NM". Values under 0.005 fall through to "0 NM".
  if (n < 1 && frac(n) >= 0.005)
    return std::snprintf(out, size, frac(10 * n) < 0.05 ? "%0.1f NM" : "%0.2f NM", n);
  if (n < 100 && frac(n) >= 0.05) return std::snprintf(out, size, "%0.1f NM", n);
  return std::snprintf(out, size, "%0.0f NM", n);
}

int formatHeight(char *out, int size, int unit, double h) {
  // %+ always prints the sign, so a height difference reads "+12 m" or "-3 feet".
  if (unit == UNITS_METRIC) return std::snprintf(out, size, "%+0.0f m", h);
  return std::snprintf(out, size, "%+0.0f feet", h * FEET_PER_METRE);
}

int formatSpeed(char *out, int size, int unit, double v) {
  if (unit == UNITS_METRIC) return std::snprintf(out, size, "%0.1f kph", v * 3.6);
  if (unit == UNITS_STATUTE) return std::snprintf(out, size, "%0.1f mph", v * 2.236936);
  return std::snprintf(out, size, "%0.1f kts", v * 1.943844);
}

} // namespace

Units *makeUnits(void *owner, Persistent *store) {
  Units *units = (Units *)memAlloc(sizeof(Units));
  if (!units) {
    std::printf("Could not malloc for Units");
    return nullptr;
  }
  std::memset(units, 0, sizeof *units);
  units->owner = owner;
  units->store = store;
  int rank[3];
  for (int u = 0; u < 3; u++) rank[u] = readRank(store, KEYS[u]);
  orderUnits(units, rank);
  return units;
}

void setUnitsBatch(const Units *units, PersistentBatch *batch) {
  if (!units) return;
  for (const UnitsEntry &e : units->entry) {
    char value[12];
    std::snprintf(value, sizeof value, "%i", e.rank);
    // Hidden units are written as 0, so they read back as hidden; the key follows the entry's
    // unit, not its position.
    setPersistentBatch(batch, SECTION, KEYS[e.unit], value);
  }
}

int saveUnits(Units *units) {
  if (!units || !units->store) return -2;
  PersistentBatch *batch = makePersistentBatch(units->store);
  setUnitsBatch(units, batch);
  return savePersistentBatch(batch) == 0 ? 0 : -1;
}

int toggleUnits(Units *units, int position) {
  if (!units) return -1;
  if (position < 1 || position > 3) position = 1;
  int i = position - 1;
  UnitsEntry ru = units->entry[i];
  int shown = countShown(units);
  // When switching off, later entries move up one place and each shown one loses one rank, keeping
  // ranks gap-free; the entry goes last with rank 0. Metric 1, Statute 2, Nautical 0 toggled at
  // position 1 gives Statute 1, Nautical 0, Metric 0.
  if (ru.rank > 0) {
    for (int j = i; j < 2; j++) {
      units->entry[j] = units->entry[j + 1];
      if (units->entry[j].rank > 0) units->entry[j].rank--;
    }
    ru.rank = 0;
    units->entry[2] = ru;
    // If it was the only shown unit, the entry now first is shown, though the value returned stays
    // 0.
    if (countShown(units) == 0) units->entry[0].rank = 1;
  } else {
    // When switching on, entries from the first hidden place up to the position move down one
    // place and the entry takes the next rank: Metric 1, Statute 0, Nautical 0 toggled at position
    // 3 gives Metric 1, Nautical 2, Statute 0 and returns 2.
    for (int j = i; j > shown; j--) units->entry[j] = units->entry[j - 1];
    ru.rank = shown + 1;
    units->entry[shown] = ru;
  }
  // entry[i] now holds whichever entry moved into that position, not necessarily the toggled one.
  if (Diag) std::printf("  rank=%d ru.rank=%d\n", units->entry[i].rank, ru.rank);
  return ru.rank;
}

const UnitsEntry *getUnitsEntry(const Units *units, int position) {
  if (!units) return nullptr;
  if (position < 1 || position > 3) position = 1;
  return &units->entry[position - 1];
}

String *formatUnitsString(const Units *units, double value, int kind) {
  if (!units || kind < 0 || kind > 2) return nullptr;
  char text[TEXT_LIMIT + 1] = "";
  int used = 0;
  for (const UnitsEntry &e : units->entry) {
    // Shown entries come first, so skipping rank 0 keeps display order; with none shown the result
    // is empty.
    if (e.rank <= 0) continue;
    if (e.unit < 0 || e.unit > 2) {
      if (Diag) std::printf("formatUnitsString bad units: %d\n", e.unit);
      return nullptr;
    }
    char one[64];
    if (kind == UNITS_DISTANCE)
      formatDistance(one, sizeof one, e.unit, value);
    else if (kind == UNITS_HEIGHT)
      formatHeight(one, sizeof one, e.unit, value);
    else
      formatSpeed(one, sizeof one, e.unit, value);
    int n = std::snprintf(text + used, sizeof text - used, "%s%s", used ? ", " : "", one);
    // snprintf returns the untruncated length, so used is capped at 60; any later call then has
    // room only for the terminator, which cuts the text at 60 characters.
    used = n < 0 ? used : std::min(used + n, TEXT_LIMIT);
  }
  return makeStringc(text);
}

void freeUnits(Units *units) {
  memFree(units);
}
