/*
 * Turns pictures from files, program resources and hexadecimal text into TRGB32 images, and writes
 * images back as PNG or JPEG. Loading a file first checks the path, then picks a decoder by
 * extension: JPEG goes to the platform decoder when its ICC profile calls for colour management
 * and to the JPEG library otherwise, PNG goes to the library, HEIF to its own decoder and anything
 * else to the platform. Library decoding reads the whole file into a buffer that
 * initImageFromPacked sniffs for PNG or JPEG. Platform bitmaps are repacked pel by pel into the
 * image layout, and loadImageReduced returns 1 whenever the caller should load the full way
 * instead.
 */
#include "image/Codec.h"

#include "foundation/Diag.h"
#include "foundation/File.h"
#include "foundation/Memory.h"
#include "foundation/Replacement.h"
#include "foundation/Result.h"
#include "foundation/Utility.h"
#include "image/HEIF.h"
#include "image/ICC.h"
#include "image/JPG.h"
#include "image/ManagedJPG.h"
#include "platform/PlatformResource.h"
#include "platform/RegularFile.h"

#include <cstdio>
#include <cstring>
#include <sys/stat.h>

// --- Packed bytes ---

int initImageFromPacked(Image *image, uint8_t *bytes, int64_t length,
                        std::atomic<double> *progress) {
  // The image must be fresh, TRGB32 with no pels yet, as makeImage with size 0 × 0 gives. Fewer
  // than 10 bytes are rejected before the format is sniffed.
  if (!image || image->format != TRGB32 || image->pels) return -2;
  if (!bytes || length < 10) return -40;
  int rc;
  switch (getImagePackType(bytes, length)) {
  case PT_PNG:
    rc = initImageFromPNG(image, bytes, length);
    if (rc == -2) std::printf("initImageFromPNG BAD_ARG\n");
    if (rc == -3) std::printf("initImageFromPNG MEMORY\n");
    return rc;
  case PT_JPG:
    rc = initImageFromJPG(image, bytes, length, progress);
    if (rc == -43) std::printf("initImageFromJPG IMAGE SIZE\n");
    if (rc == -2) std::printf("initImageFromJPG BAD_ARG\n");
    if (rc == -3) std::printf("initImageFromJPG MEMORY\n");
    return rc;
  default:
    return -40; // getImagePackType has said what the bytes were
  }
}

Image *makeImageFromPacked(void *owner, int *rc, uint8_t *bytes, int64_t length,
                           std::atomic<double> *progress) {
  int code = 0;
  Image *image = makeImage(owner, &code, TRGB32, 0, 0);
  if (image)
    code = initImageFromPacked(image, bytes, length, progress);
  else if (code == 0)
    code = -3;
  if (rc) *rc = code;
  // Any non-negative code counts as success. On failure the caller's buffer is freed here, so
  // callers hand it over and must not free it after a failed call; on success it is not freed
  // here.
  if (image && code >= 0) return image;
  if (Diag) std::printf("makeImageFromPacked failed, initIFP rc=%d\n", code);
  freeImage(image);
  memFree(bytes);
  return nullptr;
}

uint8_t *getImagePacked(Image *image, int64_t *length, int packType) {
  switch (packType) {
  case PT_PNG:
    return getImagePNG(image, length);
  case PT_JPG:
    return getImageJPG(image, length);
  case PT_ASIS:
    // PT_ASIS returns the PNG bytes the image already holds, its own buffer, without encoding;
    // without them it falls back to a JPEG encoding.
    if (image && image->pngbytes) {
      if (length) *length = image->pnglen;
      return image->pngbytes;
    }
    return getImageJPG(image, length);
  default:
    std::printf("getImagePacked -- unexpected Image type=%d\n", packType);
    return nullptr;
  }
}

// --- Files ---

