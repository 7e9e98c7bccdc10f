// Running skylumen-cli as a program and the pictures its tests work on.
#pragma once

#include "RunProgram.h"
#include "TestSupport.h"

#include "foundation/Utility.h"
#include "image/Codec.h"
#include "image/Image.h"
#include "still/Exif.h"
#include "still/Still.h"
#include "still/StillLoad.h"
#include "still/StillWrite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// What a program run gave: its exit status and its two output streams.
struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs program argv[0] with the arguments, both outputs captured apart
// through files in dir.
inline RunResult runCaptured(const std::string &dir, const std::vector<std::string> &argv) {
  RunResult r;
  std::string outPath = dir + "/.run-out", errPath = dir + "/.run-err";
  pid_t pid = fork();
  if (pid == 0) {
    int in = open("/dev/null", O_RDONLY);
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    std::vector<char *> args;
    for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  int wstatus = 0;
  if (pid > 0 && waitpid(pid, &wstatus, 0) == pid && WIFEXITED(wstatus))
    r.status = WEXITSTATUS(wstatus);
  r.out = readWholeFile(outPath);
  r.err = readWholeFile(errPath);
  unlink(outPath.c_str());
  unlink(errPath.c_str());
  return r;
}

// Runs skylumen-cli with the arguments in dir.
inline RunResult runCli(const std::string &dir, std::vector<std::string> args) {
  args.insert(args.begin(), SKYLUMEN_CLI);
  return runCaptured(dir, args);
}

// The starter panorama delivered with the program, and the small one.
inline std::string starterPath() {
  return std::string(SKY_SOURCE_DIR) + "/data/Skylumen_starter.jpg";
}
inline std::string startminiPath() {
  return std::string(SKY_SOURCE_DIR) + "/data/Skylumen_startmini.jpg";
}

// A still loaded from path, or null.
inline Still *loadTestStill(const std::string &path) {
  Still *still = makeStill(nullptr);
  if (loadStillFromFile(still, path.c_str(), false, false, nullptr) != 0) {
    freeStill(still);
    return nullptr;
  }
  return still;
}

// Loads the still at path and expects a full sphere of x by y pels.
inline void expectFullSphereFile(const std::string &path, uint32_t x, uint32_t y) {
  Still *still = loadTestStill(path);
  ASSERT_NE(still, nullptr);
  EXPECT_EQ(still->image->x, x);
  EXPECT_EQ(still->image->y, y);
  EXPECT_TRUE(isStillFullSphere(still));
  freeStill(still);
}

// An image of x by y opaque pels coloured by colour(i, j) as 0xRRGGBB.
inline Image *makeTestImage(uint32_t x, uint32_t y,
                            const std::function<uint32_t(uint32_t, uint32_t)> &colour) {
  int rc = 0;
  Image *image = makeImage(nullptr, &rc, TRGB32, x, y);
  for (uint32_t j = 0; j < y; j++)
    for (uint32_t i = 0; i < x; i++) {
      uint8_t *p = getImagePel(image, i, j);
      uint32_t c = colour(i, j);
      p[0] = 0;
      p[1] = static_cast<uint8_t>(c >> 16);
      p[2] = static_cast<uint8_t>(c >> 8);
      p[3] = static_cast<uint8_t>(c);
    }
  return image;
}

// Writes a JPEG photograph of the image with a 35 mm-equivalent focal
// length (and the camera position when lat is a number) at path.
inline bool writeTestPhoto(const std::string &path, Image *image, double focal35, double lat = NAN,
                           double lon = NAN) {
  Exif *exif = makeExif(nullptr, static_cast<int>(image->x), static_cast<int>(image->y), nullptr);
  setExifNumber(exif, META_FOCAL35, focal35);
  Still *still = makeStill(nullptr);
  bool good = initStillFromImage(still, image, exif, nullptr) == 0;
  still->LatLon = {lat, lon};
  good = good && writeStillFile(still, path.c_str()) == 0;
  freeStill(still);
  return good;
}

// A 3:2 photograph, red on the left half and blue on the right, 50 mm.
inline std::string writeHalvesPhoto(const std::string &dir) {
  std::string path = dir + "/photo.jpg";
  Image *image =
      makeTestImage(300, 200, [](uint32_t i, uint32_t) { return i < 150 ? 0xD02020u : 0x2020D0u; });
  EXPECT_TRUE(writeTestPhoto(path, image, 50));
  return path;
}

// The mean colour (0xRRGGBB per channel) of a block of pels.
inline uint32_t getBlockColour(const Image *image, uint32_t i0, uint32_t j0, uint32_t n) {
  uint32_t sum[3] = {0, 0, 0};
  for (uint32_t j = j0; j < j0 + n; j++)
    for (uint32_t i = i0; i < i0 + n; i++)
      for (int k = 0; k < 3; k++) sum[k] += getImagePel(image, i, j)[k + 1];
  uint32_t c = 0;
  for (int k = 0; k < 3; k++) c = (c << 8) | (sum[k] / (n * n));
  return c;
}

// The bytes of a JPEG file from its first SOS marker to the end.
inline std::string getScanBytes(const std::string &bytes) {
  size_t p = 2;
  while (p + 4 <= bytes.size() && static_cast<uint8_t>(bytes[p]) == 0xFF) {
    uint8_t marker = static_cast<uint8_t>(bytes[p + 1]);
    if (marker == 0xDA) return bytes.substr(p);
    size_t length = (static_cast<uint8_t>(bytes[p + 2]) << 8) | static_cast<uint8_t>(bytes[p + 3]);
    p += 2 + length;
  }
  return "";
}

// One tag of a file as exiftool prints it in plain numbers (-n -s3), with
// the line end cut; empty when exiftool is missing or the tag is absent.
inline std::string getExiftoolValue(const std::string &path, const std::string &tag) {
  std::string out;
  runProgram({"exiftool", "-n", "-s3", "-" + tag, path}, &out);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// Runs a Python check over the text in path: the exit status of script,
// which finds the text on its standard input.
inline int runPythonCheck(const std::string &path, const std::string &script) {
  std::string out;
  return runProgram({"python3", "-c", script}, readWholeFile(path), &out);
}

// The names in dir that are not the given files: left-over temporaries.
inline std::vector<std::string> listOtherFiles(const std::string &dir,
                                               const std::vector<std::string> &known) {
  std::vector<std::string> others;
  for (const auto &entry : std::filesystem::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    bool isKnown = name.rfind(".run-", 0) == 0;
    for (const std::string &k : known) isKnown = isKnown || name == k;
    if (!isKnown) others.push_back(name);
  }
  return others;
}
