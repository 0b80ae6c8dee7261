// Move text read back: every legal move, written in algebraic and in coordinate form, parses to itself.
#include <gtest/gtest.h>

#include <string>

#include "apply.h"
#include "fixtures.h"
#include "output.h"
#include "parse.h"
#include "perft.h"

namespace {

// Both written forms of every legal move of pos.
void ExpectRoundTrips(Position* pos) {
  Move legal[LEGAL_LIST_SIZE];
  Move* end = GenLegalMoves(legal, pos, 1, 1);
  for (Move* m = legal; m < end; m++) {
    char san[16], coord[8];
    BufferMoveText(san, m->move, pos);
    BufferMoveCoord(coord, m->move);
    EXPECT_EQ(ParseMove(san, pos), m->move) << san;
    // Coordinates name no promotion piece; only other moves have one reading.
    if (!MovePromote(m->move)) {
      EXPECT_EQ(ParseMove(coord, pos), m->move) << coord;
    }
  }
}

}  // namespace

// The reference positions hold castling, en passant, promotions, pins and
// two pieces reaching one square; their successors add more of each.
TEST(MoveText, EveryLegalMoveParsesToItselfTwoPliesDeep) {
  for (const PerftCase& c : PerftCases()) {
    Position pos = FromFen(c.fen);
    ExpectRoundTrips(&pos);
    Move legal[LEGAL_LIST_SIZE];
    Move* end = GenLegalMoves(legal, &pos, 1, 1);
    for (Move* m = legal; m < end; m++) {
      ApplyMove(&pos, m);
      ExpectRoundTrips(&pos);
      UndoLastMove(&pos);
    }
  }
}

TEST(MoveText, TextsThatAreNoLegalMoveGiveZero) {
  Position pos = FromFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  // Illegal, empty and unknown texts.
  for (const char* text : {"e5", "Nf4", "O-O", "Ke2", "", "x", "Good", "e2e5", "Bb5"})
    EXPECT_EQ(ParseMove(text, &pos), 0) << text;
  // Both knights reach d2: only a text naming the origin is one move.
  Position two_knights = FromFen("4k3/8/8/8/8/8/8/1N2KN2 w - - 0 1");
  EXPECT_EQ(ParseMove("Nd2", &two_knights), 0);
  EXPECT_NE(ParseMove("Nbd2", &two_knights), 0);
  EXPECT_NE(ParseMove("Nfd2", &two_knights), ParseMove("Nbd2", &two_knights));
  Position pinned = FromFen("4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1");
  EXPECT_EQ(ParseMove("Nc3", &pinned), 0);
}
