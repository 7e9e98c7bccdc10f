#include "image/JpgError.h"

// jpeglib.h comes first for the message codes.
#include <jerror.h>

static void exitJpgError(j_common_ptr cinfo) {
  JpgError *err = reinterpret_cast<JpgError *>(cinfo->err);
  (*cinfo->err->output_message)(cinfo);
  longjmp(err->jump, 1);
}

// Keeps a warning (level -1) on the record; trace messages are dropped.
static void keepJpgWarning(j_common_ptr cinfo, int level) {
  JpgError *err = reinterpret_cast<JpgError *>(cinfo->err);
  if (level >= 0) return;
  err->pub.num_warnings++;
  err->damaged++;
  // The data end: the file runs out, or a marker cuts the scan's data short
  // (a file that claims more rows than its data hold ends on its EOI).
  bool end = err->pub.msg_code == JWRN_JPEG_EOF || err->pub.msg_code == JWRN_HIT_MARKER;
  if (!end || err->ended || !cinfo->is_decompressor) return;
  j_decompress_ptr d = reinterpret_cast<j_decompress_ptr>(cinfo);
  err->ended = true;
  err->endedScan = d->input_scan_number;
  err->endedRow = d->input_iMCU_row;
  err->endedOf = d->total_iMCU_rows;
}

jpeg_error_mgr *initJpgError(JpgError *err) {
  jpeg_std_error(&err->pub);
  err->pub.error_exit = exitJpgError;
  err->damaged = 0;
  err->ended = false;
  err->endedScan = 0;
  err->endedRow = err->endedOf = 0;
  return &err->pub;
}

jpeg_error_mgr *initJpgDataWatch(JpgError *err) {
  initJpgError(err);
  err->pub.emit_message = keepJpgWarning;
  return &err->pub;
}
