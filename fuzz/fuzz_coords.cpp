// The coordinate readers on any text: a good result must be in range, and a
// good position must survive being written and read again.
#include "FuzzSupport.h"
#include "geo/Geography.h"

#include <cmath>
#include <cstring>

// Copies the bytes into a String of exactly that many characters. The int cast holds because the
// caller turns away anything over 4096 bytes.
static String *makeFuzzString(const uint8_t *data, size_t size) {
  String *text = makeString(nullptr, nullptr, static_cast<int>(size));
  if (!text) failFuzz("out of memory");
  std::memcpy(text->chars, data, size);
  return text;
}

static bool isWithin(double value, double low, double high) {
  return value >= low && value <= high; // false for NaN
}

// Only a position the reader accepts (a result of 0) is checked; both range limits are inclusive.
static void checkLatLon(const String *text) {
  LatLon position;
  if (latLonFromString(text, &position) != 0) return;
  if (!isWithin(position.lat, -90, 90) || !isWithin(position.lon, -180, 180))
    failFuzz("good position out of range");
  // Each format from 1000 to 1005 is written and freed, so every writer runs on the position; only
  // format 1005 is read back.
  for (int type = 1000; type <= 1005; type++) freeString(geography(position, type));
  String *again = geography(position, 1005);
  LatLon back;
  if (!again || latLonFromString(again, &back) != 0) failFuzz("written position does not read");
  if (std::fabs(back.lat - position.lat) > 1e-6 || std::fabs(back.lon - position.lon) > 1e-6)
    failFuzz("written position reads differently");
  freeString(again);
}

// A good bearing must lie in the half-open range [0, 360), while elevation and tilt ranges are
// inclusive; compassPoint runs only on an accepted bearing.
static void checkSingleValues(const String *text) {
  double value;
  if (bearingFromString(text, &value) == 0 && !(value >= 0 && value < 360))
    failFuzz("good bearing out of range");
  if (elevationFromString(text, &value) == 0 && !isWithin(value, -21000000, 1300000000))
    failFuzz("good elevation out of range");
  if (tiltFromString(text, &value) == 0 && !isWithin(value, -90, 90))
    failFuzz("good tilt out of range");
  if (bearingFromString(text, &value) == 0) compassPoint(value);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // Returning -1 keeps inputs over 4096 bytes out of libFuzzer's corpus.
  if (size > 4096) return -1;
  String *text = makeFuzzString(data, size);
  checkLatLon(text);
  checkSingleValues(text);
  freeString(text);
  return 0;
}
