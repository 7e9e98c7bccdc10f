// Writing PNG files, on a real photograph (the 1920 x 1080 Path of
// PhotoScene.h's package) and a 1920 x 1080 view of an 8192 x 4096
// panorama made of the photographic scene:
// - BM_EncodePng: our encoder (getImagePNG: LodePNG with libdeflate) against
//   BM_EncodeLibpng, libpng with its default settings, and
//   BM_EncodeLodePngDefault, LodePNG alone with its own deflate, on the same
//   pels: "ours/libpng" and "ours/lodepng" are our time over theirs; "size/magick" our file's size
//   over ImageMagick's default PNG of the same pels (`convert`).
// - BM_CliRenderPng: `skylumen-cli render -o view.png` against the same
//   render to JPEG, whole processes side by side: "png/jpg".
#include "image/PNG.h"
#include "foundation/Utility.h"

#include "BenchFolder.h"
#include "PhotoScene.h"

#include <benchmark/benchmark.h>
#include <lodepng.h>
#include <png.h>
#include <turbojpeg.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

const char *const PHOTO = "/usr/share/wallpapers/Path/contents/images/1920x1080.jpg";

// The photograph as an image (rows bottom-up); null when it is missing.
Image *getPhotoImage() {
  static Image *image = nullptr;
  if (image) return image;
  int w = 0, h = 0;
  std::vector<uint8_t> rgb = photoscene::readJpegRgb(PHOTO, &w, &h);
  if (rgb.empty()) return nullptr;
  image = makeImage(nullptr, nullptr, TRGB32, uint32_t(w), uint32_t(h));
  for (int j = 0; j < h; j++) {
    uint8_t *p = getImagePel(image, 0, uint32_t(h - 1 - j));
    for (int i = 0; i < w; i++, p += 4) {
      p[0] = 0;
      std::memcpy(p + 1, &rgb[(size_t(j) * w + i) * 3], 3);
    }
  }
  return image;
}

// Top-down RGB rows of the image.
std::vector<uint8_t> getRgbRows(const Image *image) {
  std::vector<uint8_t> rgb(size_t(image->x) * image->y * 3);
  for (uint32_t j = 0; j < image->y; j++) {
    const uint8_t *p = getImagePel(image, 0, image->y - 1 - j);
    for (uint32_t i = 0; i < image->x; i++, p += 4)
      std::memcpy(&rgb[(size_t(j) * image->x + i) * 3], p + 1, 3);
  }
  return rgb;
}

int64_t fileBytes(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? int64_t(st.st_size) : -1;
}

// ImageMagick's default PNG of the pels: its size in bytes, or -1.
int64_t getMagickPngBytes(const Image *image) {
  std::string folder = getBenchFolder("png");
  std::string ppm = folder + "/photo.ppm", png = folder + "/magick.png";
  std::vector<uint8_t> rgb = getRgbRows(image);
  FILE *f = std::fopen(ppm.c_str(), "wb");
  if (!f) return -1;
  std::fprintf(f, "P6 %u %u 255\n", image->x, image->y);
  std::fwrite(rgb.data(), 1, rgb.size(), f);
  std::fclose(f);
  std::string command = "convert '" + ppm + "' '" + png + "' 2>/dev/null";
  return std::system(command.c_str()) == 0 ? fileBytes(png) : -1;
}

double libpngSeconds;

// libpng with its default compression and filters, into memory.
void writeWithLibpng(const std::vector<uint8_t> &rgb, uint32_t w, uint32_t h,
                     std::vector<uint8_t> *out) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  out->clear();
  png_set_write_fn(
      png, out,
      [](png_structp p, png_bytep data, png_size_t n) {
        auto *v = static_cast<std::vector<uint8_t> *>(png_get_io_ptr(p));
        v->insert(v->end(), data, data + n);
      },
      nullptr);
  png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (uint32_t j = 0; j < h; j++)
    png_write_row(png, const_cast<png_bytep>(&rgb[size_t(j) * w * 3]));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
}

void BM_EncodeLibpng(benchmark::State &state) {
  Image *image = getPhotoImage();
  if (!image) {
    state.SkipWithError("no photograph: install plasma-workspace-wallpapers (make bench does)");
    return;
  }
  std::vector<uint8_t> rgb = getRgbRows(image), out;
  double total = 0;
  for (auto _ : state) {
    double start = getPreciseSeconds();
    writeWithLibpng(rgb, image->x, image->y, &out);
    total += getPreciseSeconds() - start;
  }
  libpngSeconds = total / double(state.iterations());
  state.counters["bytes"] = double(out.size());
}

double lodepngSeconds;

