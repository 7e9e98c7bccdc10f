// Runs the test suite's second-opinion tools (exiftool, djpeg, cs2cs,
// gpsbabel, python3) with an argument vector, no shell in between.
#pragma once

#include <string>
#include <vector>

// Runs argv[0] found on the search path with the given standard input and
// collects its standard output; standard error joins it when withErrors is
// set, else it goes to the test's own. Returns the exit status, or -1 when
// the program could not be run.
int runProgram(const std::vector<std::string> &argv, const std::string &input, std::string *output,
               bool withErrors = true);

// Runs the program with no input and collects its standard output alone.
inline int runProgram(const std::vector<std::string> &argv, std::string *output) {
  return runProgram(argv, "", output, false);
}
