#include "image/Codec.h"

#include "CodecFixtures.h"
#include "MakeJpeg.h"
#include "RunProgram.h"
#include "TestSupport.h"
#include "foundation/Result.h"

#include "foundation/Diag.h"
#include "foundation/Memory.h"
#include "foundation/Utility.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <jpeglib.h>
#include <lodepng.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// A memAlloc copy of bytes, as the decoders take them.
uint8_t *makePacked(const std::string &bytes) {
  uint8_t *packed = static_cast<uint8_t *>(memAlloc(bytes.size() ? bytes.size() : 1));
  std::memcpy(packed, bytes.data(), bytes.size());
  return packed;
}

// The code of decoding bytes into a fresh image, and its console output.
int decodePacked(const std::string &bytes, std::string *printed = nullptr) {
  testing::internal::CaptureStdout();
  int rc = 0;
  Image *image =
      makeImageFromPacked(nullptr, &rc, makePacked(bytes), int64_t(bytes.size()), nullptr);
  std::string out = testing::internal::GetCapturedStdout();
  if (printed) *printed = out;
  EXPECT_EQ(image != nullptr, rc == 0);
  freeImage(image);
  return rc;
}

// Loads a file, capturing what is printed.
int loadFile(const std::string &path, bool useSRGB, Image **image, std::string *printed = nullptr) {
  testing::internal::CaptureStdout();
  int rc = loadImageFromFile(image, path.c_str(), useSRGB, nullptr);
  std::string out = testing::internal::GetCapturedStdout();
  if (printed) *printed = out;
  return rc;
}

int maxPelDifference(const Image *a, const Image *b) {
  int worst = 0;
  for (uint64_t k = 0; k < uint64_t(a->x) * a->y * 4; k++)
    worst = std::max(worst, std::abs(int(a->pels[k]) - int(b->pels[k])));
  return worst;
}

// A JPEG of w x h pels with n components in the given colour space, made
// with the library directly; component c of pel i is (i * 255 / (w - 1)) / (c + 1).
std::string makeLibraryJpeg(int w, int h, int n, J_COLOR_SPACE space) {
  return encodeJpeg(w, h, n, space, 100, [&](int, unsigned char *row) {
    for (int i = 0; i < w; i++)
      for (int c = 0; c < n; c++) row[size_t(i) * n + c] = uint8_t(i * 255 / (w - 1) / (c + 1));
  });
}

// The root mean square difference of two pictures' colours, on a scale of
// 0 to 1.
double getColourRmse(const Image *a, const Image *b) {
  double sum = 0;
  uint64_t count = uint64_t(a->x) * a->y;
  for (uint64_t k = 0; k < count; k++)
    for (int c = 1; c < 4; c++) {
      double d = (a->pels[k * 4 + c] - b->pels[k * 4 + c]) / 255.0;
      sum += d * d;
    }
  return std::sqrt(sum / double(count * 3));
}

// The CMYK samples (0 to 1) the device formula R = (1 - C)(1 - K) turns
// into the colour (0 to 1).
void getCmykOfColour(const double rgb[3], double cmyk[4]) {
  double most = std::max({rgb[0], rgb[1], rgb[2]});
  cmyk[3] = 1 - most;
  for (int c = 0; c < 3; c++) cmyk[c] = most > 0 ? 1 - rgb[c] / most : 0;
}

// The picture as a CMYK JPEG stored as CMYK or YCCK, the samples inverted
// as Adobe's writers store them and an APP14 segment written when adobe is
// set, plain samples and no APP14 segment otherwise.
std::string makeCmykJpeg(const Image *source, J_COLOR_SPACE stored, bool adobe) {
  int w = int(source->x), h = int(source->y);
  return encodeJpeg(
      w, h, 4, JCS_CMYK, 95,
      [&](int r, unsigned char *row) {
        for (int i = 0; i < w; i++) {
          const uint8_t *p = getImagePel(source, uint32_t(i), uint32_t(h - 1 - r));
          double rgb[3] = {p[1] / 255.0, p[2] / 255.0, p[3] / 255.0}, cmyk[4];
          getCmykOfColour(rgb, cmyk);
          for (int c = 0; c < 4; c++)
            row[i * 4 + c] = uint8_t(std::lround(255 * (adobe ? 1 - cmyk[c] : cmyk[c])));
        }
      },
      0,
      [&](jpeg_compress_struct *cinfo) {
        jpeg_set_colorspace(cinfo, stored);
        cinfo->write_Adobe_marker = adobe;
      });
}

// Fills a CLUT node of the swapping profile: the CMYK's colour by the device
// formula, red and blue exchanged, as encoded Lab.
int sampleSwappedCmyk(const cmsUInt16Number in[], cmsUInt16Number out[], void *cargo) {
  double c[4], rgb[3];
  for (int k = 0; k < 4; k++) c[k] = in[k] / 65535.0;
  for (int k = 0; k < 3; k++) rgb[2 - k] = (1 - c[k]) * (1 - c[3]);
  cmsCIELab lab;
  cmsDoTransform(static_cast<cmsHTRANSFORM>(cargo), rgb, &lab, 1);
  cmsFloat2LabEncoded(out, &lab);
  return 1;
}

