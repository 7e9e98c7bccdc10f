#include "image/ManagedJPG.h"

#include "foundation/Memory.h"
#include "image/JpgError.h"
#include "platform/RegularFile.h"

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include <jpeglib.h>
#include <lcms2.h>

// Everything one decode holds, so that a jump out of the library can free it.
struct ManagedDecode {
  jpeg_decompress_struct cinfo;
  JpgError err;
  uint8_t *bytes; // the whole file
  int64_t length;
  uint8_t *row; // one decoded scanline
  JOCTET *icc;  // the embedded profile (library malloc), or null
  unsigned int iccLength;
  cmsHTRANSFORM transform;
  PlatformBitmap *bitmap;
  int bitmapStatus;
};

// Reads the whole file into d->bytes. PIS_OK or a status.
static int readWholeJpgFile(ManagedDecode *d, const char *path) {
  FILE *file = fopenRegularFile(path);
  if (!file) return errno == ENOENT || errno == ENOTDIR ? PIS_NOFILE : PIS_ACCESS;
  struct stat info;
  int status = PIS_OK;
  if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) {
    status = PIS_NOFILE;
  } else if (info.st_size < 10 || uint64_t(info.st_size) > SIZE_MAX) {
    status = PIS_FORMAT;
  } else if (!(d->bytes = static_cast<uint8_t *>(memAlloc(size_t(info.st_size))))) {
    status = PIS_MEMORY;
  } else if (std::fread(d->bytes, 1, size_t(info.st_size), file) != size_t(info.st_size)) {
    status = PIS_ACCESS;
  }
  d->length = info.st_size;
  std::fclose(file);
  return status;
}

// The LittleCMS pel type of the decoder's output and the profile colour space
// it needs; false for output that cannot be managed.
static bool getManagedInput(const jpeg_decompress_struct *cinfo, cmsUInt32Number *type,
                            cmsColorSpaceSignature *space) {
  if (cinfo->out_color_space == JCS_GRAYSCALE && cinfo->output_components == 1) {
    *type = TYPE_GRAY_8;
    *space = cmsSigGrayData;
  } else if (cinfo->out_color_space == JCS_RGB && cinfo->output_components == 3) {
    *type = TYPE_RGB_8;
    *space = cmsSigRgbData;
  } else if (cinfo->out_color_space == JCS_CMYK && cinfo->output_components == 4) {
    // Adobe's writers store CMYK inverted.
    *type = cinfo->saw_Adobe_marker ? TYPE_CMYK_8_REV : TYPE_CMYK_8;
    *space = cmsSigCmykData;
  } else {
    return false;
  }
  return true;
}

// The transform from the embedded profile to sRGB 32-bit B, G, R, A.
static cmsHTRANSFORM makeSRGBTransform(const ManagedDecode *d) {
  cmsUInt32Number type;
  cmsColorSpaceSignature space;
  if (!getManagedInput(&d->cinfo, &type, &space)) return nullptr;
  cmsHPROFILE source = cmsOpenProfileFromMem(d->icc, d->iccLength);
  if (!source) return nullptr;
  cmsHTRANSFORM transform = nullptr;
  if (cmsGetColorSpace(source) == space) {
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    if (srgb) transform = cmsCreateTransform(source, type, srgb, TYPE_BGRA_8, INTENT_PERCEPTUAL, 0);
    cmsCloseProfile(srgb);
  }
  cmsCloseProfile(source);
  return transform;
}

// Copies a decoded scanline without conversion: grey to R, G and B, and the
// first three components of anything else as R, G, B.
static void copyUnmanagedRow(uint8_t *out, const uint8_t *in, int x, int n) {
  for (int i = 0; i < x; i++, out += 4, in += n) {
    out[0] = in[n >= 3 ? 2 : 0];
    out[1] = in[n >= 3 ? 1 : 0];
    out[2] = in[0];
    out[3] = 255;
  }
}

// Decodes rows into the bitmap, bottom-up. Fatal library errors jump back to
// readManagedJPGFile from anywhere in here. PIS_OK or a status.
static int decodeManagedJpg(ManagedDecode *d) {
  jpeg_decompress_struct *cinfo = &d->cinfo;
  jpeg_create_decompress(cinfo);
  cinfo->mem->max_memory_to_use = 0;
  jpeg_save_markers(cinfo, JPEG_APP0 + 2, 0xFFFF);
  jpeg_mem_src(cinfo, d->bytes, static_cast<unsigned long>(d->length));
  jpeg_read_header(cinfo, TRUE);
  jpeg_read_icc_profile(cinfo, &d->icc, &d->iccLength);
  jpeg_start_decompress(cinfo);
  if (d->icc && !(d->transform = makeSRGBTransform(d))) return PIS_FORMAT;
  // CMYK without a profile to convert it is left to the JPEG library's road,
  // which converts it by formula.
  if (!d->transform && cinfo->out_color_space == JCS_CMYK) return PIS_FORMAT;
  int x = int(cinfo->output_width), y = int(cinfo->output_height), n = cinfo->output_components;
  d->row = static_cast<uint8_t *>(memAlloc(size_t(x) * n));
  d->bitmap = d->row ? makePlatformBitmap(nullptr, x, y) : nullptr;
  d->bitmapStatus = d->bitmap ? PIS_OK : PIS_MEMORY;
  if (!d->bitmap) return PIS_OK;
  while (int(cinfo->output_scanline) < y) {
    uint8_t *out = d->bitmap->bits + size_t(y - 1 - int(cinfo->output_scanline)) * x * 4;
    JSAMPROW row = d->row;
    jpeg_read_scanlines(cinfo, &row, 1);
    if (d->transform) {
      std::memset(out, 0xFF, size_t(x) * 4); // alpha: LittleCMS leaves extra channels alone
      cmsDoTransform(d->transform, d->row, out, cmsUInt32Number(x));
    } else {
      copyUnmanagedRow(out, d->row, x, n);
    }
  }
  jpeg_finish_decompress(cinfo);
  return PIS_OK;
}

static void freeManagedDecode(ManagedDecode *d) {
  jpeg_destroy_decompress(&d->cinfo);
  if (d->transform) cmsDeleteTransform(d->transform);
  std::free(d->icc);
  memFree(d->row);
  memFree(d->bytes);
  memFree(d);
}

int readManagedJPGFile(const char *path, PlatformBitmap **out, int *bitmapStatus) {
  if (out) *out = nullptr;
  if (bitmapStatus) *bitmapStatus = PIS_GENERIC;
  if (!path || !out || !bitmapStatus) return PIS_BADARG;
  ManagedDecode *d = static_cast<ManagedDecode *>(memAlloc(sizeof(ManagedDecode)));
  if (!d) return PIS_MEMORY;
  std::memset(d, 0, sizeof *d);
  d->bitmapStatus = PIS_GENERIC;
  int status = readWholeJpgFile(d, path);
  d->cinfo.err = initJpgError(&d->err);
  if (status == PIS_OK) {
    if (setjmp(d->err.jump) == 0)
      status = decodeManagedJpg(d);
    else
      status = PIS_FORMAT;
  }
  if (status == PIS_OK && d->bitmapStatus == PIS_OK) {
    *out = d->bitmap;
  } else {
    freePlatformBitmap(d->bitmap);
  }
  *bitmapStatus = d->bitmapStatus;
  freeManagedDecode(d);
  return status;
}
