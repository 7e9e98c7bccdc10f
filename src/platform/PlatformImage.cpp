#include "platform/PlatformImage.h"

#include "platform/MemoryStatus.h"
#include "platform/RegularFile.h"

#include <QColorSpace>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

#include <cstdlib>
#include <cstring>

PlatformBitmap *makePlatformBitmap(void *owner, int width, int height) {
  if (width <= 0 || height <= 0) return nullptr;
  PlatformBitmap *bitmap = static_cast<PlatformBitmap *>(std::calloc(1, sizeof(PlatformBitmap)));
  if (!bitmap) return nullptr;
  size_t count = size_t(width) * size_t(height) * 4;
  uint64_t available = getAvailablePhysicalMemory();
  if (available && count > available / 10 * 9) {
    std::free(bitmap);
    return nullptr;
  }
  bitmap->bits = static_cast<uint8_t *>(std::malloc(count));
  if (!bitmap->bits) {
    std::free(bitmap);
    return nullptr;
  }
  bitmap->owner = owner;
  bitmap->width = width;
  bitmap->height = height;
  bitmap->bitsPerPel = 32;
  return bitmap;
}

void freePlatformBitmap(PlatformBitmap *bitmap) {
  if (!bitmap) return;
  std::free(bitmap->bits);
  std::free(bitmap);
}

// The readers refuse pictures that need more memory than this many MB, so a
// lying header fails in the reader instead of exhausting the machine. Nine
// tenths of the memory available, as the program's own allocator allows.
static int getReaderLimitMB() {
  uint64_t mb = getAvailablePhysicalMemory() / 1048576 * 9 / 10;
  if (mb == 0) return 0; // unknown: the reader's own limit stays off
  return mb > 0x7fffffff ? 0x7fffffff : int(mb);
}

static int getReadStatus(const QImageReader &reader, const char *path) {
  QFileInfo info(QString::fromUtf8(path));
  if (!info.exists() || info.isDir()) return PIS_NOFILE;
  if (!info.isReadable()) return PIS_ACCESS;
  switch (reader.error()) {
  case QImageReader::FileNotFoundError:
    return PIS_NOFILE;
  case QImageReader::DeviceError:
    return PIS_ACCESS;
  case QImageReader::UnsupportedFormatError:
  case QImageReader::InvalidDataError:
    return PIS_FORMAT;
  default:
    return PIS_GENERIC;
  }
}

// Converts to straight-alpha 32-bit pels in sRGB and copies them bottom-up.
static int makeBitmapFromQImage(QImage &image, PlatformBitmap **out) {
  QColorSpace space = image.colorSpace();
  if (space.isValid() && space != QColorSpace(QColorSpace::SRgb))
    image.convertToColorSpace(QColorSpace(QColorSpace::SRgb));
  if (image.format() != QImage::Format_ARGB32) image = image.convertToFormat(QImage::Format_ARGB32);
  if (image.isNull()) return PIS_MEMORY;
  PlatformBitmap *bitmap = makePlatformBitmap(nullptr, image.width(), image.height());
  if (!bitmap) return PIS_MEMORY;
  size_t rowBytes = size_t(bitmap->width) * 4;
  for (int r = 0; r < bitmap->height; r++) {
    // Format_ARGB32 is a native 32-bit 0xAARRGGBB, bytes B, G, R, A here.
    const uchar *line = image.constScanLine(bitmap->height - 1 - r);
    std::memcpy(bitmap->bits + size_t(r) * rowBytes, line, rowBytes);
  }
  *out = bitmap;
  return PIS_OK;
}

int readPlatformImageFile(const char *path, PlatformBitmap **out, int *bitmapStatus) {
  if (out) *out = nullptr;
  if (bitmapStatus) *bitmapStatus = PIS_GENERIC;
  if (!path || !out || !bitmapStatus) return PIS_BADARG;
  // A pipe or device would keep the reader waiting.
  if (!isRegularFile(path)) return PIS_NOFILE;
  QImageReader reader(QString::fromUtf8(path));
  reader.setAutoTransform(false);
  reader.setAllocationLimit(getReaderLimitMB());
  QImage image;
  if (!reader.read(&image) || image.isNull()) return getReadStatus(reader, path);
  *bitmapStatus = makeBitmapFromQImage(image, out);
  return PIS_OK;
}
