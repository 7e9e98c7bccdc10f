// Error handling shared by the JPEG decoders and encoder: the library's
// standard handler, except that a fatal error jumps back to the caller's
// setjmp on the record instead of ending the program. A decoder may also
// have the warnings about damaged data kept on the record instead of
// printed, to say so itself with the file's name.
#pragma once

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

struct JpgError {
  jpeg_error_mgr pub; // the library's handler, first so the library finds it
  jmp_buf jump;       // set by the caller before any library call
  int damaged;        // warnings about damaged data seen
  bool ended;         // the compressed data ended before the picture did
  int endedScan;      // the scan being read then (1 for the first)
  unsigned endedRow;  // the row of blocks of that scan being read then
  unsigned endedOf;   // the rows of blocks of the whole picture
};

// Fills err with the standard handler whose fatal exit prints the library's
// message and jumps to err->jump. Returns &err->pub for the cinfo's err.
jpeg_error_mgr *initJpgError(JpgError *err);

// As initJpgError, with the warnings about damaged data kept on the record
// (damaged, ended and where) instead of printed.
jpeg_error_mgr *initJpgDataWatch(JpgError *err);
