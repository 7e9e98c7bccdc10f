#include "shell/Console.h"

#include "foundation/Diag.h"
#include "foundation/Memory.h"
#include "foundation/Persistent.h"
#include "shell/WindowFrame.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QStringDecoder>
#include <QTextCursor>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <poll.h>
#include <thread>
#include <unistd.h>

// Lines kept in the window; older ones scroll away.
static const int CONSOLE_LINES = 10000;

// The console window: read-only text the user can select and copy. The user
// cannot close it (no close button, close requests refused); it goes when
// freeConsole takes it away, so the program's own switch stays in charge.
class ConsoleWindow : public QPlainTextEdit {
public:
  ConsoleWindow() {
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowMinMaxButtonsHint);
    setObjectName(QStringLiteral("Console"));
    setReadOnly(true);
    setMaximumBlockCount(CONSOLE_LINES);
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setStyleSheet(QStringLiteral("QPlainTextEdit { background: black; color: #c0c0c0; }"));
  }
  // Adds text at the end and keeps the end in sight.
  void addText(const QString &text) {
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
  }

protected:
  void closeEvent(QCloseEvent *event) override { event->ignore(); }
};

// Standard output (stream 0) and standard error (stream 1) are pipes while the
// console is open; a reader thread passes what arrives on to the descriptors
// they had before and to the window.
struct ConsoleSystem {
  ConsoleWindow *window;
  int saved[2];    // the earlier descriptors 1 and 2
  int readEnd[2];  // the pipes' read ends, non-blocking
  int stopPipe[2]; // written once to stop the reader
  std::thread *reader;
};

// Where standard output led before quietConsoleOutput sent it to the null
// device, or -1 while it is not quieted. Changed only while no console (and
// so no reader thread) is running.
static int quietedOutput = -1;

static void writeAll(int fd, const char *bytes, ssize_t n) {
  while (n > 0) {
    ssize_t done = write(fd, bytes, static_cast<size_t>(n));
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return;
    bytes += done;
    n -= done;
  }
}

// Reads what is waiting on stream k; false at end of file or on error.
static bool passConsoleStream(ConsoleSystem *cs, int k, QStringDecoder *decoder) {
  char bytes[4096];
  for (;;) {
    ssize_t n = read(cs->readEnd[k], bytes, sizeof bytes);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    if (n <= 0) return false;
    writeAll(k == 0 && quietedOutput >= 0 ? quietedOutput : cs->saved[k], bytes, n);
    QString text = decoder->decode(QByteArrayView(bytes, n));
    ConsoleWindow *window = cs->window;
    QMetaObject::invokeMethod(
        window, [window, text] { window->addText(text); }, Qt::QueuedConnection);
  }
}

// The reader thread: runs until the stop pipe is written, then takes what is
// still waiting. It does not wait for end of file, since a program started
// meanwhile may hold the pipes open.
static void runConsoleReader(ConsoleSystem *cs) {
  QStringDecoder decoders[2] = {QStringDecoder(QStringDecoder::Utf8),
                                QStringDecoder(QStringDecoder::Utf8)};
  bool open[2] = {true, true};
  for (;;) {
    pollfd fds[3] = {
        {cs->readEnd[0], POLLIN, 0}, {cs->readEnd[1], POLLIN, 0}, {cs->stopPipe[0], POLLIN, 0}};
    if (!open[0]) fds[0].fd = -1;
    if (!open[1]) fds[1].fd = -1;
    if (poll(fds, 3, -1) < 0 && errno != EINTR) break;
    for (int k = 0; k < 2; k++)
      if (open[k] && fds[k].revents) open[k] = passConsoleStream(cs, k, &decoders[k]);
    if (fds[2].revents) break;
  }
  for (int k = 0; k < 2; k++)
    if (open[k]) passConsoleStream(cs, k, &decoders[k]);
}

