#include "image/JPG.h"

#include "foundation/Diag.h"
#include "foundation/Memory.h"
#include "foundation/Result.h"
#include "image/JpgError.h"
#include "platform/RegularFile.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>

// jpeglib.h needs size_t and FILE declared first.
#include <jerror.h>
#include <jpeglib.h>

// --- Decoding ---

// JPEG pictures decoded by this process, full or reduced.
static std::atomic<uint64_t> jpgDecodes{0};

uint64_t getJpgDecodeCount() {
  return jpgDecodes.load(std::memory_order_relaxed);
}

struct JpgDecode {
  jpeg_decompress_struct cinfo;
  JpgError err;
  uint8_t *row;  // one decoded scanline
  uint8_t *pels; // the image's pels while they are being filled
  uint8_t *band; // a box-reduced decode's scanline as pels, and its sums
};

// The product of two 8-bit fractions of 255, rounded.
static inline uint8_t mulJpgSamples(unsigned a, unsigned b) {
  unsigned t = a * b + 128;
  return uint8_t((t + (t >> 8)) >> 8);
}

// Converts a row of CMYK samples to pels with the usual device formula,
// R = (255 - C)(255 - K) / 255 (and G from M, B from Y). Adobe's writers,
// which mark their files with an APP14 segment, store every sample
// inverted (255 - C, ...), so there R = C K / 255.
static void convertJpgCmykRow(uint8_t *out, const uint8_t *in, uint32_t x, bool inverted) {
  unsigned flip = inverted ? 0 : 255;
  for (uint32_t i = 0; i < x; i++, out += 4, in += 4) {
    unsigned k = in[3] ^ flip;
    out[0] = 0;
    out[1] = mulJpgSamples(in[0] ^ flip, k);
    out[2] = mulJpgSamples(in[1] ^ flip, k);
    out[3] = mulJpgSamples(in[2] ^ flip, k);
  }
}

// Copies one decoded scanline into a row of pels: CMYK (also what the
// library makes of YCCK) converted to colour, three components as R, G, B,
// and fewer (grey) the first one in R, G and B.
static void expandJpgRow(uint8_t *out, const uint8_t *in, uint32_t x,
                         const jpeg_decompress_struct *cinfo) {
  int n = cinfo->output_components;
  if (cinfo->out_color_space == JCS_CMYK && n == 4) {
    convertJpgCmykRow(out, in, x, cinfo->saw_Adobe_marker);
  } else if (n >= 3) {
    for (uint32_t i = 0; i < x; i++, out += 4, in += n) {
      out[0] = 0;
      out[1] = in[0];
      out[2] = in[1];
      out[3] = in[2];
    }
  } else {
    for (uint32_t i = 0; i < x; i++, out += 4, in += n) {
      out[0] = 0;
      out[1] = out[2] = out[3] = in[0];
    }
  }
}

// Sets T = 0 in a row of pels, a whole pel at a time, which the compiler
// turns into wide masked stores.
static void clearJpgRowT(uint8_t *pels, uint32_t x) {
  uint32_t keep;
  const uint8_t mask[4] = {0, 0xFF, 0xFF, 0xFF};
  std::memcpy(&keep, mask, 4);
  for (uint32_t k = 0; k < x; k++, pels += 4) {
    uint32_t pel;
    std::memcpy(&pel, pels, 4);
    pel &= keep;
    std::memcpy(pels, &pel, 4);
  }
}

// Asks the kernel for huge pages under a large pel buffer: a panorama's
// pels are touched once, row by row, and with small pages the page faults
// cost as much as a tenth of the decoding.
static void adviseLargePels(uint8_t *pels, size_t count) {
#ifdef MADV_HUGEPAGE
  const uintptr_t page = 4096;
  uintptr_t start = (reinterpret_cast<uintptr_t>(pels) + page - 1) & ~(page - 1);
  uintptr_t end = (reinterpret_cast<uintptr_t>(pels) + count) & ~(page - 1);
  if (count >= (size_t(8) << 20) && end > start)
    madvise(reinterpret_cast<void *>(start), end - start, MADV_HUGEPAGE);
#else
  (void)pels;
  (void)count;
#endif
}

