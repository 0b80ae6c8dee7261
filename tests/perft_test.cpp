// Perft counts of the reference positions to moderate depth, and of mate and stalemate.
#include <gtest/gtest.h>

#include "fixtures.h"
#include "legal.h"
#include "perft.h"

TEST(Perft, ReferencePositionsToDepthFour) {
  for (const PerftCase& c : PerftCases()) {
    Position pos = FromFen(c.fen);
    Position before = pos;
    for (int d = 1; d <= 4 && d <= static_cast<int>(c.counts.size()); d++) {
      // The counts start at depth 1, hence the index d - 1. Depths above five million are skipped
      // to keep the test quick.
      if (c.counts[d - 1] > 5000000) break;
      EXPECT_EQ(Perft(&pos, d, 0), c.counts[d - 1]) << c.fen << " depth " << d;
    }
    EXPECT_TRUE(SamePosition(pos, before)) << c.fen;
  }
}

TEST(Perft, MateAndStalemateCountNothing) {
  for (const char* fen : {"7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1"}) {
    Position pos = FromFen(fen);
    Move list[LEGAL_LIST_SIZE];
    // The first position is mate and the second stalemate; in both the list stays empty.
    EXPECT_EQ(GenLegalMoves(list, &pos, 1, 1), list) << fen;
    for (int d = 0; d <= 3; d++) EXPECT_EQ(Perft(&pos, d, 0), 0u) << fen;
  }
  Position start = FromFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  // Depth 0 still counts the legal moves, giving 20 here and not 1.
  EXPECT_EQ(Perft(&start, 0, 0), 20u);
}
