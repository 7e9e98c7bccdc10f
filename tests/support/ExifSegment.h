// Exif APP1 segments for fixtures, written by the program's own Exif layer.
#pragma once

#include "foundation/File.h"
#include "still/Exif.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <unistd.h>

#include "TestSupport.h"

// The APP1 segment of a new Exif record of an x by y picture that fill sets
// up, as writeExifMetaFile writes it.
inline std::string makeExifSegment(int x, int y, const std::function<void(Exif *)> &fill) {
  Exif *exif = makeExif(nullptr, x, y, nullptr);
  fill(exif);
  char path[] = "/tmp/skylumen-exif-XXXXXX";
  int fd = mkstemp(path);
  if (fd >= 0) close(fd);
  File *file = makeFile(nullptr, path, FILE_READWRITE);
  EXPECT_EQ(writeExifMetaFile(exif, file), 0);
  freeFile(file);
  freeExif(exif);
  std::string segment = readWholeFile(path);
  unlink(path);
  return segment;
}
