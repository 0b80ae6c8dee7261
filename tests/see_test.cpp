// Static exchange evaluation: capture sequences on one square, x-rays, and the attacker scans.
#include <gtest/gtest.h>

#include <cstdlib>

#include "bitmaps.h"
#include "fixtures.h"
#include "see.h"

namespace {

int Square(const char* c) { return (8 - (c[1] - '0')) * 8 + (c[0] - 'a'); }

// The move word for "e4d5": only the two squares matter to the exchange, so
// moves the search would reject (a king walking into a defended square) work too.
int Word(const Position& p, const char* coords) {
  int from = Square(coords), to = Square(coords + 2);
  return MakeMove(from, to, std::abs(p.board[from])) | (p.board[to] ? CAPTURE : 0);
}

}  // namespace

TEST(See, ExchangeValues) {
  struct Case {
    const char* fen;
    const char* move;
    int value;
  } cases[] = {
      // Pawn takes an undefended knight.
      {"4k3/8/8/3n4/4P3/8/8/4K3 w - - 0 1", "e4d5", 400},
      // Queen takes a pawn defended by a pawn.
      {"4k3/8/4p3/3p4/8/8/8/3QK3 w - - 0 1", "d1d5", -900},
      // The queen behind the capturing rook joins in, so Black declines to recapture.
      {"4r1k1/4r3/8/8/8/8/4R3/4Q1K1 w - - 0 1", "e2e7", 600},
      // The black rook behind the capturing rook attacks as soon as the rook leaves d4.
      {"7k/8/8/3p4/3R4/8/7K/3r4 w - - 0 1", "d4d5", -500},
      // A bishop behind the capturing pawn keeps the knight from recapturing.
      {"4k3/3n4/8/4p3/3P4/2B5/8/4K3 w - - 0 1", "d4e5", 100},
      // Same without the bishop: the knight wins the pawn back.
      {"4k3/3n4/8/4p3/3P4/8/8/4K3 w - - 0 1", "d4e5", 0},
      // Recapturing from d6 uncovers the white rook on d7, so Black does not recapture.
      {"7k/3R4/3r4/3p4/5N2/8/8/7K w - - 0 1", "f4d5", 100},
      // The king is worth nothing to the exchange.
      {"3r3k/8/8/8/8/3p4/4K3/8 w - - 0 1", "e2d3", 100},
      // A knight to an empty square a pawn attacks.
      {"4k3/8/8/4p3/8/1N6/8/4K3 w - - 0 1", "b3d4", -400},
      // Empty square, nothing attacks it.
      {"4k3/8/8/8/8/1N6/8/4K3 w - - 0 1", "b3d4", 0},
      // Knight, rook and queen (behind the rook) against knight, bishop and queen (behind the bishop).
      {"1k1r3q/1ppn3p/p4b2/4p3/8/P2N2P1/1PP1R1BP/2K1Q3 w - - 0 1", "d3e5", -300},
      // Black to move: the side making the move is the one the value is for.
      {"4k3/8/8/3p4/4P3/8/8/4K3 b - - 0 1", "d5e4", 100},
      {"4k3/8/8/3p4/4P3/5B2/8/4K3 b - - 0 1", "d5e4", 0},
  };
  for (const Case& c : cases) {
    Position p = FromFen(c.fen);
    EXPECT_EQ(SEE(&p, Word(p, c.move)), c.value) << c.fen << " " << c.move;
  }
}

TEST(See, LeastValuable) {
  Position p = FromFen("4k3/8/8/8/4r3/2P5/8/1N2K1N1 w - - 0 1");
  const uint64_t pawn = bm_mask[C3], b1 = bm_mask[B1], g1 = bm_mask[G1], king = bm_mask[E1];
  EXPECT_EQ(LeastValuable(&p, pawn | b1 | g1, 1), C3);
  EXPECT_EQ(LeastValuable(&p, b1 | g1, 1), G1);
  EXPECT_EQ(LeastValuable(&p, king | b1, 1), B1);
  EXPECT_EQ(LeastValuable(&p, king, 1), E1);
  EXPECT_EQ(LeastValuable(&p, bm_mask[E4], 0), E4);
  // Only men of the asked colour count.
  EXPECT_EQ(LeastValuable(&p, bm_mask[E4] | king, 1), E1);
  EXPECT_EQ(LeastValuable(&p, 0, 1), 0);
}

TEST(See, AttackerScansStopAtTheBoardEdge) {
  // Rays from a4 westward and north-westward would wrap onto the h-file.
  Position w = FromFen("4k3/8/7B/7R/8/8/8/Q3K3 w - - 0 1");
  EXPECT_EQ(GetAttackers(&w, A4, 1, 0), bm_mask[A1]);
  // Rays from h5 eastward, north-eastward and south-eastward would wrap onto the a-file.
  Position b = FromFen("4k3/8/8/b7/r7/q7/8/7K b - - 0 1");
  EXPECT_EQ(GetAttackers(&b, H5, 0, 0), 0u);
  // Pawns attack only toward the enemy; the king only from next door.
  Position p = FromFen("8/8/8/2k5/1pPp4/2K5/8/8 w - - 0 1");
  EXPECT_EQ(GetAttackers(&p, C4, 0, 0), bm_mask[C5]);
  EXPECT_EQ(GetAttackers(&p, D3, 0, 0), 0u);
  EXPECT_EQ(GetAttackers(&p, C3, 0, 0), bm_mask[B4] | bm_mask[D4]);
}

TEST(See, XrayLookupFindsTheSliderBehind) {
  Position p = FromFen("4k3/8/8/3p4/3R4/8/8/3r3K w - - 0 1");
  EXPECT_EQ(GetPieceOnRay(&p, D5, D4, 0), bm_mask[D1]);
  EXPECT_EQ(GetPieceOnRay(&p, D5, D4, 1), 0u);
  // Not on one line: nothing behind.
  EXPECT_EQ(GetPieceOnRay(&p, D5, E3, 0), 0u);
  // Removing the white rook from the white set uncovers nothing white behind it.
  EXPECT_EQ(UpdateAttackers(&p, bm_mask[D4], D4, D5), 0u);
}
