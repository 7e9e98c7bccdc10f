// Writing a still as a JPEG file: the compressed picture data are copied byte
// for byte from the still's packed JPEG (the file it was loaded from while
// its pels match it, or a fresh encoding once they changed) while the Exif
// and XMP segments are replaced by the still's current records.
//
// The file written holds, in order: SOI; the source's JFIF APP0 segment when
// it came first; the still's Exif APP1; the still's XMP APP1; every other
// segment of the source in its order (less the first Exif and the first XMP
// APP1 segment, which the still's records replace); then the scan data and
// EOI exactly as in the source, and whatever followed them (an AFCP trailer
// with its offsets moved to where its data now lie). Written with the
// source's own picture data, the Exif keeps the source's Orientation: the
// pels were turned upright only to show them.
#pragma once

struct Still;

// Writes the still's latitude, longitude, bearing (359.995 and above as 0),
// bearing reference, altitude and tilt into its Exif; NaN removes a tag. The
// reference goes with the bearing: written with a known one, removed with
// it, and left as it was when there was none before either.
// Returns 0; 1 when the still has no Exif; -1 for a null still; or the
// negative code of the first value that could not be set.
int updateStillExif(Still *still);

// Writes the still to path ("jpg" or "jpeg", any case) as a Replacement
// (foundation/Replacement.h): a failed or interrupted write leaves any
// existing file as it was, and only a regular file is replaced. Clears the
// changed flag on success and keeps the still's Meta. Returns 0; -2 for a
// null still or path; -25 for another extension; -3 when the packed JPEG or
// its Meta cannot be had; -29 when the packed JPEG is shorter than 4 bytes or
// does not start with SOI; -13 when the file cannot be created or put in
// place; RESULT_IS_FOLDER or RESULT_NOT_REGULAR (foundation/Result.h) for a
// path that is not a file to replace; -1 when the bytes end before the scan
// data; or the code of the write that failed.
int writeStillFile(Still *still, const char *path);

// The same in two steps, for a write on another thread while the still is
// shown: prepareStillWrite, on the thread that owns the still, brings its
// Exif and XMP up to date and makes their segments; writeStillParts, on any
// thread as long as nothing changes the still meanwhile, encodes the pels
// when the still has no packed JPEG and writes the file. It leaves the
// changed flag to its caller. prepareStillWrite returns null only when
// memory fails; writeStillParts returns what writeStillFile returns (a
// failure in making the segments included).
struct StillWriteParts;
StillWriteParts *prepareStillWrite(Still *still);
int writeStillParts(Still *still, const StillWriteParts *parts, const char *path);
void freeStillWriteParts(StillWriteParts *parts);
