#include "CliFixtures.h"

namespace {

// Parses the XML file with Python: 0 when it parses and the expression
// holds for its root element (bound to r, tags without namespaces in t).
int checkXml(const std::string &path, const std::string &expr) {
  return runPythonCheck(path, "import sys,xml.etree.ElementTree as E\n"
                              "r=E.parse(sys.stdin).getroot()\n"
                              "t=[e.tag.split('}')[-1] for e in r.iter()]\n"
                              "sys.exit(0 if (" +
                                  expr + ") else 1)\n");
}

} // namespace

TEST(CliExport, GpxAndKmlOfTheCameraLocation) {
  std::string dir = makeScratchDir();
  RunResult r = runCli(dir, {"export", starterPath(), "--gpx", "-o", dir + "/here.gpx"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  std::string gpx = readWholeFile(dir + "/here.gpx");
  EXPECT_NE(gpx.find("46.55"), std::string::npos) << gpx;
  EXPECT_NE(gpx.find("Skylumen starter"), std::string::npos) << gpx;

  // The kind follows the extension when not given; a bearing adds the line.
  r = runCli(dir, {"export", starterPath(), "--bearing", "90", "-o", dir + "/line.kml"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(listOtherFiles(dir, {"here.gpx", "line.kml"}), std::vector<std::string>{});
  if (!haveProgram("python3")) GTEST_SKIP() << "python3 missing";
  EXPECT_EQ(checkXml(dir + "/here.gpx", "t[0]=='gpx' and 'wpt' in t and 'trk' not in t"), 0) << gpx;
  EXPECT_EQ(checkXml(dir + "/line.kml", "t[0]=='kml' and 'LineString' in t"), 0)
      << readWholeFile(dir + "/line.kml");
}
