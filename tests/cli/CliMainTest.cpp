#include "CliFixtures.h"

// Every command line that is not understood fails with status 2, says why on
// standard error and prints nothing on standard output.
TEST(CliMain, CommandLinesNotUnderstood) {
  std::string dir = makeScratchDir();
  std::string photo = writeHalvesPhoto(dir);
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"frobnicate"},
      {"info"},
      {"info", photo, "--verbose"},
      {"render", photo},
      {"render", photo, "-o", dir + "/v.jpg", "--zoom", "50", "--fov", "60"},
      {"render", photo, "-o", dir + "/v.jpg", "--size", "640by480"},
      {"render", photo, "-o", dir + "/v.jpg", "--bright", "2"},
      {"render", photo, "-o", dir + "/v.gif"},
      {"set", photo, "--lat"},
      {"rotate", photo, "-o", dir + "/r.jpg"},
      {"rotate", photo, "--cw", "--ccw", "-o", dir + "/r.jpg"},
      {"resize", photo, "--width", "abc", "-o", dir + "/r.jpg"},
      {"resize", photo, "--width", "10", "-o", dir + "/r.png"},
      {"unyaw", photo, "-o", dir + "/u.jpg"},
      {"fill", photo, "-o", dir + "/f.jpg"},
      {"export", photo, "-o", dir + "/e.txt"},
  };
  for (const auto &args : cases) {
    RunResult r = runCli(dir, args);
    std::string line;
    for (const std::string &a : args) line += a + " ";
    EXPECT_EQ(r.status, 2) << line;
    EXPECT_EQ(r.out, "") << line;
    EXPECT_NE(r.err, "") << line;
  }
  EXPECT_EQ(listOtherFiles(dir, {"photo.jpg"}), std::vector<std::string>{});
}

TEST(CliMain, HelpForTheToolAndEachCommand) {
  std::string dir = makeScratchDir();
  RunResult r = runCli(dir, {"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("Usage: skylumen-cli COMMAND", 0), 0u) << r.out;
  for (const char *command : {"info", "render", "set", "fill", "expand", "unyaw", "rotate",
                              "resize", "export", "make-starter"}) {
    r = runCli(dir, {command, "--help"});
    EXPECT_EQ(r.status, 0) << command;
    EXPECT_EQ(r.out.rfind(std::string("Usage: skylumen-cli ") + command, 0), 0u) << r.out;
    EXPECT_EQ(r.err, "") << command;
  }
}

// Failing commands give status 1 with a message; the picture is untouched
// and no output file appears.
TEST(CliMain, FailuresLeaveNothingBehind) {
  std::string dir = makeScratchDir();
  std::string photo = writeHalvesPhoto(dir);
  std::string before = readWholeFile(photo);
  struct Case {
    std::vector<std::string> args;
    const char *says;
  };
  const Case cases[] = {
      {{"info", dir + "/missing.jpg"}, "no such file"},
      {{"unyaw", photo, "--yaw", "30", "-o", dir + "/u.jpg"}, "needs a 360-degree panorama"},
      {{"fill", photo, "--auto", "-o", dir + "/f.jpg"}, "needs a 360-degree panorama"},
      {{"expand", photo, "-o", dir + "/x.jpg"}, "needs a 360-degree panorama"},
      {{"rotate", startminiPath(), "--cw", "-o", dir + "/r.jpg"}, "cannot be used on a 360"},
      {{"export", photo, "--gpx", "-o", dir + "/e.gpx"}, "has no camera location"},
      {{"set", photo, "--lat", "100", "-o", dir + "/s.jpg"}, "not a valid value"},
      {{"set", photo, "--initial-view", "10,0,0,0", "-o", dir + "/s.jpg"},
       "needs a 360-degree panorama"},
      {{"render", photo, "-o", dir + "/no/such/folder/v.jpg"}, "cannot write"},
  };
  for (const Case &c : cases) {
    RunResult r = runCli(dir, c.args);
    EXPECT_EQ(r.status, 1) << c.args[0];
    EXPECT_EQ(r.out, "") << c.args[0];
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
  EXPECT_EQ(readWholeFile(photo), before);
  EXPECT_EQ(listOtherFiles(dir, {"photo.jpg"}), std::vector<std::string>{});
}