static void closeFd(int *fd) {
  if (*fd >= 0) close(*fd);
  *fd = -1;
}

static void closeConsoleFds(ConsoleSystem *cs) {
  for (int k = 0; k < 2; k++) {
    closeFd(&cs->saved[k]);
    closeFd(&cs->readEnd[k]);
    closeFd(&cs->stopPipe[k]);
  }
}

// Keeps the current descriptors 1 and 2 and makes the pipes. An unusable
// descriptor is kept as the null device, so the reader always has a target.
static int makeConsolePipes(ConsoleSystem *cs, int writeEnd[2]) {
  for (int k = 0; k < 2; k++) {
    cs->saved[k] = fcntl(k + 1, F_DUPFD_CLOEXEC, 3);
    if (cs->saved[k] < 0) cs->saved[k] = open("/dev/null", O_WRONLY | O_CLOEXEC);
    int ends[2];
    if (cs->saved[k] < 0 || pipe2(ends, O_CLOEXEC) < 0) return -1;
    cs->readEnd[k] = ends[0];
    writeEnd[k] = ends[1];
    fcntl(ends[0], F_SETFL, fcntl(ends[0], F_GETFL) | O_NONBLOCK);
  }
  return pipe2(cs->stopPipe, O_CLOEXEC);
}

// Connects standard output and error to the pipes, unbuffered, and starts the
// reader. Returns 0, or -1 with nothing changed.
static int startConsoleCapture(ConsoleSystem *cs) {
  int writeEnd[2] = {-1, -1};
  if (makeConsolePipes(cs, writeEnd) < 0) {
    closeFd(&writeEnd[0]);
    closeFd(&writeEnd[1]);
    return -1;
  }
  std::fflush(stdout);
  std::fflush(stderr);
  dup2(writeEnd[0], 1);
  dup2(writeEnd[1], 2);
  closeFd(&writeEnd[0]);
  closeFd(&writeEnd[1]);
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  std::setvbuf(stderr, nullptr, _IONBF, 0);
  cs->reader = new (std::nothrow) std::thread(runConsoleReader, cs);
  return 0;
}

// Gives descriptors 1 and 2 back and stops the reader once it has passed on
// everything written so far.
static void stopConsoleCapture(ConsoleSystem *cs) {
  std::fflush(stdout);
  std::fflush(stderr);
  dup2(cs->saved[0], 1);
  dup2(cs->saved[1], 2);
  if (cs->reader) {
    writeAll(cs->stopPipe[1], "x", 1);
    cs->reader->join();
    delete cs->reader;
    cs->reader = nullptr;
  }
}

// The desktop's width and height in pixels.
static QSize getDesktopSize() {
  QScreen *screen = QGuiApplication::primaryScreen();
  return screen ? screen->geometry().size() : QSize(800, 600);
}

static int readConsoleKey(Persistent *store, const char *key) {
  char value[12];
  if (readPersistent(store, "Console", key, value, sizeof value) <= 0) return 0;
  return static_cast<int>(std::strtol(value, nullptr, 10));
}

// The outer rectangle of the console: saved in the store, or half the desktop
// near its top-left corner.
static QRect getConsolePlacement(Persistent *store) {
  QSize desk = getDesktopSize();
  int w = desk.width(), h = desk.height();
  QRect fallback((6 * w + 50) / 200, (2 * ((6 * h + 50) / 100)) / 3, w / 2, h / 2);
  if (!store) return fallback;
  int left = readConsoleKey(store, "ConLeft");
  int top = readConsoleKey(store, "ConTop");
  int width = std::min(readConsoleKey(store, "ConWidth"), w);
  int depth = std::min(readConsoleKey(store, "ConDepth"), h);
  if (width < 100 || depth < 100) {
    if (width == 0 && depth == 0) return fallback;
    width = w / 2;
    depth = h / 2;
  }
  return QRect(left, top, width, depth);
}

