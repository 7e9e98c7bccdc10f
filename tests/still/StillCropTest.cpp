// Partial photospheres: pieces of the direction sphere tagged by exiftool
// with the GPano cropped area, as phones tag them, placed where they belong
// on the full sphere.
#include "still/StillCrop.h"
#include "foundation/Memory.h"
#include "still/StillLoad.h"
#include "still/StillWrite.h"

#include "DirectionSphere.h"
#include "RunProgram.h"
#include "StillFixtures.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

const int FULL_X = 1024, FULL_Y = 512;

// The piece of the 1024 x 512 direction sphere whose top left pel is (left,
// top), counted from the sphere's top left, w by h pels, as a JPEG at path.
bool writeSpherePiece(const std::string &path, int left, int top, int w, int h) {
  std::string jpeg = encodeJpeg(w, h, 3, JCS_RGB, 98, [=](int r, unsigned char *samples) {
    double lat = 90 - (top + r + 0.5) * 180.0 / FULL_Y;
    for (int i = 0; i < w; i++) {
      double lon = ((left + i) % FULL_X + 0.5) * 360.0 / FULL_X - 180;
      getDirectionColour(lon, lat, samples + 3 * i);
    }
  });
  return writeWholeFile(path, jpeg);
}

// Tags the file with GPano values as exiftool writes them; the arguments
// are "Tag=value" words without the group.
void tagGPano(const std::string &path, const std::vector<std::string> &values) {
  std::vector<std::string> args = {"exiftool", "-q", "-overwrite_original"};
  for (const std::string &v : values) args.push_back("-XMP-GPano:" + v);
  args.push_back(path);
  std::string out;
  ASSERT_EQ(runProgram(args, "", &out), 0) << out;
}

// The GPano values of a piece cropped at (left, top), w by h, from the full
// sphere.
std::vector<std::string> getCropValues(int left, int top, int w, int h) {
  return {"ProjectionType=equirectangular",
          "UsePanoramaViewer=True",
          "FullPanoWidthPixels=" + std::to_string(FULL_X),
          "FullPanoHeightPixels=" + std::to_string(FULL_Y),
          "CroppedAreaImageWidthPixels=" + std::to_string(w),
          "CroppedAreaImageHeightPixels=" + std::to_string(h),
          "CroppedAreaLeftPixels=" + std::to_string(left),
          "CroppedAreaTopPixels=" + std::to_string(top)};
}

Still *loadCropStill(const std::string &path) {
  Still *still = makeStill(nullptr);
  testing::internal::CaptureStdout();
  int rc = loadStillFromFile(still, path.c_str(), false, false, nullptr);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(rc, 0);
  return still;
}

// Every placed pel of the still (sampled) faces the direction its colour
// tells, and the pels the piece does not reach are transparent.
void expectPlacedPiece(Still *still, int left, int top, int w, int h) {
  int placed = 0;
  for (int j = 4; j < FULL_Y; j += 16)
    for (int i = 4; i < FULL_X; i += 16) {
      const uint8_t *p = getImagePel(still->image, uint32_t(i), uint32_t(j));
      int row = FULL_Y - 1 - j; // from the top
      bool inside = (i - left + FULL_X) % FULL_X < w && row >= top && row < top + h;
      if (!inside) {
        EXPECT_EQ(p[0], 255) << i << "," << j;
        continue;
      }
      double lon = 0, lat = 0, yaw = 0, pitch = 0;
      ASSERT_TRUE(readDirectionColour(p[1], p[2], p[3], &lon, &lat)) << i << "," << j;
      ASSERT_EQ(getStillXYangles(still, i, j, &yaw, &pitch), 0);
      EXPECT_LT(getDirectionDistance(lon, lat, yaw, pitch), 2) << i << "," << j;
      placed++;
    }
  EXPECT_GT(placed, 10);
}

#define NEED_EXIFTOOL()                                                                            \
  if (!haveProgram("exiftool")) GTEST_SKIP() << "exiftool not installed"

} // namespace

// A phone's partial photosphere is placed on its sphere where its cropped
// area says, also across the seam at the sphere's back and when stored
// at half the size the tags give.
TEST(StillCrop, PieceIsPlacedWhereItsCroppedAreaSays) {
  NEED_EXIFTOOL();
  std::string dir = makeScratchDir();
  const struct {
    const char *name;
    int left, top, w, h;
    int scale; // the file holds every scale-th pel of the piece
  } cases[] = {
      {"middle.jpg", 300, 120, 400, 300, 1},
      {"seam.jpg", 900, 60, 300, 200, 1},
      {"half.jpg", 300, 120, 400, 300, 2},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir + "/" + c.name;
    ASSERT_TRUE(writeSpherePiece(path, c.left, c.top, c.w, c.h));
    if (c.scale > 1) {
      std::string out;
      ASSERT_EQ(runProgram({"convert", path, "-resize", "50%", path}, "", &out), 0) << out;
    }
    tagGPano(path, getCropValues(c.left, c.top, c.w, c.h));
    int64_t before = memInUse();
    Still *still = loadCropStill(path);
    ASSERT_NE(still->image, nullptr);
    EXPECT_TRUE(isStillFullSphere(still));
    EXPECT_EQ(still->image->x, uint32_t(FULL_X / c.scale));
    EXPECT_EQ(still->image->y, uint32_t(FULL_Y / c.scale));
    if (c.scale == 1) expectPlacedPiece(still, c.left, c.top, c.w, c.h);
    // Without an initial view of its own, the piece is first seen from its
    // centre.
    EXPECT_NEAR(normYaw(still->initbear), normYaw((c.left + c.w / 2.0) * 360 / FULL_X - 180), 1e-9);
    EXPECT_NEAR(still->inittilt, 90 - (c.top + c.h / 2.0) * 180 / FULL_Y, 1e-9);
    freeStill(still);
    EXPECT_EQ(memInUse(), before);
  }
}

