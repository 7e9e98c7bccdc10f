// The UTM reader on any text: a good grid reference must hold a legal zone
// and band, and must convert to a position and back without harm.
#include "FuzzSupport.h"
#include "geo/UTM.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 4096) return -1;
  String *text = makeString(nullptr, nullptr, static_cast<int>(size));
  if (!text) failFuzz("out of memory");
  std::memcpy(text->chars, data, size);
  UTMcoord utm;
  if (UTMFromString(text, &utm) == 0) {
    if (utm.zone < 1 || utm.zone > 60) failFuzz("good zone out of range");
    if (!utm.band || !std::strchr("CDEFGHJKLMNPQRSTUVWX", utm.band)) failFuzz("bad band letter");
    freeString(formatUTMcoord(utm));
    LatLon position;
    if (UTMToLatLon(utm, &position) == 0) {
      if (!(position.lat >= -80 && position.lat <= 84) ||
          !(position.lon >= -180 && position.lon <= 180))
        failFuzz("good grid reference gives a position out of range");
      UTMcoord back;
      if (latLonToUTM(position, &back) != 0) failFuzz("position of a grid reference refused");
      freeString(formatUTMcoord(back));
    }
  }
  freeString(text);
  return 0;
}
