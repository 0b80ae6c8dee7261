// Process helpers for the end-to-end tests: scratch directories and captured runs.
#include "run.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Scratch directories live until the test process ends.
struct ScratchDirs {
  std::vector<std::string> dirs;
  ~ScratchDirs() {
    for (const std::string& d : dirs) std::filesystem::remove_all(d);
  }
};
ScratchDirs scratch_dirs;

}  // namespace

std::string ScratchDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "vantrel-e2e-XXXXXX").string();
  char* dir = mkdtemp(tmpl.data());
  if (!dir) return "";
  scratch_dirs.dirs.push_back(dir);
  return dir;
}

RunResult RunProgram(const std::string& program, const std::string& args, const std::string& input,
                     const std::string& dir) {
  std::string in_path = dir + "/stdin.txt";
  std::ofstream(in_path, std::ios::binary) << input;
  std::string err_path = dir + "/stderr.txt";
  std::string cmd = "cd '" + dir + "' && '" + program + "' " + args + " < stdin.txt 2>stderr.txt";
  RunResult r{"", -1};
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  int status = pclose(p);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::remove(in_path.c_str());
  ExpectNoSanitizerReport(ReadFile(err_path), program);
  std::remove(err_path.c_str());
  return r;
}

void ExpectNoSanitizerReport(const std::string& err, const std::string& program) {
  if (err.find("Sanitizer") != std::string::npos) ADD_FAILURE() << program << " reported on standard error:\n" << err;
}

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}
