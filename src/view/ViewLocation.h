// The camera location of the picture a view shows, as a GPX or KML document
// named after the picture.
#pragma once

struct PanView;
struct String;

// A new String with the whole GPX (isKML 0) or KML (isKML 1) document of the
// view's still, named by the view's title name, with the direction line
// along bearing (degrees from North; NaN for none). Null when the view has
// no still, the still's location is incomplete, isKML is not 0 or 1, or
// memory fails.
String *makeLocationDocument(PanView *view, double bearing, int isKML);