// A CMYK output profile whose CMYK to Lab table gives each CMYK the colour
// of the device formula with red and blue exchanged, saved.
std::string makeSwappingCmykProfile() {
  cmsHPROFILE srgb = cmsCreate_sRGBProfile(), lab = cmsCreateLab4Profile(nullptr);
  cmsHTRANSFORM toLab =
      cmsCreateTransform(srgb, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
  cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
  cmsSetProfileVersion(profile, 4.3);
  cmsSetDeviceClass(profile, cmsSigOutputClass);
  cmsSetColorSpace(profile, cmsSigCmykData);
  cmsSetPCS(profile, cmsSigLabData);
  cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());
  // The table's form (A curves, CLUT, B curves) is the least a CMYK to Lab
  // table of a version 4 profile holds; the curves do nothing.
  cmsPipeline *table = cmsPipelineAlloc(nullptr, 4, 3);
  cmsStage *clut = cmsStageAllocCLut16bit(nullptr, 17, 4, 3, nullptr);
  cmsStageSampleCLut16bit(clut, sampleSwappedCmyk, toLab, 0);
  cmsPipelineInsertStage(table, cmsAT_END, cmsStageAllocToneCurves(nullptr, 4, nullptr));
  cmsPipelineInsertStage(table, cmsAT_END, clut);
  cmsPipelineInsertStage(table, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
  cmsWriteTag(profile, cmsSigAToB0Tag, table);
  cmsPipelineFree(table);
  cmsDeleteTransform(toLab);
  cmsCloseProfile(srgb);
  cmsCloseProfile(lab);
  return saveProfile(profile);
}

// The JPEG with the size in its frame header replaced.
std::string setJpegSize(std::string jpeg, int width, int height) {
  EXPECT_TRUE(setJpegFrameSize(&jpeg, width, height));
  return jpeg;
}

// A converted channel by the published Adobe RGB (1998) and sRGB matrices:
// the reference the colour-managed pels are held to.
void convertWideToSRGB(const uint8_t *rgb, double out[3]) {
  static const double toXYZ[3][3] = {{0.5767309, 0.1855540, 0.1881852},
                                     {0.2973769, 0.6273491, 0.0752741},
                                     {0.0270343, 0.0706872, 0.9911085}};
  static const double toSRGB[3][3] = {{3.2404542, -1.5371385, -0.4985314},
                                      {-0.9692660, 1.8760108, 0.0415560},
                                      {0.0556434, -0.2040259, 1.0572252}};
  double linear[3], xyz[3] = {0, 0, 0};
  for (int c = 0; c < 3; c++) linear[c] = std::pow(rgb[c] / 255.0, 2.19921875);
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) xyz[r] += toXYZ[r][c] * linear[c];
  for (int r = 0; r < 3; r++) {
    double v = 0;
    for (int c = 0; c < 3; c++) v += toSRGB[r][c] * xyz[c];
    v = std::clamp(v, 0.0, 1.0);
    v = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
    out[r] = v * 255;
  }
}

} // namespace

TEST(Codec, JpegRoundTripKeepsAndReusesTheBytes) {
  Image *source = makePatternImage(40, 24);
  int64_t length = 0;
  uint8_t *jpeg = getImageJPG(source, &length);
  ASSERT_NE(jpeg, nullptr);
  // SOI, then a JFIF APP0 segment.
  EXPECT_EQ(std::memcmp(jpeg, "\xFF\xD8\xFF\xE0", 4), 0);
  EXPECT_EQ(std::memcmp(jpeg + 6, "JFIF", 5), 0);
  int64_t again = 0;
  EXPECT_EQ(getImageJPG(source, &again), jpeg);
  EXPECT_EQ(again, length);

  std::atomic<double> progress{-1};
  uint8_t *packed = makePacked(std::string(reinterpret_cast<char *>(jpeg), size_t(length)));
  int rc = -99;
  Image *decoded = makeImageFromPacked(&rc, &rc, packed, length, &progress);
  ASSERT_NE(decoded, nullptr);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(decoded->owner, &rc);
  EXPECT_EQ(progress.load(), 1.0);
  EXPECT_EQ(decoded->x, 40u);
  EXPECT_EQ(decoded->y, 24u);
  EXPECT_LE(maxPelDifference(source, decoded), 12); // bottom-up rows, T = 0
  for (uint32_t k = 0; k < 40 * 24; k++) EXPECT_EQ(decoded->pels[k * 4], 0);
  // The very bytes it came from, until a pel changes.
  EXPECT_EQ(getImagePacked(decoded, &again, PT_ASIS), packed);
  invalidateImage(decoded);
  uint8_t *fresh = getImageJPG(decoded, &again);
  EXPECT_NE(fresh, nullptr);
  EXPECT_EQ(decoded->jpgbytes, fresh);
  freeImage(decoded);
  freeImage(source);
}

namespace {

// The filtered rows of a PNG: its IDAT data inflated (each row its filter
// byte, then the bytes filtered).
std::string inflatePngRows(const uint8_t *png, size_t length) {
  std::string packed;
  unsigned char *at = const_cast<unsigned char *>(png) + 8;
  unsigned char *end = const_cast<unsigned char *>(png) + length;
  for (; at + 12 <= end; at = lodepng_chunk_next(at, end)) {
    if (lodepng_chunk_type_equals(at, "IDAT"))
      packed.append(reinterpret_cast<char *>(lodepng_chunk_data(at)), lodepng_chunk_length(at));
    if (lodepng_chunk_type_equals(at, "IEND")) break;
  }
  unsigned char *rows = nullptr;
  size_t size = 0;
  LodePNGDecompressSettings settings;
  lodepng_decompress_settings_init(&settings);
  std::string out;
  if (lodepng_zlib_decompress(&rows, &size, reinterpret_cast<unsigned char *>(packed.data()),
                              packed.size(), &settings) == 0)
    out.assign(reinterpret_cast<char *>(rows), size);
  std::free(rows);
  return out;
}

} // namespace

