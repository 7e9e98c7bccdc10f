// Saving a large JPEG still after a geography change against copying the
// file: the picture data are copied, never re-encoded, so a save should cost
// about a copy. The copies run first; the save reports its time as a ratio
// to each ("per synced copy": a copy made as safely as the save, its bytes
// synced to the disk and renamed into place). A second measure, in a process
// of its own, gives the memory the load and the save take against the file
// plus the pels.
#include "foundation/File.h"
#include "foundation/Utility.h"
#include "still/Exif.h"
#include "still/Still.h"
#include "still/StillLoad.h"
#include "still/StillWrite.h"

#include "BenchFolder.h"

#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

const int WIDTH = 8192;
const int HEIGHT = 4096;

const std::string &getFolder() {
  return getBenchFolder("save");
}

// A camera-like 8192 x 4096 picture, fine texture at high quality with full
// chroma, so that the file is about 30 MB.
std::string encodeLargePicture() {
  std::vector<unsigned char> rgb(size_t(WIDTH) * HEIGHT * 3);
  uint32_t seed = 2024;
  for (int j = 0; j < HEIGHT; j++)
    for (int i = 0; i < WIDTH; i++) {
      seed = seed * 1664525u + 1013904223u;
      int noise = int((seed >> 16) % 41) - 20;
      unsigned char *p = &rgb[(size_t(j) * WIDTH + i) * 3];
      p[0] = uint8_t(std::clamp(100 + i / 64 + noise, 0, 255));
      p[1] = uint8_t(std::clamp(120 + j / 32 - noise / 2, 0, 255));
      p[2] = uint8_t(std::clamp(180 - j / 40 + noise, 0, 255));
    }
  tjhandle tj = tjInitCompress();
  unsigned char *jpeg = nullptr;
  unsigned long size = 0;
  tjCompress2(tj, rgb.data(), WIDTH, 0, HEIGHT, TJPF_RGB, &jpeg, &size, TJSAMP_444, 96, 0);
  std::string bytes(reinterpret_cast<char *>(jpeg), size);
  tjFree(jpeg);
  tjDestroy(tj);
  return bytes;
}

// The camera's Exif block as an APP1 segment.
std::string makeCameraExif() {
  Exif *exif = makeExif(nullptr, WIDTH, HEIGHT, nullptr);
  setExifString(exif, META_MAKE, "Bench camera");
  setExifString(exif, META_MODEL, "Model 30");
  setExifNumber(exif, META_FOCAL, 24);
  std::string path = getFolder() + "/exif.app1";
  File *file = makeFile(nullptr, path.c_str(), FILE_READWRITE);
  writeExifMetaFile(exif, file);
  freeFile(file);
  freeExif(exif);
  std::string segment(size_t(getFileSizeByName(path.c_str())), '\0');
  FILE *in = std::fopen(path.c_str(), "rb");
  size_t got = in ? std::fread(segment.data(), 1, segment.size(), in) : 0;
  if (in) std::fclose(in);
  segment.resize(got);
  return segment;
}

// The source picture, written once (in a child process, so that the
// encoder's memory never counts against the measures here); its path.
const std::string &getSourcePath() {
  static const std::string path = [] {
    std::string p = getFolder() + "/camera.jpg";
    pid_t pid = fork();
    if (pid == 0) {
      std::string jpeg = encodeLargePicture();
      std::string exif = makeCameraExif();
      jpeg = jpeg.substr(0, 2) + exif + jpeg.substr(2);
      _exit(writeBytesToFile(p.c_str(), jpeg.data(), int64_t(jpeg.size())) == int64_t(jpeg.size())
                ? 0
                : 1);
    }
    int status = 1;
    waitpid(pid, &status, 0);
    return p;
  }();
  return path;
}

double getSourceMB() {
  return double(getFileSizeByName(getSourcePath().c_str())) / 1048576;
}

// Seconds per copy, as measured by the copy benchmarks.
double copySeconds = 0, syncedCopySeconds = 0;

double getSecondsPerIteration(benchmark::State &state, double start) {
  return state.iterations() ? (getPreciseSeconds() - start) / double(state.iterations()) : 0;
}

void setRates(benchmark::State &state) {
  double bytes = double(getFileSizeByName(getSourcePath().c_str()));
  state.SetBytesProcessed(int64_t(double(state.iterations()) * bytes));
  state.counters["file MB"] = bytes / 1048576;
}

// Saves after a new bearing: Exif patched, picture data copied, the file
// built beside the target, synced and renamed over it.
void BM_SaveAfterGeographyChange(benchmark::State &state) {
  Still *still = makeStill(nullptr);
  if (loadStillFromFile(still, getSourcePath().c_str(), false, false, nullptr) != 0) {
    state.SkipWithError("load failed");
    freeStill(still);
    return;
  }
  std::string out = getFolder() + "/saved.jpg";
  int turn = 0;
  double start = getPreciseSeconds();
  for (auto _ : state) {
    setStillNumber(still, STN_BEAR, 10 + turn++ % 2);
    if (writeStillFile(still, out.c_str()) != 0) state.SkipWithError("save failed");
  }
  double seconds = getSecondsPerIteration(state, start);
  freeStill(still);
  setRates(state);
  if (copySeconds > 0) state.counters["per copy"] = seconds / copySeconds;
  if (syncedCopySeconds > 0) state.counters["per synced copy"] = seconds / syncedCopySeconds;
}

