// HEIC and AVIF pictures made at test time from JPEG and PNG ones with
// libheif's own encoder program (heif-enc), decoded by the image loader.
#include "CodecFixtures.h"
#include "ComparePels.h"
#include "MakeHeif.h"
#include "MakeJpeg.h"
#include "TestSupport.h"

#include "foundation/Memory.h"
#include "image/Codec.h"
#include "image/HEIF.h"

#include <gtest/gtest.h>

#include <libheif/heif.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

Image *loadTestImage(const std::string &path, int *rc) {
  Image *image = nullptr;
  testing::internal::CaptureStdout();
  *rc = loadImageFromFile(&image, path.c_str(), false, nullptr);
  testing::internal::GetCapturedStdout();
  return image;
}

// A picture of soft waves of colour over gradients, like a photograph's
// content, as a JPEG.
std::string makeWavesPicture(int w, int h) {
  return encodeJpeg(w, h, 3, JCS_RGB, 95, [w, h](int r, unsigned char *s) {
    for (int i = 0; i < w; i++) {
      double wave = std::sin(i * 0.3) * std::cos(r * 0.2);
      s[3 * i] = static_cast<unsigned char>(40 + 150 * i / w + 30 * wave);
      s[3 * i + 1] = static_cast<unsigned char>(60 + 120 * r / h - 30 * wave);
      s[3 * i + 2] = static_cast<unsigned char>(128 + 60 * std::sin((i + r) * 0.05));
    }
  });
}

// Display P3's profile: D65 white, the P3 primaries, sRGB's tone curve.
std::string makeP3Profile() {
  cmsCIExyY white = {0.3127, 0.3290, 1.0};
  cmsCIExyYTRIPLE primaries = {{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}};
  const double srgb[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
  cmsToneCurve *curve = cmsBuildParametricToneCurve(nullptr, 4, srgb);
  cmsToneCurve *curves[3] = {curve, curve, curve};
  cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsFreeToneCurve(curve);
  return saveProfile(profile);
}

heif_error appendHeifBytes(heif_context *, const void *data, size_t size, void *out) {
  static_cast<std::string *>(out)->append(static_cast<const char *>(data), size);
  return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
}

// The image's pels as an AVIF file whose nclx colour description names
// Display P3's primaries and sRGB's transfer, encoded by libheif itself
// (heif-enc writes no description of its own); empty when it fails.
std::string encodeP3Avif(const Image *image) {
  heif_context *context = heif_context_alloc();
  heif_encoder *encoder = nullptr;
  heif_image *picture = nullptr;
  heif_image_handle *handle = nullptr;
  heif_color_profile_nclx *nclx = heif_nclx_color_profile_alloc();
  std::string bytes;
  int w = int(image->x), h = int(image->y), stride = 0;
  if (heif_context_get_encoder_for_format(context, heif_compression_AV1, &encoder).code ==
          heif_error_Ok &&
      heif_image_create(w, h, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &picture).code ==
          heif_error_Ok &&
      heif_image_add_plane(picture, heif_channel_interleaved, w, h, 8).code == heif_error_Ok) {
    uint8_t *plane = heif_image_get_plane(picture, heif_channel_interleaved, &stride);
    for (int r = 0; r < h; r++)
      for (int i = 0; i < w; i++)
        std::memcpy(plane + r * stride + i * 3, getImagePel(image, i, h - 1 - r) + 1, 3);
    heif_nclx_color_profile_set_color_primaries(nclx, heif_color_primaries_SMPTE_EG_432_1);
    heif_nclx_color_profile_set_transfer_characteristics(
        nclx, heif_transfer_characteristic_IEC_61966_2_1);
    heif_image_set_nclx_color_profile(picture, nclx);
    heif_encoder_set_lossy_quality(encoder, 92);
    heif_writer writer = {1, appendHeifBytes};
    if (heif_context_encode_image(context, picture, encoder, nullptr, &handle).code ==
        heif_error_Ok)
      heif_context_write(context, &writer, &bytes);
  }
  heif_nclx_color_profile_free(nclx);
  heif_image_handle_release(handle);
  heif_image_release(picture);
  if (encoder) heif_encoder_release(encoder);
  heif_context_free(context);
  return bytes;
}

} // namespace

