// The public perft suite (when present): every position, to each depth whose count is modest.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ci.h"
#include "fixtures.h"
#include "perft.h"
#include "position.h"

// Runs Perft on each line of the suite file, which holds a position followed by depth and count
// pairs, and skips the test, or fails it in CI, when the file is absent.
TEST(PerftSuite, AllPositionsAgree) {
  std::ifstream suite(std::string(VANTREL_DATA_DIR) + "/perft/perftsuite.epd");
  if (!suite) SKIP_OR_FAIL_IN_CI("perft suite not found under " << VANTREL_DATA_DIR << "/perft");
  EnsureTables();
  std::string line;
  int positions = 0, checks = 0;
  while (std::getline(suite, line)) {
    if (line.empty()) continue;
    size_t semi = line.find(';');
    ASSERT_NE(semi, std::string::npos) << line;
    Position pos{};
    ASSERT_NE(SetPosition(&pos, line.substr(0, semi).c_str()), nullptr) << line;
    // The semicolon stays in the text, so a tag reads ";D3" and its depth starts at index 2.
    std::istringstream fields(line.substr(semi));
    std::string tag;
    unsigned long long count;
    while (fields >> tag >> count) {
      int depth = std::stoi(tag.substr(2));  // ";D3"
      // Leaves the whole line, not just this depth, since deeper counts normally grow.
      if (count > 3000000) break;
      ASSERT_EQ(Perft(&pos, depth, 0), count) << line << " depth " << depth;
      checks++;
    }
    positions++;
  }
  EXPECT_GT(positions, 100);
  EXPECT_GT(checks, 4 * positions);
}

// The full path at the last ply too (every list made and filtered) gives
// the suite's counts, which the counting of the last ply gives above.
TEST(PerftSuite, ListedLastPlyAgrees) {
  std::vector<SuiteCase> suite = PerftSuite();
  if (suite.empty()) SKIP_OR_FAIL_IN_CI("perft suite not found under " << VANTREL_DATA_DIR << "/perft");
  EnsureTables();
  for (const SuiteCase& c : suite) {
    Position pos = FromFen(c.fen.c_str());
    for (auto [depth, count] : c.counts) {
      if (count > 3000000) break;
      ASSERT_EQ(PerftListed(&pos, depth, 0), count) << c.fen << " depth " << depth;
    }
  }
}