// Reads the whole file at path into a new buffer. 0 or a code, with the
// message of loadImagePartFile.
static int readWholeImageFile(const char *path, uint8_t **bytes, int64_t *length) {
  FILE *file = fopenRegularFile(path);
  struct stat info;
  // fstat with S_ISDIR turns away a folder that opened as a stream, with the same -13 as a missing
  // file.
  if (!file || fstat(fileno(file), &info) != 0 || S_ISDIR(info.st_mode)) {
    if (file) std::fclose(file);
    std::printf("loadImagePartFile could not open file '%s'\n", path);
    return -13;
  }
  int rc = 0;
  // An empty file gets -13, and one larger than 2147483647 bytes gets -14 before anything is
  // allocated.
  if (info.st_size <= 0) {
    std::printf("loadImagePartFile bad file size for: '%s'\n", path);
    rc = -13;
  } else if (info.st_size > 2147483647) {
    std::printf("loadImagePartFile bad length request for: '%s'\n", path);
    rc = -14;
  } else if (!(*bytes = static_cast<uint8_t *>(memAlloc(size_t(info.st_size))))) {
    std::printf("loadImagePartFile cannot alloc memory to read '%s'\n", path);
    rc = -3;
  } else if (std::fread(*bytes, 1, size_t(info.st_size), file) != size_t(info.st_size)) {
    std::printf("loadImagePartFile could not read file '%s'\n", path);
    memFree(*bytes);
    *bytes = nullptr;
    rc = -14;
  }
  *length = info.st_size;
  std::fclose(file);
  return rc;
}

int loadImagePartFile(Image **out, const char *path, std::atomic<double> *progress) {
  if (!out) return -2;
  *out = nullptr;
  if (!path) return -2;
  int pathLength = int(std::strlen(path));
  if (pathLength > PATH_MAX) {
    std::printf("loadImagePartFile name too long (%d)\n", pathLength);
    return -21;
  }
  uint8_t *bytes = nullptr;
  int64_t length = 0;
  int rc = readWholeImageFile(path, &bytes, &length);
  if (rc != 0) return rc;
  Image *image = makeImage(nullptr, &rc, TRGB32, 0, 0);
  if (!image) {
    if (Diag) std::printf("loadImagePartFile makeImage mrc=%d\n", rc);
    memFree(bytes);
    return rc < 0 ? rc : -3;
  }
  rc = initImageFromPacked(image, bytes, length, progress);
  if (rc < 0) {
    if (Diag) std::printf("initImageFromPacked failed, initIFP rc=%d\n", rc);
    if (rc == RESULT_TRUNCATED) std::printf("loadImagePartFile: '%s' is damaged\n", path);
    // On failure the buffer is freed here; on success it is left alive and not freed in this
    // function.
    memFree(bytes);
    freeImage(image);
    return rc;
  }
  // A truncated picture still loads with rc 0; only this message tells the user its data end
  // early.
  if (image->truncated)
    std::printf("loadImagePartFile: '%s' is truncated: its picture data end early\n", path);
  *out = image;
  return 0;
}

// True when the file starts with a JPEG start-of-image marker.
static bool isJpegFile(const char *path) {
  uint8_t head[2] = {0, 0};
  FILE *file = fopenRegularFile(path);
  if (!file) return false;
  size_t got = std::fread(head, 1, 2, file);
  std::fclose(file);
  // The bytes FF D8 decide, whatever the extension says.
  return got == 2 && head[0] == 0xFF && head[1] == 0xD8;
}

int loadImageGDIFile(PlatformBitmap **out, const char *path) {
  if (!out) return -1;
  *out = nullptr;
  if (!path) return -1;
  int bitmapStatus = PIS_GENERIC;
  int status = isJpegFile(path) ? readManagedJPGFile(path, out, &bitmapStatus)
                                : readPlatformImageFile(path, out, &bitmapStatus);
  if (status != PIS_OK) {
    std::printf("loadImageGDIFile bad FromFile status=%d file=%s\n", status, path);
  } else if (bitmapStatus != PIS_OK) {
    std::printf("loadImageGDIFile bad GetHBITMAP status=%d file=%s\n", bitmapStatus, path);
    if (bitmapStatus == PIS_MEMORY) std::printf("  (out of memory)\n");
  }
  if (!*out) std::printf("loadImageGDIFile GetHBITMAP result=NULL\n");
  // Only whether a bitmap came back decides the result; the two statuses are only printed.
  return *out ? 0 : -1;
}

