/*
 * Reads data compiled into the program through Qt's resource system, at the path ":/type/name".
 * The size and the copy both use the uncompressed bytes, so getPlatformResourceSize gives the
 * exact size that copyPlatformResource requires.
 */
#include "platform/PlatformResource.h"

#include <QByteArray>
#include <QResource>
#include <QString>

#include <cstring>

// Type "IMAGE" and name "starter" give ":/IMAGE/starter".
static QString getResourcePath(const char *type, const char *name) {
  return QStringLiteral(":/") + QString::fromUtf8(type) + QLatin1Char('/') +
         QString::fromUtf8(name);
}

int64_t getPlatformResourceSize(const char *type, const char *name) {
  if (!type || !name) return -1;
  QResource resource(getResourcePath(type, name));
  if (!resource.isValid()) return -1;
  return resource.uncompressedSize();
}

int copyPlatformResource(const char *type, const char *name, void *dest, int64_t size) {
  if (!type || !name || !dest) return -1;
  QResource resource(getResourcePath(type, name));
  if (!resource.isValid()) return -1;
  QByteArray bytes = resource.uncompressedData();
  // Any size but the exact one is refused before anything is copied.
  if (bytes.size() != size) return -1;
  std::memcpy(dest, bytes.constData(), size_t(size));
  return 0;
}
