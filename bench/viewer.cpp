// The viewer as a person meets it, on an 8192 x 4096 panorama of about 30 MB:
//
// StartToFirstFrame: Skylumen64 (offscreen) from process start to its first
// drawn frame of the picture, against `skylumen-cli info` on the same file in
// the same iteration (the load alone): "viewer ms", "info ms", "overhead ms"
// (goal: at most 150) and "ratio" (the viewer writes its log, which tells the
// moment of its first frame); "peak MB" is the viewer's peak resident
// memory, against "budget MB", the pels, the file and two canvases plus 80 MB.
//
// Tick: one drawing of that panorama in a 1920 x 1080 window at full
// resolution (render, overlays, status, the canvas handed to the screen),
// through the viewer's own redraw, 60 times at as many stances: "median ms"
// and "p95 ms" (goal: within one 43 ms tick), against the rendering alone
// ("render median ms", "ratio").
#include "app/AppBase.h"
#include "app/AppViews.h"
#include "app/Application.h"
#include "app/commands/Commands.h"
#include "app/commands/WinClient.h"
#include "foundation/Persistent.h"
#include "foundation/Utility.h"
#include "shell/Canvas.h"
#include "shell/SysOrg.h"
#include "shell/Window.h"
#include "view/PanView.h"
#include "view/Render.h"

#include <QApplication>
#include <QMainWindow>
#include <QMouseEvent>
#include <QWidget>
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

const int PANO_X = 8192, PANO_Y = 4096;
const int WINDOW_X = 1920, WINDOW_Y = 1080;

std::string benchFolder() {
  static std::string folder;
  if (!folder.empty()) return folder;
  char pattern[] = "/tmp/skylumen-bench-viewer-XXXXXX";
  folder = mkdtemp(pattern) ? pattern : "/tmp";
  return folder;
}

// A panorama with the texture of a photograph (detail in every block), its
// edges meeting and its bottom row plain, so the viewer takes it for a
// sphere. Made once per run.
std::string getPanorama() {
  static std::string path;
  if (!path.empty()) return path;
  std::vector<unsigned char> rgb(static_cast<size_t>(PANO_X) * PANO_Y * 3);
  uint32_t seed = 12345;
  for (int y = 0; y < PANO_Y; y++) {
    unsigned char *row = rgb.data() + static_cast<size_t>(y) * PANO_X * 3;
    for (int x = 0; x < PANO_X; x++) {
      seed = seed * 1664525u + 1013904223u;
      int noise = static_cast<int>(seed >> 26) - 32;
      double wave = 60 * std::sin(x * 0.013) * std::cos(y * 0.021);
      for (int c = 0; c < 3; c++)
        row[3 * x + c] = static_cast<unsigned char>(
            std::clamp(static_cast<int>(110 + 30 * c + wave + noise * (1 + c) / 2), 0, 255));
    }
    std::memcpy(row + (PANO_X - 1) * 3, row, 3);
    if (y == PANO_Y - 1) std::memset(row, 70, static_cast<size_t>(PANO_X) * 3);
  }
  tjhandle tj = tjInitCompress();
  unsigned char *jpeg = nullptr;
  unsigned long size = 0;
  tjCompress2(tj, rgb.data(), PANO_X, 0, PANO_Y, TJPF_RGB, &jpeg, &size, TJSAMP_420, 90, 0);
  path = benchFolder() + "/panorama.jpg";
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<char *>(jpeg), static_cast<std::streamsize>(size));
  tjFree(jpeg);
  tjDestroy(tj);
  return path;
}

double fileMegabytes(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_size / 1048576.0 : 0;
}

// A program started with its standard output on a pipe.
struct Child {
  pid_t pid = -1;
  int out = -1;
};

Child spawn(const std::vector<std::string> &argv, const char *folder) {
  int pipes[2];
  Child child;
  if (pipe(pipes) != 0) return child;
  child.pid = fork();
  if (child.pid == 0) {
    dup2(pipes[1], 1);
    dup2(open("/dev/null", O_WRONLY), 2);
    close(pipes[0]);
    close(pipes[1]);
    if (folder && chdir(folder) != 0) _exit(126);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::vector<char *> args;
    for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  close(pipes[1]);
  child.out = pipes[0];
  return child;
}

// Reads the child's output until a line holds text (or it ends).
bool waitForText(Child &child, const char *text) {
  std::string seen;
  char buffer[4096];
  for (;;) {
    struct pollfd p = {child.out, POLLIN, 0};
    if (poll(&p, 1, 60000) <= 0) return false;
    ssize_t n = read(child.out, buffer, sizeof buffer);
    if (n <= 0) return false;
    seen.append(buffer, static_cast<size_t>(n));
    if (seen.find(text) != std::string::npos) return true;
    if (seen.size() > 65536) seen.erase(0, seen.size() - 1024);
  }
}

// Waits until the log beside the viewer holds the text.
bool waitForLogLine(const std::string &viewer, const char *text) {
  std::string log = viewer.substr(0, viewer.rfind('/')) + "/Skylumen-log.txt";
  for (double end = getPreciseSeconds() + 60; getPreciseSeconds() < end; usleep(2000)) {
    std::ifstream in(log);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (all.find(text) != std::string::npos) return true;
  }
  return false;
}

// The child's peak resident memory, megabytes.
double peakMegabytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024;
  return 0;
}

