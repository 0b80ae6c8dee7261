// End-to-end: the program's console session output, byte for byte.
#include <gtest/gtest.h>

#include "e2e/run.h"

namespace {

const std::string kBanner = "Vantrel 0.1, a chess engine for the XBoard/WinBoard interface\n";
const std::string kNoBook = "opening book book.dat NOT found.\n";
const std::string kHashLine = "hash size=134217728, max entries=2796202, actual entries=2097152\n";
const std::string kBye = "bye...\ncleaning up...\n";

}  // namespace

TEST(Console, QuitRightAway) {
  std::string dir = ScratchDir();
  RunResult r = RunProgram(VANTREL_BIN, "", "quit\n", dir);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kBanner + kNoBook + kHashLine + kBye);
}