// Every other picture keeps the ordinary rules: a 2:1 picture tagged
// equirectangular whose edges do not match (its cropped area the whole
// panorama, or no cropped area at all), and cropped areas that do not
// describe the picture, stay flat; a band round the whole circle that the
// rules take for a partial sphere stays one, its bottom at the nadir.
TEST(StillCrop, OtherTaggedPicturesStayFlat) {
  NEED_EXIFTOOL();
  std::string dir = makeScratchDir();
  // A 512 x 256 piece tagged as a whole panorama of that size.
  std::vector<std::string> whole = {"ProjectionType=equirectangular",
                                    "FullPanoWidthPixels=512",
                                    "FullPanoHeightPixels=256",
                                    "CroppedAreaImageWidthPixels=512",
                                    "CroppedAreaImageHeightPixels=256",
                                    "CroppedAreaLeftPixels=0",
                                    "CroppedAreaTopPixels=0"};
  std::vector<std::string> untagged = {"ProjectionType=equirectangular"};
  std::vector<std::string> shape = getCropValues(300, 120, 400, 200);    // 2:1, not 4:3
  std::vector<std::string> outside = getCropValues(300, 300, 400, 300);  // past the bottom
  std::vector<std::string> cylinder = getCropValues(300, 120, 400, 300); // full panorama 3:1
  cylinder[3] = "FullPanoHeightPixels=341";
  std::vector<std::string> other = getCropValues(300, 120, 400, 300); // not equirectangular
  other[0] = "ProjectionType=cylindrical";
  const struct {
    const char *name;
    int w, h;
    const std::vector<std::string> &values;
  } cases[] = {
      {"whole.jpg", 512, 256, whole},       {"untagged.jpg", 512, 256, untagged},
      {"shape.jpg", 400, 300, shape},       {"outside.jpg", 400, 300, outside},
      {"cylinder.jpg", 400, 300, cylinder}, {"other.jpg", 400, 300, other},
  };
  std::string band = dir + "/band.jpg";
  ASSERT_TRUE(writeSpherePiece(band, 0, 100, 1024, 300));
  tagGPano(band, getCropValues(0, 100, 1024, 300));
  Still *still = loadCropStill(band);
  EXPECT_TRUE(isStillPartSphere(still));
  EXPECT_EQ(still->cropped, 0);
  freeStill(still);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir + "/" + c.name;
    ASSERT_TRUE(writeSpherePiece(path, 256, 0, c.w, c.h));
    tagGPano(path, c.values);
    still = loadCropStill(path);
    ASSERT_NE(still->image, nullptr);
    EXPECT_FALSE(isStill360(still));
    EXPECT_EQ(still->image->x, uint32_t(c.w));
    EXPECT_EQ(still->cropped, 0);
    freeStill(still);
  }
}

// A placed piece written with its file's picture data keeps its cropped
// area: the file written is the same piece, with the new pose, and loads as
// the same partial sphere. Once its pels change, it is written as the full
// sphere it has become.
TEST(StillCrop, WrittenPieceKeepsItsCroppedArea) {
  NEED_EXIFTOOL();
  std::string dir = makeScratchDir();
  std::string path = dir + "/piece.jpg";
  ASSERT_TRUE(writeSpherePiece(path, 300, 120, 400, 300));
  tagGPano(path, getCropValues(300, 120, 400, 300));
  Still *still = loadCropStill(path);
  ASSERT_TRUE(still->cropped);
  setStillNumber(still, STN_BEAR, 30);
  testing::internal::CaptureStdout();
  ASSERT_EQ(writeStillFile(still, (dir + "/posed.jpg").c_str()), 0);
  testing::internal::GetCapturedStdout();
  auto tags = fixtures::readTagsWithExiftool(dir + "/posed.jpg", {"-ImageSize", "-XMP-GPano:all"});
  EXPECT_EQ(tags["ImageSize"], "400 300");
  EXPECT_EQ(tags["FullPanoWidthPixels"], "1024");
  EXPECT_EQ(tags["CroppedAreaLeftPixels"], "300");
  EXPECT_EQ(tags["CroppedAreaTopPixels"], "120");
  EXPECT_EQ(tags["CroppedAreaImageHeightPixels"], "300");
  EXPECT_EQ(tags["PoseHeadingDegrees"], "30");
  Still *again = loadCropStill(dir + "/posed.jpg");
  EXPECT_TRUE(isStillFullSphere(again));
  EXPECT_EQ(again->bear, 30);
  freeStill(again);

  setStillPelsChanged(still);
  testing::internal::CaptureStdout();
  ASSERT_EQ(writeStillFile(still, (dir + "/sphere.jpg").c_str()), 0);
  testing::internal::GetCapturedStdout();
  tags = fixtures::readTagsWithExiftool(dir + "/sphere.jpg", {"-ImageSize", "-XMP-GPano:all"});
  EXPECT_EQ(tags["ImageSize"], "1024 512");
  EXPECT_EQ(tags["CroppedAreaImageWidthPixels"], "1024");
  EXPECT_EQ(tags["CroppedAreaTopPixels"], "0");
  freeStill(still);
}
