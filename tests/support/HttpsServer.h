// The local HTTPS server of the web tests (tests/shell/https_server.py) on a
// free port of 127.0.0.1, with a certificate made for the run that the
// program under test is told to trust.
#pragma once

#include "Background.h"
#include "RunProgram.h"
#include "TestSupport.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

struct HttpsServer {
  BackgroundProgram program;
  std::string certificate; // the PEM file to trust
  int port = 0;

  // Makes the certificate and starts the server; false with the reason in
  // *why.
  bool start(std::string *why) {
    // Test programs run side by side: a folder of this process's own.
    std::string dir = makeScratchDir() + "-" + std::to_string(getpid());
    mkdir(dir.c_str(), 0700);
    certificate = dir + "/cert.pem";
    std::string key = dir + "/key.pem";
    int rc = runProgram({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key,
                         "-out", certificate, "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                         "subjectAltName=IP:127.0.0.1"},
                        "", why, true);
    if (rc != 0) return false;
    if (!program.start({"python3", std::string(SKY_SOURCE_DIR) + "/tests/shell/https_server.py",
                        certificate, key})) {
      *why = "python3 did not start";
      return false;
    }
    port = std::atoi(program.readLine(20).c_str());
    if (port <= 0) *why = "the test server did not start";
    return port > 0;
  }

  std::string url(const std::string &path) const {
    return "https://127.0.0.1:" + std::to_string(port) + path;
  }
};

// One server for all the tests of a suite, from its SetUpTestSuite and
// TearDownTestSuite.
inline void startSuiteServer(HttpsServer **server) {
  *server = new HttpsServer();
  std::string why;
  ASSERT_TRUE((*server)->start(&why)) << why;
}
inline void stopSuiteServer(HttpsServer **server) {
  delete *server;
  *server = nullptr;
}