// Checks the output size and allocates the pels, and the row buffer unless
// the library writes pels directly. 0 or a code.
static int allocateJpgBuffers(JpgDecode *d, uint32_t x, uint32_t y, int n, bool direct) {
  if (x > 65535 || y > 65535) {
    std::printf("JPG source image bad X or Y (x=%u, y=%u)\n", x, y);
    return -42;
  }
  uint64_t count = uint64_t(x) * y * 4;
#if SKYLUMEN_BITS == 32
  if (count > 2147483647u) {
    std::printf("JPG source image is too big (x=%u y=%u pels, x*y=%u MB)\n", x, y,
                unsigned(count / 1048576));
    return -43;
  }
#endif
  d->row = direct ? nullptr : static_cast<uint8_t *>(memAlloc(size_t(x) * n));
  if (!d->row && !direct) {
    std::printf("JPG decode source row malloc failed\n");
    return -3;
  }
  d->pels = count ? static_cast<uint8_t *>(memAlloc(size_t(count))) : nullptr;
  if (d->pels) adviseLargePels(d->pels, size_t(count));
  if (!d->pels && count) {
    memFree(d->row);
    d->row = nullptr;
    std::printf("JPG decode target buffer malloc failed, size=%g Gbytes\n", count / 1073741824.0);
    return -3;
  }
  return 0;
}

// A picture whose data end in its first scan before this part of its rows
// is refused as damaged rather than shown as a grey picture.
const unsigned TRUNCATED_PART = 8;

// The bytes a decode of pels pels needs in all: the pels, and for data in
// several scans the library's copy of every coefficient (two bytes each).
static uint64_t getJpgDecodeBytes(jpeg_decompress_struct *cinfo, uint64_t pels) {
  uint64_t bytes = pels * 4;
  if (!jpeg_has_multiple_scans(cinfo)) return bytes;
  for (int c = 0; c < cinfo->num_components; c++) {
    const jpeg_component_info *comp = &cinfo->comp_info[c];
    bytes += uint64_t(comp->width_in_blocks + comp->h_samp_factor) *
             (comp->height_in_blocks + comp->v_samp_factor) * DCTSIZE2 * sizeof(JCOEF);
  }
  return bytes;
}

// Gives the rows from row on (counted from the top) a neutral grey: the
// picture's data ended before them.
static void fillMissingJpgRows(Image *image, uint32_t row) {
  const uint8_t grey[4] = {0, 0x80, 0x80, 0x80};
  for (uint32_t r = row; r < image->y; r++) {
    uint8_t *pels = getImagePel(image, 0, image->y - 1 - r);
    for (uint32_t i = 0; i < image->x; i++) std::memcpy(pels + 4 * size_t(i), grey, 4);
  }
}

// True when the compressed data are too few for the picture the frame
// claims: every 8 x 8 block of every component costs at least one bit (its
// DC code), however plain it is, when the data are Huffman coded (arithmetic
// coding can spend less). A small file claiming a huge picture is refused
// before its pels are allocated.
static bool isJpgDataTooFew(jpeg_decompress_struct *cinfo, int64_t length) {
  if (cinfo->arith_code) return false;
  uint64_t blocks = 0;
  for (int c = 0; c < cinfo->num_components; c++)
    blocks += uint64_t(cinfo->comp_info[c].width_in_blocks) * cinfo->comp_info[c].height_in_blocks;
  return uint64_t(length) * 8 < blocks;
}

// True when the data ended in the first scan before its first rows, which
// cannot justify a picture.
static bool isJpgDataTooShort(const JpgError *err) {
  return err->ended && err->endedScan <= 1 && err->endedRow * TRUNCATED_PART < err->endedOf;
}

