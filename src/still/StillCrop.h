// A partial photosphere, as phones make them: a cropped piece of a full
// equirectangular sphere whose GPano metadata give the full panorama's size
// and where the piece lies in it. Such a picture is placed where it belongs
// on the full sphere, the rest left transparent (the view's background).
#pragma once

struct Still;

// Places the still's picture on its full sphere when its XMP says it is a
// cropped piece of one (ProjectionType "equirectangular", a full panorama
// twice as wide as high, a cropped area of the picture's shape inside it and
// smaller than it) and the still was not taken as a sphere by its own shape
// and content. The image is replaced by the full sphere (0xFFFFFFFF pels
// where the picture does not reach, scaled as the picture is to its cropped
// area); a reduced preview's full size grows likewise; proj becomes
// STJ_EQUIR and the cropped flag is set, so that a write with the file's own
// picture data keeps the file's cropped area. Returns 1 when placed; 0 when
// the still is no such piece; -3 when memory fails (the still is left as
// it was).
int placeStillCrop(Still *still);

// The direction of the centre of a placed piece (the cropped flag set):
// yaw from the sphere's centre column and pitch, in degrees, into *yaw and
// *pitch. Returns 0, or -2 for a still that holds no placed piece.
int getStillCropCentre(const Still *still, double *yaw, double *pitch);