TEST(HEIF, RecognisesTheFileTypeBox) {
  auto box = [](const std::string &major, const std::string &compatible) {
    std::string b = std::string("\0\0\0\0ftyp", 8) + major + std::string(4, '\0') + compatible;
    b[3] = static_cast<char>(b.size());
    return b + std::string(16, '\0');
  };
  const struct {
    std::string bytes;
    bool heif;
  } cases[] = {
      {box("heic", "mif1heic"), true},
      {box("avif", "mif1avif"), true},
      {box("mif1", "heic"), true},
      {box("isom", "isomiso2mp41"), false}, // an MP4 film
      {box("isom", ""), false},
      {makePatternJpeg(16, 16), false},
      {box("heic", "").substr(0, 15), false},
  };
  for (const auto &c : cases) {
    const uint8_t *bytes = reinterpret_cast<const uint8_t *>(c.bytes.data());
    EXPECT_EQ(isHEIFBytes(bytes, int64_t(c.bytes.size())), c.heif) << c.bytes.substr(4, 8);
  }
  EXPECT_TRUE(isHEIFFileName("/a/IMG_0001.HEIC"));
  EXPECT_TRUE(isHEIFFileName("b.heif"));
  EXPECT_TRUE(isHEIFFileName("c.Avif"));
  EXPECT_FALSE(isHEIFFileName("d.jpg"));
  EXPECT_FALSE(isHEIFFileName(nullptr));
}

// A HEIC and an AVIF picture show what the JPEG they were made from shows.
TEST(HEIF, DecodesLikeTheJpegItWasMadeFrom) {
  NEED_HEIF_ENC();
  std::string jpeg = writeScratchFile("waves.jpg", makeWavesPicture(320, 200));
  int rc = 0;
  Image *reference = loadTestImage(jpeg, &rc);
  ASSERT_EQ(rc, 0);
  for (const HeifKind &kind : kHeifKinds) {
    SCOPED_TRACE(kind.ext);
    std::string path = encodeHeif(jpeg, kind);
    int64_t before = memInUse();
    Image *image = loadTestImage(path, &rc);
    ASSERT_EQ(rc, 0);
    ASSERT_EQ(image->x, 320u);
    ASSERT_EQ(image->y, 200u);
    EXPECT_GE(getImagePsnr(reference, image), 30);
    EXPECT_EQ(image->pels[0], 0); // opaque
    EXPECT_EQ(image->filebytes, int64_t(readWholeFile(path).size()));
    EXPECT_EQ(image->jpgbytes, nullptr); // nothing a save could copy
    freeImage(image);
    EXPECT_EQ(memInUse(), before);
  }
  freeImage(reference);
}

