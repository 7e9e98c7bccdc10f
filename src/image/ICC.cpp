#include "image/ICC.h"

#include "foundation/Diag.h"
#include "foundation/Memory.h"
#include "foundation/Utility.h"
#include "platform/RegularFile.h"

#include <cstdio>
#include <cstring>
#include <sys/stat.h>

static uint32_t readBig32(const uint8_t *p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

ICCL *makeICCL(void *owner, uint8_t *data, int32_t length) {
  ICCL *iccl = static_cast<ICCL *>(memAlloc(sizeof(ICCL)));
  if (!iccl) {
    std::printf("Could not malloc for ICCL structure\n");
    memFree(data);
    return nullptr;
  }
  iccl->owner = owner;
  iccl->data = data;
  iccl->length = length;
  bool hasTable = data && length >= 132;
  iccl->tags = hasTable ? data + 128 : nullptr;
  iccl->tagCount = hasTable ? static_cast<int32_t>(readBig32(data + 128)) : 0;
  return iccl;
}

void freeICCL(ICCL *iccl) {
  if (!iccl) return;
  memFree(iccl->data);
  memFree(iccl);
}

// --- Reading the APP2 segments ---

// The state of one walk over a file's APPn segments.
struct IccWalk {
  FILE *file;
  const char *path;
  int64_t fileSize;
  int count;     // segment count named by the first profile segment
  int seen;      // profile segments met so far
  uint8_t *data; // the profile, once its size is known
  int64_t size;  // profile size from its header
  int64_t total; // profile bytes read so far
};

static bool readAt(IccWalk &w, int64_t offset, void *buf, size_t n) {
  if (fseeko(w.file, offset, SEEK_SET) != 0) return false;
  return std::fread(buf, 1, n, w.file) == n;
}

static bool reportOverrun(const IccWalk &w, int64_t at, int64_t end) {
  std::printf("makeICCLFromFile data overrun in file '%s' at %d\n", w.path, int(at));
  std::printf("  offset+len=%d iccdatasize=%d [%08x]\n", int(end), int(w.size), unsigned(w.size));
  return false;
}

// Checks a profile segment's numbering (s of n) against those met before.
static bool checkSequence(IccWalk &w, int s, int n, int64_t at) {
  if (s == 0 || n == 0) {
    std::printf("makeICCLFromFile thisseg=%d thiscount=%d in '%s' at %d\n", s, n, w.path, int(at));
    return false;
  }
  if (w.seen > 0 && n != w.count) {
    std::printf("makeICCLFromFile segcount=%d thiscount=%d in '%s' at %d\n", w.count, n, w.path,
                int(at));
    return false;
  }
  w.count = n;
  w.seen++;
  if (s != w.seen) {
    std::printf("makeICCLFromFile thisseg=%d (s/b %d) in file '%s' at %d\n", s, w.seen, w.path,
                int(at));
    return false;
  }
  if (w.seen > n) {
    std::printf("makeICCLFromFile thisseg=%d > iccsegcount=%d in '%s' at %d\n", w.seen, n, w.path,
                int(at));
    return false;
  }
  return true;
}

// Reads the profile size from the first segment and allocates the profile.
// The size cannot exceed the file that carries it, which keeps a damaged
// header from asking for gigabytes.
static bool startProfile(IccWalk &w, int64_t at, int64_t carried) {
  uint8_t head[4];
  if (carried < 4) return reportOverrun(w, at, carried);
  if (!readAt(w, at + 18, head, 4)) {
    std::printf("makeICCLFromFile error read segment data in file '%s' at %d\n", w.path, int(at));
    return false;
  }
  w.size = readBig32(head);
  if (w.size > w.fileSize) {
    std::printf("makeICCLFromFile length mismatch (%d %d) in file '%s'\n", int(w.fileSize),
                int(w.size), w.path);
    return false;
  }
  w.data = static_cast<uint8_t *>(memAlloc(size_t(w.size) + 1));
  if (!w.data) {
    std::printf("makeICCLFromFile could not malloc %d bytes for '%s'\n", int(w.size), w.path);
    return false;
  }
  if (w.count == 1 && carried != w.size) {
    std::printf("makeICCLFromFile bytes mismatch: %d %d for '%s'\n", int(carried), int(w.size),
                w.path);
    return false;
  }
  if (carried > w.size) return reportOverrun(w, at, carried);
  std::memcpy(w.data, head, 4);
  w.total = 4;
  return true;
}

// Takes one "ICC_PROFILE" segment at offset at with segment length len.
// Returns 1 when the profile is complete, 0 to go on, -1 on failure.
static int takeProfileSegment(IccWalk &w, int64_t at, int len, int s, int n) {
  if (!checkSequence(w, s, n, at)) return -1;
  int64_t carried = int64_t(len) - 16;
  int64_t start = at + 18;
  if (w.seen == 1) {
    if (!startProfile(w, at, carried)) return -1;
    start += 4;
  } else if (carried < 0 || w.total + carried > w.size) {
    reportOverrun(w, at, w.total + carried);
    return -1;
  }
  int64_t rest = w.seen == 1 ? carried - 4 : carried;
  if (rest > 0 && !readAt(w, start, w.data + w.total, size_t(rest))) {
    std::printf("makeICCLFromFile error read segment data in file '%s' at %d\n", w.path, int(at));
    return -1;
  }
  w.total += rest;
  if (w.seen < w.count) return 0;
  if (w.total == w.size) return 1;
  std::printf("makeICCLFromFile length mismatch (%d %d) in file '%s'\n", int(w.total), int(w.size),
              w.path);
  return -1;
}

// Walks the APPn segments from offset 2; 1 with the profile read, else
// failure or no profile.
static int walkSegments(IccWalk &w) {
  static const char ICC_NAME[12] = "ICC_PROFILE";
  int64_t at = 2;
  for (;;) {
    uint8_t mark[4];
    if (fseeko(w.file, at, SEEK_SET) != 0) {
      std::printf(" makeICCLFromFile could not position file pointer in '%s'\n", w.path);
      return -1;
    }
    if (std::fread(mark, 1, 4, w.file) != 4) {
      std::printf("makeICCLFromFile could not read APPn mark in file '%s' at %d\n", w.path,
                  int(at));
      return -1;
    }
    if (mark[0] != 0xFF || mark[1] < 0xE0 || mark[1] > 0xEF) return 0;
    int len = (mark[2] << 8) | mark[3];
    uint8_t head[14];
    if (mark[1] == 0xE2 && std::fread(head, 1, 14, w.file) == 14 &&
        std::memcmp(head, ICC_NAME, 12) == 0) {
      int rc = takeProfileSegment(w, at, len, head[12], head[13]);
      if (rc != 0) return rc;
    }
    at += int64_t(len) + 2;
  }
}

static int64_t getOpenFileSize(FILE *file) {
  struct stat info;
  if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
  return info.st_size;
}

ICCL *makeICCLFromFile(void *owner, const char *path) {
  if (!path || std::strlen(path) >= PATH_BUFFER) return nullptr;
  if (Diag) std::printf("makeICCLFromFile loading '%s'\n", path);
  IccWalk w = {};
  w.path = path;
  w.file = fopenRegularFile(path);
  if (!w.file) {
    if (Diag) std::printf("makeICCLFromFile could not open file '%s'\n", path);
    return nullptr;
  }
  w.fileSize = getOpenFileSize(w.file);
  uint8_t soi[2];
  int rc = 0;
  if (w.fileSize < 19 || w.fileSize >= 4294967295LL) {
    if (Diag) std::printf("makeICCLFromFile bad file size for: '%s'\n", path);
  } else if (std::fread(soi, 1, 2, w.file) != 2) {
    std::printf("makeICCLFromFile could not read file '%s'\n", path);
  } else if (soi[0] == 0xFF && soi[1] == 0xD8) {
    rc = walkSegments(w);
  }
  std::fclose(w.file);
  if (rc == 1) return makeICCL(owner, w.data, int32_t(w.size));
  memFree(w.data);
  return nullptr;
}

// --- Recognising sRGB ---

// True when the "mluc" tag of size bytes at tag holds a first string that
// begins with "sRGB" in UTF-16 big-endian.
static bool isMlucSRGB(const uint8_t *tag, uint32_t size) {
  static const uint8_t SRGB_UTF16[8] = {0, 's', 0, 'R', 0, 'G', 0, 'B'};
  if (size < 28 || std::memcmp(tag, "mluc", 4) != 0) return false;
  if (int32_t(readBig32(tag + 8)) <= 0) return false;
  uint64_t length = readBig32(tag + 20), offset = readBig32(tag + 24);
  if (offset + length > size) return false;
  return length >= 8 && std::memcmp(tag + offset, SRGB_UTF16, 8) == 0;
}

bool isICCLsRGB(const ICCL *iccl) {
  if (!iccl || !iccl->data || iccl->tagCount <= 0) return false;
  uint64_t length = uint64_t(iccl->length);
  for (int32_t i = 0; i < iccl->tagCount; i++) {
    uint64_t entry = 132 + uint64_t(i) * 12;
    if (entry + 12 > length) break;
    const uint8_t *e = iccl->data + entry;
    if (std::memcmp(e, "desc", 4) != 0) continue;
    uint64_t offset = readBig32(e + 4), size = readBig32(e + 8);
    if (offset + size > length) return false;
    return isMlucSRGB(iccl->data + offset, uint32_t(size));
  }
  return false;
}
