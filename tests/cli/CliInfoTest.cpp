#include "CliFixtures.h"

#include <cstdlib>
#include <sys/stat.h>

namespace {

// Runs a Python check over the JSON in path: exit 0 when the JSON parses and
// the expression holds for it (bound to j).
int checkJson(const std::string &path, const std::string &expr) {
  return runPythonCheck(path, "import json,sys\nj=json.load(sys.stdin)\nsys.exit(0 if (" + expr +
                                  ") else 1)\n");
}

} // namespace

TEST(CliInfo, TextNamesTheDecisionAndTheMetadata) {
  std::string dir = makeScratchDir();
  RunResult r = runCli(dir, {"info", starterPath()});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char *line :
       {"projection: Sphere (form 2,", "size: 4096 x 2048", "angles of view: 360 x 180",
        "bearing: 45\n", "bearing true: yes", "initial view bearing: 0\n",
        "  Camera latitude: 46.55", "  Projection: equirectangular", "  Software: Skylumen"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
}

TEST(CliInfo, JsonParsesWithThePromisedKeys) {
  if (!haveProgram("python3")) GTEST_SKIP() << "python3 missing";
  std::string dir = makeScratchDir();
  std::string photo = writeHalvesPhoto(dir);
  RunResult r = runCli(dir, {"info", "--json", starterPath()});
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_TRUE(writeWholeFile(dir + "/one.json", r.out));
  EXPECT_EQ(checkJson(dir + "/one.json",
                      "j['projection']=='Sphere' and j['width']==4096 and j['height']==2048"
                      " and j['angles_of_view']['horizontal']==360 and j['bearing']==45"
                      " and j['bearing_true'] is True and j['tilt']==0"
                      " and j['initial_view']=={'bearing':0,'tilt':4,'roll':0,'power':0}"
                      " and abs(j['latitude']-46.558)<1e-4 and j['elevation']==2970"
                      " and j['exif']['Description']=='Skylumen starter panorama'"
                      " and j['exif']['Artist'] is None"
                      " and j['xmp']['Projection']=='equirectangular'"
                      " and j['xmp']['Full panorama X']==4096"),
            0)
      << r.out;

  // Several files give an array; a file that cannot be read is left out of
  // it and makes the status 1.
  r = runCli(dir, {"info", "--json", photo, dir + "/missing.jpg", startminiPath()});
  EXPECT_EQ(r.status, 1);
  ASSERT_TRUE(writeWholeFile(dir + "/many.json", r.out));
  EXPECT_EQ(checkJson(dir + "/many.json",
                      "len(j)==2 and j[0]['projection']=='Photo' and j[0]['latitude'] is None"
                      " and j[0]['exif']['Focal length (35mm)']==50 and j[1]['width']==1024"),
            0)
      << r.out;
  EXPECT_NE(r.err.find("missing.jpg"), std::string::npos);
}

// Texts that are not UTF-8 or hold control characters still give JSON.
TEST(CliInfo, JsonEscapesAnyText) {
  if (!haveProgram("python3")) GTEST_SKIP() << "python3 missing";
  std::string dir = makeScratchDir();
  Image *image = makeTestImage(64, 48, [](uint32_t, uint32_t) { return 0x808080u; });
  Exif *exif = makeExif(nullptr, 64, 48, nullptr);
  setExifString(exif, META_DESCRIPTION, "quote \" back \\ tab\t caf\xe9 \xe2\x82\xac");
  Still *still = makeStill(nullptr);
  ASSERT_EQ(initStillFromImage(still, image, exif, nullptr), 0);
  ASSERT_EQ(writeStillFile(still, (dir + "/odd.jpg").c_str()), 0);
  freeStill(still);
  RunResult r = runCli(dir, {"info", "--json", dir + "/odd.jpg"});
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_TRUE(writeWholeFile(dir + "/odd.json", r.out));
  EXPECT_EQ(checkJson(dir + "/odd.json",
                      "j['exif']['Description']=='quote \" back \\\\ tab\\t caf\\u00e9 \\u20ac'"),
            0)
      << r.out;
}

// A pipe named as the picture is refused at once with a clear message; the
// tool never waits for a writer.
TEST(CliInfo, NamedPipeIsRefusedAtOnce) {
  std::string dir = makeScratchDir();
  std::string pipe = dir + "/pipe.jpg";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  RunResult r = runCaptured(dir, {"timeout", "20", SKYLUMEN_CLI, "info", pipe});
  EXPECT_NE(r.status, 124) << "it waited on the pipe";
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("cannot load '" + pipe + "': is not a regular file"), std::string::npos)
      << r.err;
}