void end(Child &child, bool kill) {
  if (kill) ::kill(child.pid, SIGKILL);
  int status;
  waitpid(child.pid, &status, 0);
  close(child.out);
}

// A program folder with the viewer in it, so its settings stay there.
std::string viewerCopy() {
  std::string folder = benchFolder() + "/program";
  mkdir(folder.c_str(), 0700);
  std::string viewer = folder + "/Skylumen64";
  unlink(viewer.c_str());
  unlink((folder + "/Skylumen.ini").c_str());
  unlink((folder + "/Skylumen-log.txt").c_str());
  if (link(SKYLUMEN_VIEWER, viewer.c_str()) != 0) {
    std::ifstream in(SKYLUMEN_VIEWER, std::ios::binary);
    std::ofstream(viewer, std::ios::binary) << in.rdbuf();
    chmod(viewer.c_str(), 0755);
  }
  return viewer;
}

void BM_StartToFirstFrame(benchmark::State &state) {
  std::string pano = getPanorama();
  double viewerMs = 0, infoMs = 0, peak = 0;
  for (auto _ : state) {
    double t0 = getPreciseSeconds();
    Child info = spawn({SKYLUMEN_CLI, "info", pano}, nullptr);
    waitForText(info, "\x01"); // reads to the end
    end(info, false);
    double t1 = getPreciseSeconds();
    std::string viewer = viewerCopy();
    double t2 = getPreciseSeconds();
    Child shown = spawn({viewer, "-logextra", pano}, nullptr);
    bool drawn = waitForLogLine(viewer, "drawAppPanViews drawfirst");
    double t3 = getPreciseSeconds();
    peak = std::max(peak, peakMegabytes(shown.pid));
    end(shown, true);
    if (!drawn) state.SkipWithError("the viewer drew no frame");
    infoMs += (t1 - t0) * 1000;
    viewerMs += (t3 - t2) * 1000;
    state.SetIterationTime(t3 - t2);
  }
  double n = static_cast<double>(state.iterations());
  double canvas = WINDOW_X * WINDOW_Y * 4 / 1048576.0;
  state.counters["viewer ms"] = viewerMs / n;
  state.counters["info ms"] = infoMs / n;
  state.counters["overhead ms"] = (viewerMs - infoMs) / n;
  state.counters["ratio"] = viewerMs / infoMs;
  state.counters["peak MB"] = peak;
  state.counters["budget MB"] =
      PANO_X * static_cast<double>(PANO_Y) * 4 / 1048576 + fileMegabytes(pano) + 2 * canvas + 80;
  state.counters["file MB"] = fileMegabytes(pano);
}
BENCHMARK(BM_StartToFirstFrame)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// --- The tick, in this process ---

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double percentile95(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(std::ceil(v.size() * 0.95)) - 1)];
}

