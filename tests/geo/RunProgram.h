// Runs a program of the test suite's tools (cs2cs, gpsbabel, python3) with an
// argument vector, no shell in between.
#pragma once

#include <string>
#include <vector>

// Runs argv[0] found on the search path with the given standard input and
// collects its standard output (standard error joins it). Returns the exit
// status, or -1 when the program could not be run.
int runProgram(const std::vector<std::string> &argv, const std::string &input, std::string *output);