// A photograph-like picture is written with the very rows (filters chosen
// and bytes filtered) that LodePNG's own default settings write.
TEST(Codec, PngRowsAreTheLibrarysDefault) {
  Image *image = makePatternImage(301, 97);
  for (uint32_t j = 0; j < 97; j++) // texture, so that every filter wins somewhere
    for (uint32_t i = 0; i < 301; i++)
      getImagePel(image, i, j)[2] ^= uint8_t((i * 7 + j * 13) % 23);
  std::vector<uint8_t> rgba;
  for (uint32_t r = 0; r < 97; r++)
    for (uint32_t i = 0; i < 301; i++) {
      const uint8_t *p = getImagePel(image, i, 96 - r);
      rgba.insert(rgba.end(), {p[1], p[2], p[3], uint8_t(255 - p[0])});
    }
  unsigned char *theirs = nullptr;
  size_t theirLength = 0;
  ASSERT_EQ(lodepng_encode32(&theirs, &theirLength, rgba.data(), 301, 97), 0u);
  int64_t length = 0;
  uint8_t *ours = getImagePNG(image, &length);
  ASSERT_NE(ours, nullptr);
  std::string a = inflatePngRows(ours, size_t(length)), b = inflatePngRows(theirs, theirLength);
  EXPECT_EQ(a.size(), size_t(97) * (301 * 3 + 1));
  EXPECT_TRUE(a == b);
  std::free(theirs);
  freeImage(image);
}

TEST(Codec, PngRoundTripKeepsTransparency) {
  Image *source = makePatternImage(7, 5);
  getImagePel(source, 0, 0)[0] = 255; // transparent
  getImagePel(source, 3, 4)[0] = 100;
  int64_t length = 0;
  uint8_t *png = getImagePacked(source, &length, PT_PNG);
  ASSERT_NE(png, nullptr);
  std::string bytes(reinterpret_cast<char *>(png), size_t(length));
  int rc = 0;
  uint8_t *packed = makePacked(bytes);
  Image *decoded = makeImageFromPacked(nullptr, &rc, packed, length, nullptr);
  ASSERT_NE(decoded, nullptr);
  EXPECT_EQ(0, std::memcmp(decoded->pels, source->pels, 7 * 5 * 4));
  EXPECT_EQ(getImagePacked(decoded, &length, PT_ASIS), packed);
  EXPECT_EQ(decoded->jpgbytes, nullptr);
  freeImage(decoded);
  freeImage(source);

  // An opaque picture large enough for many compressed blocks comes back
  // pel for pel, as RGB (colour type 2 in the header) without alpha.
  source = makePatternImage(640, 360);
  png = getImagePacked(source, &length, PT_PNG);
  ASSERT_NE(png, nullptr);
  EXPECT_EQ(png[25], 2);
  decoded = makeImageFromPacked(
      nullptr, &rc, makePacked(std::string(reinterpret_cast<char *>(png), size_t(length))), length,
      nullptr);
  ASSERT_NE(decoded, nullptr);
  EXPECT_EQ(0, std::memcmp(decoded->pels, source->pels, size_t(640) * 360 * 4));
  freeImage(decoded);
  freeImage(source);

  // Grey pels, or few colours, still get the smaller colour types.
  struct Case {
    uint32_t (*pel)(uint32_t i, uint32_t j);
    int colourType;
  } cases[] = {
      {[](uint32_t i, uint32_t j) { return (i + j) % 256 * 0x01010100u; }, 0},     // grey
      {[](uint32_t i, uint32_t) { return i % 2 ? 0x00FF0000u : 0x0000FF00u; }, 3}, // two colours
  };
  for (const Case &c : cases) {
    source = makeImage(nullptr, nullptr, TRGB32, 300, 200);
    for (uint32_t j = 0; j < 200; j++)
      for (uint32_t i = 0; i < 300; i++) {
        uint32_t p = c.pel(i, j);
        std::memcpy(getImagePel(source, i, j), &p, 4);
      }
    png = getImagePacked(source, &length, PT_PNG);
    ASSERT_NE(png, nullptr);
    EXPECT_EQ(png[25], c.colourType);
    decoded = makeImageFromPacked(
        nullptr, &rc, makePacked(std::string(reinterpret_cast<char *>(png), size_t(length))),
        length, nullptr);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(0, std::memcmp(decoded->pels, source->pels, size_t(300) * 200 * 4));
    freeImage(decoded);
    freeImage(source);
  }
}

TEST(Codec, GreyJpegGivesItsValueInEveryColour) {
  std::string jpeg = makeLibraryJpeg(33, 3, 1, JCS_GRAYSCALE);
  Image *image = makeImage(nullptr, nullptr, TRGB32, 0, 0);
  ASSERT_EQ(initImageFromJPG(image, makePacked(jpeg), int64_t(jpeg.size()), nullptr), 0);
  for (uint32_t i = 0; i < 33; i++) {
    const uint8_t *p = getImagePel(image, i, 1);
    EXPECT_EQ(p[0], 0);
    for (int k = 0; k < 3; k++) EXPECT_NEAR(p[1 + k], i * 255 / 32, 3);
  }
  freeImage(image);
}

