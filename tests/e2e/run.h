// Runs a built program with given standard input in a scratch directory and captures its output.
#pragma once

#include <string>

struct RunResult {
  std::string out;
  int status;
};

// A fresh empty directory under the system's temporary directory.
std::string ScratchDir();
// Runs program (with args) in dir, feeding input on standard input.
RunResult RunProgram(const std::string& program, const std::string& args, const std::string& input,
                     const std::string& dir);
std::string ReadFile(const std::string& path);
