// End-to-end: the memory the tables take, read from the running program's peak resident size.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/interactive.h"

namespace {

constexpr long kKibPerMib = 1024;
// What the program holds besides its tables (code, stacks, the evaluation
// cache, the move lists) stays well under this.
constexpr long kProgramMib = 32;

struct MemoryCase {
  const char* what;
  std::vector<std::string> args;
  std::vector<std::string> sent;
  std::string answer;  // the line that says the last command was done
  long most_mib;       // the peak the session stays under
};

}  // namespace

TEST(Memory, TablesTakeTheSizeAskedAndNoMoreThanTheirIndexReaches) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's runtime holds memory of its own";
#endif
  const std::vector<MemoryCase> cases = {
      // Asked for before the first search, only tables of that size are made.
      {"uci, Hash 16 first",
       {},
       {"uci", "setoption name Hash value 16", "isready", "position startpos", "go depth 5"},
       "bestmove",
       16 + kProgramMib},
      {"uci, hash=16 on the command line",
       {"hash=16"},
       {"uci", "position startpos", "go depth 5"},
       "bestmove",
       16 + kProgramMib},
      // At 128 MiB the index reaches 2^21 pairs of 24-byte slots and their
      // signatures, 100 MiB: the rest of the size is never allocated.
      {"uci, the default size", {}, {"uci", "position startpos", "go depth 5"}, "bestmove", 100 + kProgramMib / 2},
      {"console, the default size", {}, {"ping 1"}, "pong 1", 100 + kProgramMib / 2},
      {"xboard, memory 16 after the default",
       {},
       {"xboard", "protover 2", "memory 16", "ping 1"},
       "pong 1",
       100 + kProgramMib / 2},
  };
  for (const MemoryCase& c : cases) {
    SCOPED_TRACE(c.what);
    Session s(VANTREL_BIN, c.args);
    for (const std::string& line : c.sent) s.Send(line);
    s.WaitFor(c.answer);
    const long peak = s.PeakResidentKib();
    EXPECT_GT(peak, 0);
    EXPECT_LT(peak, c.most_mib * kKibPerMib);
    EXPECT_EQ(s.Close(), 0);
  }
}