// Forgets the pels and packed bytes a failed decode had given the image and
// frees the decode's buffers.
static void abandonJpgDecode(JpgDecode *d, Image *image) {
  jpeg_destroy_decompress(&d->cinfo);
  memFree(d->row);
  memFree(d->pels);
  memFree(d->band);
  d->row = d->pels = d->band = nullptr;
  image->x = image->y = 0;
  image->pels = nullptr;
  image->jpgbytes = nullptr;
  image->jpglen = 0;
}

// Decodes the rows into the pels until the last one, or until the data end
// in a picture of one scan (the rows after that are filled grey). Returns
// 0, or RESULT_TRUNCATED when the data end too soon to make a picture.
static int readJpgRows(JpgDecode *d, Image *image, bool direct, std::atomic<double> *progress) {
  jpeg_decompress_struct *cinfo = &d->cinfo;
  uint32_t x = image->x, y = image->y;
  bool scans = jpeg_has_multiple_scans(cinfo);
  for (uint32_t i = 0; cinfo->output_scanline < y; i++) {
    if (progress) progress->store(y > 1 ? double(i) / (y - 1) : 0, std::memory_order_relaxed);
    if (d->err.ended && !scans) break; // nothing but filler would follow
    uint8_t *pels = getImagePel(image, 0, y - 1 - i);
    JSAMPROW row = direct ? pels : d->row;
    jpeg_read_scanlines(cinfo, &row, 1);
    if (direct)
      clearJpgRowT(pels, x);
    else
      expandJpgRow(pels, d->row, x, cinfo);
  }
  if (isJpgDataTooShort(&d->err)) {
    std::printf("JPG data end at row %u of %u of the first scan\n", d->err.endedRow * 8,
                d->err.endedOf * 8);
    return RESULT_TRUNCATED;
  }
  if (cinfo->output_scanline < y) fillMissingJpgRows(image, cinfo->output_scanline);
  image->truncated = d->err.ended ? 1 : 0;
  return 0;
}

// What a reduced decode asks and learns: at least this many pels across,
// the box of scaled pels that makes one pel, and the picture's own size.
struct JpgReduce {
  uint32_t width;        // 0 for the full picture
  uint32_t box;          // out: each pel the mean of box x box scaled pels (1: none)
  uint32_t fullx, fully; // out
};

// Sets the library's DCT scaling to the smallest of 1/8, 1/4 and 1/2 that
// keeps at least reduce->width pels across, and the box that brings a
// picture still twice as wide or more to less than twice that. False when
// even 1/2 would be narrower: the picture is too small to be worth a reduced
// decode.
static bool chooseJpgScale(jpeg_decompress_struct *cinfo, JpgReduce *reduce) {
  reduce->fullx = cinfo->image_width;
  reduce->fully = cinfo->image_height;
  for (unsigned denom = 8; denom >= 2; denom /= 2) {
    uint32_t scaled = (cinfo->image_width + denom - 1) / denom;
    if (scaled < reduce->width) continue;
    cinfo->scale_num = 1;
    cinfo->scale_denom = denom;
    reduce->box = scaled / reduce->width;
    return true;
  }
  return false;
}

// The size of a side of n scaled pels in boxes of box.
static uint32_t getBoxedSide(uint32_t n, uint32_t box) {
  return (n + box - 1) / box;
}

// Reads the next scanline as X, R, G, B pels into d->band.
static void readJpgBandRow(JpgDecode *d, bool direct) {
  jpeg_decompress_struct *cinfo = &d->cinfo;
  JSAMPROW row = direct ? d->band : d->row;
  jpeg_read_scanlines(cinfo, &row, 1);
  if (!direct) expandJpgRow(d->band, d->row, cinfo->output_width, cinfo);
}

// Writes the means of the sums of a band of rows scaled rows into image row
// from the top (its last box as wide as the scaled pels left).
static void storeJpgBoxRow(Image *image, const uint32_t *sums, uint32_t row, uint32_t rows,
                           uint32_t box, uint32_t scaledx) {
  uint8_t *out = getImagePel(image, 0, image->y - 1 - row);
  for (uint32_t i = 0; i < image->x; i++, out += 4, sums += 3) {
    uint32_t count = rows * (scaledx - i * box < box ? scaledx - i * box : box);
    out[0] = 0;
    for (int c = 0; c < 3; c++) out[1 + c] = uint8_t((sums[c] + count / 2) / count);
  }
}

