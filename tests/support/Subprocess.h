// Runs a program to its end and collects what it printed.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct SubprocessResult {
  int nExitCode = -1;  // -1 when it did not exit normally
  std::string strStdout;
  std::string strStderr;
};

// Runs argv[0] with the arguments and the given extra environment
// ("NAME=value" each, added to or replacing this process's environment).
SubprocessResult RunSubprocess(const std::vector<std::string>& argv,
                               const std::vector<std::string>& extraEnvironment = {});
