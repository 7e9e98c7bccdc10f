// The thumbnailer run as a file manager runs it: installed into a scratch
// prefix with cmake --install, its entry read from
// share/thumbnailers/skylumen.thumbnailer, the %i, %o and %s of its Exec line
// filled in, and the command run with the prefix's programs on the path.
#include "CliFixtures.h"
#include "DirectionSphere.h"
#include "ExifSegment.h"
#include "MakeHeif.h"

#include <fstream>
#include <map>
#include <sstream>

namespace {

// The installed entry: its keys, and the prefix it was installed in.
struct Thumbnailer {
  std::string prefix;
  std::map<std::string, std::string> keys;
};

// Installs the build's programs and files into a scratch prefix, once per
// run of the tests, and reads the thumbnailer entry installed there.
const Thumbnailer &getInstalledThumbnailer() {
  static const Thumbnailer installed = [] {
    Thumbnailer t;
    t.prefix = std::string(SKY_BINARY_DIR) + "/testtmp/CliThumbnail-prefix";
    std::filesystem::remove_all(t.prefix);
    std::string out;
    int rc = runProgram(
        {"cmake", "--install", SKY_BINARY_DIR, "--prefix", t.prefix, "--component", "skylumen"}, "",
        &out);
    EXPECT_EQ(rc, 0) << out;
    std::ifstream entry(t.prefix + "/share/thumbnailers/skylumen.thumbnailer");
    std::string line, group;
    while (std::getline(entry, line)) {
      if (!line.empty() && line[0] == '[') group = line;
      size_t eq = line.find('=');
      if (group == "[Thumbnailer Entry]" && eq != std::string::npos)
        t.keys[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return t;
  }();
  return installed;
}

// What one run of the thumbnailer gave.
struct ThumbnailRun {
  int status = -1;
  std::string err;
  long peakKB = 0; // the largest resident memory it had, KB
};

// The Exec line's words with %i, %o and %s filled in (%% is a %).
std::vector<std::string> fillExecLine(const std::string &exec, const std::string &in,
                                      const std::string &out, int size) {
  std::vector<std::string> words;
  std::istringstream split(exec);
  for (std::string word; split >> word;) {
    std::string filled;
    for (size_t i = 0; i < word.size(); i++) {
      char code = i + 1 < word.size() && word[i] == '%' ? word[++i] : 0;
      if (code == 'i')
        filled += in;
      else if (code == 'o')
        filled += out;
      else if (code == 's')
        filled += std::to_string(size);
      else
        filled += code ? std::string(1, code) : std::string(1, word[i]);
    }
    words.push_back(filled);
  }
  return words;
}

// Starts a command, waits for it and writes the largest resident memory
// it had, in KB, to the file named first; exits as the command did. A
// process forked from a small one counts little of its parent's memory,
// which a child of the test itself would count whole.
const char PEAK_RUNNER[] =
    "import os, resource, sys\n"
    "pid = os.fork()\n"
    "if pid == 0:\n"
    "    os.execvp(sys.argv[2], sys.argv[2:])\n"
    "status = os.waitpid(pid, 0)[1]\n"
    "open(sys.argv[1], 'w').write(str(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss))\n"
    "sys.exit(os.waitstatus_to_exitcode(status))\n";

// Runs the installed thumbnailer for the picture at in, as a file manager
// asking for a thumbnail of that size at out does, with the prefix's
// programs first on the path.
ThumbnailRun runThumbnailer(const std::string &in, const std::string &out, int size) {
  const Thumbnailer &t = getInstalledThumbnailer();
  std::string path = t.prefix + "/bin:" + std::string(getenv("PATH") ? getenv("PATH") : "");
  std::vector<std::string> argv = {"env", "PATH=" + path, "python3",
                                   "-c",  PEAK_RUNNER,    out + ".peak"};
  for (const std::string &w : fillExecLine(t.keys.at("Exec"), in, out, size)) argv.push_back(w);
  RunResult r = runCaptured(out.substr(0, out.rfind('/')), argv);
  ThumbnailRun run;
  run.status = r.status;
  run.err = r.err;
  run.peakKB = std::atol(readWholeFile(out + ".peak").c_str());
  return run;
}

Image *loadThumbnail(const std::string &path) {
  Image *image = nullptr;
  testing::internal::CaptureStdout();
  loadImageFromFile(&image, path.c_str(), false, nullptr);
  testing::internal::GetCapturedStdout();
  return image;
}

// The direction (longitude, latitude) a direction-sphere pel of a view
// shows; false for a colour that is no direction.
bool readPelDirection(const Image *image, uint32_t i, uint32_t j, double *lon, double *lat) {
  const uint8_t *p = getImagePel(image, i, j);
  return readDirectionColour(p[1], p[2], p[3], lon, lat);
}

// An 800 x 600 photograph in four coloured quarters, red top left, with
// the Exif Orientation given (1: stored upright).
std::string makeQuartersPhoto(double orientation) {
  std::string jpeg = encodeJpeg(800, 600, 3, JCS_RGB, 92, [](int r, unsigned char *s) {
    for (int i = 0; i < 800; i++, s += 3) {
      bool top = r < 300, left = i < 400;
      s[0] = top && left ? 220 : 30;
      s[1] = top && !left ? 220 : 30;
      s[2] = !top ? 220 : 30;
    }
  });
  std::string exif = makeExifSegment(
      800, 600, [orientation](Exif *e) { setExifNumber(e, META_ORIENTATION, orientation); });
  return insertAfterSoi(jpeg, exif);
}

// The colour of the pel at fractions (fx, fy) of the picture from its top
// left, as 0xRRGGBB with each component rounded to its nearest of 30 and
// 220.
uint32_t getQuarterColour(const Image *image, double fx, double fy) {
  const uint8_t *p = getImagePel(image, uint32_t(fx * image->x), uint32_t((1 - fy) * image->y));
  uint32_t c = 0;
  for (int k = 1; k < 4; k++) c = c << 8 | (p[k] > 125 ? 220u : 30u);
  return c;
}

} // namespace

TEST(Thumbnail, EntryOffersThePictureTypes) {
  const Thumbnailer &t = getInstalledThumbnailer();
  ASSERT_EQ(t.keys.count("Exec"), 1u);
  EXPECT_EQ(t.keys.at("TryExec"), "skylumen-cli");
  EXPECT_TRUE(haveProgram((t.prefix + "/bin/" + t.keys.at("TryExec")).c_str()));
  for (const char *code : {"%i", "%o", "%s"})
    EXPECT_NE(t.keys.at("Exec").find(code), std::string::npos) << code;
  EXPECT_EQ(t.keys.at("MimeType"),
            "image/jpeg;image/png;image/tiff;image/webp;image/heic;image/heif;image/avif;");
}

// A panorama gives a view of it, 4:3, looking where its initial view looks;
// a photograph its own shape, upright; a small picture its own size.
TEST(Thumbnail, PanoramasGiveAViewAndPicturesTheirShape) {
  std::string dir = makeScratchDir();
  ASSERT_TRUE(writeWholeFile(dir + "/pano.jpg", makeDirectionSphereJpeg(4096)));
  ASSERT_TRUE(writeWholeFile(dir + "/photo.jpg", makeQuartersPhoto(1)));
  ASSERT_TRUE(writeWholeFile(dir + "/portrait.jpg", makeQuartersPhoto(6)));
  Image *small = makeTestImage(100, 50, [](uint32_t i, uint32_t) { return i * 2u << 16; });
  ASSERT_EQ(writeImageFile(small, PT_PNG, (dir + "/small.png").c_str()), 0);
  freeImage(small);
  std::vector<std::string> pictures = {"pano.jpg", "photo.jpg", "portrait.jpg", "small.png"};
  if (haveProgram("heif-enc"))
    pictures.push_back(getPathFileName(encodeHeif(dir + "/pano.jpg", kHeifKinds[0]).c_str()));
  const std::map<std::string, std::pair<uint32_t, uint32_t>> sizes = {{"pano.jpg", {256, 192}},
                                                                      {"pano.heic", {256, 192}},
                                                                      {"photo.jpg", {256, 192}},
                                                                      {"portrait.jpg", {192, 256}},
                                                                      {"small.png", {100, 50}}};
  for (const std::string &name : pictures) {
    SCOPED_TRACE(name);
    std::string out = dir + "/" + name + ".png";
    ThumbnailRun run = runThumbnailer(dir + "/" + name, out, 256);
    ASSERT_EQ(run.status, 0) << run.err;
    Image *thumb = loadThumbnail(out);
    ASSERT_NE(thumb, nullptr);
    EXPECT_EQ(thumb->x, sizes.at(name).first);
    EXPECT_EQ(thumb->y, sizes.at(name).second);
    if (name.rfind("pano", 0) == 0) {
      double lon = 0, lat = 0;
      ASSERT_TRUE(readPelDirection(thumb, 128, 96, &lon, &lat));
      EXPECT_LT(getDirectionDistance(lon, lat, 0, 0), 1.5);
      ASSERT_TRUE(readPelDirection(thumb, 255, 96, &lon, &lat)); // 45 degrees right
      EXPECT_LT(getDirectionDistance(lon, lat, 45, 0), 1.5);
    }
    // The red quarter is at the top left of the photograph as stored, and
    // at the top right of the portrait turned upright.
    if (name == "photo.jpg") {
      EXPECT_EQ(getQuarterColour(thumb, 0.25, 0.25), 0xDC1E1Eu);
    } else if (name == "portrait.jpg") {
      EXPECT_EQ(getQuarterColour(thumb, 0.75, 0.25), 0xDC1E1Eu);
    }
    freeImage(thumb);
  }
}

// A 65000 x 32500 panorama (8.5 GB of pels, 132 MB even at the 1/8 the
// JPEG library can decode to) is thumbnailed holding only a reduced copy:
// its file, some tens of MB, is most of the memory the run takes.
TEST(Thumbnail, HugePanoramaTakesLittleMemory) {
  std::string dir = makeScratchDir();
  const int w = 65000, h = 32500, bands = (h + 15) / 16;
  JpegRowFunction sky = [](int, unsigned char *s) {
    for (int i = 0; i < w; i++, s += 3) s[0] = 110, s[1] = 150, s[2] = 210;
  };
  JpegRowFunction horizon = [](int, unsigned char *s) {
    for (int i = 0; i < w; i++, s += 3) {
      double a = 6.283185307179586 * i / w;
      s[0] = (unsigned char)(128 + 90 * std::cos(a)), s[1] = 120,
      s[2] = (unsigned char)(128 + 90 * std::sin(a));
    }
  };
  JpegRowFunction ground = [](int, unsigned char *s) {
    for (int i = 0; i < w; i++, s += 3) s[0] = 70, s[1] = 90, s[2] = 40;
  };
  std::string jpeg = makeBandedJpeg(w, h, {sky, horizon, ground}, [](int k) {
    return k < bands * 9 / 20 ? 0 : k < bands * 11 / 20 ? 1 : 2;
  });
  std::string path = dir + "/huge.jpg";
  ASSERT_TRUE(writeWholeFile(path, jpeg));
  ThumbnailRun run = runThumbnailer(path, dir + "/huge.png", 256);
  ASSERT_EQ(run.status, 0) << run.err;
  Image *thumb = loadThumbnail(dir + "/huge.png");
  ASSERT_NE(thumb, nullptr);
  EXPECT_EQ(thumb->x, 256u); // a view: the picture was taken for a panorama
  EXPECT_EQ(thumb->y, 192u);
  freeImage(thumb);
  long fileKB = long(jpeg.size() / 1024);
  EXPECT_LT(run.peakKB, fileKB + 96 * 1024) << "file " << fileKB << " KB";
}