// Moves a platform bitmap (B, G, R, A, bottom-up) into a new image. 0 or a
// code, with the bitmap freed in every case.
static int makeImageFromBitmap(Image **out, PlatformBitmap *bitmap, const char *path) {
  if (bitmap->bitsPerPel != 32) {
    std::printf("loadImageFromFile Non-32 bitmap %dx%d [x%d]\n", bitmap->width, bitmap->height,
                bitmap->bitsPerPel);
    freePlatformBitmap(bitmap);
    return -1;
  }
  int rc = 0;
  Image *image = makeImage(nullptr, &rc, TRGB32, uint32_t(bitmap->width), uint32_t(bitmap->height));
  if (!image) {
    std::printf("loadImageFromFile could not allocate %dx%d Image\n", bitmap->width,
                bitmap->height);
    freePlatformBitmap(bitmap);
    return -3;
  }
  image->filebytes = getFileSizeByName(path);
  const uint8_t *in = bitmap->bits;
  uint8_t *pel = image->pels;
  // Pels are copied as width × height in the bitmap's row order, with no padding skipped and no
  // flip.
  uint64_t count = uint64_t(bitmap->width) * uint64_t(bitmap->height);
  for (uint64_t i = 0; i < count; i++, in += 4, pel += 4) {
    // Platform pels are B, G, R, A; the image stores 255 minus alpha, then R, G, B, so an opaque
    // pel gets 0 in its first byte.
    pel[0] = uint8_t(255 - in[3]);
    pel[1] = in[2];
    pel[2] = in[1];
    pel[3] = in[0];
  }
  freePlatformBitmap(bitmap);
  *out = image;
  return 0;
}

// Decodes through the platform; when that fails and jpegFallback is set, the
// JPEG library has a go. The image gets issrgb in either case.
static int loadImageByPlatform(Image **out, const char *path, bool issrgb, bool jpegFallback,
                               std::atomic<double> *progress) {
  if (Diag) std::printf("LoadImageFile calling loadImageGDIFile\n");
  PlatformBitmap *bitmap = nullptr;
  int rc = loadImageGDIFile(&bitmap, path);
  if (rc != 0) {
    std::printf("loadImageFromFile GDI read failed: %s [rc=%d]\n", path, rc);
    // Without jpegFallback a platform failure ends with -1; with it, the whole file goes to the
    // library reader, whose code is returned.
    if (!jpegFallback) return -1;
    std::printf("  (trying loadImagePartFile anyway ...)\n");
    rc = loadImagePartFile(out, path, progress);
    if (*out) (*out)->issrgb = issrgb;
    return rc;
  }
  rc = makeImageFromBitmap(out, bitmap, path);
  if (*out) (*out)->issrgb = issrgb;
  return rc;
}

static int loadImageByLibrary(Image **out, const char *path, bool issrgb,
                              std::atomic<double> *progress) {
  if (Diag) std::printf("loadImageFromFile uselib; calling loadImagePartFile\n");
  int rc = loadImagePartFile(out, path, progress);
  if (Diag) std::printf("loadImageFromFile uselib; loadImagePartFile rc=%d\n", rc);
  if (*out) (*out)->issrgb = issrgb;
  return rc;
}

// 0 for a path that names a regular file; -12 for one that names nothing
// (or a folder), RESULT_NOT_REGULAR for a device, pipe or socket, which no
// reader opens (a pipe would keep it waiting for a writer).
static int checkImagePath(const char *path) {
  if (!path || !isFileExisting(path)) return -12;
  return isRegularFile(path) ? 0 : RESULT_NOT_REGULAR;
}

