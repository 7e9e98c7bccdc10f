#include "CliFixtures.h"

#include <cstdlib>

// The default view of the starter: its initial view (North, 4 degrees up) at
// 1280 x 720, with the view's bearing and tilt and a focal length.
TEST(CliRender, StarterInitialView) {
  std::string dir = makeScratchDir();
  std::string out = dir + "/north.jpg";
  RunResult r = runCli(dir, {"render", starterPath(), "-o", out});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  Still *view = loadTestStill(out);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->image->x, 1280u);
  EXPECT_EQ(view->image->y, 720u);
  EXPECT_TRUE(isStillPhoto(view));
  EXPECT_NEAR(view->bear, 0, 1e-6);
  EXPECT_NEAR(view->tilt, 4, 1e-6);
  EXPECT_NEAR(view->LatLon.lat, 46.558, 1e-4);
  // The peak due North stands above the horizon at the centre; the sky
  // beside it is blue, the ground below green.
  uint32_t sky = getBlockColour(view->image, 100, 600, 8);
  uint32_t ground = getBlockColour(view->image, 100, 100, 8);
  EXPECT_GT(sky & 0xFF, sky >> 16) << std::hex << sky;
  EXPECT_GT((ground >> 8) & 0xFF, ground & 0xFF) << std::hex << ground;
  freeStill(view);
  if (!haveProgram("exiftool")) GTEST_SKIP() << "exiftool missing";
  EXPECT_GT(std::atof(getExiftoolValue(out, "FocalLengthIn35mmFormat").c_str()), 5);
  EXPECT_EQ(getExiftoolValue(out, "XResolution"), "300");
}

// Size, zoom and the 100% picture; the angle of view asked for is the one
// the picture gets; PNG output with the grid.
TEST(CliRender, SizeZoomAngleAndPng) {
  std::string dir = makeScratchDir();
  RunResult r = runCli(dir, {"render", starterPath(), "--size", "400x300", "--zoom", "50",
                             "--at100", "--yaw", "-45", "-o", dir + "/a.jpg"});
  ASSERT_EQ(r.status, 0) << r.err;
  Still *a = loadTestStill(dir + "/a.jpg");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->image->x, 800u);
  EXPECT_EQ(a->image->y, 600u);
  EXPECT_NEAR(a->bear, 0, 1e-6);
  freeStill(a);

  r = runCli(dir, {"render", starterPath(), "--fov", "75", "--yaw", "115", "--pitch", "20", "-o",
                   dir + "/b.jpg"});
  ASSERT_EQ(r.status, 0) << r.err;
  Still *b = loadTestStill(dir + "/b.jpg");
  ASSERT_NE(b, nullptr);
  double d, h, v;
  ASSERT_GE(getStillRAVs(b, &d, &h, &v), 0);
  EXPECT_NEAR(h, 75, 0.5);
  EXPECT_NEAR(b->bear, 160, 1e-6);
  EXPECT_NEAR(b->tilt, 20, 1e-6);
  freeStill(b);

  // An angle the zoom limits do not allow is said, not silently changed.
  r = runCli(dir, {"render", startminiPath(), "--fov", "10", "-o", dir + "/b.jpg"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find("note: the zoom limits give"), std::string::npos) << r.err;

  r = runCli(dir, {"render", startminiPath(), "--size", "320x200", "--grid", "--bright", "0.3",
                   "-o", dir + "/c.png"});
  ASSERT_EQ(r.status, 0) << r.err;
  Image *png = nullptr;
  ASSERT_EQ(loadImageFromFile(&png, (dir + "/c.png").c_str(), false, nullptr), 0);
  EXPECT_EQ(png->x, 320u);
  EXPECT_EQ(png->y, 200u);
  freeImage(png);
  EXPECT_EQ(listOtherFiles(dir, {"a.jpg", "b.jpg", "c.png"}), std::vector<std::string>{});
}

// A photograph seen straight on keeps its focal length; turned, it has none
// and becomes a plain picture.
TEST(CliRender, PhotographFocalLength) {
  std::string dir = makeScratchDir();
  std::string photo = writeHalvesPhoto(dir);
  RunResult r = runCli(dir, {"render", photo, "--size", "300x200", "-o", dir + "/s.jpg"});
  ASSERT_EQ(r.status, 0) << r.err;
  Still *s = loadTestStill(dir + "/s.jpg");
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(isStillPhoto(s));
  EXPECT_GT(getExifNumber(s->exif, META_FOCAL35), 0);
  freeStill(s);
  r = runCli(dir, {"render", photo, "--size", "300x200", "--zoom", "200", "--yaw", "5", "-o",
                   dir + "/t.jpg"});
  ASSERT_EQ(r.status, 0) << r.err;
  Still *t = loadTestStill(dir + "/t.jpg");
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(isStillPlain(t));
  EXPECT_TRUE(std::isnan(getExifNumber(t->exif, META_FOCAL35)));
  freeStill(t);
}

// A wide projection of a panorama: the fisheye's whole sphere lies in a
// circle (black outside it), the stereographic view of the nadir shows the
// ground all round its centre (the little planet); a projection the tool
// does not know is refused.
TEST(CliRender, Projections) {
  std::string dir = makeScratchDir();
  RunResult r = runCli(dir, {"render", starterPath(), "--size", "400x200", "--projection",
                             "fisheye", "--zoom", "1", "-o", dir + "/f.png"});
  ASSERT_EQ(r.status, 0) << r.err;
  Image *f = nullptr;
  ASSERT_EQ(loadImageFromFile(&f, (dir + "/f.png").c_str(), false, nullptr), 0);
  EXPECT_EQ(getBlockColour(f, 2, 2, 2), 0u);     // a corner, outside the circle
  EXPECT_NE(getBlockColour(f, 200, 100, 4), 0u); // the centre
  freeImage(f);

  r = runCli(dir, {"render", starterPath(), "--size", "300x300", "--projection", "stereographic",
                   "--pitch", "-90", "--zoom", "1", "-o", dir + "/s.png"});
  ASSERT_EQ(r.status, 0) << r.err;
  Image *s = nullptr;
  ASSERT_EQ(loadImageFromFile(&s, (dir + "/s.png").c_str(), false, nullptr), 0);
  uint32_t corner = getBlockColour(s, 10, 10, 8), middle = getBlockColour(s, 150, 150, 8);
  EXPECT_GT(corner & 0xFF, corner >> 16) << std::hex << corner; // sky round the planet
  EXPECT_LE(middle & 0xFF, (middle >> 8) & 0xFF) << std::hex << middle;
  freeImage(s);

  // A zoomed-out view is smoothed unless asked otherwise.
  std::vector<std::string> small = {"render", starterPath(), "--size", "200x100", "--zoom", "5"};
  std::vector<std::string> smooth = small, plain = small;
  smooth.insert(smooth.end(), {"-o", dir + "/smooth.png"});
  plain.insert(plain.end(), {"--no-smooth", "-o", dir + "/plain.png"});
  ASSERT_EQ(runCli(dir, smooth).status, 0);
  ASSERT_EQ(runCli(dir, plain).status, 0);
  EXPECT_NE(readWholeFile(dir + "/smooth.png"), readWholeFile(dir + "/plain.png"));

  r = runCli(dir, {"render", starterPath(), "--projection", "mercator", "-o", dir + "/m.jpg"});
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("--projection needs"), std::string::npos) << r.err;
}
