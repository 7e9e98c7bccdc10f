// The number of pels a picture's header claims, read without decoding, for
// targets that skip pictures too large for libFuzzer's memory limit.
#pragma once

#include "image/JpgError.h"

#include <libheif/heif.h>
#include <lodepng.h>

#include <csetjmp>
#include <cstddef>
#include <cstdint>

// Pictures whose header claims more pels than this are skipped: such a
// picture may truly need that memory, which is no fault, but it would run
// into libFuzzer's memory limit and slow every run. Claims beyond what the
// allocator grants are left to the ordinary tests.
const uint64_t FUZZ_MAX_PELS = 1u << 22;

// The pels a JPEG frame header claims, read as the decoder reads it; 0 when
// there is no readable header.
inline uint64_t getJpegClaim(const uint8_t *data, size_t size) {
  jpeg_decompress_struct cinfo;
  JpgError err;
  cinfo.err = initJpgError(&err);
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

// True when the bytes start with the PNG signature.
inline bool isPngBytes(const uint8_t *data, size_t size) {
  static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  for (size_t i = 0; i < 8; i++)
    if (i >= size || data[i] != signature[i]) return false;
  return true;
}

// The pels the header of the bytes claims; 0 when it cannot be read.
inline uint64_t getClaimedPels(const uint8_t *data, size_t size) {
  unsigned w = 0, h = 0;
  LodePNGState state;
  lodepng_state_init(&state);
  unsigned error = lodepng_inspect(&w, &h, &state, data, size);
  lodepng_state_cleanup(&state);
  if (error == 0) return static_cast<uint64_t>(w) * h;
  return size > 2 && data[0] == 0xFF && data[1] == 0xD8 ? getJpegClaim(data, size) : 0;
}

// The pels the primary picture of HEIF bytes claims, read without decoding;
// 0 when the bytes cannot be read as HEIF.
inline uint64_t getHEIFClaim(const uint8_t *data, size_t size) {
  heif_context *context = heif_context_alloc();
  heif_image_handle *handle = nullptr;
  uint64_t pels = 0;
  if (heif_context_read_from_memory_without_copy(context, data, size, nullptr).code ==
          heif_error_Ok &&
      heif_context_get_primary_image_handle(context, &handle).code == heif_error_Ok)
    pels = static_cast<uint64_t>(heif_image_handle_get_width(handle)) *
           static_cast<uint64_t>(heif_image_handle_get_height(handle));
  heif_image_handle_release(handle);
  heif_context_free(context);
  return pels;
}
