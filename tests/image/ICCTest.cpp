/*
 * Tests reading ICC profiles out of JPEG files and recognising sRGB profiles. Fixtures build a
 * JPEG, splice one or more ICC segments in after its start marker and write the result to a
 * scratch file. readProfile then reads it back through makeICCLFromFile and captures what the
 * reader prints, so the reason for a refusal can be matched. Profiles given to makeICCL directly
 * are first copied into memAlloc memory.
 */
#include "image/ICC.h"

#include "CodecFixtures.h"
#include "TestSupport.h"

#include "foundation/Memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The profile read back from a file, or "" when there is none; the console
// output of the read lands in *printed.
std::string readProfile(const std::string &path, std::string *printed = nullptr) {
  testing::internal::CaptureStdout();
  ICCL *iccl = makeICCLFromFile(nullptr, path.c_str());
  std::string out = testing::internal::GetCapturedStdout();
  if (printed) *printed = out;
  // No profile becomes the empty string; the bytes are copied out before freeICCL runs.
  std::string profile = iccl ? std::string(reinterpret_cast<char *>(iccl->data), iccl->length) : "";
  freeICCL(iccl);
  return profile;
}

} // namespace

TEST(ICC, ReassemblesSegmentsOnlyInOrder) {
  std::string jpeg = makePatternJpeg(16, 8);
  std::string profile = makeWideProfile();
  struct Case {
    std::vector<int> order;
    const char *message; // null: the profile comes back whole
  } cases[] = {
      {{1}, nullptr},
      {{1, 2, 3}, nullptr},
      {{1, 3, 2}, "thisseg=3 (s/b 2)"},
      {{2, 1}, "thisseg=2 (s/b 1)"},
  };
  // Segments must arrive numbered from 1 in order; the printed message names the number seen and
  // the one expected.
  for (const Case &c : cases) {
    std::string path =
        writeScratchFile("p.jpg", insertAfterSOI(jpeg, makeIccSegments(profile, c.order)));
    std::string printed;
    std::string got = readProfile(path, &printed);
    if (c.message) {
      // Any order that is refused gives no profile at all, not a partial one.
      EXPECT_EQ(got, "") << c.order.size();
      EXPECT_NE(printed.find(c.message), std::string::npos) << printed;
    } else {
      EXPECT_EQ(got, profile) << c.order.size();
    }
  }
}

TEST(ICC, DamagedSegmentsGiveNoProfile) {
  std::string jpeg = makePatternJpeg(16, 8);
  std::string profile = makeSRGBProfile(4.3);
  std::string half1 = profile.substr(0, 200), half2 = profile.substr(200);
  struct Case {
    const char *name;
    std::string segments;
    const char *message;
  } cases[] = {
      {"sequence 0", makeIccSegment(0, 1, profile), "thisseg=0 thiscount=1"},
      {"counts differ", makeIccSegment(1, 2, half1) + makeIccSegment(2, 3, half2),
       "segcount=2 thiscount=3"},
      {"segment longer than profile", makeIccSegment(1, 1, profile + "extra"), "bytes mismatch"},
      {"second part overruns", makeIccSegment(1, 2, half1) + makeIccSegment(2, 2, half2 + "x"),
       "data overrun"},
      {"short of the size", makeIccSegment(1, 2, half1) + makeIccSegment(2, 2, half2.substr(1)),
       "length mismatch"},
      {"too short for the size", makeIccSegment(1, 1, "ab"), "data overrun"},
  };
  // Each case breaks one check: a sequence number of zero, counts that disagree, a total longer or
  // shorter than the profile's own size, or a segment too short to hold that size.
  for (const Case &c : cases) {
    std::string path = writeScratchFile("d.jpg", insertAfterSOI(jpeg, c.segments));
    std::string printed;
    EXPECT_EQ(readProfile(path, &printed), "") << c.name;
    EXPECT_NE(printed.find(c.message), std::string::npos) << c.name << ": " << printed;
  }
}

