// A program the test runs beside itself (a local server, an X server, the
// viewer), stopped when the test is done with it.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

class BackgroundProgram {
public:
  BackgroundProgram() = default;
  BackgroundProgram(const BackgroundProgram &) = delete;
  BackgroundProgram &operator=(const BackgroundProgram &) = delete;
  ~BackgroundProgram() { stop(); }

  // Starts argv[0] found on the search path, with the variables of env
  // ("NAME=value") added to the test's own. Its standard output is kept for
  // readLine; standard error goes to the test's. False when it cannot be
  // started.
  bool start(const std::vector<std::string> &argv, const std::vector<std::string> &env = {});

  // The next line of its standard output without the line end, waiting at
  // most seconds; empty when none came.
  std::string readLine(double seconds);

  // Reads its output until a line contains text or seconds pass; true when
  // one did.
  bool waitForLine(const std::string &text, double seconds);

  // Waits at most seconds for it to end on its own; its exit status, or -1
  // when it is still running (or ended by a signal).
  int wait(double seconds);

  // Asks it to end (SIGTERM), then kills it after two seconds; safe to call
  // twice.
  void stop();

  bool running() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // Everything read from its standard output so far.
  const std::string &output() const { return all_; }

private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string pending_;
  std::string all_;
  int status_ = -1;
  bool fill(double seconds);
};

// A TCP port on 127.0.0.1 that nothing listens on at the moment of asking.
int findFreePort();