// CMYK and YCCK pictures without a profile are converted by the device
// formula, Adobe's inverted samples (marked by APP14) included, on every
// road: the packed decode, the file load and the reduced decode.
TEST(Codec, CmykAndYcckJpegsAreConvertedToColour) {
  Image *source = makePatternImage(96, 64);
  struct Case {
    const char *what;
    J_COLOR_SPACE stored;
    bool adobe;
  } cases[] = {{"CMYK, Adobe", JCS_CMYK, true},
               {"CMYK, plain", JCS_CMYK, false},
               {"YCCK, Adobe", JCS_YCCK, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::string jpeg = makeCmykJpeg(source, c.stored, c.adobe);
    Image *packed = makeImage(nullptr, nullptr, TRGB32, 0, 0);
    ASSERT_EQ(initImageFromJPG(packed, makePacked(jpeg), int64_t(jpeg.size()), nullptr), 0);
    EXPECT_LT(getColourRmse(packed, source), 0.02);
    freeImage(packed);
    Image *loaded = nullptr;
    ASSERT_EQ(loadFile(writeScratchFile("cmyk.jpg", jpeg), false, &loaded), 0);
    EXPECT_LT(getColourRmse(loaded, source), 0.02);
    freeImage(loaded);
    Image *reduced = makeImage(nullptr, nullptr, TRGB32, 0, 0);
    uint32_t fullx = 0, fully = 0;
    // The reduced decode reads the caller's bytes without adopting them.
    ASSERT_EQ(initImageFromJPGReduced(reduced, reinterpret_cast<const uint8_t *>(jpeg.data()),
                                      int64_t(jpeg.size()), 24, &fullx, &fully),
              0);
    const uint8_t *mid = getImagePel(reduced, reduced->x / 2, reduced->y / 2);
    const uint8_t *want = getImagePel(source, 48, 32);
    for (int k = 1; k < 4; k++) EXPECT_NEAR(mid[k], want[k], 12) << k;
    freeImage(reduced);
  }
  freeImage(source);
}

// A CMYK picture made by ImageMagick, an independent writer, comes back
// close to the colour picture it was made from.
TEST(Codec, ImageMagickCmykJpegMatchesItsSource) {
  if (!haveProgram("convert")) GTEST_SKIP() << "ImageMagick's convert is missing";
  Image *source = makePatternImage(256, 128);
  int64_t length = 0;
  uint8_t *png = getImagePNG(source, &length);
  std::string from =
      writeScratchFile("rgb.png", std::string(reinterpret_cast<char *>(png), size_t(length)));
  std::string to = from.substr(0, from.size() - 7) + "cmyk.jpg", out;
  ASSERT_EQ(runProgram({"convert", from, "-colorspace", "CMYK", "-quality", "92", to}, &out), 0);
  ASSERT_EQ(readWholeFile(to)[0], char(0xFF));
  Image *loaded = nullptr;
  ASSERT_EQ(loadFile(to, false, &loaded), 0);
  EXPECT_LT(getColourRmse(loaded, source), 0.02);
  freeImage(loaded);
  freeImage(source);
}

// With an embedded CMYK profile the pels go through LittleCMS: a profile
// that gives each CMYK the colour of the device formula with red and blue
// exchanged shows the picture with red and blue exchanged.
TEST(Codec, CmykJpegWithAProfileIsConvertedThroughIt) {
  Image *source = makePatternImage(96, 64);
  std::string profile = makeSwappingCmykProfile();
  std::vector<int> order;
  for (int k = 1; k <= int((profile.size() + 60000) / 60000); k++) order.push_back(k);
  std::string jpeg =
      insertAfterSOI(makeCmykJpeg(source, JCS_CMYK, true), makeIccSegments(profile, order));
  Image *loaded = nullptr;
  ASSERT_EQ(loadFile(writeScratchFile("cmyk-icc.jpg", jpeg), false, &loaded), 0);
  EXPECT_EQ(loaded->jpgbytes, nullptr); // decoded by the colour-managed road
  for (uint64_t k = 0; k < uint64_t(source->x) * source->y; k++)
    std::swap(source->pels[k * 4 + 1], source->pels[k * 4 + 3]);
  EXPECT_LT(getColourRmse(loaded, source), 0.03);
  freeImage(loaded);
  freeImage(source);
}

TEST(Codec, BadPackedDataGivesCodesNotCrashes) {
  std::string jpeg = makePatternJpeg(64, 48);
  size_t scan = jpeg.find("\xFF\xDA") + 20;
  Image *pattern = makePatternImage(16, 16);
  int64_t pngLength = 0;
  uint8_t *pngBytes = getImagePNG(pattern, &pngLength);
  std::string png(reinterpret_cast<char *>(pngBytes), size_t(pngLength));
  freeImage(pattern);
  std::string badCrc = png;
  badCrc[29] ^= 1; // inside the IHDR chunk's CRC
  std::string tenJpeg = std::string("\xFF\xD8") + std::string(8, '\0');
  struct Case {
    const char *name;
    std::string bytes;
    int rc;
  } cases[] = {
      {"9 bytes", jpeg.substr(0, 9), -40},
      {"10 bytes of JPEG start", tenJpeg, -4},
      {"neither", "GIF89a and more bytes", -40},
      {"JPEG header cut", jpeg.substr(0, 30), -4},
      {"JPEG data cut", jpeg.substr(0, scan + 30), RESULT_TRUNCATED},
      {"JPEG data scrambled", jpeg.substr(0, scan) + std::string(jpeg.size() - scan, '\x55'),
       RESULT_TRUNCATED}, // the garbage is used up in the first rows
      {"JPEG 65535 wide", setJpegSize(jpeg, 65535, 48), -42},
      {"JPEG 0 wide", setJpegSize(jpeg, 0, 48), -4},
      {"PNG cut", png.substr(0, png.size() / 2), -4},
      {"PNG bad CRC", badCrc, -4},
  };
  for (const Case &c : cases) EXPECT_EQ(decodePacked(c.bytes), c.rc) << c.name;

  std::string printed;
  decodePacked(setJpegSize(jpeg, 65535, 48), &printed);
  EXPECT_NE(printed, ""); // reported
  decodePacked(png.substr(0, 40), &printed);
  EXPECT_NE(printed.find("Bad PNG decode, rc="), std::string::npos);
}

// Data that end early give the rows they hold and grey below, and the image
// says it is truncated; data that end in the first rows, or a frame that
// claims far more than its data hold, give no picture. The library's own
// warnings are not printed.
TEST(Codec, TruncatedJpegData) {
  std::string jpeg = makeLibraryJpeg(256, 256, 3, JCS_RGB);
  std::string hollow = setJpegSize(jpeg.substr(0, 2000), 20000, 20000);
  testing::internal::CaptureStderr();
  std::string cut = jpeg.substr(0, jpeg.size() * 6 / 10);
  Image *image =
      makeImageFromPacked(nullptr, nullptr, makePacked(cut), int64_t(cut.size()), nullptr);
  EXPECT_EQ(decodePacked(hollow), RESULT_TRUNCATED);
  EXPECT_EQ(decodePacked(jpeg.substr(0, 700)), RESULT_TRUNCATED);
  // A whole file whose frame claims more: its data end on its EOI marker.
  EXPECT_EQ(decodePacked(setJpegSize(jpeg, 20000, 20000)), RESULT_TRUNCATED);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->truncated, 1);
  const uint8_t *top = getImagePel(image, 200, 255), *bottom = getImagePel(image, 200, 0);
  EXPECT_NEAR(top[1], 200 * 255 / 255, 3); // a row of the data
  EXPECT_EQ(bottom[0] << 24 | bottom[1] << 16 | bottom[2] << 8 | bottom[3], 0x00808080);
  freeImage(image);
  Image *whole =
      makeImageFromPacked(nullptr, nullptr, makePacked(jpeg), int64_t(jpeg.size()), nullptr);
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(whole->truncated, 0);
  freeImage(whole);
}

