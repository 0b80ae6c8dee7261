// The consistency test of a position and the checked make and unmake.
#include <gtest/gtest.h>

#include <csignal>

#include "apply.h"
#include "debug.h"
#include "fixtures.h"
#include "position.h"

TEST(PositionIsConsistent, RightsNeedTheirKingAndRookAtHome) {
  // Each position is sound as set up; the added right is one a make that
  // forgot to drop it would leave behind.
  struct Case {
    const char* fen;
    int added_right;
  } cases[] = {
      {"r3k2r/8/8/8/8/8/8/R3K3 w Qkq - 0 1", WHITE_KINGSIDE},     // rook gone from h1
      {"r3k2r/8/8/8/8/8/8/R3K2r w Qkq - 0 1", WHITE_KINGSIDE},    // an enemy rook on h1
      {"r3k2r/8/8/8/8/8/8/R2K3R w kq - 0 1", WHITE_QUEENSIDE},    // king off e1
      {"r3k3/8/8/8/8/8/8/R3K2R w KQq - 0 1", BLACK_KINGSIDE},     // rook gone from h8
      {"r3k2r/8/8/8/8/8/8/Q3K2R w Kkq - 0 1", WHITE_QUEENSIDE},   // a queen on the rook's square
      {"1r2k2r/8/8/8/8/8/8/R3K2R w KQk - 0 1", BLACK_QUEENSIDE},  // rook on b8, not a8
  };
  for (const Case& c : cases) {
    Position p = FromFen(c.fen);
    EXPECT_TRUE(PositionIsConsistent(&p)) << c.fen;
    p.castling_rights |= c.added_right;
    ComputeHashKey(&p);
    EXPECT_FALSE(PositionIsConsistent(&p)) << c.fen;
  }
}

TEST(PositionIsConsistent, FiftyMoveCountWithinTheMovesMade) {
  Position p = FromFen("4k3/8/8/8/8/8/8/4K1N1 w - - 0 1");
  struct Case {
    int move_index, fifty, consistent;
  } cases[] = {{0, 0, 1}, {7, 7, 1}, {7, 3, 1}, {0, 1, 0}, {6, 7, 0}, {7, -1, 0}};
  for (const Case& c : cases) {
    p.move_index = c.move_index;
    p.fifty = c.fifty;
    EXPECT_EQ(PositionIsConsistent(&p), c.consistent) << c.move_index << " " << c.fifty;
  }
}

TEST(CheckedBuild, MakeAndUnmakeStopAtAnInconsistentPosition) {
#ifndef VANTREL_CHECKS
  GTEST_SKIP() << "built without VANTREL_CHECKS";
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A right whose rook is gone: every change made from here is inconsistent.
  Position bad = FromFen("4k3/8/8/8/8/8/8/4K1N1 w - - 0 1");
  bad.castling_rights = WHITE_KINGSIDE;
  ComputeHashKey(&bad);
  Move nf3 = {MakeMove(G1, F3, KNIGHT), 0};
  EXPECT_EXIT(
      {
        Position p = bad;
        ApplyMove(&p, &nf3);
      },
      testing::KilledBySignal(SIGABRT), "");
  EXPECT_EXIT(
      {
        Position p = bad;
        ApplyNullMove(&p);
      },
      testing::KilledBySignal(SIGABRT), "");
  // A sound position passes every check on the way there and back.
  Position good = FromFen("4k3/8/8/8/8/8/8/4K1N1 w - - 0 1");
  Position before = good;
  ApplyMove(&good, &nf3);
  ApplyNullMove(&good);
  UndoNullMove(&good, NO_SQUARE);
  UndoLastMove(&good);
  EXPECT_TRUE(SamePosition(good, before));
  // Take-backs are checked too: an undo record that lies about the move.
  EXPECT_EXIT(
      {
        Position p = FromFen("4k3/8/8/8/8/8/8/4K1N1 w - - 0 1");
        ApplyMove(&p, &nf3);
        undo[p.move_index - 1].castling_rights = WHITE_KINGSIDE;
        UndoLastMove(&p);
      },
      testing::KilledBySignal(SIGABRT), "");
#endif
}
