#include "image/HEIF.h"

#include "foundation/Diag.h"
#include "foundation/Memory.h"
#include "foundation/Utility.h"
#include "image/ICC.h"

#include <cstdio>
#include <cstring>

#include <lcms2.h>
#include <libheif/heif.h>

// --- Recognising the files ---

bool isHEIFFileName(const char *path) {
  const char *ext = path ? getPathExt(path) : "";
  return isEqualNoCase(ext, "heic") || isEqualNoCase(ext, "heif") || isEqualNoCase(ext, "avif");
}

// The brands of the file-type box that mark a still HEIF or AVIF picture.
static bool isHEIFBrand(const uint8_t *brand) {
  static const char *const brands[] = {"heic", "heix", "heim", "heis", "hevc", "hevx",
                                       "hevm", "hevs", "mif1", "msf1", "avif", "avis"};
  for (const char *b : brands)
    if (std::memcmp(brand, b, 4) == 0) return true;
  return false;
}

bool isHEIFBytes(const uint8_t *bytes, int64_t length) {
  if (!bytes || length < 16 || std::memcmp(bytes + 4, "ftyp", 4) != 0) return false;
  int64_t box = (int64_t(bytes[0]) << 24) | (bytes[1] << 16) | (bytes[2] << 8) | bytes[3];
  if (box < 16 || box > length) box = length;
  if (isHEIFBrand(bytes + 8)) return true;
  for (int64_t at = 16; at + 4 <= box; at += 4) // the compatible brands
    if (isHEIFBrand(bytes + at)) return true;
  return false;
}

// --- Decoding ---

// Everything one decode holds, freed together.
struct HeifDecode {
  heif_context *context;
  heif_image_handle *handle;
  heif_decoding_options *options;
  heif_image *decoded;
  cmsHTRANSFORM transform; // embedded profile to sRGB, or null
  uint8_t *row;            // one row of decoded samples, unpremultiplied
  std::atomic<double> *progress;
  int tiles; // the tiles a grid picture is decoded in, 0 before it starts
};

// Decoding a picture made of tiles reports each one; the tiles are most of
// the work.
static const double TILES_SHARE = 0.9;

static void startHeifProgress(heif_progress_step, int count, void *user) {
  static_cast<HeifDecode *>(user)->tiles = count;
}

static void showHeifProgress(heif_progress_step, int done, void *user) {
  HeifDecode *d = static_cast<HeifDecode *>(user);
  if (d->progress && d->tiles > 0)
    d->progress->store(TILES_SHARE * done / d->tiles, std::memory_order_relaxed);
}

static void freeHeifDecode(HeifDecode *d) {
  if (d->transform) cmsDeleteTransform(d->transform);
  heif_image_release(d->decoded);
  heif_decoding_options_free(d->options);
  heif_image_handle_release(d->handle);
  heif_context_free(d->context);
  memFree(d->row);
}

// The library's failure as a result code, its reason printed.
static int reportHeifError(const heif_error &err) {
  std::printf("HEIF decode failed: %s\n", err.message ? err.message : "");
  return err.code == heif_error_Memory_allocation_error ? -3 : -4;
}

// The embedded ICC profile of the picture, or null; *srgb tells whether it
// is sRGB's own.
static cmsHPROFILE openHeifProfile(const heif_image_handle *handle, bool *srgb) {
  *srgb = false;
  size_t size = heif_image_handle_get_raw_color_profile_size(handle);
  if (size == 0 || size > 0x7fffffff) return nullptr;
  uint8_t *data = static_cast<uint8_t *>(memAlloc(size));
  if (!data) return nullptr;
  if (heif_image_handle_get_raw_color_profile(handle, data).code != heif_error_Ok) {
    memFree(data);
    return nullptr;
  }
  cmsHPROFILE profile = cmsOpenProfileFromMem(data, cmsUInt32Number(size));
  ICCL *iccl = makeICCL(nullptr, data, int32_t(size)); // takes data
  *srgb = isICCLsRGB(iccl);
  freeICCL(iccl);
  return profile;
}