// LodePNG alone with its default settings and its own deflate: how the
// program wrote PNG files before it compressed with libdeflate.
void BM_EncodeLodePngDefault(benchmark::State &state) {
  Image *image = getPhotoImage();
  if (!image) {
    state.SkipWithError("no photograph: install plasma-workspace-wallpapers (make bench does)");
    return;
  }
  std::vector<uint8_t> rgba(size_t(image->x) * image->y * 4);
  for (uint32_t j = 0; j < image->y; j++) {
    const uint8_t *p = getImagePel(image, 0, image->y - 1 - j);
    for (uint32_t i = 0; i < image->x; i++, p += 4) {
      uint8_t *q = &rgba[(size_t(j) * image->x + i) * 4];
      q[0] = p[1];
      q[1] = p[2];
      q[2] = p[3];
      q[3] = uint8_t(255 - p[0]);
    }
  }
  double total = 0;
  size_t size = 0;
  for (auto _ : state) {
    unsigned char *png = nullptr;
    double start = getPreciseSeconds();
    if (lodepng_encode32(&png, &size, rgba.data(), image->x, image->y) != 0)
      state.SkipWithError("lodepng failed");
    total += getPreciseSeconds() - start;
    std::free(png);
  }
  lodepngSeconds = total / double(state.iterations());
  state.counters["bytes"] = double(size);
  if (libpngSeconds > 0) state.counters["lodepng/libpng"] = lodepngSeconds / libpngSeconds;
}

void BM_EncodePng(benchmark::State &state) {
  Image *image = getPhotoImage();
  if (!image) {
    state.SkipWithError("no photograph: install plasma-workspace-wallpapers (make bench does)");
    return;
  }
  double total = 0;
  int64_t length = 0;
  for (auto _ : state) {
    invalidateImage(image); // drops the bytes made last time
    double start = getPreciseSeconds();
    if (!getImagePNG(image, &length)) state.SkipWithError("encode failed");
    total += getPreciseSeconds() - start;
  }
  double ours = total / double(state.iterations());
  state.counters["bytes"] = double(length);
  if (libpngSeconds > 0) state.counters["ours/libpng"] = ours / libpngSeconds;
  if (lodepngSeconds > 0) state.counters["ours/lodepng"] = ours / lodepngSeconds;
  int64_t magick = getMagickPngBytes(image);
  if (magick > 0) state.counters["size/magick"] = double(length) / double(magick);
}

// The 8192 x 4096 panorama: the photographic scene doubled, as a JPEG.
const std::string &getPanoramaFile() {
  static std::string path;
  if (!path.empty()) return path;
  std::vector<uint8_t> scene = photoscene::makePhotoSceneRgb();
  if (scene.empty()) return path;
  const uint32_t w = 2 * photoscene::WIDTH, h = 2 * photoscene::HEIGHT;
  std::vector<uint8_t> rgb(size_t(w) * h * 3);
  for (uint32_t j = 0; j < h; j++)
    for (uint32_t i = 0; i < w; i++)
      std::memcpy(&rgb[(size_t(j) * w + i) * 3],
                  &scene[(size_t(j / 2) * photoscene::WIDTH + i / 2) * 3], 3);
  tjhandle tj = tjInitCompress();
  unsigned char *jpeg = nullptr;
  unsigned long size = 0;
  tjCompress2(tj, rgb.data(), int(w), 0, int(h), TJPF_RGB, &jpeg, &size, TJSAMP_420, 90, 0);
  std::string file = getBenchFolder("png") + "/panorama.jpg";
  writeBytesToFile(file.c_str(), jpeg, int64_t(size));
  tjFree(jpeg);
  tjDestroy(tj);
  path = file;
  return path;
}

// Seconds of one `skylumen-cli render` of a 1920 x 1080 view into out.
double renderWithCli(const std::string &out) {
  std::string command = std::string(SKYLUMEN_CLI) + " render '" + getPanoramaFile() +
                        "' --size 1920x1080 --yaw 20 --fov 100 -o '" + out + "' >/dev/null 2>&1";
  double start = getPreciseSeconds();
  int rc = std::system(command.c_str());
  return rc == 0 ? getPreciseSeconds() - start : -1;
}

void BM_CliRenderPng(benchmark::State &state) {
  if (getPanoramaFile().empty()) {
    state.SkipWithError("no photographs: install plasma-workspace-wallpapers (make bench does)");
    return;
  }
  std::string folder = getBenchFolder("png");
  double png = 0, jpg = 0;
  for (auto _ : state) {
    double a = renderWithCli(folder + "/view.jpg"), b = renderWithCli(folder + "/view.png");
    if (a < 0 || b < 0) state.SkipWithError("skylumen-cli render failed");
    jpg += a;
    png += b;
    state.SetIterationTime(b);
  }
  double n = double(state.iterations());
  state.counters["jpg ms"] = jpg / n * 1000;
  state.counters["png ms"] = png / n * 1000;
  state.counters["png/jpg"] = png / jpg;
  state.counters["png bytes"] = double(fileBytes(folder + "/view.png"));
}

} // namespace

BENCHMARK(BM_EncodeLibpng)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_EncodeLodePngDefault)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_EncodePng)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_CliRenderPng)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