void pump(int ms) {
  double end = getPreciseSeconds() + ms / 1000.0;
  while (getPreciseSeconds() < end) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// A viewer made in this process, showing the panorama in a 1920 x 1080
// window.
PanView *openTickViewer() {
  static PanView *view = nullptr;
  if (view) return view;
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static int argc = 1;
  static char name[] = "bench_viewer";
  static char *argv[] = {name, nullptr};
  new QApplication(argc, argv);
  std::string program = benchFolder() + "/inprocess";
  mkdir(program.c_str(), 0700);
  std::string pano = getPanorama();
  SysOrg *org = makeSysOrg(nullptr, pano.c_str());
  setSysOrgFolders(org, (program + "/Skylumen64").c_str());
  setupSysOrg(org);
  installAppWindows();
  AppBase *app = makeAppBase(org);
  view = app->views;
  for (int i = 0; i < 600 && !(view->still && !view->load.loadjob); i++) pump(50);
  pump(200);
  QWidget *frame = getWindowHandle(view->window);
  frame->resize(WINDOW_X, WINDOW_Y + (frame->height() - view->window->canvas->height));
  pump(200);
  return view;
}

void BM_Tick(benchmark::State &state) {
  PanView *view = openTickViewer();
  QWidget *client = static_cast<QMainWindow *>(getWindowHandle(view->window))->centralWidget();
  std::vector<double> ticks, renders;
  int32_t step = 0;
  for (auto _ : state) {
    for (int i = 0; i < 60; i++) {
      view->stance.yaw = -180 + 6 * i;
      view->stance.pitch = 30 * std::sin(i * 0.3);
      view->drawn = 0;
      double t0 = getPreciseSeconds();
      redrawAppPanViews(view->appbase, view);
      client->repaint();
      double t1 = getPreciseSeconds();
      ticks.push_back((t1 - t0) * 1000);
      renders.push_back(view->drawtime * 1000);
      step = std::max(step, view->pelstep);
    }
  }
  state.counters["median ms"] = median(ticks);
  state.counters["p95 ms"] = percentile95(ticks);
  state.counters["render median ms"] = median(renders);
  state.counters["ratio"] = median(ticks) / median(renders);
  state.counters["canvas x"] = view->window->canvas->width;
  state.counters["canvas y"] = view->window->canvas->height;
  state.counters["pelstep"] = step;
}
BENCHMARK(BM_Tick)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

namespace {

// Gives the viewer's window a client area of w x h pels.
void resizeTickViewer(PanView *view, int w, int h) {
  QWidget *frame = getWindowHandle(view->window);
  for (int i = 0; i < 3 && (view->window->canvas->width != w || view->window->canvas->height != h);
       i++) {
    frame->resize(w + (frame->width() - view->window->canvas->width),
                  h + (frame->height() - view->window->canvas->height));
    pump(200);
  }
}

// A drag across the panorama through the window's own events, in a window
// of 1920 x 1080 or 3840 x 2160: the frame time from each mouse move to the
// end of the drawing that shows it and its paint, 60 moves; "median ms" and
// "p95 ms" (goals: the 95th percentile within a 60 Hz display's 16.7 ms at
// 1920 x 1080, 33 ms at 3840 x 2160), against the rendering alone ("render
// median ms").
void BM_DragLatency(benchmark::State &state) {
  PanView *view = openTickViewer();
  int w = int(state.range(0)), h = int(state.range(1));
  resizeTickViewer(view, w, h);
  QWidget *client = static_cast<QMainWindow *>(getWindowHandle(view->window))->centralWidget();
  std::vector<double> latencies, renders;
  int32_t step = 0;
  for (auto _ : state) {
    QPointF at(w * 0.3, h * 0.45);
    QCoreApplication::postEvent(client, new QMouseEvent(QEvent::MouseButtonPress, at,
                                                        client->mapToGlobal(at), Qt::LeftButton,
                                                        Qt::LeftButton, Qt::NoModifier));
    pump(100);
    for (int i = 1; i <= 60; i++) {
      QPointF to(at.x() + w * 0.005 * i, at.y() + h * 0.003 * i);
      stance before = view->stance;
      double t0 = getPreciseSeconds();
      QCoreApplication::postEvent(client,
                                  new QMouseEvent(QEvent::MouseMove, to, client->mapToGlobal(to),
                                                  Qt::NoButton, Qt::LeftButton, Qt::NoModifier));
      while (isStanceEqual(&view->stance, &before) || !view->drawn ||
             !isStanceEqual(&view->drawnstance, &view->stance))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
      QCoreApplication::processEvents(); // the paint
      latencies.push_back((getPreciseSeconds() - t0) * 1000);
      renders.push_back(view->drawtime * 1000);
      step = std::max(step, view->pelstep);
    }
    QPointF end(at.x() + w * 0.3, at.y() + h * 0.18);
    QCoreApplication::postEvent(client, new QMouseEvent(QEvent::MouseButtonRelease, end,
                                                        client->mapToGlobal(end), Qt::LeftButton,
                                                        Qt::NoButton, Qt::NoModifier));
    pump(100);
  }
  state.counters["median ms"] = median(latencies);
  state.counters["p95 ms"] = percentile95(latencies);
  state.counters["render median ms"] = median(renders);
  state.counters["canvas x"] = view->window->canvas->width;
  state.counters["canvas y"] = view->window->canvas->height;
  state.counters["pelstep"] = step;
  resizeTickViewer(view, WINDOW_X, WINDOW_Y);
}
BENCHMARK(BM_DragLatency)
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

namespace {

// The window dragged across the desktop for two seconds (a move every
// 16 ms, as a desktop reports them), then left alone until the viewer is
// idle: the settings file is written once the move has ended, never at
// every step. Reports the writes during the drag and after it, and the
// longest time one move event took the window's thread.
void BM_WindowDragWrites(benchmark::State &state) {
  PanView *view = openTickViewer();
  QWidget *frame = getWindowHandle(view->window);
  long during = 0, after = 0;
  double longest = 0;
  for (auto _ : state) {
    QPoint at = frame->pos();
    long before = countPersistentWrites();
    double end = getPreciseSeconds() + 2;
    for (int i = 1; getPreciseSeconds() < end; i++) {
      double t0 = getPreciseSeconds();
      frame->move(at + QPoint(i % 200, i % 100));
      QCoreApplication::processEvents();
      longest = std::max(longest, (getPreciseSeconds() - t0) * 1000);
      pump(16);
    }
    during = countPersistentWrites() - before;
    while (!isAppIdle(view->appbase)) pump(10);
    after = countPersistentWrites() - before - during;
  }
  state.counters["writes during"] = static_cast<double>(during);
  state.counters["writes after"] = static_cast<double>(after);
  state.counters["longest move ms"] = longest;
}
BENCHMARK(BM_WindowDragWrites)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
