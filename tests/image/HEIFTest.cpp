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
