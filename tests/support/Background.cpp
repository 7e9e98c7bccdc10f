/*
 * Runs a helper program in the background for tests, reading its standard output through a pipe,
 * and finds a free loopback port. start forks and execs the program in its own process group.
 * fill, readLine and waitForLine move output into pending_, which holds the unread part, and all_,
 * which holds everything. wait reaps the child, and stop ends it, moving on to SIGKILL when
 * needed.
 */
#include "Background.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

static double nowSeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

bool BackgroundProgram::start(const std::vector<std::string> &argv,
                              const std::vector<std::string> &env) {
  // Any earlier child is stopped first, so one object tracks one process.
  stop();
  int out[2];
  if (argv.empty() || pipe(out) != 0) return false;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    // The child writes its stdout to the pipe and leads its own process group, so stop can signal
    // everything it spawned with kill(-pid).
    setpgid(0, 0);
    for (const std::string &e : env) putenv(const_cast<char *>(e.c_str()));
    std::vector<char *> args;
    for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // _exit rather than exit, so a failed exec does not run the parent's exit handlers or flush
    // its buffers.
    _exit(127);
  }
  // The parent drops the write end so that read returns 0 once the child closes its stdout.
  close(out[1]);
  if (pid < 0) {
    close(out[0]);
    return false;
  }
  std::signal(SIGPIPE, SIG_IGN);
  pid_ = pid;
  out_ = out[0];
  pending_.clear();
  all_.clear();
  status_ = -1;
  return true;
}

// Reads what is there within seconds; false at the end of the output.
bool BackgroundProgram::fill(double seconds) {
  if (out_ < 0) return false;
  struct pollfd p = {out_, POLLIN, 0};
  int ms = seconds > 0 ? static_cast<int>(seconds * 1000) : 0;
  // A timeout or a poll error counts as no data yet, not as the end.
  if (poll(&p, 1, ms) <= 0) return true;
  char buffer[4096];
  ssize_t n = read(out_, buffer, sizeof buffer);
  if (n <= 0) {
    close(out_);
    out_ = -1;
    return false;
  }
  pending_.append(buffer, static_cast<size_t>(n));
  all_.append(buffer, static_cast<size_t>(n));
  return true;
}

std::string BackgroundProgram::readLine(double seconds) {
  double end = nowSeconds() + seconds;
  for (;;) {
    size_t nl = pending_.find('\n');
    if (nl != std::string::npos) {
      std::string line = pending_.substr(0, nl);
      pending_.erase(0, nl + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
    double left = end - nowSeconds();
    // An empty string is returned both on timeout and at the end of output.
    if (left <= 0 || !fill(left)) return "";
  }
}

bool BackgroundProgram::waitForLine(const std::string &text, double seconds) {
  double end = nowSeconds() + seconds;
  for (;;) {
    std::string line = readLine(end - nowSeconds());
    if (line.find(text) != std::string::npos) return true;
    if (nowSeconds() >= end) return false;
    // out_ below 0 tells the end of output apart from an empty line or a timeout.
    if (line.empty() && out_ < 0) return false;
  }
}

int BackgroundProgram::wait(double seconds) {
  if (pid_ <= 0) return status_;
  double end = nowSeconds() + seconds;
  do {
    int status = 0;
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      pid_ = -1;
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      // Drains output still in the pipe after exit; the extra poll ends the loop when nothing is
      // ready, because fill(0) returns true then.
      while (fill(0)) {
        if (out_ < 0) break;
        struct pollfd p = {out_, POLLIN, 0};
        if (poll(&p, 1, 0) <= 0) break;
      }
      return status_;
    }
    fill(0.02);
  } while (nowSeconds() < end);
  return -1;
}

void BackgroundProgram::stop() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    // wait returns -1 on timeout, and pid_ still being positive means the child is alive, so it is
    // killed and reaped without a time limit.
    if (wait(2) == -1 && pid_ > 0) {
      kill(-pid_, SIGKILL);
      kill(pid_, SIGKILL);
      int status;
      waitpid(pid_, &status, 0);
      pid_ = -1;
    }
  }
  if (out_ >= 0) {
    close(out_);
    out_ = -1;
  }
}

int findFreePort() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) return -1;
  struct sockaddr_in a;
  std::memset(&a, 0, sizeof a);
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose a port, which is read back before the socket is closed; -1 on
  // failure.
  a.sin_port = 0;
  socklen_t len = sizeof a;
  int port = -1;
  if (bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr *>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  close(s);
  return port;
}