TEST(ICC, FilesWithoutAReadableProfile) {
  std::string jpeg = makePatternJpeg(16, 8);
  std::string segment = makeIccSegment(1, 1, makeWideProfile());
  // A profile after the quantisation tables is never seen.
  size_t dqt = jpeg.find("\xFF\xDB");
  ASSERT_NE(dqt, std::string::npos);
  // The segment goes four bytes past the quantisation table marker, so it comes after the point
  // where the reader stops looking.
  std::string late = jpeg.substr(0, dqt + 4) + segment + jpeg.substr(dqt + 4);
  struct Case {
    const char *name;
    std::string bytes;
  } cases[] = {
      {"plain JPEG", jpeg},
      {"18 bytes", insertAfterSOI(jpeg, segment).substr(0, 18)},
      {"not a JPEG", "\x89PNG\r\n\x1a\n" + segment},
      {"after the tables", late},
  };
  for (const Case &c : cases)
    EXPECT_EQ(readProfile(writeScratchFile("n.jpg", c.bytes)), "") << c.name;
  // A missing file, a null path and a path longer than PATH_MAX each give no profile.
  EXPECT_EQ(readProfile(makeScratchDir() + "/missing.jpg"), "");
  EXPECT_EQ(makeICCLFromFile(nullptr, nullptr), nullptr);
  std::string longPath(PATH_MAX + 1, 'a');
  EXPECT_EQ(makeICCLFromFile(nullptr, longPath.c_str()), nullptr);
}

TEST(ICC, HugeClaimedSizeIsRefusedBeforeAllocating) {
  std::string profile = makeWideProfile();
  profile[0] = '\x7F'; // about 2 GB claimed by a file of a few hundred bytes
  std::string path = writeScratchFile(
      "h.jpg", insertAfterSOI(makePatternJpeg(8, 8), makeIccSegment(1, 1, profile)));
  int64_t before = memInUse();
  EXPECT_EQ(readProfile(path), "");
  // Unchanged memory use shows that the claimed size was refused before any buffer for it was
  // allocated.
  EXPECT_EQ(memInUse(), before);
}

TEST(ICC, RecognisesSRGBByMlucDescription) {
  struct Case {
    const char *name;
    std::string profile;
    bool srgb;
  } cases[] = {
      {"sRGB, mluc description", makeSRGBProfile(4.3), true},
      {"sRGB, older desc type", makeSRGBProfile(2.1), false},
      {"wide gamut", makeWideProfile(), false},
      {"header only", makeSRGBProfile(4.3).substr(0, 131), false},
  };
  // Only the 4.3 profile with an mluc description counts as sRGB; the same colours with the older
  // desc type do not. A profile cut off inside its tag count does not count either.
  for (const Case &c : cases) {
    uint8_t *data = static_cast<uint8_t *>(memAlloc(c.profile.size()));
    std::memcpy(data, c.profile.data(), c.profile.size());
    ICCL *iccl = makeICCL(nullptr, data, int32_t(c.profile.size()));
    ASSERT_NE(iccl, nullptr);
    EXPECT_EQ(isICCLsRGB(iccl), c.srgb) << c.name;
    freeICCL(iccl);
  }
  EXPECT_FALSE(isICCLsRGB(nullptr));
}

TEST(ICC, DescriptionOutsideTheProfileIsNotSRGB) {
  std::string profile = makeSRGBProfile(4.3);
  // Point every tag's offset far past the end.
  uint32_t count = (uint8_t(profile[128]) << 24) | (uint8_t(profile[129]) << 16) |
                   (uint8_t(profile[130]) << 8) | uint8_t(profile[131]);
  // Tag entries start at byte 132 and take 12 bytes each, with the offset at bytes 4 to 7; setting
  // its top byte to 0x7F points it far past the end.
  for (uint32_t i = 0; i < count; i++) profile[132 + i * 12 + 4] = '\x7F';
  uint8_t *data = static_cast<uint8_t *>(memAlloc(profile.size()));
  std::memcpy(data, profile.data(), profile.size());
  ICCL *iccl = makeICCL(nullptr, data, int32_t(profile.size()));
  EXPECT_FALSE(isICCLsRGB(iccl));
  freeICCL(iccl);
}

TEST(ICC, ReadsTheProfileOfARealCameraFile) {
  NEED_SAMPLES();
  ICCL *iccl = makeICCLFromFile(nullptr, (samplesDir() + "/camera-files/ExifTool.jpg").c_str());
  ASSERT_NE(iccl, nullptr); // Adobe RGB (1998)
  // The signature at byte 36 shows the bytes read are a whole profile.
  EXPECT_EQ(std::memcmp(iccl->data + 36, "acsp", 4), 0);
  EXPECT_GT(iccl->tagCount, 0);
  EXPECT_FALSE(isICCLsRGB(iccl));
  freeICCL(iccl);
}
