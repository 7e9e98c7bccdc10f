/*
 * Runs a private Xvfb server and drives it with the xdotool, xwd and convert command-line tools.
 * start must succeed first, because it sets this process's DISPLAY, which every tool run
 * afterwards inherits. Window lookups poll xdotool searches, and screenshots parse xwd's dump into
 * Screenshot's RGB rows.
 */
#include "XSession.h"

#include "RunProgram.h"
#include "TestSupport.h"

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>
#include <unistd.h>

static void pause(double seconds) {
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

bool XSession::start() {
  // Xvfb picks a free display and writes its number to our pipe.
  if (!server_.start({"Xvfb", "-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                      "-noreset"}))
    return false;
  // With -displayfd 1, Xvfb writes its display number to its standard output, which
  // BackgroundProgram keeps for readLine. An empty line means it gave none within 20 seconds.
  std::string number = server_.readLine(20);
  if (number.empty()) return false;
  display_ = ":" + number;
  setenv("DISPLAY", display_.c_str(), 1);
  return true;
}

void XSession::stop() {
  server_.stop();
}

std::string XSession::xdotool(const std::vector<std::string> &args) {
  std::vector<std::string> argv = {"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::string out;
  // The exit status is ignored, so a failed call looks like empty output.
  runProgram(argv, &out);
  return out;
}

std::vector<std::string> XSession::findWindows(const std::string &title) {
  std::istringstream lines(xdotool({"search", "--onlyvisible", "--name", title}));
  std::vector<std::string> ids;
  // xdotool prints one window id per line.
  for (std::string id; std::getline(lines, id);)
    if (!id.empty()) ids.push_back(id);
  return ids;
}

std::string XSession::waitForWindow(const std::string &title, double seconds) {
  // Only the pauses are counted, not the time each xdotool run takes. With seconds = 2 there are
  // at most 20 searches, and the real wait can run longer than 2 seconds.
  for (double waited = 0; waited < seconds; waited += 0.1) {
    std::vector<std::string> ids = findWindows(title);
    if (!ids.empty()) return ids.back();
    pause(0.1);
  }
  return "";
}

bool XSession::waitForNoWindow(const std::string &title, double seconds) {
  for (double waited = 0; waited < seconds; waited += 0.1) {
    if (findWindows(title).empty()) return true;
    pause(0.1);
  }
  return false;
}

std::string XSession::windowTitle(const std::string &id) {
  std::string name = xdotool({"getwindowname", id});
  while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
  return name;
}

static uint32_t readBig32(const std::string &b, size_t at) {
  return (uint32_t(uint8_t(b[at])) << 24) | (uint32_t(uint8_t(b[at + 1])) << 16) |
         (uint32_t(uint8_t(b[at + 2])) << 8) | uint32_t(uint8_t(b[at + 3]));
}

// An X window dump of a 24-bit TrueColor screen: a header of big-endian
// numbers, the colour map, then the pels.
static bool readXwd(const std::string &b, Screenshot *shot) {
  // The header fields read here end at byte 80.
  if (b.size() < 100) return false;
  uint32_t headerSize = readBig32(b, 0), width = readBig32(b, 16), height = readBig32(b, 20);
  uint32_t byteOrder = readBig32(b, 28), bitsPerPel = readBig32(b, 44);
  uint32_t bytesPerLine = readBig32(b, 48), colours = readBig32(b, 76);
  // Pels follow the header and one 12-byte colour map entry per colour. For example, a 100-byte
  // header with 256 colours puts them at byte 3172.
  size_t start = headerSize + static_cast<size_t>(colours) * 12;
  // Only 32-bit pels are read, and the dump must hold every row in full.
  if (bitsPerPel != 32 || b.size() < start + static_cast<size_t>(bytesPerLine) * height)
    return false;
  shot->width = static_cast<int>(width);
  shot->height = static_cast<int>(height);
  shot->rgb.resize(static_cast<size_t>(width) * height * 3);
  for (uint32_t y = 0; y < height; y++)
    for (uint32_t x = 0; x < width; x++) {
      const uint8_t *p =
          reinterpret_cast<const uint8_t *>(b.data()) + start + y * bytesPerLine + x * 4;
      uint8_t *out = shot->rgb.data() + (static_cast<size_t>(y) * width + x) * 3;
      // Least significant byte first: blue, green, red, unused.
      out[0] = byteOrder == 0 ? p[2] : p[1];
      out[1] = byteOrder == 0 ? p[1] : p[2];
      // With byte order 0 (least significant first) the bytes are blue, green, red, unused. With
      // any other value they are unused, red, green, blue, so red is p[1] and blue is p[3].
      out[2] = byteOrder == 0 ? p[0] : p[3];
    }
  return true;
}

bool XSession::screenshot(const std::string &id, Screenshot *shot) {
  std::string dump;
  if (runProgram({"xwd", "-id", id, "-silent"}, &dump) != 0) return false;
  return readXwd(dump, shot);
}

void XSession::savePng(const Screenshot &shot, const std::string &path) {
  // A binary PPM is written to convert's standard input. Its result is ignored.
  std::string ppm = "P6\n" + std::to_string(shot.width) + " " + std::to_string(shot.height) +
                    "\n255\n" + std::string(shot.rgb.begin(), shot.rgb.end());
  std::string out;
  runProgram({"convert", "ppm:-", path}, ppm, &out, true);
}

void XSession::key(const std::string &id, const std::string &keys) {
  // --sync waits until the focus has moved, so no keys go to another window. The keys are typed 50
  // ms apart.
  xdotool({"windowfocus", "--sync", id});
  xdotool({"key", "--delay", "50", keys});
}
