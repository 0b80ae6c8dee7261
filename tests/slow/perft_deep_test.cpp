// The full reference perft counts, to the deepest depth listed for each position.
#include <gtest/gtest.h>

#include "fixtures.h"
#include "perft.h"

TEST(PerftDeep, ReferencePositionsFullDepth) {
  for (const PerftCase& c : PerftCases()) {
    Position pos = FromFen(c.fen);
    int d = static_cast<int>(c.counts.size());
    EXPECT_EQ(Perft(&pos, d, 0), c.counts[d - 1]) << c.fen << " depth " << d;
  }
}