// The tone curve of a transfer an nclx colour description names: sRGB's
// (also for an unspecified one), BT.709's (which BT.601 and BT.2020 share:
// a power of 1 / 0.45 with a straight foot), plain powers and linear; null
// for the others (the HDR ones among them), whose pels are taken as sRGB.
static cmsToneCurve *makeNclxCurve(int transfer) {
  const double srgb[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
  const double bt709[5] = {1 / 0.45, 1 / 1.099, 0.099 / 1.099, 1 / 4.5, 0.081};
  switch (transfer) {
  case heif_transfer_characteristic_unspecified:
  case heif_transfer_characteristic_IEC_61966_2_1:
    return cmsBuildParametricToneCurve(nullptr, 4, srgb);
  case heif_transfer_characteristic_ITU_R_BT_709_5:
  case heif_transfer_characteristic_ITU_R_BT_601_6:
  case heif_transfer_characteristic_ITU_R_BT_2020_2_10bit:
  case heif_transfer_characteristic_ITU_R_BT_2020_2_12bit:
    return cmsBuildParametricToneCurve(nullptr, 4, bt709);
  case heif_transfer_characteristic_ITU_R_BT_470_6_System_M:
    return cmsBuildGamma(nullptr, 2.2);
  case heif_transfer_characteristic_ITU_R_BT_470_6_System_B_G:
    return cmsBuildGamma(nullptr, 2.8);
  case heif_transfer_characteristic_linear:
    return cmsBuildGamma(nullptr, 1.0);
  default:
    return nullptr;
  }
}

// The profile of a picture that describes its colours by nclx primaries
// other than sRGB's (Display P3, BT.2020, ...); null for sRGB's own or
// unspecified primaries, or a transfer no profile here stands for.
static cmsHPROFILE openNclxProfile(const heif_image_handle *handle) {
  heif_color_profile_nclx *nclx = nullptr;
  // The library may give a description it also calls faulty (unknown
  // primaries): it is freed either way.
  if (heif_image_handle_get_nclx_color_profile(handle, &nclx).code != heif_error_Ok || !nclx) {
    heif_nclx_color_profile_free(nclx);
    return nullptr;
  }
  cmsHPROFILE profile = nullptr;
  cmsToneCurve *curve = nullptr;
  if (nclx->color_primaries != heif_color_primaries_ITU_R_BT_709_5 &&
      nclx->color_primaries != heif_color_primaries_unspecified &&
      (curve = makeNclxCurve(nclx->transfer_characteristics))) {
    cmsCIExyY white = {nclx->color_primary_white_x, nclx->color_primary_white_y, 1};
    cmsCIExyYTRIPLE primaries = {{nclx->color_primary_red_x, nclx->color_primary_red_y, 1},
                                 {nclx->color_primary_green_x, nclx->color_primary_green_y, 1},
                                 {nclx->color_primary_blue_x, nclx->color_primary_blue_y, 1}};
    cmsToneCurve *curves[3] = {curve, curve, curve};
    profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(curve);
  }
  heif_nclx_color_profile_free(nclx);
  return profile;
}

// The transform of the decoded samples from the picture's RGB profile (an
// embedded ICC profile, else its nclx description) to sRGB, pels A, R, G, B
// out; null when there is no usable profile.
static cmsHTRANSFORM makeHeifTransform(const heif_image_handle *handle, bool alpha, bool *srgb) {
  cmsHPROFILE source = openHeifProfile(handle, srgb);
  if (!source) source = openNclxProfile(handle);
  if (!source) return nullptr;
  cmsHTRANSFORM transform = nullptr;
  if (cmsGetColorSpace(source) == cmsSigRgbData) {
    cmsHPROFILE target = cmsCreate_sRGBProfile();
    if (target)
      transform = cmsCreateTransform(source, alpha ? TYPE_RGBA_8 : TYPE_RGB_8, target, TYPE_ARGB_8,
                                     INTENT_PERCEPTUAL, alpha ? cmsFLAGS_COPY_ALPHA : 0);
    cmsCloseProfile(target);
  }
  cmsCloseProfile(source);
  return transform;
}

// True when the memory rule allows the decode of a picture of that size:
// the library's planes and interleaved samples beside the image's pels.
static bool isHeifMemoryAvailable(int width, int height) {
  const uint64_t bytesPerPel = 4 + 4 + 3; // pels, interleaved samples, planes
  return isMemoryAvailable(uint64_t(width) * uint64_t(height) * bytesPerPel);
}

// Copies decoded row r (n samples a pel: R, G, B and perhaps A) into the
// image's row from the top, through the profile's transform when there is
// one.
static void storeHeifRow(HeifDecode *d, Image *image, const uint8_t *in, uint32_t r, int n,
                         bool premultiplied) {
  uint32_t x = image->x;
  std::memcpy(d->row, in, size_t(x) * n);
  if (premultiplied)
    for (uint32_t i = 0; i < x; i++) {
      uint8_t *s = d->row + size_t(i) * 4;
      for (int c = 0; c < 3 && s[3] > 0; c++) s[c] = uint8_t(s[c] * 255 / s[3]);
    }
  uint8_t *out = getImagePel(image, 0, image->y - 1 - r);
  if (d->transform) {
    cmsDoTransform(d->transform, d->row, out, x);
    for (uint32_t i = 0; i < x; i++, out += 4) out[0] = n == 4 ? uint8_t(255 - out[0]) : 0;
    return;
  }
  const uint8_t *s = d->row;
  for (uint32_t i = 0; i < x; i++, out += 4, s += n) {
    out[0] = n == 4 ? uint8_t(255 - s[3]) : 0;
    out[1] = s[0];
    out[2] = s[1];
    out[3] = s[2];
  }
}

// Allocates the pels for the decoded picture and fills them. 0 or a code.
static int fillHeifPels(HeifDecode *d, Image *image, bool alpha) {
  int stride = 0;
  const uint8_t *plane =
      heif_image_get_plane_readonly(d->decoded, heif_channel_interleaved, &stride);
  int x = heif_image_get_width(d->decoded, heif_channel_interleaved);
  int y = heif_image_get_height(d->decoded, heif_channel_interleaved);
  int n = alpha ? 4 : 3;
  if (!plane || x <= 0 || y <= 0 || stride < x * n ||
      heif_image_get_bits_per_pixel_range(d->decoded, heif_channel_interleaved) != 8) {
    std::printf("HEIF decode gave no 8-bit picture\n");
    return -4;
  }
  d->row = static_cast<uint8_t *>(memAlloc(size_t(x) * 4));
  uint8_t *pels = d->row ? static_cast<uint8_t *>(memAlloc(size_t(x) * size_t(y) * 4)) : nullptr;
  if (!pels) return -3;
  image->x = uint32_t(x);
  image->y = uint32_t(y);
  image->pels = pels;
  bool premultiplied = alpha && heif_image_handle_is_premultiplied_alpha(d->handle);
  for (int r = 0; r < y; r++) {
    storeHeifRow(d, image, plane + size_t(r) * stride, uint32_t(r), n, premultiplied);
    if (d->progress)
      d->progress->store(TILES_SHARE + (1 - TILES_SHARE) * r / y, std::memory_order_relaxed);
  }
  return 0;
}

// Reads the picture's size and decodes it into the image. 0 or a code.
static int decodeHeif(HeifDecode *d, Image *image, const uint8_t *bytes, int64_t length) {
  heif_error err =
      heif_context_read_from_memory_without_copy(d->context, bytes, size_t(length), nullptr);
  if (err.code == heif_error_Ok)
    err = heif_context_get_primary_image_handle(d->context, &d->handle);
  if (err.code != heif_error_Ok) return reportHeifError(err);
  int x = heif_image_handle_get_width(d->handle), y = heif_image_handle_get_height(d->handle);
#if SKYLUMEN_BITS == 32
  if (uint64_t(x) * uint64_t(y) * 4 > 2147483647u) {
    std::printf("HEIF picture is too big (x=%d y=%d pels)\n", x, y);
    return -43;
  }
#endif
  if (!isHeifMemoryAvailable(x, y)) {
    std::printf("HEIF decode memory for %d x %d pels is not available\n", x, y);
    return -3;
  }
  bool alpha = heif_image_handle_has_alpha_channel(d->handle) != 0;
  bool srgb = false;
  d->transform = makeHeifTransform(d->handle, alpha, &srgb);
  if (!(d->options = heif_decoding_options_alloc())) return -3;
  d->options->convert_hdr_to_8bit = 1;
  d->options->start_progress = startHeifProgress;
  d->options->on_progress = showHeifProgress;
  d->options->progress_user_data = d;
  err = heif_decode_image(d->handle, &d->decoded, heif_colorspace_RGB,
                          alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                          d->options);
  if (err.code != heif_error_Ok) return reportHeifError(err);
  int rc = fillHeifPels(d, image, alpha);
  if (rc == 0) image->issrgb = srgb ? 1 : 0;
  return rc;
}

int initImageFromHEIF(Image *image, const uint8_t *bytes, int64_t length,
                      std::atomic<double> *progress) {
  if (!image || image->format != TRGB32 || image->pels || !bytes || length <= 0) return -2;
  if (!isHEIFBytes(bytes, length)) return -40;
  HeifDecode d;
  std::memset(&d, 0, sizeof d);
  d.progress = progress;
  d.context = heif_context_alloc();
  int rc = d.context ? decodeHeif(&d, image, bytes, length) : -3;
  if (rc != 0 && image->pels) {
    memFree(image->pels);
    image->pels = nullptr;
    image->x = image->y = 0;
  }
  if (rc == 0 && progress) progress->store(1.0, std::memory_order_relaxed);
  if (Diag && rc == 0) std::printf("initImageFromHEIF %ux%u\n", image->x, image->y);
  freeHeifDecode(&d);
  return rc;
}

// --- Metadata ---

// True when metadata block id is of the kind asked.
static bool isHeifBlockKind(const heif_image_handle *handle, heif_item_id id, int kind) {
  const char *type = heif_image_handle_get_metadata_type(handle, id);
  if (kind == HEIF_EXIF) return type && std::strcmp(type, "Exif") == 0;
  const char *content = heif_image_handle_get_metadata_content_type(handle, id);
  return type && std::strcmp(type, "mime") == 0 && content &&
         std::strcmp(content, "application/rdf+xml") == 0;
}

// The Exif item's bytes as an APP1 payload: the item opens with the offset
// of the TIFF header from its fifth byte; "Exif" and two NULs go before it.
static uint8_t *makeHeifExifPayload(const uint8_t *item, size_t size, int64_t *length) {
  if (size < 4 + 8) return nullptr;
  uint64_t offset = (uint64_t(item[0]) << 24) | (item[1] << 16) | (item[2] << 8) | item[3];
  const uint8_t *tiff = item + 4 + offset;
  if (offset > size - 4 - 8) return nullptr;
  // Some writers leave the offset 0 before their "Exif" header.
  if (offset == 0 && std::memcmp(tiff, "Exif\0\0", 6) == 0) tiff += 6;
  size_t count = size - size_t(tiff - item);
  if (count < 8 || (std::memcmp(tiff, "II*\0", 4) != 0 && std::memcmp(tiff, "MM\0*", 4) != 0))
    return nullptr;
  uint8_t *payload = static_cast<uint8_t *>(memAlloc(count + 6));
  if (!payload) return nullptr;
  std::memcpy(payload, "Exif\0\0", 6);
  std::memcpy(payload + 6, tiff, count);
  *length = int64_t(count + 6);
  return payload;
}

// The first block of the kind attached to the picture, as readHEIFMetadata
// gives it.
static uint8_t *copyHeifBlock(const heif_image_handle *handle, int kind, int64_t *length) {
  heif_item_id ids[16];
  int count = heif_image_handle_get_list_of_metadata_block_IDs(handle, nullptr, ids, 16);
  for (int i = 0; i < count; i++) {
    if (!isHeifBlockKind(handle, ids[i], kind)) continue;
    size_t size = heif_image_handle_get_metadata_size(handle, ids[i]);
    if (size == 0 || size > 0x7fffffff) return nullptr;
    uint8_t *item = static_cast<uint8_t *>(memAlloc(size));
    if (!item) return nullptr;
    if (heif_image_handle_get_metadata(handle, ids[i], item).code != heif_error_Ok) {
      memFree(item);
      return nullptr;
    }
    if (kind == HEIF_XMP) {
      *length = int64_t(size);
      return item;
    }
    uint8_t *payload = makeHeifExifPayload(item, size, length);
    memFree(item);
    return payload;
  }
  return nullptr;
}

uint8_t *readHEIFMetadata(const char *path, int kind, int64_t *length) {
  if (!path || !length || (kind != HEIF_EXIF && kind != HEIF_XMP)) return nullptr;
  *length = 0;
  heif_context *context = heif_context_alloc();
  heif_image_handle *handle = nullptr;
  uint8_t *block = nullptr;
  if (context && heif_context_read_from_file(context, path, nullptr).code == heif_error_Ok &&
      heif_context_get_primary_image_handle(context, &handle).code == heif_error_Ok)
    block = copyHeifBlock(handle, kind, length);
  heif_image_handle_release(handle);
  heif_context_free(context);
  if (!block) *length = 0;
  return block;
}
