// Writing Exif data back into the APP1 block they were read from. Only the
// directories whose entries changed are written again, after the end of the
// block, and pointed at; every other byte keeps its offset, so maker notes,
// thumbnails and preview directories, whose inner offsets this program does
// not know, stay valid.
#pragma once

#include "still/Exif.h"

#include <cstdint>

// The largest APP1 payload: a segment's 16-bit length counts itself too.
#define EXIF_MAX_PAYLOAD 65533u

// The record's block ("Exif", two NULs, the TIFF structure) carrying every
// change made to the record's IFD0, EXIF and GPS entries since it was read,
// in a new buffer (memAlloc) for the caller to free, with its size in *size.
// Null when the record holds no block, the block's directories cannot be
// followed, or the result would not fit an APP1 segment.
uint8_t *makePatchedExifBlock(const Exif *exif, uint32_t *size);
