// Measurement units: which of the metric, statute and nautical systems are
// shown, in the order the user chose, and the text of distances, height
// differences and speeds in them.
//
// The choice lives in the "AppBase" section of the settings as the keys
// "Metric", "Statute" and "Nautical", each the display rank 1..3 of its unit
// or 0 (any other value) when the unit is not shown.
#pragma once

#include "foundation/Persistent.h"
#include "foundation/String.h"

// Feet in a metre.
constexpr double FEET_PER_METRE = 3.28084;

// Unit systems.
enum { UNITS_METRIC = 0, UNITS_STATUTE = 1, UNITS_NAUTICAL = 2 };

// Quantity kinds of formatUnitsString.
enum { UNITS_DISTANCE = 0, UNITS_HEIGHT = 1, UNITS_SPEED = 2 };

struct UnitsEntry {
  int unit;         // UNITS_METRIC, UNITS_STATUTE or UNITS_NAUTICAL
  int rank;         // 0 not shown, else 1..3
  const char *name; // "Metric", "Statute (customary)" or "Nautical"
};

// The shown entries come first in ascending rank, numbered 1..n without gaps,
// then the others with rank 0; at least one entry is shown.
struct Units {
  void *owner;         // the application base
  Persistent *store;   // where the keys are read and written; may be null
  UnitsEntry entry[3]; // in display order
};

// Reads the three keys from store (null reads as no settings) and orders the
// entries; with nothing shown, Metric alone is. Null after printing "Could
// not malloc for Units".
Units *makeUnits(void *owner, Persistent *store);

// Writes each unit's rank under its key, in one write. Returns 0, -1 when
// the write failed, -2 when there is no record or no store.
int saveUnits(Units *units);

// Adds each unit's rank under its key to a batch of settings writes.
void setUnitsBatch(const Units *units, PersistentBatch *batch);

// Switches the entry at display position 1..3 (other values mean 1) off or
// on, keeping the order rules; switching off the only shown unit shows the
// next one. Returns the entry's new rank (0 when switched off), or -1 for a
// null record.
int toggleUnits(Units *units, int position);

// The entry at display position 1..3 (other values mean 1), or null for a
// null record.
const UnitsEntry *getUnitsEntry(const Units *units, int position);

// A new String with value (metres, signed metres, or metres per second by
// kind) in every shown unit, in display order, joined by ", ", at most 60
// characters. Null for a kind outside 0..2, a null record or a bad entry.
String *formatUnitsString(const Units *units, double value, int kind);

// Frees the record; null is ignored.
void freeUnits(Units *units);
