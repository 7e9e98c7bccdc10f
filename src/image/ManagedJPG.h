// Colour-managed JPEG decoding: the JPEG library's output converted from the
// file's embedded ICC profile to sRGB with LittleCMS. This is the platform
// image service's road for JPEG files, so it yields a PlatformBitmap.
#pragma once

#include "platform/PlatformImage.h"

// Decodes the JPEG file at path and converts its pels from the embedded
// profile to sRGB (perceptual intent) into a new opaque 32-bit bitmap; a
// file without a profile is decoded unconverted. Returns the decoding status
// as readPlatformImageFile does: PIS_NOFILE, PIS_ACCESS, PIS_FORMAT for data
// the JPEG library refuses or a profile LittleCMS cannot use with it,
// PIS_MEMORY, or PIS_OK with *bitmapStatus telling whether *out was made.
int readManagedJPGFile(const char *path, PlatformBitmap **out, int *bitmapStatus);