// As readJpgRows, each pel the mean of a box of the scaled pels, which are
// read a band of box rows at a time and never held whole.
static int readJpgBoxRows(JpgDecode *d, Image *image, bool direct, uint32_t box) {
  jpeg_decompress_struct *cinfo = &d->cinfo;
  uint32_t scaledx = cinfo->output_width, scaledy = cinfo->output_height;
  uint32_t *sums = reinterpret_cast<uint32_t *>(d->band + size_t(scaledx) * 4);
  bool scans = jpeg_has_multiple_scans(cinfo);
  uint32_t row = 0;
  for (; row < image->y; row++) {
    if (d->err.ended && !scans) break;
    std::memset(sums, 0, size_t(image->x) * 3 * sizeof(uint32_t));
    uint32_t rows = 0;
    for (; rows < box && cinfo->output_scanline < scaledy; rows++) {
      readJpgBandRow(d, direct);
      const uint8_t *in = d->band;
      for (uint32_t i = 0; i < scaledx; i++, in += 4)
        for (int c = 0; c < 3; c++) sums[3 * (i / box) + c] += in[1 + c];
    }
    storeJpgBoxRow(image, sums, row, rows, box, scaledx);
  }
  if (isJpgDataTooShort(&d->err)) {
    std::printf("JPG data end at row %u of %u of the first scan\n", d->err.endedRow * 8,
                d->err.endedOf * 8);
    return RESULT_TRUNCATED;
  }
  if (row < image->y) fillMissingJpgRows(image, row);
  image->truncated = d->err.ended ? 1 : 0;
  return 0;
}

// Allocates the scanline pels and the sums of a box-reduced decode (and the
// row buffer for data the library cannot give as pels). 0 or -3.
static int allocateJpgBand(JpgDecode *d, uint32_t outx, bool direct) {
  jpeg_decompress_struct *cinfo = &d->cinfo;
  size_t scaledx = cinfo->output_width;
  d->band = static_cast<uint8_t *>(memAlloc(scaledx * 4 + size_t(outx) * 3 * sizeof(uint32_t)));
  if (!direct && d->band)
    d->row = static_cast<uint8_t *>(memAlloc(scaledx * size_t(cinfo->output_components)));
  if (d->band && (direct || d->row)) return 0;
  std::printf("JPG decode source row malloc failed\n");
  return -3;
}

