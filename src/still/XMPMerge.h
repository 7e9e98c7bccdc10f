// Writing the GPano properties this program owns into an XMP packet that
// another program wrote, keeping everything else the packet holds.
#pragma once

#include "foundation/String.h"
#include "still/XMP.h"

// The namespace URI of the GPano properties.
#define XMP_GPANO_NAMESPACE "http://ns.google.com/photos/1.0/panorama/"

// A new packet: the text xmp was parsed from with this program as its
// toolkit (xmptk), every GPano property this program writes removed from the
// GPano description (attribute or element), and properties (elements such as
// "  <GPano:ProjectionType>equirectangular</GPano:ProjectionType>") put at
// the start of that description, or in a new one when the packet has none.
// Padding before the closing processing instruction gives way when the
// packet would outgrow one segment. Null when the packet has no "rdf:RDF"
// element to hold a description, or memory fails.
String *makeMergedXMPPacket(const XMP *xmp, const char *properties);
