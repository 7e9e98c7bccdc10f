#include "RunProgram.h"

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

int runProgram(const std::vector<std::string> &argv, const std::string &input, std::string *output,
               bool withErrors) {
  int in[2], out[2];
  if (argv.empty() || pipe(in) != 0) return -1;
  if (pipe(out) != 0) {
    close(in[0]);
    close(in[1]);
    return -1;
  }
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    if (withErrors) dup2(out[1], 2);
    close(in[0]);
    close(in[1]);
    close(out[0]);
    close(out[1]);
    std::vector<char *> args;
    for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  if (pid < 0) {
    close(in[1]);
    close(out[0]);
    return -1;
  }
  // The inputs here are small: the pipe takes them whole before the child
  // has to answer.
  std::signal(SIGPIPE, SIG_IGN);
  ssize_t written = input.empty() ? 0 : write(in[1], input.data(), input.size());
  (void)written; // a program that stops reading early shows in its output
  close(in[1]);
  char buffer[4096];
  ssize_t n;
  output->clear();
  while ((n = read(out[0], buffer, sizeof buffer)) > 0) output->append(buffer, (size_t)n);
  close(out[0]);
  int status = 0;
  if (waitpid(pid, &status, 0) < 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
