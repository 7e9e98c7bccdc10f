#include "image/JpgError.h"

static void exitJpgError(j_common_ptr cinfo) {
  JpgError *err = reinterpret_cast<JpgError *>(cinfo->err);
  (*cinfo->err->output_message)(cinfo);
  longjmp(err->jump, 1);
}

jpeg_error_mgr *initJpgError(JpgError *err) {
  jpeg_std_error(&err->pub);
  err->pub.error_exit = exitJpgError;
  return &err->pub;
}
