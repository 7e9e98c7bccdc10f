/*
 * Reads the still's location under the still mutex. Then, outside the lock, it builds the GPX or
 * KML document named by the view's title name.
 */
#include "view/ViewLocation.h"

#include "foundation/Mutex.h"
#include "foundation/String.h"
#include "geo/Location.h"
#include "view/PanView.h"
#include "view/ViewName.h"

#include <cmath>

String *makeLocationDocument(PanView *view, double bearing, int isKML) {
  if (!view || (isKML != 0 && isKML != 1)) return nullptr;
  lockMutex(view->mutexstill);
  bool has = view->still != nullptr;
  LatLon location = has ? view->still->LatLon : LatLon{NAN, NAN};
  unlockMutex(view->mutexstill);
  if (!has || std::isnan(location.lat) || std::isnan(location.lon)) return nullptr;
  String *name = getPanViewTitleName(view, '_');
  // Without a title name the document gets an empty name.
  String *doc = makeLocationDocumentFor(location, bearing, isKML, name ? name->chars : "");
  freeString(name);
  return doc;
}