// A header beyond the image model's sides, or beyond any memory, is
// refused as too large before the library allocates for it.
TEST(Codec, HugePngHeaderIsRefusedBeforeDecoding) {
  Image *pattern = makePatternImage(4, 4);
  int64_t length = 0;
  uint8_t *bytes = getImagePNG(pattern, &length);
  std::string small(reinterpret_cast<char *>(bytes), size_t(length));
  freeImage(pattern);
  struct Case {
    uint32_t width, height;
    int rc;
    const char *printed;
  } cases[] = {{9000000, 4, -43, "too large"}, {100000, 100000, -3, "too big"}};
  for (const Case &c : cases) {
    std::string png = small;
    // IHDR width and height, its CRC made right again.
    for (int k = 0; k < 4; k++) png[16 + k] = char(c.width >> (24 - 8 * k));
    for (int k = 0; k < 4; k++) png[20 + k] = char(c.height >> (24 - 8 * k));
    lodepng_chunk_generate_crc(reinterpret_cast<unsigned char *>(png.data()) + 8);
    int64_t before = memInUse();
    std::string printed;
    EXPECT_EQ(decodePacked(png, &printed), c.rc) << c.width << " x " << c.height;
    EXPECT_NE(printed.find(c.printed), std::string::npos) << printed;
    EXPECT_EQ(memInUse(), before);
  }
}

TEST(Codec, InitRefusesAnImageThatIsNotEmpty) {
  std::string jpeg = makePatternJpeg(8, 8);
  Image *full = makeImage(nullptr, nullptr, TRGB32, 2, 2);
  uint8_t *bytes = makePacked(jpeg);
  EXPECT_EQ(initImageFromPacked(full, bytes, int64_t(jpeg.size()), nullptr), -2);
  EXPECT_EQ(initImageFromJPG(full, bytes, int64_t(jpeg.size()), nullptr), -2);
  EXPECT_EQ(initImageFromPNG(full, bytes, int64_t(jpeg.size())), -2);
  memFree(bytes);
  freeImage(full);
  testing::internal::CaptureStdout();
  EXPECT_EQ(getImagePacked(nullptr, nullptr, 9), nullptr);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("unexpected Image type=9"),
            std::string::npos);
}

