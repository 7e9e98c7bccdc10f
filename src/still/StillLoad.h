// Loading a still: decoding the picture, reading its Exif and XMP metadata,
// turning the camera's recorded orientation into upright pels, deciding the
// projection, and taking the camera's pose and the initial view from the
// metadata.
#pragma once

#include "image/Image.h"
#include "still/Exif.h"
#include "still/Still.h"
#include "still/XMP.h"

#include <atomic>

// The name and version this program records as the Exif "Software".
#define STILL_SOFTWARE "Skylumen 3.11"

// Fills an empty still from the image file at path. useSRGB goes to the
// decoder; autofill asks for the pole fill of a full sphere; progress, when
// not null, receives the decoding progress. A JPEG file's bytes stay with the
// still for saving (getStillPacked), also when the pels were turned upright
// or colour-managed, with the Exif Orientation the file gave (loadorient).
// Returns 0; -1 for a still that is already loaded; -2 for a null argument;
// -41 for a decoded image without pels; or the decoder's, initStillFromImage's
// or the pole fill's code. A failed load leaves the still without an image.
int loadStillFromFile(Still *still, const char *path, bool useSRGB, bool autofill,
                      std::atomic<double> *progress);

// Fills an empty still with a quick reduced preview of the JPEG file at path
// (image/Codec.h loadImageReduced: at least width pels across, less than
// twice that for a large picture), to show while loadStillFromFile decodes
// the full picture into another still, or to make a thumbnail of. Only a
// picture of at least minpels pels (0: any) gets one; its size is read from
// the file's frame header first, so a smaller one is not decoded at all. The
// preview has the metadata, projection, pose, initial view and (with
// autofill) the filled poles of the full still, and stands for the full
// picture's size (fullwidth, fullheight), so a view keeps its stance when the
// full still replaces it. It holds no packed bytes and is not to be saved or
// edited. Returns 0; 1 (the still left empty, nothing decoded) when the file
// gets no preview: not a JPEG the library decodes, below minpels, or too
// small to reduce; -1 for a still already loaded; -2 for a null argument or
// width 0; or the codes of loadStillFromFile.
int loadStillPreview(Still *still, const char *path, bool useSRGB, bool autofill, uint32_t width,
                     double minpels);

// Attaches image, exif and xmp (either may be null) to an empty still and
// initialises it: projection, upright pels, pose and initial view. Takes all
// three records whatever the outcome. Returns 0; -2 for a null still or image,
// or a still holding another image; -3 when an empty Exif cannot be made.
int initStillFromImage(Still *still, Image *image, Exif *exif, XMP *xmp);