// The reference: copying the file in 1 MB pieces to a new file beside the
// target, with (as the save does) the bytes synced and the copy renamed
// over the target when sync is set.
void copyFile(benchmark::State &state, bool sync) {
  std::string out = getFolder() + "/copy.jpg", temp = out + ".part";
  std::vector<char> buffer(1 << 20);
  double start = getPreciseSeconds();
  for (auto _ : state) {
    int in = open(getSourcePath().c_str(), O_RDONLY);
    int to = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ssize_t n;
    bool good = in >= 0 && to >= 0;
    while (good && (n = read(in, buffer.data(), buffer.size())) > 0)
      good = write(to, buffer.data(), size_t(n)) == n;
    if (sync && good) good = fsync(to) == 0;
    if (in >= 0) close(in);
    if (to >= 0) close(to);
    if (!good || rename(temp.c_str(), out.c_str()) != 0) state.SkipWithError("copy failed");
  }
  (sync ? syncedCopySeconds : copySeconds) = getSecondsPerIteration(state, start);
  setRates(state);
}

void BM_CopyFileSynced(benchmark::State &state) {
  copyFile(state, true);
}

void BM_CopyFile(benchmark::State &state) {
  copyFile(state, false);
}

// A line of /proc/self/status, in MB.
double readStatusMB(const char *key) {
  FILE *f = std::fopen("/proc/self/status", "r");
  char line[256];
  double kb = -1;
  size_t n = std::strlen(key);
  while (f && std::fgets(line, sizeof line, f))
    if (std::strncmp(line, key, n) == 0) kb = std::atof(line + n + 1);
  if (f) std::fclose(f);
  return kb / 1024;
}

// Forgets the peak resident size so far (VmHWM), so that the next reading
// is the peak of what follows.
void resetPeakMemory() {
  int fd = open("/proc/self/clear_refs", O_WRONLY);
  if (fd >= 0) {
    ssize_t n = write(fd, "5", 1);
    (void)n;
    close(fd);
  }
}

// In a child process: resident memory at the start, the peak of the load,
// the resident memory once loaded, and the peak of the save, in MB.
struct MemoryFigures {
  double start, loadPeak, loaded, savePeak;
};

MemoryFigures measureInChild() {
  MemoryFigures m = {-1, -1, -1, -1};
  // The picture and the folder are made here, so that the child only loads
  // and saves (and leaves no folder of its own behind).
  const std::string &source = getSourcePath(), out = getFolder() + "/child.jpg";
  int fds[2];
  if (pipe(fds) != 0) return m;
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    MemoryFigures c;
    resetPeakMemory();
    c.start = readStatusMB("VmRSS:");
    Still *still = makeStill(nullptr);
    int rc = loadStillFromFile(still, source.c_str(), false, false, nullptr);
    c.loadPeak = readStatusMB("VmHWM:");
    c.loaded = readStatusMB("VmRSS:");
    resetPeakMemory();
    setStillNumber(still, STN_LAT, 46.5);
    setStillNumber(still, STN_LON, 7.8);
    if (rc == 0) rc = writeStillFile(still, out.c_str());
    c.savePeak = readStatusMB("VmHWM:");
    if (rc != 0) c.savePeak = -1;
    ssize_t n = write(fds[1], &c, sizeof c);
    (void)n;
    _exit(0);
  }
  close(fds[1]);
  if (pid > 0 && read(fds[0], &m, sizeof m) != ssize_t(sizeof m)) m = {-1, -1, -1, -1};
  close(fds[0]);
  int status = 0;
  if (pid > 0) waitpid(pid, &status, 0);
  return m;
}

// Memory the load and the save take, against the file plus the pels: the
// load holds both (the file is what the save copies); the save itself
// should add next to nothing.
void BM_SavePeakMemory(benchmark::State &state) {
  MemoryFigures m = {};
  for (auto _ : state) m = measureInChild();
  if (m.savePeak < 0) state.SkipWithError("measure failed");
  double pels = double(WIDTH) * HEIGHT * 4 / 1048576;
  state.counters["file MB"] = getSourceMB();
  state.counters["pels MB"] = pels;
  state.counters["load peak MB"] = m.loadPeak - m.start;
  state.counters["loaded MB"] = m.loaded - m.start;
  state.counters["save peak MB"] = m.savePeak - m.start;
  state.counters["save adds MB"] = m.savePeak - m.loaded;
  state.counters["peak/(file+pels)"] =
      (std::max(m.loadPeak, m.savePeak) - m.start) / (getSourceMB() + pels);
}

} // namespace

BENCHMARK(BM_SavePeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CopyFile)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_CopyFileSynced)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_SaveAfterGeographyChange)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