TEST(Codec, LoadChoosesByExtensionAndExistence) {
  std::string dir = makeScratchDir();
  std::string jpeg = makePatternJpeg(20, 10);
  writeWholeFile(dir + "/upper.JPG", jpeg);
  writeWholeFile(dir + "/dot.", jpeg);
  writeWholeFile(dir + "/bad.gif", "GIF89a but nothing a reader can use");
  writeWholeFile(dir + "/empty.jpg", "");
  writeWholeFile(dir + "/text.png", "not a picture at all");
  mkdir((dir + "/folder.jpg").c_str(), 0700);
  // Past the 2 GB a file may have (sparse: it takes no disk space); a 32-bit
  // build opens it and refuses it by its size.
  writeWholeFile(dir + "/huge.jpg", "");
  ASSERT_EQ(truncate((dir + "/huge.jpg").c_str(), 2147483648), 0);
  struct Case {
    const char *name;
    int rc;
  } cases[] = {
      {"upper.JPG", 0}, {"missing.jpg", -12}, {"folder.jpg", -12}, {"dot.", -25},
      {"bad.gif", -1},  {"empty.jpg", -13},   {"text.png", -40},   {"huge.jpg", -14},
  };
  for (const Case &c : cases) {
    Image *image = reinterpret_cast<Image *>(&dir); // must come back null on failure
    EXPECT_EQ(loadFile(dir + "/" + c.name, false, &image), c.rc) << c.name;
    EXPECT_EQ(image != nullptr, c.rc == 0) << c.name;
    freeImage(image);
  }
  std::string printed;
  Image *image = nullptr;
  loadFile(dir + "/bad.gif", false, &image, &printed);
  EXPECT_NE(printed.find("loadImageFromFile GDI read failed"), std::string::npos);
  EXPECT_EQ(printed.find("trying loadImagePartFile"), std::string::npos); // no second attempt
}

TEST(Codec, RealCameraFilesDecode) {
  NEED_SAMPLES();
  std::string dir = samplesDir() + "/camera-files";
  DIR *folder = opendir(dir.c_str());
  ASSERT_NE(folder, nullptr);
  int seen = 0, jpegs = 0;
  while (dirent *entry = readdir(folder)) {
    std::string name = entry->d_name;
    if (name.size() < 4 || name == "ICC_Profile.icc") continue;
    if (name[0] == '.') continue;
    Image *image = nullptr;
    EXPECT_EQ(loadFile(dir + "/" + name, false, &image), 0) << name;
    if (!image) continue;
    seen++;
    EXPECT_GT(image->x, 0u) << name;
    EXPECT_GT(image->y, 0u) << name;
    bool platform =
        name.find(".jpg") == std::string::npos && name.find(".png") == std::string::npos;
    if (platform) {
      EXPECT_EQ(image->filebytes, getFileSizeByName((dir + "/" + name).c_str())) << name;
    }
    // The frame header read past the camera's segments (Exif with its
    // thumbnail, maker notes, XMP) states the size decoded.
    uint32_t x = 0, y = 0;
    if (getImagePackType(image->jpgbytes, image->jpglen) == PT_JPG) {
      jpegs++;
      EXPECT_EQ(readJPGFileSize((dir + "/" + name).c_str(), &x, &y), 0) << name;
      EXPECT_EQ(x, image->x) << name;
      EXPECT_EQ(y, image->y) << name;
    }
    freeImage(image);
  }
  closedir(folder);
  EXPECT_GE(seen, 45);
  EXPECT_GE(jpegs, 20);
  uint32_t x = 0, y = 0;
  EXPECT_EQ(readJPGFileSize((dir + "/ICC_Profile.icc").c_str(), &x, &y), -4);
  EXPECT_EQ(readJPGFileSize((dir + "/none.jpg").c_str(), &x, &y), -13);
  Image *image = nullptr;
  ASSERT_EQ(loadFile(dir + "/GPS.jpg", false, &image), 0);
  EXPECT_EQ(image->x, 120u);
  EXPECT_EQ(image->y, 80u);
  freeImage(image);
}

TEST(Codec, WideGamutJpegIsConvertedToSRGB) {
  // Saturated, mid and dark colours, in blocks large enough to survive
  // compression.
  Image *source = makeImage(nullptr, nullptr, TRGB32, 64, 16);
  const uint8_t colours[4][3] = {{200, 40, 40}, {40, 180, 60}, {128, 128, 128}, {30, 60, 200}};
  for (uint32_t j = 0; j < 16; j++)
    for (uint32_t i = 0; i < 64; i++) {
      uint8_t *p = getImagePel(source, i, j);
      p[0] = 0;
      std::memcpy(p + 1, colours[i / 16], 3);
    }
  int64_t length = 0;
  uint8_t *bytes = getImageJPG(source, &length);
  std::string jpeg(reinterpret_cast<char *>(bytes), size_t(length));
  freeImage(source);
  std::string path = writeScratchFile(
      "wide.jpg", insertAfterSOI(jpeg, makeIccSegments(makeWideProfile(), {1, 2})));

  Image *managed = nullptr, *raw = nullptr;
  ASSERT_EQ(loadFile(path, false, &managed), 0);
  ASSERT_EQ(loadImagePartFile(&raw, path.c_str(), nullptr), 0);
  EXPECT_EQ(managed->issrgb, 0);
  EXPECT_EQ(managed->jpgbytes, nullptr); // decoded by the platform road
  EXPECT_EQ(managed->filebytes, getFileSizeByName(path.c_str()));
  int changed = 0;
  for (uint32_t k = 0; k < 64 * 16; k++) {
    const uint8_t *m = managed->pels + k * 4, *r = raw->pels + k * 4;
    EXPECT_EQ(m[0], 0);
    double expected[3];
    convertWideToSRGB(r + 1, expected);
    for (int c = 0; c < 3; c++) EXPECT_NEAR(m[1 + c], expected[c], 2.0) << k << " " << c;
    changed += std::memcmp(m, r, 4) != 0;
  }
  EXPECT_GT(changed, 64 * 16 * 3 / 4);
  freeImage(managed);
  freeImage(raw);
}

