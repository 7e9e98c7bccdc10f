/*
 * Drives skylumen-cli as a whole program through runCli and checks its exit status, its two output
 * streams and the text its messages must hold. Status 2 marks a command line that is not
 * understood, 1 a command that is understood but fails, and 0 help and version. Each table-driven
 * test gets its own scratch folder and a 300 x 200 photo from writeHalvesPhoto. After its cases
 * run, it checks that the photo's bytes are unchanged and that listOtherFiles finds no names
 * beyond the known ones, so a stray output or temporary file would show.
 */
#include "CliFixtures.h"

#include <sys/stat.h>

// Every command line that is not understood fails with status 2, says why on
// standard error (naming the option at fault) and prints nothing on
// standard output; a command that makes a new picture does not write over
// its input.
TEST(CliMain, CommandLinesNotUnderstood) {
  std::string dir = makeScratchDir();
  std::string photo = writeHalvesPhoto(dir);
  // The photo's bytes before any run, compared at the end so that a case whose -o names the photo
  // itself is shown not to have written over it.
  std::string before = readWholeFile(photo);
  // One command line and a piece of text its standard error must contain; the empty args case runs
  // the tool with no arguments at all.
  struct Case {
    std::vector<std::string> args;
    const char *says;
  };
  const Case cases[] = {
      {{}, "Usage"},
      {{"frobnicate"}, "unknown command"},
      {{"info"}, "FILE"},
      {{"render", photo}, "-o OUT"},
      {{"render", photo, "-o", dir + "/v.jpg", "--zoom", "50", "--fov", "60"}, "--fov"},
      {{"render", photo, "-o", dir + "/v.jpg", "--size", "640by480"}, "--size"},
      {{"render", photo, "-o", dir + "/v.jpg", "--bright", "2"}, "--bright"},
      {{"render", photo, "-o", dir + "/v.jpg", "--yaw", "abc"}, "--yaw"},
      {{"render", photo, "-o", dir + "/v.gif"}, ".png"},
      {{"render", photo, "-o", photo}, "is the input file"},
      {{"set", photo, "--lat"}, "--lat"},
      {{"set", photo, "--lat", "abc"}, "--lat"},
      {{"set", photo, "--lat", "100", "-o", dir + "/s.jpg"}, "--lat"},
      {{"set", photo, "--bearing", "400"}, "Bearing is out of range"},
      {{"set", photo, "--true-north", "--magnetic-north"}, "--magnetic-north"},
      {{"rotate", photo, "-o", dir + "/r.jpg"}, "--cw"},
      {{"rotate", photo, "--cw", "--ccw", "-o", dir + "/r.jpg"}, "--cw"},
      {{"resize", photo, "--width", "abc", "-o", dir + "/r.jpg"}, "--width"},
      {{"resize", photo, "--width", "1e9", "-o", dir + "/r.jpg"}, "--width"},
      {{"resize", photo, "--width", "10", "-o", dir + "/r.png"}, ".jpg"},
      {{"resize", photo, "--width", "10", "-o", photo}, "is the input file"},
      {{"unyaw", photo, "-o", dir + "/u.jpg"}, "--yaw"},
      {{"fill", photo, "-o", dir + "/f.jpg"}, "--auto"},
      {{"expand", photo, "--pitch", "-10", "-o", dir + "/x.jpg"}, "--pitch"},
      {{"export", photo, "-o", dir + "/e.txt"}, "--gpx"},
      {{"export", photo, "--gpx", "-o", photo}, "is the input file"},
  };
  for (const Case &c : cases) {
    RunResult r = runCli(dir, c.args);
    std::string line;
    // Joined with spaces only to label a failing expectation, so the report shows which case went
    // wrong.
    for (const std::string &a : c.args) line += a + " ";
    EXPECT_EQ(r.status, 2) << line;
    EXPECT_EQ(r.out, "") << line;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << line << "\n" << r.err;
  }
  EXPECT_EQ(readWholeFile(photo), before);
  // The folder and empty-file names of the other test are allowed here too; names beginning with
  // .run- are skipped by listOtherFiles itself.
  EXPECT_EQ(listOtherFiles(dir, {"photo.jpg", "folder.jpg", "empty.jpg"}),
            std::vector<std::string>{});
}

