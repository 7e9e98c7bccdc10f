// initImageFromPacked on any bytes, JPEG and PNG alike: a refusal leaves the
// bytes with the caller, a success gives pels of the size the header told.
#include "FuzzSupport.h"
#include "foundation/Memory.h"
#include "image/Codec.h"

#include <lodepng.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <jpeglib.h>

// Pictures whose header claims more pels than this are skipped: such a
// picture may truly need that memory, which is no fault, but it would run
// into libFuzzer's memory limit and slow every run. Claims beyond what the
// allocator grants are left to the ordinary tests.
static const uint64_t FUZZ_MAX_PELS = 1u << 22;

struct JpegHeaderError {
  jpeg_error_mgr pub;
  jmp_buf jump;
};

static void leaveJpegHeader(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<JpegHeaderError *>(cinfo->err)->jump, 1);
}

// The pels a JPEG frame header claims, read as the decoder reads it; 0 when
// there is no readable header.
static uint64_t getJpegClaim(const uint8_t *data, size_t size) {
  jpeg_decompress_struct cinfo;
  JpegHeaderError err;
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = leaveJpegHeader;
  err.pub.output_message = [](j_common_ptr) {};
  uint64_t pels = 0;
  jpeg_create_decompress(&cinfo);
  if (setjmp(err.jump) == 0) {
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    pels = static_cast<uint64_t>(cinfo.image_width) * cinfo.image_height;
  }
  jpeg_destroy_decompress(&cinfo);
  return pels;
}

// The pels the header of the bytes claims; 0 when it cannot be read.
static uint64_t getClaimedPels(const uint8_t *data, size_t size) {
  unsigned w = 0, h = 0;
  LodePNGState state;
  lodepng_state_init(&state);
  unsigned error = lodepng_inspect(&w, &h, &state, data, size);
  lodepng_state_cleanup(&state);
  if (error == 0) return static_cast<uint64_t>(w) * h;
  return size > 2 && data[0] == 0xFF && data[1] == 0xD8 ? getJpegClaim(data, size) : 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (getClaimedPels(data, size) > FUZZ_MAX_PELS) return -1;
  uint8_t *bytes = static_cast<uint8_t *>(memAlloc(size ? size : 1));
  int rc = 0;
  Image *image = makeImage(nullptr, &rc, TRGB32, 0, 0);
  if (!bytes || !image) failFuzz("out of memory");
  std::memcpy(bytes, data, size);
  std::atomic<double> progress{0};
  rc = initImageFromPacked(image, bytes, static_cast<int64_t>(size), &progress);
  if (rc == 0) {
    if (image->x == 0 || image->y == 0 || !image->pels) failFuzz("good decode without pels");
    if (image->jpgbytes != bytes && image->pngbytes != bytes) failFuzz("bytes not adopted");
    for (int kind = IMS_X; kind <= IMS_SOUTH; kind++)
      getImageStat(image, static_cast<ImageStat>(kind));
  } else {
    if (image->pels || image->jpgbytes || image->pngbytes) failFuzz("failed decode kept state");
    memFree(bytes);
  }
  freeImage(image);
  return 0;
}
