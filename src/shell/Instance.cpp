#include "shell/Instance.h"

#include "foundation/Diag.h"
#include "foundation/Utility.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QVariant>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

// A hand-off: the identifier and the byte count as two 32-bit numbers in the
// machine's order, then the bytes; the listener answers one byte once it has
// taken them all.
struct HandOffHeader {
  uint32_t id;
  uint32_t size;
};

// The most a hand-off may carry; a longer one is not a command line.
static const uint32_t HANDOFF_MAX = 1 << 20;

// How long a second start waits for the running viewer, milliseconds.
static const int HANDOFF_WAIT_MS = 5000;

static QLocalServer *listener;
static void (*deliverHandOff)(const CopyData *);

char *getInstanceSocketPath(char *out, int size) {
  if (!out || size <= 0) return out;
  const char *name = getWindowClassName();
  const char *runtime = std::getenv("XDG_RUNTIME_DIR");
  struct stat st;
  bool own = runtime && runtime[0] == '/' && stat(runtime, &st) == 0 && S_ISDIR(st.st_mode) &&
             st.st_uid == getuid();
  if (own)
    std::snprintf(out, size, "%s/%s", runtime, name);
  else
    std::snprintf(out, size, "/tmp/%s-%u", name, static_cast<unsigned>(getuid()));
  // A socket's path has a hard limit; a long program name keeps its hash.
  if (std::strlen(out) >= sizeof(sockaddr_un::sun_path)) {
    const char *hash = std::strrchr(name, '_');
    std::snprintf(out, size, "/tmp/skylumen%s-%u", hash ? hash : "",
                  static_cast<unsigned>(getuid()));
  }
  return out;
}

// Writes all of the bytes; false on failure.
static bool writeAll(int fd, const void *bytes, size_t count) {
  const char *p = static_cast<const char *>(bytes);
  while (count > 0) {
    ssize_t n = write(fd, p, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

int sendToRunningInstance(const char *text) {
  char path[PATH_BUFFER];
  getInstanceSocketPath(path, sizeof path);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  copyChars(address.sun_path, path, sizeof address.sun_path);
  if (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  const char *data = text ? text : "";
  HandOffHeader header = {INSTANCE_COMMANDLINE_ID, static_cast<uint32_t>(std::strlen(data) + 1)};
  bool sent = header.size <= HANDOFF_MAX && writeAll(fd, &header, sizeof header) &&
              writeAll(fd, data, header.size);
  char ack = 0;
  struct pollfd p = {fd, POLLIN, 0};
  bool taken = sent && poll(&p, 1, HANDOFF_WAIT_MS) == 1 && read(fd, &ack, 1) == 1;
  close(fd);
  return taken ? 0 : 1;
}

// True when the peer runs as this user.
static bool isSameUser(QLocalSocket *socket) {
  struct ucred cred {};
  socklen_t len = sizeof cred;
  int fd = static_cast<int>(socket->socketDescriptor());
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == getuid();
}

// Reads one hand-off from a connection as its bytes arrive.
static void readHandOff(QLocalSocket *socket) {
  QByteArray buffer = socket->property("handoff").toByteArray() + socket->readAll();
  socket->setProperty("handoff", buffer);
  if (buffer.size() < static_cast<qsizetype>(sizeof(HandOffHeader))) return;
  HandOffHeader header;
  std::memcpy(&header, buffer.constData(), sizeof header);
  if (header.size == 0 || header.size > HANDOFF_MAX) {
    socket->abort();
    return;
  }
  qsizetype whole = static_cast<qsizetype>(sizeof header + header.size);
  if (buffer.size() < whole) return;
  QByteArray data = buffer.mid(sizeof header, header.size);
  data[data.size() - 1] = 0; // the text ends within what was sent
  socket->write("1", 1);
  socket->flush();
  CopyData copy = {header.id, header.size, data.constData()};
  if (Diag) std::printf("Instance hand-off of %u bytes\n", static_cast<unsigned>(header.size));
  if (deliverHandOff) deliverHandOff(&copy);
  socket->disconnectFromServer();
}

static void takeConnection() {
  while (QLocalSocket *socket = listener->nextPendingConnection()) {
    if (!isSameUser(socket)) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    socket->setProperty("handoff", QByteArray());
    QObject::connect(socket, &QLocalSocket::readyRead, [socket]() { readHandOff(socket); });
    QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
  }
}

int startInstanceListener(void (*deliver)(const CopyData *data)) {
  stopInstanceListener();
  char path[PATH_BUFFER];
  getInstanceSocketPath(path, sizeof path);
  deliverHandOff = deliver;
  listener = new QLocalServer();
  listener->setSocketOptions(QLocalServer::UserAccessOption);
  // Nobody answered there a moment ago: what is left is a dead viewer's.
  QLocalServer::removeServer(QString::fromUtf8(path));
  if (!listener->listen(QString::fromUtf8(path))) {
    if (Diag) std::printf("Instance listener could not listen on '%s'\n", path);
    delete listener;
    listener = nullptr;
    return -1;
  }
  QObject::connect(listener, &QLocalServer::newConnection, takeConnection);
  return 0;
}

void stopInstanceListener() {
  if (!listener) return;
  listener->close();
  delete listener;
  listener = nullptr;
  deliverHandOff = nullptr;
}