// Transparent pels stay transparent; an embedded profile is applied.
TEST(HEIF, KeepsAlphaAndAppliesItsProfile) {
  NEED_HEIF_ENC();
  std::string dir = makeScratchDir();
  Image *half = makePatternImage(64, 48);
  for (uint32_t j = 0; j < 48; j++)
    for (uint32_t i = 32; i < 64; i++) getImagePel(half, i, j)[0] = 255;
  ASSERT_EQ(writeImageFile(half, PT_PNG, (dir + "/half.png").c_str()), 0);
  freeImage(half);
  int rc = 0;
  Image *image = loadTestImage(encodeHeif(dir + "/half.png", kHeifKinds[0]), &rc);
  ASSERT_EQ(rc, 0);
  EXPECT_LE(getImagePel(image, 10, 20)[0], 8);
  EXPECT_GE(getImagePel(image, 50, 20)[0], 247);
  freeImage(image);

  // The JPEG with a wide-gamut profile goes through colour management; so
  // must the HEIC that carries the same profile.
  std::string wide = dir + "/wide.jpg";
  std::string profile = makeWideProfile();
  ASSERT_TRUE(writeWholeFile(
      wide, insertAfterSOI(makeWavesPicture(160, 100), makeIccSegment(1, 1, profile))));
  Image *managed = loadTestImage(wide, &rc);
  ASSERT_EQ(rc, 0);
  std::string bytes = readWholeFile(wide);
  uint8_t *copy = static_cast<uint8_t *>(memAlloc(bytes.size()));
  std::memcpy(copy, bytes.data(), bytes.size());
  Image *plain = makeImageFromPacked(nullptr, &rc, copy, int64_t(bytes.size()), nullptr);
  ASSERT_NE(plain, nullptr);
  for (const HeifKind &kind : kHeifKinds) {
    SCOPED_TRACE(kind.ext);
    image = loadTestImage(encodeHeif(wide, kind), &rc);
    ASSERT_EQ(rc, 0);
    EXPECT_GE(getImagePsnr(managed, image), 30);
    EXPECT_LT(getImagePsnr(plain, image), getImagePsnr(managed, image) - 6);
    EXPECT_FALSE(image->issrgb);
    freeImage(image);
  }
  freeImage(plain);
  freeImage(managed);

  // Without a profile, the primaries and transfer of the nclx description
  // (here Display P3's, as phones use) are applied as a profile of them
  // would be.
  std::string p3 = dir + "/p3.jpg";
  ASSERT_TRUE(writeWholeFile(p3, makeWavesPicture(160, 100)));
  Image *bare = loadTestImage(p3, &rc);
  ASSERT_TRUE(
      writeWholeFile(dir + "/p3icc.jpg",
                     insertAfterSOI(readWholeFile(p3), makeIccSegment(1, 1, makeP3Profile()))));
  managed = loadTestImage(dir + "/p3icc.jpg", &rc);
  ASSERT_NE(managed, nullptr);
  std::string avif = encodeP3Avif(bare);
  ASSERT_FALSE(avif.empty());
  ASSERT_TRUE(writeWholeFile(dir + "/p3.avif", avif));
  image = loadTestImage(dir + "/p3.avif", &rc);
  ASSERT_EQ(rc, 0);
  EXPECT_GE(getImagePsnr(managed, image), 30);
  EXPECT_LT(getImagePsnr(bare, image), getImagePsnr(managed, image) - 6);
  freeImage(image);

  // Primaries of no known kind (their number patched into the description)
  // leave the pels as they are.
  size_t nclx = avif.find("colrnclx");
  ASSERT_NE(nclx, std::string::npos);
  avif[nclx + 8] = 0, avif[nclx + 9] = 99;
  ASSERT_TRUE(writeWholeFile(dir + "/unknown.avif", avif));
  image = loadTestImage(dir + "/unknown.avif", &rc);
  ASSERT_EQ(rc, 0);
  EXPECT_GE(getImagePsnr(bare, image), 30);
  freeImage(image);
  freeImage(managed);
  freeImage(bare);
}

// Damaged files and files that are no HEIF give a code, no picture and no
// leak.
TEST(HEIF, RefusesDamagedFiles) {
  NEED_HEIF_ENC();
  std::string dir = makeScratchDir();
  ASSERT_TRUE(writeWholeFile(dir + "/waves.jpg", makeWavesPicture(160, 100)));
  std::string good = readWholeFile(encodeHeif(dir + "/waves.jpg", kHeifKinds[0]));
  const struct {
    const char *name;
    std::string bytes;
    int rc;
  } cases[] = {
      {"half.heic", good.substr(0, good.size() / 2), -4},
      {"header.heic", good.substr(0, 40), -4},
      {"jpeg.heic", makePatternJpeg(16, 16), -40},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(writeWholeFile(dir + "/" + c.name, c.bytes));
    int64_t before = memInUse();
    int rc = 0;
    Image *image = loadTestImage(dir + "/" + c.name, &rc);
    EXPECT_EQ(rc, c.rc);
    EXPECT_EQ(image, nullptr);
    EXPECT_EQ(memInUse(), before);
  }
}
