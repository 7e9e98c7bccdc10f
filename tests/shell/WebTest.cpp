/*
 * Tests getWebFile against a local HTTPS server started once for the suite. Its paths give a good
 * body, error statuses, silence, a slow drip and oversize answers. Each test makes its own Web
 * object, trusting the server's certificate, and its own scratch folder. A download returns 0 with
 * an empty message, or a negative class code with a message. The failure cases check that an
 * existing target stays as it was and that no partial or temporary file remains. A job-driven case
 * shows that cancelling the job ends its download.
 */
#include "shell/Web.h"

#include "HttpsServer.h"
#include "RunProgram.h"
#include "TestSupport.h"
#include "foundation/Diag.h"
#include "foundation/Product.h"
#include "foundation/String.h"
#include "platform/Worker.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One local HTTPS server with a certificate made for the run, for all the
// tests of this file.
struct WebServer : testing::Test {
  static HttpsServer *server;

  // The server runs for the whole suite, so every test shares its port and certificate.
  static void SetUpTestSuite() { startSuiteServer(&server); }
  static void TearDownTestSuite() { stopSuiteServer(&server); }

  Web *web = nullptr;
  std::string dir;
  void SetUp() override {
    // Checked per test, so each one fails plainly if the suite's server did not come up.
    ASSERT_TRUE(server && server->port > 0) << "the test server did not start";
    web = makeWeb(nullptr);
    ASSERT_NE(web, nullptr);
    // Without this trust file the server's certificate does not verify, as the refusal test shows.
    setWebTrustFile(web, server->certificate.c_str());
    dir = makeScratchDir();
  }
  void TearDown() override { freeWeb(web); }

  std::string url(const char *path) { return server->url(path); }
  // Downloads into target; the result, with the message in *text.
  int get(const std::string &address, const std::string &target, int seconds, std::string *text,
          int64_t maxBytes = 0) {
    String *message = nullptr;
    // A null job means the download cannot be cancelled; the message may stay null, read here as
    // empty text.
    int rc = getWebFile(web, address.c_str(), target.c_str(), seconds, maxBytes, nullptr, &message);
    *text = message ? message->chars : "";
    freeString(message);
    return rc;
  }
};

HttpsServer *WebServer::server;