// Decodes a HEIF (HEIC or AVIF) file; its pels come converted to sRGB.
static int loadImageByHEIF(Image **out, const char *path, std::atomic<double> *progress) {
  uint8_t *bytes = nullptr;
  int64_t length = 0;
  int rc = readWholeImageFile(path, &bytes, &length);
  if (rc != 0) return rc;
  Image *image = makeImage(nullptr, &rc, TRGB32, 0, 0);
  rc = image ? initImageFromHEIF(image, bytes, length, progress) : -3;
  // The input buffer is freed whether decoding succeeds or not, unlike the packed path, where it
  // is freed only on failure.
  memFree(bytes);
  if (rc != 0) {
    std::printf("loadImageFromFile HEIF read failed: %s [rc=%d]\n", path, rc);
    freeImage(image);
    return rc;
  }
  image->filebytes = length;
  *out = image;
  return 0;
}

int loadImageFromFile(Image **out, const char *path, bool useSRGB, std::atomic<double> *progress) {
  if (!out) return -2;
  *out = nullptr;
  if (int rc = checkImagePath(path)) return rc;
  const char *ext = getPathExt(path);
  // A name without an extension gets -25 before any reading.
  if (!*ext) return -25;
  if (isEqualNoCase(ext, "jpg") || isEqualNoCase(ext, "jpeg")) {
    ICCL *iccl = makeICCLFromFile(nullptr, path);
    bool hasICC = iccl != nullptr, issrgb = isICCLsRGB(iccl);
    freeICCL(iccl);
    if (Diag)
      std::printf("loadImageFromFile hasICC=%d issrgb=%d use_sRGB=%d\n", int(hasICC), int(issrgb),
                  int(useSRGB));
    // A JPEG whose ICC profile is not sRGB, or any profiled JPEG when useSRGB is set, goes to the
    // platform decoder with the library as fallback; the rest, including JPEGs without a profile,
    // go straight to the library.
    if (hasICC && (!issrgb || useSRGB))
      return loadImageByPlatform(out, path, issrgb, true, progress);
    return loadImageByLibrary(out, path, issrgb, progress);
  }
  if (isEqualNoCase(ext, "png")) return loadImageByLibrary(out, path, false, progress);
  if (isHEIFFileName(path)) return loadImageByHEIF(out, path, progress);
  // Other formats have only the platform decoder, with no fallback.
  return loadImageByPlatform(out, path, false, false, progress);
}

int loadImageReduced(Image **out, const char *path, bool useSRGB, uint32_t width, double minpels,
                     uint32_t *fullx, uint32_t *fully) {
  if (!out) return -2;
  *out = nullptr;
  if (int rc = checkImagePath(path)) return rc;
  const char *ext = getPathExt(path);
  // Result 1 means "not done here, load it the full way"; this covers names other than .jpg or
  // .jpeg.
  if (!isEqualNoCase(ext, "jpg") && !isEqualNoCase(ext, "jpeg")) return 1;
  uint32_t x = 0, y = 0;
  // With minpels above 0, a JPEG whose size cannot be read or is below it returns 1: at minpels
  // 4000000, a 1600 × 1200 picture (1920000 pels) is left to the full load.
  if (minpels > 0 && (readJPGFileSize(path, &x, &y) != 0 || double(x) * y < minpels)) return 1;
  ICCL *iccl = makeICCLFromFile(nullptr, path);
  bool hasICC = iccl != nullptr, issrgb = isICCLsRGB(iccl);
  freeICCL(iccl);
  // Colour-managed JPEGs return 1 by the same rule loadImageFromFile uses to send them to the
  // platform.
  if (hasICC && (!issrgb || useSRGB)) return 1; // colour-managed: the platform decodes it
  uint8_t *bytes = nullptr;
  int64_t length = 0;
  int rc = readWholeImageFile(path, &bytes, &length);
  if (rc != 0) return rc;
  Image *image = makeImage(nullptr, &rc, TRGB32, 0, 0);
  rc = image ? initImageFromJPGReduced(image, bytes, length, width, fullx, fully) : -3;
  memFree(bytes);
  if (rc != 0) {
    freeImage(image);
    return rc;
  }
  image->issrgb = issrgb;
  *out = image;
  return 0;
}