TEST(Codec, SRGBJpegIsManagedOnlyWhenAsked) {
  std::string jpeg = makePatternJpeg(48, 32);
  std::string path = writeScratchFile(
      "srgb.jpg", insertAfterSOI(jpeg, makeIccSegments(makeSRGBProfile(4.3), {1})));
  Image *plain = nullptr, *managed = nullptr, *raw = nullptr;
  ASSERT_EQ(loadFile(path, false, &plain), 0);
  ASSERT_EQ(loadFile(path, true, &managed), 0);
  ASSERT_EQ(loadImagePartFile(&raw, path.c_str(), nullptr), 0);
  EXPECT_EQ(plain->issrgb, 1);
  EXPECT_NE(plain->jpgbytes, nullptr); // the JPEG library's road
  EXPECT_EQ(0, std::memcmp(plain->pels, raw->pels, 48 * 32 * 4));
  EXPECT_EQ(managed->issrgb, 1);
  EXPECT_EQ(managed->jpgbytes, nullptr);
  EXPECT_LE(maxPelDifference(managed, raw), 1); // sRGB to sRGB changes nothing
  freeImage(plain);
  freeImage(managed);
  freeImage(raw);
}

TEST(Codec, UnusableProfileFallsBackToTheJpegLibrary) {
  std::string jpeg = makePatternJpeg(24, 16);
  std::string path =
      writeScratchFile("grey.jpg", insertAfterSOI(jpeg, makeIccSegments(makeGreyProfile(), {1})));
  Image *image = nullptr;
  std::string printed;
  ASSERT_EQ(loadFile(path, false, &image, &printed), 0);
  EXPECT_NE(printed.find("loadImageFromFile GDI read failed: " + path + " [rc=-1]"),
            std::string::npos);
  EXPECT_NE(printed.find("  (trying loadImagePartFile anyway ...)"), std::string::npos);
  EXPECT_NE(image->jpgbytes, nullptr);
  EXPECT_EQ(image->issrgb, 0);
  freeImage(image);
}

TEST(Codec, WriteImageFileChecksExtensionAndType) {
  std::string dir = makeScratchDir();
  Image *image = makePatternImage(9, 9);
  struct Case {
    int type;
    const char *name;
    int rc;
  } cases[] = {
      {PT_PNG, "a.png", 0}, {PT_PNG, "a.jpg", -25}, {PT_JPG, "b.JPEG", 0},
      {PT_JPG, "b.jpg", 0}, {PT_JPG, "b.png", -25}, {PT_ASIS, "c.jpg", -20},
  };
  testing::internal::CaptureStdout();
  for (const Case &c : cases)
    EXPECT_EQ(writeImageFile(image, c.type, (dir + "/" + c.name).c_str()), c.rc) << c.name;
  std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_NE(printed, ""); // the unknown type is reported
  int64_t length = 0;
  uint8_t *jpeg = getImageJPG(image, &length);
  EXPECT_EQ(readWholeFile(dir + "/b.jpg"), std::string(reinterpret_cast<char *>(jpeg), length));
  Image *back = nullptr;
  ASSERT_EQ(loadImageFromFile(&back, (dir + "/a.png").c_str(), false, nullptr), 0);
  EXPECT_EQ(0, std::memcmp(back->pels, image->pels, 9 * 9 * 4));
  freeImage(back);
  freeImage(image);
}

// A write that fails leaves the file that was there whole.
TEST(Codec, FailedImageWriteKeepsTheOldFile) {
  std::string dir = makeScratchDir(), path = dir + "/old.png";
  ASSERT_TRUE(writeWholeFile(path, "the old picture"));
  Image *image = makePatternImage(200, 200);
  int rc = runWithFileSizeLimit(100, [&] { return writeImageFile(image, PT_PNG, path.c_str()); });
  EXPECT_EQ(rc, -15);
  EXPECT_EQ(readWholeFile(path), "the old picture");
  freeImage(image);
}

TEST(Codec, HexadecimalTextAndResources) {
  std::string jpeg = makePatternJpeg(8, 8);
  std::string hex;
  for (size_t k = 0; k < jpeg.size(); k++) {
    char pair[3];
    std::snprintf(pair, sizeof pair, k % 2 ? "%02X" : "%02x", uint8_t(jpeg[k]));
    hex += pair;
  }
  struct Case {
    const char *name;
    std::string text;
    int rc;
  } cases[] = {
      {"mixed case", hex, 0},
      {"odd", hex.substr(1), -2},
      {"bad digit", hex.substr(0, 10) + "zz" + hex.substr(12), -6},
      {"not a picture", "0123456789abcdef0123", -44},
  };
  for (const Case &c : cases) {
    String *text = makeStringc(c.text.c_str());
    Image *image = nullptr;
    testing::internal::CaptureStdout();
    EXPECT_EQ(loadImageHS(&image, text, "fixture", nullptr), c.rc) << c.name;
    std::string printed = testing::internal::GetCapturedStdout();
    if (c.rc == -6) {
      EXPECT_NE(printed.find("'zz' from 'fixture'"), std::string::npos);
    }
    EXPECT_EQ(image != nullptr, c.rc == 0) << c.name;
    if (image) {
      EXPECT_EQ(image->x, 8u);
    }
    freeImage(image);
    freeString(text);
  }
  Image *image = nullptr;
  testing::internal::CaptureStdout();
  EXPECT_EQ(loadImageR(&image, "no-such-image", nullptr), -4);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("cannot find resource image no-such-image"),
            std::string::npos);
  EXPECT_EQ(image, nullptr);
}

