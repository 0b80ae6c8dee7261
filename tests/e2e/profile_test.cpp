// End-to-end: a build that records a profile writes it at every way the program ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "e2e/run.h"

namespace {

// The profile files under dir, however deep.
int ProfileFiles(const std::string& dir) {
  int count = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
    if (entry.path().extension() == ".gcda") count++;
  return count;
}

struct Ending {
  const char* name;
  const char* args;
  const char* input;
};

// The program ends by _Exit, past the exit handlers that write a profile: a
// profile that is missing after any of these trains nothing of that run.
constexpr Ending kEndings[] = {
    {"console quit", "", "quit\n"},
    {"end of input", "", ""},
    {"xboard quit", "", "xboard\nprotover 2\nquit\n"},
    {"uci quit", "", "uci\nisready\nquit\n"},
    {"bench job", "bench=2", ""},
};

}  // namespace

TEST(Profile, EveryEndingWritesTheProfile) {
#ifndef VANTREL_PROFILE_GENERATE
  GTEST_SKIP() << "not a profiling build (VANTREL_PGO=generate)";
#endif
  for (const Ending& e : kEndings) {
    SCOPED_TRACE(e.name);
    // GCOV_PREFIX puts the profile under a directory of this run's own.
    const std::string profile = ScratchDir();
    RunResult r = RunProgram(VANTREL_BIN, e.args, e.input, ScratchDir(), "export GCOV_PREFIX='" + profile + "'");
    EXPECT_EQ(r.status, 0);
    EXPECT_GT(ProfileFiles(profile), 0);
  }
}
