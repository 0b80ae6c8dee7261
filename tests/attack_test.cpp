// Attack detection by every kind of man, blocking and the occupied target square.
#include <gtest/gtest.h>

#include "attack.h"
#include "fixtures.h"

TEST(Attack, SquaresAttackedBySide) {
  struct Case {
    const char* fen;
    int sq, side, attacked;
  } cases[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", E3, WHITE, 1},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", E4, WHITE, 0},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", F3, WHITE, 1},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", E1, BLACK, 0},
      {"4k3/8/8/3p4/8/8/8/4K3 w - - 0 1", E4, BLACK, 1},
      {"4k3/8/8/3p4/8/8/8/4K3 w - - 0 1", C4, BLACK, 1},
      {"4k3/8/8/3p4/8/8/8/4K3 w - - 0 1", D4, BLACK, 0},
      {"4k3/8/8/8/N7/8/8/R3K3 w - - 0 1", A8, WHITE, 0},  // the knight blocks the file
      {"4k3/8/8/8/N7/8/8/R3K3 w - - 0 1", A4, WHITE, 1},  // an occupied square is attacked
      {"8/8/8/4k3/8/4K3/8/8 w - - 0 1", E4, WHITE, 1},    // the square between the kings
      {"8/8/8/4k3/8/4K3/8/8 w - - 0 1", E4, BLACK, 1},
      {"8/8/8/4k3/8/4K3/8/8 w - - 0 1", E6, WHITE, 0},
      {"4k3/8/8/8/8/8/1B6/Q3K3 w - - 0 1", H8, WHITE, 1},   // bishop on the long diagonal
      {"4k3/8/8/8/8/2B5/1Q6/4K3 w - - 0 1", H8, WHITE, 1},  // queen behind bishop: bishop attacks
      {"4k3/8/8/8/8/2n5/1Q6/4K3 w - - 0 1", H8, WHITE, 0},  // enemy man blocks the queen
      {"4k3/8/8/8/8/8/8/4K2q w - - 0 1", E1, BLACK, 1},
  };
  for (const Case& c : cases) {
    Position p = FromFen(c.fen);
    EXPECT_EQ(Attacked(&p, c.sq, c.side), c.attacked) << c.fen << " sq " << c.sq;
  }
  Position p = FromFen("4k3/8/8/8/8/5N2/8/4K3 w - - 0 1");
  EXPECT_EQ(GetAttackersKnights(&p, E5, WHITE), 1ULL << F3);
  EXPECT_EQ(GetAttackersKnights(&p, E5, BLACK), 0u);
}