TEST(Codec, PlatformRoadKeepsOrientationColourAndAlpha) {
  // PNG and JPEG bytes under names the codecs do not claim: the platform
  // service reads them by content.
  Image *source = makePatternImage(13, 7);
  getImagePel(source, 0, 0)[0] = 255;
  getImagePel(source, 12, 6)[0] = 77;
  int64_t length = 0;
  uint8_t *png = getImagePNG(source, &length);
  std::string dir = makeScratchDir();
  writeWholeFile(dir + "/pic.img", std::string(reinterpret_cast<char *>(png), size_t(length)));
  std::string jpeg = makePatternJpeg(13, 7);
  writeWholeFile(dir + "/pic.jfif", jpeg);

  Image *image = nullptr;
  ASSERT_EQ(loadFile(dir + "/pic.img", false, &image), 0);
  EXPECT_EQ(0, std::memcmp(image->pels, source->pels, 13 * 7 * 4));
  EXPECT_EQ(image->filebytes, length);
  EXPECT_EQ(image->pngbytes, nullptr);
  freeImage(image);

  Image *raw = nullptr;
  ASSERT_EQ(loadFile(dir + "/pic.jfif", false, &image), 0);
  ASSERT_EQ(loadImagePartFile(&raw, (dir + "/pic.jfif").c_str(), nullptr), 0);
  EXPECT_EQ(0, std::memcmp(image->pels, raw->pels, 13 * 7 * 4)); // no profile: unconverted
  freeImage(raw);
  freeImage(image);
  freeImage(source);
}

// A reduced decode keeps at least the width asked and less than twice it:
// the library's 1/8 scaling, then, for a picture still twice as wide, each
// pel the mean of a square of scaled pels (the last ones of a row or column
// of what is left). Each pel stands for its part of the full picture.
TEST(Codec, ReducedDecodeAveragesDownToTheWidthAsked) {
  std::string jpeg = makePatternJpeg(2000, 1000);
  int rc = 0;
  Image *full = makeImageFromPacked(nullptr, &rc, makePacked(jpeg), int64_t(jpeg.size()), nullptr);
  ASSERT_NE(full, nullptr);
  const struct {
    uint32_t width, x, y, box; // box: full pels across one reduced pel
  } cases[] = {{250, 250, 125, 8},
               {240, 250, 125, 8},
               {100, 125, 63, 16},
               {60, 63, 32, 32},
               {300, 500, 250, 4}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.width);
    Image *image = makeImage(nullptr, &rc, TRGB32, 0, 0);
    uint32_t fullx = 0, fully = 0;
    int64_t before = memInUse();
    ASSERT_EQ(initImageFromJPGReduced(image, reinterpret_cast<const uint8_t *>(jpeg.data()),
                                      int64_t(jpeg.size()), c.width, &fullx, &fully),
              0);
    EXPECT_EQ(memInUse() - before, int64_t(c.x) * c.y * 4); // the reduced pels, nothing more
    EXPECT_EQ(image->x, c.x);
    EXPECT_EQ(image->y, c.y);
    EXPECT_EQ(fullx, 2000u);
    EXPECT_EQ(fully, 1000u);
    for (uint32_t i : {0u, c.x / 2, c.x - 2})
      for (uint32_t r : {1u, c.y / 2}) { // rows from the top
        double sum = 0;
        for (uint32_t v = r * c.box; v < (r + 1) * c.box; v++)
          for (uint32_t u = i * c.box; u < (i + 1) * c.box; u++)
            sum += getImagePel(full, u, full->y - 1 - v)[1];
        EXPECT_NEAR(getImagePel(image, i, c.y - 1 - r)[1], sum / (c.box * c.box), 2)
            << i << "," << r;
      }
    freeImage(image);
  }
  freeImage(full);
}

// The size a JPEG file's header states is read without decoding, also from
// a file whose picture data are cut short; anything else is refused.
TEST(Codec, JpegFileSizeIsReadFromItsHeader) {
  std::string dir = makeScratchDir();
  std::string jpeg = makePatternJpeg(300, 200);
  writeWholeFile(dir + "/cut.jpg", jpeg.substr(0, jpeg.size() / 2));
  writeWholeFile(dir + "/text.jpg", "not a picture at all");
  uint32_t x = 0, y = 0;
  EXPECT_EQ(readJPGFileSize((dir + "/cut.jpg").c_str(), &x, &y), 0);
  EXPECT_EQ(x, 300u);
  EXPECT_EQ(y, 200u);
  EXPECT_EQ(readJPGFileSize((dir + "/text.jpg").c_str(), &x, &y), -4);
  EXPECT_EQ(readJPGFileSize((dir + "/none.jpg").c_str(), &x, &y), -13);
}
