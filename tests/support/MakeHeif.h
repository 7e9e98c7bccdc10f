// HEIC and AVIF fixtures made at test time from JPEG and PNG files by
// libheif's own encoder program, heif-enc (libheif-examples).
#pragma once

#include "RunProgram.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>

// The two kinds of HEIF file phones write, and heif-enc's quick settings for
// each (its default ones take seconds).
struct HeifKind {
  const char *ext;
  const char *fast;
};
inline const HeifKind kHeifKinds[] = {{"heic", "preset=ultrafast"}, {"avif", "speed=8"}};

// Encodes the picture file at source (its Exif, XMP and colour profile
// carried over) into base.<kind> beside it at quality 92; its path, or ""
// after failing the test.
inline std::string encodeHeif(const std::string &source, const HeifKind &kind) {
  std::string out = source.substr(0, source.rfind('.')) + "." + kind.ext, text;
  int rc = runProgram({"heif-enc", "-q", "92", "-p", kind.fast, source, "-o", out}, "", &text);
  EXPECT_EQ(rc, 0) << text;
  return rc == 0 ? out : "";
}

// Skips the test when heif-enc is missing.
#define NEED_HEIF_ENC()                                                                            \
  if (!haveProgram("heif-enc")) GTEST_SKIP() << "heif-enc (libheif-examples) not installed"
