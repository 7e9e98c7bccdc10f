#include "shell/Instance.h"

#include "foundation/Diag.h"
#include "foundation/Utility.h"

#include <QGuiApplication>
#include <QList>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>
#include <QVariant>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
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

// How often a connection is tried again while the running viewer does not
// listen yet, and how often a wait for idleness looks, milliseconds.
static const int RETRY_MS = 50;
static const int IDLE_LOOK_MS = 10;

static QLocalServer *listener;
static void (*deliverHandOff)(const CopyData *);
static bool (*isViewerIdle)();
static int claimFile = -1; // the claim's lock, held for the whole run

// The socket's path for the window class name.
static char *formatInstanceSocketPath(const char *name, char *out, int size) {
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

char *getInstanceSocketPath(char *out, int size) {
  if (!out || size <= 0) return out;
  return formatInstanceSocketPath(getWindowClassName(), out, size);
}

// The claim's lock file for the window class name: beside the socket.
static char *formatClaimPath(const char *name, char *out, int size) {
  char socketPath[PATH_BUFFER];
  formatInstanceSocketPath(name, socketPath, sizeof socketPath);
  std::snprintf(out, size, "%s.lock", socketPath);
  return out;
}

char *formatInstanceClaimPath(const char *programPath, char *out, int size) {
  if (!out || size <= 0) return out;
  char name[PATH_BUFFER];
  formatWindowClassName(programPath, name, sizeof name);
  return formatClaimPath(name, out, size);
}

int claimInstance() {
  if (claimFile >= 0) return 1;
  char path[PATH_BUFFER + 8];
  formatClaimPath(getWindowClassName(), path, sizeof path);
  int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return -1;
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
    claimFile = fd;
    return 1;
  }
  int error = errno;
  close(fd);
  return error == EWOULDBLOCK ? 0 : -1;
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

// Connects to the socket at path, trying again until the deadline (seconds
// of getPreciseSeconds). The descriptor, or -1 when nobody listened.
static int connectInstance(const char *path, double deadline) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  copyChars(address.sun_path, path, sizeof address.sun_path);
  for (;;) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) return fd;
    close(fd);
    if (getPreciseSeconds() + RETRY_MS / 1000.0 > deadline) return -1;
    usleep(RETRY_MS * 1000);
  }
}

// Sends one request (id and data with its NUL) over the socket at path and
// waits until the deadline for the one-byte answer. 0 answered, 1 not in
// time, -1 nobody listened.
static int askInstance(const char *path, uint32_t id, const char *text, double deadline) {
  int fd = connectInstance(path, deadline);
  if (fd < 0) return -1;
  const char *data = text ? text : "";
  HandOffHeader header = {id, static_cast<uint32_t>(std::strlen(data) + 1)};
  bool sent = header.size <= HANDOFF_MAX && writeAll(fd, &header, sizeof header) &&
              writeAll(fd, data, header.size);
  char ack = 0;
  struct pollfd p = {fd, POLLIN, 0};
  int left = static_cast<int>((deadline - getPreciseSeconds()) * 1000);
  bool taken = sent && poll(&p, 1, left > 0 ? left : 0) == 1 && read(fd, &ack, 1) == 1;
  close(fd);
  return taken ? 0 : 1;
}

int sendToRunningInstance(const char *text, int milliseconds) {
  char path[PATH_BUFFER];
  getInstanceSocketPath(path, sizeof path);
  return askInstance(path, INSTANCE_COMMANDLINE_ID, text,
                     getPreciseSeconds() + milliseconds / 1000.0);
}

int waitForInstanceIdle(const char *programPath, int milliseconds) {
  char name[PATH_BUFFER], path[PATH_BUFFER];
  formatWindowClassName(programPath, name, sizeof name);
  formatInstanceSocketPath(name, path, sizeof path);
  return askInstance(path, INSTANCE_IDLE_ID, "", getPreciseSeconds() + milliseconds / 1000.0);
}

// True when the peer runs as this user.
static bool isSameUser(QLocalSocket *socket) {
  struct ucred cred {};
  socklen_t len = sizeof cred;
  int fd = static_cast<int>(socket->socketDescriptor());
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == getuid();
}

// --- Waits for idleness ---

static QList<QPointer<QLocalSocket>> idleWaiters;
static QTimer *idleTimer;

// Answers every waiting connection.
static void answerIdleWaiters() {
  for (const QPointer<QLocalSocket> &socket : idleWaiters)
    if (socket) {
      socket->write("1", 1);
      socket->flush();
      socket->disconnectFromServer();
    }
  idleWaiters.clear();
}

static bool takingEvents = false; // within takeEventsAndLook's sync
static bool takePosted = false;   // takeEventsAndLook is on its way

// Answers the waiters when the viewer is idle.
static bool answerWhenIdle() {
  if (idleWaiters.isEmpty() || (isViewerIdle && !isViewerIdle())) return false;
  answerIdleWaiters();
  idleTimer->stop();
  return true;
}

// Takes in what the window system has sent (a key a test typed a moment ago
// must count) and looks; the viewer must stay idle once that is handled.
static void takeEventsAndLook() {
  takePosted = false;
  for (int pass = 0; pass < 2; pass++) {
    takingEvents = true;
    QGuiApplication::sync();
    takingEvents = false;
    if (idleWaiters.isEmpty() || (isViewerIdle && !isViewerIdle())) return;
  }
  answerWhenIdle();
}

// The idle timer's look. Taking in events runs handlers, and one of them may
// open a modal dialog whose own loop runs on: there the viewer is idle once
// nothing else is pending, without taking in events again. Events are taken
// in from a call of their own, so that this timer goes on firing meanwhile.
static void lookIdle() {
  if (idleWaiters.isEmpty()) return;
  if (takingEvents) {
    answerWhenIdle();
  } else if (!takePosted) {
    takePosted = true;
    QTimer::singleShot(0, takeEventsAndLook);
  }
}

static void addIdleWaiter(QLocalSocket *socket) {
  idleWaiters.append(socket);
  if (!idleTimer) {
    idleTimer = new QTimer();
    QObject::connect(idleTimer, &QTimer::timeout, lookIdle);
  }
  if (!idleTimer->isActive()) idleTimer->start(IDLE_LOOK_MS);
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
  data[data.size() - 1] = 0;                    // the text ends within what was sent
  socket->setProperty("handoff", QByteArray()); // one request a connection
  if (header.id == INSTANCE_IDLE_ID) {
    addIdleWaiter(socket);
    return;
  }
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

int startInstanceListener(void (*deliver)(const CopyData *data), bool (*isIdle)()) {
  stopInstanceListener();
  char path[PATH_BUFFER];
  getInstanceSocketPath(path, sizeof path);
  deliverHandOff = deliver;
  isViewerIdle = isIdle;
  listener = new QLocalServer();
  listener->setSocketOptions(QLocalServer::UserAccessOption);
  // This viewer holds the claim (or none can be had): a socket left there
  // is a dead viewer's.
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
  delete idleTimer;
  idleTimer = nullptr;
  idleWaiters.clear();
  if (!listener) return;
  listener->close();
  delete listener;
  listener = nullptr;
  deliverHandOff = nullptr;
  isViewerIdle = nullptr;
}
