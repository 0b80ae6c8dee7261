// End-to-end: the console command eval after setboard, and its absence in XBoard mode.
#include <gtest/gtest.h>

#include "e2e/run.h"

TEST(ConsoleEval, PrintsTheScoreForTheSideToMove) {
  std::string dir = ScratchDir();
  RunResult r = RunProgram(VANTREL_BIN, "",
                           "eval\n"
                           "setboard 4k3/8/8/8/8/8/4P3/4K3 w - - 0 1\neval\n"
                           "setboard 4k3/8/8/8/8/8/4P3/4K3 b - - 0 1\neval\n"
                           "setboard k7/8/8/8/3Q4/8/8/7K b - - 0 1\neval\n"
                           "quit\n",
                           dir);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kHead + "eval=0\neval=89\neval=-89\neval=-1054\n" + kBye);
  // Standard output only: the log keeps none of it.
  EXPECT_EQ(ReadFile(dir + "/logfile.00").find("eval="), std::string::npos);
}

TEST(ConsoleEval, UnknownInXBoardMode) {
  std::string dir = ScratchDir();
  RunResult r = RunProgram(VANTREL_BIN, "", "xboard\nsetboard 4k3/8/8/8/8/8/4P3/4K3 w - - 0 1\neval\nquit\n", dir);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kHead + "Error (unknown command): eval\n");
}