// Runs the decompressor from the header to the last row. Fatal library errors
// jump back to initImageFromJPG from anywhere in here. A reduced decode
// (reduce not null) keeps the bytes the caller's and gives 1 for a picture
// too small to reduce.
static int decodeJpg(JpgDecode *d, Image *image, uint8_t *bytes, int64_t length,
                     std::atomic<double> *progress, JpgReduce *reduce) {
  jpeg_decompress_struct *cinfo = &d->cinfo;
  jpeg_create_decompress(cinfo);
  cinfo->mem->max_memory_to_use = 0;
  jpeg_mem_src(cinfo, bytes, static_cast<unsigned long>(length));
  jpeg_read_header(cinfo, TRUE);
  if (isJpgDataTooFew(cinfo, length)) {
    std::printf("JPG data of %lld bytes cannot hold %u x %u pels\n", static_cast<long long>(length),
                cinfo->image_width, cinfo->image_height);
    jpeg_destroy_decompress(cinfo);
    return RESULT_TRUNCATED;
  }
  if (reduce && !chooseJpgScale(cinfo, reduce)) {
    jpeg_destroy_decompress(cinfo);
    return 1;
  }
  // Colour and grey data are converted by the library straight into pels
  // laid out X, R, G, B (the same conversion as to RGB), which saves a copy
  // through the row buffer; X is undefined and becomes T = 0 below.
  bool direct = cinfo->jpeg_color_space == JCS_YCbCr || cinfo->jpeg_color_space == JCS_RGB ||
                cinfo->jpeg_color_space == JCS_GRAYSCALE;
  if (direct) cinfo->out_color_space = JCS_EXT_XRGB;
  // CMYK stays CMYK and YCCK becomes CMYK, for expandJpgRow to convert.
  if (cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK)
    cinfo->out_color_space = JCS_CMYK;
  jpeg_calc_output_dimensions(cinfo);
  uint32_t box = reduce ? reduce->box : 1;
  uint32_t x = getBoxedSide(cinfo->output_width, box), y = getBoxedSide(cinfo->output_height, box);
  // Asked before the library or this decoder allocates anything for it.
  uint64_t need = getJpgDecodeBytes(cinfo, uint64_t(x) * y);
  if (cinfo->image_width <= 65535 && cinfo->image_height <= 65535 && !isMemoryAvailable(need)) {
    std::printf("JPG decode target buffer malloc failed, size=%g Gbytes\n", need / 1073741824.0);
    jpeg_destroy_decompress(cinfo);
    return -3;
  }
  jpgDecodes.fetch_add(1, std::memory_order_relaxed);
  jpeg_start_decompress(cinfo);
  int n = cinfo->output_components;
  int rc = allocateJpgBuffers(d, x, y, n, direct || box > 1);
  if (rc == 0 && box > 1) rc = allocateJpgBand(d, x, direct);
  if (rc != 0) {
    abandonJpgDecode(d, image);
    return rc;
  }
  image->x = x;
  image->y = y;
  image->pels = d->pels;
  if (!reduce) {
    image->jpgbytes = bytes;
    image->jpglen = length;
  }
  rc = box > 1 ? readJpgBoxRows(d, image, direct, box) : readJpgRows(d, image, direct, progress);
  if (rc != 0) {
    abandonJpgDecode(d, image);
    return rc;
  }
  if (progress) progress->store(1.0, std::memory_order_relaxed);
  if (cinfo->output_scanline == cinfo->output_height) jpeg_finish_decompress(cinfo);
  jpeg_destroy_decompress(cinfo);
  memFree(d->row);
  memFree(d->band);
  d->row = d->band = nullptr;
  return 0;
}

static int runJpgDecode(Image *image, uint8_t *bytes, int64_t length, std::atomic<double> *progress,
                        JpgReduce *reduce) {
  if (!image || image->format != TRGB32 || image->pels || !bytes || length <= 0) return -2;
  JpgDecode *d = static_cast<JpgDecode *>(memAlloc(sizeof(JpgDecode)));
  if (!d) return -3;
  std::memset(d, 0, sizeof *d);
  d->cinfo.err = initJpgDataWatch(&d->err);
  int rc;
  if (setjmp(d->err.jump) == 0) {
    rc = decodeJpg(d, image, bytes, length, progress, reduce);
  } else {
    // A side above the library's own limit (65500, below what a frame header
    // can state) is refused as too large, not as damaged data.
    bool tooBig = d->err.pub.msg_code == JERR_IMAGE_TOO_BIG;
    uint32_t x = d->cinfo.image_width, y = d->cinfo.image_height;
    abandonJpgDecode(d, image);
    if (tooBig) {
      std::printf("JPG source image bad X or Y (x=%u, y=%u)\n", x, y);
      rc = -42;
    } else {
      std::printf("JPG decode failed in library\n");
      rc = -4;
    }
  }
  memFree(d);
  return rc;
}

int initImageFromJPG(Image *image, uint8_t *bytes, int64_t length, std::atomic<double> *progress) {
  return runJpgDecode(image, bytes, length, progress, nullptr);
}

int initImageFromJPGReduced(Image *image, const uint8_t *bytes, int64_t length, uint32_t width,
                            uint32_t *fullx, uint32_t *fully) {
  if (width == 0) return -2;
  JpgReduce reduce = {width, 1, 0, 0};
  // The library only reads the bytes.
  int rc = runJpgDecode(image, const_cast<uint8_t *>(bytes), length, nullptr, &reduce);
  if (fullx) *fullx = reduce.fullx;
  if (fully) *fully = reduce.fully;
  return rc;
}