// --version answers; the engine's console lines show only with --verbose,
// which may come before or after the command.
TEST(CliMain, VersionAndVerbose) {
  std::string dir = makeScratchDir();
  std::string photo = writeHalvesPhoto(dir), out = dir + "/s.jpg";
  RunResult r = runCli(dir, {"--version"});
  EXPECT_EQ(r.status, 0);
  // rfind at position 0 can only match at the very start, so the output must begin with the tool's
  // name.
  EXPECT_EQ(r.out.rfind("skylumen-cli ", 0), 0u) << r.out;

  r = runCli(dir, {"set", photo, "--lat", "10", "-o", out});
  EXPECT_EQ(r.status, 0);
  // Without --verbose a successful set writes nothing at all on standard error.
  EXPECT_EQ(r.err, "");
  for (const auto &args :
       {std::vector<std::string>{"--verbose", "set", photo, "--lat", "10", "-o", out},
        std::vector<std::string>{"set", photo, "--lat", "10", "-o", out, "--verbose"}}) {
    r = runCli(dir, args);
    EXPECT_EQ(r.status, 0);
    // updateStillExif appears only among the engine's console lines, so finding it shows --verbose
    // took effect both before the command and at the end.
    EXPECT_NE(r.err.find("updateStillExif"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

TEST(CliMain, HelpForTheToolAndEachCommand) {
  std::string dir = makeScratchDir();
  RunResult r = runCli(dir, {"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("Usage: skylumen-cli [--verbose] COMMAND", 0), 0u) << r.out;
  for (const char *command : {"info", "render", "set", "fill", "expand", "unyaw", "rotate",
                              "resize", "export", "make-starter"}) {
    r = runCli(dir, {command, "--help"});
    EXPECT_EQ(r.status, 0) << command;
    EXPECT_EQ(r.out.rfind(std::string("Usage: skylumen-cli ") + command, 0), 0u) << r.out;
    // Help goes to standard output alone; standard error must stay empty for each command.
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
  // Each case is a command line that is understood but cannot be carried out, so it must end with
  // status 1 rather than 2; the 300 x 200 photo is no 360-degree panorama and holds no camera
  // location.
  const Case cases[] = {
      {{"info", dir + "/missing.jpg"}, "no such file"},
      {{"unyaw", photo, "--yaw", "30", "-o", dir + "/u.jpg"}, "needs a 360-degree panorama"},
      {{"fill", photo, "--auto", "-o", dir + "/f.jpg"}, "needs a 360-degree panorama"},
      {{"expand", photo, "-o", dir + "/x.jpg"}, "needs a 360-degree panorama"},
      {{"rotate", startminiPath(), "--cw", "-o", dir + "/r.jpg"}, "cannot be used on a 360"},
      {{"export", photo, "--gpx", "-o", dir + "/e.gpx"}, "has no camera location"},
      {{"set", photo, "--initial-view", "10,0,0,0", "-o", dir + "/s.jpg"},
       "needs a 360-degree panorama"},
      {{"set", photo, "--roll", "5", "-o", dir + "/s.jpg"}, "needs a 360-degree panorama"},
      {{"set", photo, "--roll", "5"}, "needs a 360-degree panorama"},
      {{"render", photo, "-o", dir + "/no/such/folder/v.jpg"}, "no such file or folder"},
      {{"info", dir + "/folder.jpg"}, "is a folder"},
      {{"info", dir + "/empty.jpg"}, "is empty"},
      {{"resize", photo, "--width", "8000000", "-o", dir + "/r.jpg"}, "not enough memory"},
  };
  // Made after the table is built but before any case runs, because the is a folder and is empty
  // cases load these names.
  ASSERT_EQ(mkdir((dir + "/folder.jpg").c_str(), 0755), 0);
  ASSERT_TRUE(writeWholeFile(dir + "/empty.jpg", ""));
  for (const Case &c : cases) {
    RunResult r = runCli(dir, c.args);
    EXPECT_EQ(r.status, 1) << c.args[0];
    EXPECT_EQ(r.out, "") << c.args[0];
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
  // A failure must neither touch the input nor leave a partial output, such as u.jpg or r.jpg, in
  // the folder.
  EXPECT_EQ(readWholeFile(photo), before);
  EXPECT_EQ(listOtherFiles(dir, {"photo.jpg", "folder.jpg", "empty.jpg"}),
            std::vector<std::string>{});
}
