// XMP: the GPano panorama properties of an XMP packet kept in a JPEG APP1
// segment, read by MetaID, rebuilt from a spherical still before it is
// written, and written back as an APP1 segment.
//
// A record is never edited in place: changes reach the file through a packet
// rebuilt by updateStillXMP.
#pragma once

#include "foundation/File.h"
#include "foundation/String.h"
#include "foundation/XML.h"

struct Still;

// The program name and version written into packets as xmptk and CreatorTool.
#define XMP_PROGRAM_NAME "Skylumen"
#define XMP_PROGRAM_VERSION "3.11"

// The identifier that opens an XMP APP1 payload: 28 characters and a NUL.
#define XMP_SEGMENT_ID "http://ns.adobe.com/xap/1.0/"
#define XMP_SEGMENT_ID_BYTES 29

struct XMP {
  void *owner;      // the still (or its owner) it belongs to; opaque
  XML *xml;         // the parsed packet, owned; owns the packet text
  XMLitem *xmpmeta; // the "x:xmpmeta" element, or null
  XMLitem *gpano;   // the first "rdf:Description" declaring xmlns:GPano, or null
};

// The XMP record of the JPEG file ("jpg" or "jpeg") or HEIF file ("heic",
// "heif" or "avif") at path, or null when the file has no XMP packet (for a
// JPEG, none before its first non-APP segment) or the packet does not parse.
// Missing XMP is not an error.
XMP *readXMPFromFile(void *owner, const char *path);

// A record parsed from packet, which the record takes (freed on failure);
// name stands for the packet in messages. Null when the packet does not parse
// or has no "x:xmpmeta" with an "rdf:RDF" in it.
XMP *makeXMPFromString(void *owner, String *packet, const char *name);

// Frees the parsed packet and the record; null is ignored.
void freeXMP(XMP *xmp);

// The version of the program that wrote the packet, from the xmptk attribute:
// "Skylumen 3.11" gives 3.11, "Skylumen" alone 0; NaN for a packet written by
// any other program or without xmptk.
double getXMPVersion(const XMP *xmp);

// The GPano property of a MetaID read as a number; NaN when absent, not a
// number, or not a GPano MetaID. "Initial view power" is the camera dolly
// converted to a zoom power.
double getXMPNumber(const XMP *xmp, int id);

// The GPano property of a MetaID as a new String ("Initial view power" as the
// converted power formatted "%g"), or null.
String *getXMPString(const XMP *xmp, int id);

// Prints "  name: value" for every GPano MetaID that has a value, or a line
// saying that none has.
void dumpXMP(const XMP *xmp);

// The zoom power, in [-2, 2], of a GPano camera dolly in (-1, 1).
double getPowerFromDolly(double dolly);

// The GPano camera dolly, in [-0.99, 0.99], of a zoom power.
double getDollyFromPower(double power);

// Replaces the still's XMP by a packet built from its size, pose and initial
// view. A packet another program wrote keeps everything else it held: the
// GPano properties are written into it and this program becomes its toolkit.
// Returns 0; -2 for a null still or reason, or values out of range; -3 when
// the new record cannot be made (the old one stays).
int updateStillXMP(Still *still, const char *reason);

// Writes the record's packet text as one APP1 segment at the file's position.
// Returns 0; -2 for a null argument or no packet text; -4 when the packet does
// not fit one segment (nothing written); or the write's code.
int writeXMPMetaFile(const XMP *xmp, File *file);

// The same APP1 segment in a new buffer the caller frees with memFree.
// Returns 0; -2 for a null argument or an empty packet; -3 when memory
// fails; -4 when the packet would not fit a segment.
int makeXMPSegment(const XMP *xmp, uint8_t **bytes, int64_t *length);