bool exists(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Files in the folder besides the ones named.
int countFiles(const std::string &dir) {
  std::string out;
  // ls -A lists hidden entries too, one per line since its output goes to a pipe, so a leftover
  // temporary file shows in the count.
  runProgram({"ls", "-A", dir}, &out);
  int n = 0;
  for (char c : out) n += c == '\n';
  return n;
}

TEST_F(WebServer, DownloadsTheWholeBodyWithTheUserAgent) {
  std::string text, target = dir + "/update.xml";
  ASSERT_EQ(get(url("/good"), target, 10, &text), 0) << text;
  EXPECT_EQ(text, "");
  std::string body = readWholeFile(target);
  EXPECT_EQ(body.size(), 10000u);
  EXPECT_EQ(body.substr(0, 9), "skylumen\n");
  EXPECT_EQ(countFiles(dir), 1) << "no temporary file is left";

  // A timeout of 0 is accepted; this path echoes the request's User-Agent header back as the body.
  ASSERT_EQ(get(url("/agent"), target, 0, &text), 0) << text;
  EXPECT_EQ(readWholeFile(target), "Skylumen/3.11 (" SKYLUMEN_WEBSITE ")");
}

// The codes class failures: -53 for a known error status with its reason, -55 for a status without
// one, -51 for an address that is not https, and -52 when no connection is made, including to a
// port found free so nothing listens.
TEST_F(WebServer, FailuresAreClassedAndLeaveNoFile) {
  struct Case {
    std::string address;
    int code;
    std::string message;
  } cases[] = {
      {url("/gone"), -53, "getWebFile: Server status=404; Not Found"},
      {url("/busy"), -53, "getWebFile: Server status=429; Too Many Requests"},
      {url("/teapot"), -55, "getWebFile: Server status=418"},
      {"127.0.0.1/good", -51, "getWebFile: Bad URL: CrackURL error="},
      {"ftp://127.0.0.1/good", -51, "getWebFile: Bad URL: CrackURL error="},
      {"https://127.0.0.1:" + std::to_string(findFreePort()) + "/good", -52,
       "getWebFile: WinHttpConnect error="},
      {"https://no-such-host.invalid/good", -52, "getWebFile: Host not found"},
  };
  for (const Case &c : cases) {
    std::string text, target = dir + "/out.xml";
    // An older file is written first, so each failure can be seen to leave it untouched.
    writeWholeFile(target, "older");
    EXPECT_EQ(get(c.address, target, 10, &text), c.code) << c.address;
    EXPECT_EQ(text.substr(0, c.message.size()), c.message) << c.address;
    EXPECT_EQ(readWholeFile(target), "older") << "an existing file stays as it was";
    // Only out.xml remains, so no temporary file was left beside it.
    EXPECT_EQ(countFiles(dir), 1) << c.address;
  }
}

TEST_F(WebServer, CertificateThatDoesNotVerifyIsRefused) {
  // Without the suite's trust file the server's certificate fails to verify, and nothing is
  // written.
  setWebTrustFile(web, nullptr);
  std::string text, target = dir + "/out.xml";
  EXPECT_EQ(get(url("/good"), target, 10, &text), -55);
  EXPECT_EQ(text, "getWebFile: WinHttpSendRequest/Response error=60");
  EXPECT_FALSE(exists(target));
}

TEST_F(WebServer, ServerThatNeverAnswersTimesOut) {
  std::string text, target = dir + "/out.xml";
  // The server accepts but never answers, so the 10 s limit runs out before any target is made.
  EXPECT_EQ(get(url("/mute"), target, 10, &text), -56);
  EXPECT_EQ(text, "getWebFile: WinHttpSendRequest timeout [10 seconds]");
  EXPECT_FALSE(exists(target));
}

TEST_F(WebServer, DownloadStillRunningAtTheLimitStops) {
  std::string text, target = dir + "/out.xml";
  // The drip path keeps sending slowly, so the 1 second session limit ends the download even while
  // data flows.
  EXPECT_EQ(get(url("/drip"), target, 1, &text), -56);
  EXPECT_EQ(text, "getWebFile: WinHttp session timeout [1 seconds]");
  EXPECT_EQ(countFiles(dir), 0) << "the partial download is deleted";
}

TEST_F(WebServer, AnswerLargerThanTheLimitFailsAndLeavesNoFile) {
  for (const char *path : {"/big", "/flood"}) {
    std::string text, target = dir + "/out.xml";
    // 1 << 20 is 1048576 bytes, the number in the message; both paths send more than that.
    EXPECT_EQ(get(url(path), target, 10, &text, 1 << 20), -55) << path;
    EXPECT_EQ(text, "getWebFile: Download larger than 1048576 bytes") << path;
    EXPECT_EQ(countFiles(dir), 0) << path << ": the partial download is deleted";
  }
  std::string text, target = dir + "/out.xml";
  // The good body is 10000 bytes, so a limit equal to it still passes; only bytes beyond the limit
  // fail.
  EXPECT_EQ(get(url("/good"), target, 10, &text, 10000), 0) << "a body of exactly the limit";
}

// A download of a job that is cancelled stops at once, however long the
// server would keep it.
struct MuteDownload {
  Web *web;
  std::string address, target;
  int rc;
  std::string text;
};

// Runs on the job's thread. Passing the job lets getWebFile see cancelJob, and with timeout 0 the
// call is still waiting after 300 ms, so it is the cancellation that ends it.
int downloadMute(Job *job) {
  MuteDownload *d = static_cast<MuteDownload *>(getJobData(job));
  String *message = nullptr;
  d->rc = getWebFile(d->web, d->address.c_str(), d->target.c_str(), 0, 0, job, &message);
  d->text = message ? message->chars : "";
  freeString(message);
  return d->rc;
}

TEST_F(WebServer, CancelledJobStopsItsDownloadAtOnce) {
  static const JobKind kind = {"muteDownload", downloadMute, nullptr, nullptr, false};
  // rc starts at 0, so a later -55 shows the function ran to its end.
  MuteDownload d{web, url("/mute"), dir + "/out.xml", 0, ""};
  Job *job = startJob(&kind, &d);
  ASSERT_NE(job, nullptr);
  // waitJob returns 1 while the job still runs at the end of the wait, and 0 once it has ended.
  EXPECT_EQ(waitJob(job, 300), 1) << "the server keeps it waiting";
  cancelJob(job);
  EXPECT_EQ(waitJob(job, 5000), 0) << "cancelled, it ends";
  // The job has ended, so d, on this stack, is no longer used by it.
  dropJob(job);
  EXPECT_EQ(d.rc, -55);
  EXPECT_EQ(d.text, "getWebFile: Download cancelled");
  EXPECT_EQ(countFiles(dir), 0);
}

TEST_F(WebServer, TargetThatCannotBeWritten) {
  std::string text;
  // A missing parent folder is not created; the call fails with -13 and names the target.
  EXPECT_EQ(get(url("/good"), dir + "/missing/out.xml", 10, &text), -13);
  EXPECT_EQ(text, "getWebFile: Could not create target file '" + dir + "/missing/out.xml'");
  // A folder in the target's place is not replaced.
  std::string folder = dir + "/taken";
  mkdir(folder.c_str(), 0700);
  EXPECT_EQ(get(url("/good"), folder, 10, &text), -13);
  // Only the taken folder remains, so no temporary file was left.
  EXPECT_EQ(countFiles(dir), 1);
}

TEST(Web, NullArgumentsAndNetworkQuery) {
  String *text = nullptr;
  // Each null or negative argument is refused with -2, and the message stays null.
  EXPECT_EQ(getWebFile(nullptr, "https://x/", "/tmp/x", 1, 0, nullptr, &text), -2);
  Web *web = makeWeb(nullptr);
  EXPECT_EQ(getWebFile(web, nullptr, "/tmp/x", 1, 0, nullptr, &text), -2);
  EXPECT_EQ(getWebFile(web, "https://x/", nullptr, 1, 0, nullptr, &text), -2);
  EXPECT_EQ(getWebFile(web, "https://x/", "/tmp/x", -1, 0, nullptr, &text), -2);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(isNetworkAlive(nullptr), -2);
  int alive = isNetworkAlive(web);
  // The answer depends on the machine, so only its range is checked.
  EXPECT_TRUE(alive == 0 || alive == 1);
  freeWeb(web);
}

} // namespace