int writeImageFile(Image *image, int packType, const char *path) {
  const char *ext = path ? getPathExt(path) : "";
  if (packType == PT_PNG) {
    // The extension must match the pack type; a null path reads as an empty extension and so also
    // gets -25.
    if (!isEqualNoCase(ext, "png")) return -25;
  } else if (packType == PT_JPG) {
    if (!isEqualNoCase(ext, "jpg") && !isEqualNoCase(ext, "jpeg")) return -25;
  } else {
    std::printf("writeImageFile -- unexpected Image packtype=%d\n", packType);
    return -20;
  }
  int64_t length = 0;
  uint8_t *bytes = getImagePacked(image, &length, packType);
  // Every null from encoding is reported as -3.
  if (!bytes) return -3;
  int rc = replaceFileBytes(path, bytes, static_cast<size_t>(length));
  if (rc != 0) std::printf("writeImageFile writeFile rc=%d\n", rc);
  return rc;
}

// --- Resources and hexadecimal text ---

int loadImageR(Image **out, const char *name, std::atomic<double> *progress) {
  if (!out) return -2;
  *out = nullptr;
  int64_t size = getPlatformResourceSize("IMAGE", name);
  if (size < 0) {
    std::printf("loadImageR cannot find resource image %s\n", name ? name : "");
    return -4;
  }
  // A zero-size resource is rejected as -4 too, so memAlloc is never asked for 0 bytes.
  if (size == 0) {
    std::printf("loadImageR size 0 for resource image '%s'\n", name);
    return -4;
  }
  uint8_t *bytes = static_cast<uint8_t *>(memAlloc(size_t(size)));
  if (!bytes) {
    std::printf("loadImageR cannot malloc memory for resource image '%s'\n", name);
    return -3;
  }
  if (copyPlatformResource("IMAGE", name, bytes, size) != 0) {
    std::printf("Cannot load resource image %s\n", name);
    memFree(bytes);
    return -4;
  }
  *out = makeImageFromPacked(nullptr, nullptr, bytes, size, progress);
  return *out ? 0 : -44;
}

int loadImageHS(Image **out, const String *hex, const char *name, std::atomic<double> *progress) {
  if (!out) return -2;
  *out = nullptr;
  if (!hex || !hex->chars) return -2;
  size_t digits = std::strlen(hex->chars);
  // Each byte takes two digits, so an odd count is -2; "FFD8" gives 2 bytes.
  if (digits % 2) return -2;
  int64_t length = int64_t(digits / 2);
  // Empty text still allocates one byte; its length of 0 then fails the 10-byte minimum in
  // initImageFromPacked and comes back as -44.
  uint8_t *bytes = static_cast<uint8_t *>(memAlloc(length ? size_t(length) : 1));
  if (!bytes) {
    std::printf("loadImageHS cannot malloc memory for image hex conversion\n");
    return -3;
  }
  for (int64_t i = 0; i < length; i++) {
    const char *pair = hex->chars + 2 * i;
    bool bad = false;
    bytes[i] = readHexPair(pair, &bad);
    // The first bad pair stops the conversion, frees the buffer and gives -6.
    if (bad) {
      std::printf("loadImageHS bad hexadecimal character in '%c%c' from '%s'\n", pair[0], pair[1],
                  name ? name : "");
      memFree(bytes);
      return -6;
    }
  }
  *out = makeImageFromPacked(nullptr, nullptr, bytes, length, progress);
  return *out ? 0 : -44;
}
