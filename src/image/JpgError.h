// Error handling shared by the JPEG decoders and encoder: the library's
// standard handler, except that a fatal error jumps back to the caller's
// setjmp on the record instead of ending the program.
#pragma once

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

struct JpgError {
  jpeg_error_mgr pub; // the library's handler, first so the library finds it
  jmp_buf jump;       // set by the caller before any library call
};

// Fills err with the standard handler whose fatal exit prints the library's
// message and jumps to err->jump. Returns &err->pub for the cinfo's err.
jpeg_error_mgr *initJpgError(JpgError *err);