// Reads the header of the open file into cinfo; fatal library errors jump
// back to readJPGFileSize.
static void readJpgFileHeader(jpeg_decompress_struct *cinfo, FILE *file) {
  jpeg_create_decompress(cinfo);
  jpeg_stdio_src(cinfo, file);
  jpeg_read_header(cinfo, TRUE);
}

int readJPGFileSize(const char *path, uint32_t *x, uint32_t *y) {
  FILE *file = path ? fopenRegularFile(path) : nullptr;
  if (!file) return -13;
  jpeg_decompress_struct cinfo;
  JpgError err;
  cinfo.err = initJpgDataWatch(&err);
  err.pub.output_message = [](j_common_ptr) {}; // a refusal says nothing
  int rc = -4;
  if (setjmp(err.jump) == 0) {
    readJpgFileHeader(&cinfo, file);
    *x = cinfo.image_width;
    *y = cinfo.image_height;
    rc = 0;
  }
  jpeg_destroy_decompress(&cinfo);
  std::fclose(file);
  return rc;
}

// --- Encoding ---

struct JpgEncode {
  jpeg_compress_struct cinfo;
  JpgError err;
  unsigned char *out; // the library's output buffer (malloc)
  unsigned long outlen;
};

static void encodeJpg(JpgEncode *e, const Image *image, uint8_t *rgb) {
  jpeg_compress_struct *cinfo = &e->cinfo;
  jpeg_create_compress(cinfo);
  jpeg_mem_dest(cinfo, &e->out, &e->outlen);
  cinfo->image_width = image->x;
  cinfo->image_height = image->y;
  cinfo->input_components = 3;
  cinfo->in_color_space = JCS_RGB;
  jpeg_set_defaults(cinfo);
  jpeg_set_quality(cinfo, 90, TRUE);
  jpeg_start_compress(cinfo, TRUE);
  size_t stride = size_t(image->x) * 3;
  while (cinfo->next_scanline < cinfo->image_height) {
    JSAMPROW row = rgb + cinfo->next_scanline * stride;
    jpeg_write_scanlines(cinfo, &row, 1);
  }
  jpeg_finish_compress(cinfo);
  jpeg_destroy_compress(cinfo);
}

// Encodes the pels; the library's output in e->out, or false.
static bool compressImage(JpgEncode *e, const Image *image) {
  uint8_t *rgb = makeImageRgbRows(image);
  if (!rgb) return false;
  e->cinfo.err = initJpgError(&e->err);
  bool done = false;
  if (setjmp(e->err.jump) == 0) {
    encodeJpg(e, image, rgb);
    done = true;
  } else {
    jpeg_destroy_compress(&e->cinfo);
    if (Diag) std::printf("getImageJPG failed -- jpeglib problem\n");
    std::free(e->out);
    e->out = nullptr;
    std::printf("JPG encode/write failed\n");
  }
  memFree(rgb);
  return done;
}

uint8_t *getImageJPG(Image *image, int64_t *length) {
  if (!image || image->format != TRGB32) return nullptr;
  if (image->jpgbytes) {
    if (length) *length = image->jpglen;
    return image->jpgbytes;
  }
  if (Diag) std::printf("getImageJPG NULL jpgbytes; constructing...\n");
  JpgEncode *e = static_cast<JpgEncode *>(memAlloc(sizeof(JpgEncode)));
  if (!e) return nullptr;
  std::memset(e, 0, sizeof *e);
  if (compressImage(e, image)) {
    image->jpgbytes = static_cast<uint8_t *>(memAlloc(e->outlen));
    if (image->jpgbytes) {
      std::memcpy(image->jpgbytes, e->out, e->outlen);
      image->jpglen = int64_t(e->outlen);
      if (length) *length = image->jpglen;
    }
    std::free(e->out);
  }
  memFree(e);
  return image->jpgbytes;
}