// The widths of the window's frame on each side.
static QMargins getFrameMargins(const ConsoleWindow *window) {
  QRect frame = window->frameGeometry(), inner = window->geometry();
  return QMargins(inner.left() - frame.left(), inner.top() - frame.top(),
                  frame.right() - inner.right(), frame.bottom() - inner.bottom());
}

// Places the window so that its frame covers the rectangle.
static void placeConsoleWindow(ConsoleWindow *window, const QRect &outer) {
  window->setGeometry(outer.marginsRemoved(getFrameMargins(window)));
}

static void freeConsoleParts(Console *console) {
  ConsoleSystem *cs = console->system;
  if (cs) {
    stopConsoleCapture(cs);
    closeConsoleFds(cs);
    delete cs->window;
    memFree(cs);
  }
  memFree(console);
}

Console *makeConsole(void *owner, Persistent *store, const char *title) {
  if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
    std::printf("makeConsole has no application for its window\n");
    return nullptr;
  }
  Console *console = static_cast<Console *>(memAlloc(sizeof(Console)));
  ConsoleSystem *cs = static_cast<ConsoleSystem *>(memAlloc(sizeof(ConsoleSystem)));
  if (!console || !cs) {
    std::printf("Could not malloc for Console\n");
    memFree(console);
    memFree(cs);
    return nullptr;
  }
  *cs = ConsoleSystem{nullptr, {-1, -1}, {-1, -1}, {-1, -1}, nullptr};
  *console = Console{owner, store, cs};
  cs->window = new ConsoleWindow();
  cs->window->setWindowTitle(QString::fromUtf8(title ? title : ""));
  if (startConsoleCapture(cs) < 0) {
    std::printf("makeConsole could not capture standard output\n");
    closeConsoleFds(cs);
    delete cs->window;
    memFree(cs);
    memFree(console);
    return nullptr;
  }
  QRect outer = getConsolePlacement(store);
  placeConsoleWindow(cs->window, outer);
  if (Diag) std::printf("Console is ready\n");
  cs->window->showNormal();
  placeConsoleWindow(cs->window, outer);
  return console;
}

// The console's outer rectangle as a restored window.
static QRect getConsoleFrame(ConsoleWindow *window) {
  if (!(window->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)))
    return window->frameGeometry();
  return window->normalGeometry().marginsAdded(getFrameMargins(window));
}

static void saveConsoleKey(Persistent *store, const char *key, int value) {
  char text[12];
  std::snprintf(text, sizeof text, "%i", value);
  savePersistent(store, "Console", key, text);
}

void freeConsole(Console *console) {
  if (!console) return;
  QRect r = console->system ? getConsoleFrame(console->system->window) : QRect();
  if (console->store && r.isValid()) {
    if (Diag)
      std::printf("Console save position: %ld,%ld %ld,%ld\n", static_cast<long>(r.left()),
                  static_cast<long>(r.top()), static_cast<long>(r.right()),
                  static_cast<long>(r.bottom()));
    if (!isWindowPlacedByDesktop()) { // the desktop tells nothing of where it put it
      saveConsoleKey(console->store, "ConLeft", r.left());
      saveConsoleKey(console->store, "ConTop", r.top());
    }
    saveConsoleKey(console->store, "ConWidth", r.right() - r.left() + 1);
    saveConsoleKey(console->store, "ConDepth", r.bottom() - r.top() + 1);
  }
  freeConsoleParts(console);
}

void quietConsoleOutput(bool quiet) {
  std::fflush(stdout);
  if (quiet && quietedOutput < 0) {
    int none = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (none < 0) return;
    quietedOutput = fcntl(1, F_DUPFD_CLOEXEC, 3);
    if (quietedOutput >= 0) dup2(none, 1);
    close(none);
  } else if (!quiet && quietedOutput >= 0) {
    dup2(quietedOutput, 1);
    close(quietedOutput);
    quietedOutput = -1;
  }
}
