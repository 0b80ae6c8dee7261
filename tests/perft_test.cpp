// Perft counts of the reference positions to moderate depth, and legality edge cases.
#include <gtest/gtest.h>

#include "fixtures.h"
#include "perft.h"

TEST(Perft, ReferencePositionsToDepthFour) {
  for (const PerftCase& c : PerftCases()) {
    Position pos = FromFen(c.fen);
    Position before = pos;
    for (int d = 1; d <= 4 && d <= static_cast<int>(c.counts.size()); d++) {
      if (c.counts[d - 1] > 5000000) break;
      EXPECT_EQ(Perft(&pos, d, 0), c.counts[d - 1]) << c.fen << " depth " << d;
    }
    EXPECT_TRUE(SamePosition(pos, before)) << c.fen;
  }
}
