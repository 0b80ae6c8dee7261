// Draws by repetition (key history in the undo records), by the fifty-move rule and by material.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

#include "apply.h"
#include "draw.h"
#include "fixtures.h"

namespace {

// A counter of n reversible moves over a history that holds no other key.
void WithFifty(Position* p, int n) {
  std::memset(undo, 0, sizeof undo);
  p->move_index = p->fifty = n;
}

}  // namespace

TEST(Draw, RepetitionCountsEarlierOccurrences) {
  Position p = FromFen(kStart);
  EXPECT_EQ(IsRepeated(&p), 0);
  EXPECT_EQ(IsDraw(&p), 0);
  Play(&p, {"Nf3", "Nf6", "Ng1"});
  EXPECT_EQ(IsRepeated(&p), 0);
  EXPECT_EQ(IsDraw(&p), 0);
  Play(&p, {"Ng8"});
  EXPECT_EQ(IsRepeated(&p), 1);
  EXPECT_EQ(IsDraw(&p), 1);
  Play(&p, {"Nf3", "Nf6", "Ng1", "Ng8"});
  EXPECT_EQ(IsRepeated(&p), 2);
  EXPECT_EQ(IsDraw(&p), 1);
}

TEST(Draw, WindowEndsAtTheLastIrreversibleMove) {
  Position p = FromFen(kStart);
  // Single steps: a double step leaves an en-passant square in the key.
  Play(&p, {"e3", "e6", "Nf3", "Nf6", "Ng1", "Ng8"});
  EXPECT_EQ(p.fifty, 4);
  EXPECT_EQ(IsRepeated(&p), 1);
  // The start position's key is in record 0; a window of the last three
  // records must not reach it.
  Position q = FromFen(kStart);
  Play(&q, {"Nf3", "Nf6", "Ng1", "Ng8"});
  q.fifty = 3;
  EXPECT_EQ(IsRepeated(&q), 0);
  EXPECT_EQ(IsDraw(&q), 0);
}

// The window may cross the end of the undo ring. Past MAX_LOOKBACK reversible
// plies only the latest MAX_LOOKBACK are looked at; the fifty-move rule has
// decided long before.
TEST(Draw, WindowAcrossTheEndOfTheRingAndAtItsLongest) {
  Position p = FromFen(kStart);
  p.move_index = UNDO_SIZE - 2;
  Play(&p, {"Nf3", "Nf6", "Ng1"});
  EXPECT_EQ(IsDraw(&p), 0);
  Play(&p, {"Ng8"});
  EXPECT_EQ(IsRepeated(&p), 1);
  Play(&p, {"Nf3", "Nf6", "Ng1", "Ng8"});
  EXPECT_EQ(IsRepeated(&p), 2);
  EXPECT_EQ(IsDraw(&p), 1);
  constexpr int kCycles = 300;
  for (int i = 0; i < kCycles; i++) Play(&p, {"Nf3", "Nf6", "Ng1", "Ng8"});
  EXPECT_EQ(p.fifty, 4 * kCycles + 8);
  EXPECT_EQ(IsRepeated(&p), MAX_LOOKBACK / 4);
  EXPECT_EQ(IsDraw(&p), 1);
}

TEST(Draw, SideToMoveIsPartOfThePosition) {
  // The queen walks a triangle: the men stand as at the start, Black to move.
  Position p = FromFen("4k3/8/8/8/8/8/8/Q3K3 w - - 0 1");
  Play(&p, {"Qa2", "Kd8", "Qb1", "Ke8", "Qa1"});
  EXPECT_EQ(std::memcmp(p.board, FromFen("4k3/8/8/8/8/8/8/Q3K3 w - - 0 1").board, sizeof p.board), 0);
  EXPECT_EQ(IsRepeated(&p), 0);
  EXPECT_EQ(IsDraw(&p), 0);
  // Another triangle against four king moves: White is to move in it again.
  Play(&p, {"Kd8", "Qa2", "Ke8", "Qb1", "Kd8", "Qa1", "Ke8"});
  EXPECT_EQ(IsRepeated(&p), 1);
}

TEST(Draw, FiftyMoves) {
  // Checkmate on the board, pawns everywhere: only the counter makes it a draw.
  Position p = FromFen("rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3");
  WithFifty(&p, 99);
  EXPECT_EQ(IsDraw(&p), 0);
  WithFifty(&p, 100);
  EXPECT_EQ(IsDraw(&p), 1);
  EXPECT_EQ(IsRepeated(&p), 0);
  // A position set up from a FEN starts its own counter.
  EXPECT_EQ(FromFen("4k3/8/8/8/8/8/8/Q3K3 w - - 57 80").fifty, 0);
}

TEST(Draw, Material) {
  struct Case {
    const char* fen;
    int draw;
    int lack;
  } cases[] = {
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", 1, 1},
      // The search scores a minor piece each a draw, but only bishops on one
      // colour are claimed: otherwise a mate is still possible.
      {"4k3/8/8/8/2n5/8/8/2B1K3 w - - 0 1", 1, 0},   // bishop against knight
      {"4k3/8/8/8/8/8/8/1N2K3 b - - 0 1", 1, 1},     // knight alone
      {"4k3/8/8/8/8/8/8/1NN1K3 w - - 0 1", 0, 0},    // two knights
      {"4k3/8/8/8/8/8/8/2BBK3 w - - 0 1", 0, 0},     // two bishops
      {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", 0, 0},      // rook
      {"4k3/8/8/8/8/8/8/3QK3 w - - 0 1", 0, 0},      // queen
      {"4k3/8/8/8/8/8/7P/2B1K3 w - - 0 1", 0, 0},    // bishop and a pawn
      {"4k3/p7/8/8/8/8/8/2B1K3 w - - 0 1", 0, 0},    // bishop against a pawn
      {"2b1k3/8/8/8/8/8/8/1N2K3 w - - 0 1", 1, 0},   // knight against bishop
      {"1n2k3/8/8/8/8/8/8/1N2K3 w - - 0 1", 1, 0},   // knight against knight
      {"2b1k3/8/8/8/8/8/8/2B1K3 w - - 0 1", 1, 0},   // bishops on c8 and c1: two colours
      {"2b1k3/8/8/8/8/8/8/3BK3 w - - 0 1", 1, 1},    // bishops on c8 and d1: one colour
      {"4k3/8/8/8/8/8/8/2b1K3 w - - 0 1", 1, 1},     // a black bishop alone
      {"1nb1k3/8/8/8/8/8/8/1N2K3 w - - 0 1", 0, 0},  // two minor pieces against one
  };
  for (const Case& c : cases) {
    Position p = FromFen(c.fen);
    EXPECT_EQ(IsDraw(&p), c.draw) << c.fen;
    EXPECT_EQ(IsLackOfMaterial(&p), c.lack) << c.fen;
  }
}
