// Make and unmake: every field restored bit for bit, incremental keys and sets equal to fresh ones.
#include <gtest/gtest.h>

#include <string>

#include "apply.h"
#include "debug.h"
#include "fixtures.h"
#include "legal.h"
#include "notation.h"
#include "position.h"

namespace {

// Plays every legal move to the given depth, checking consistency after each
// make and an exact restore after each unmake.
void WalkTree(Position* pos, int depth, int* checked) {
  // The list is local to each call, so the deeper walk cannot overwrite the moves still to be
  // tried here.
  Move list[LEGAL_LIST_SIZE];
  Move* end = GenLegalMoves(list, pos, 1, 1);
  for (Move* m = list; m < end; m++) {
    Position before = *pos;
    ApplyMove(pos, m);
    // A failed ASSERT leaves only this call, with the move still made; the caller's own comparison
    // after its unmake then fails too.
    ASSERT_TRUE(PositionIsConsistent(pos)) << std::hex << m->move;
    if (depth > 1) WalkTree(pos, depth - 1, checked);
    UndoLastMove(pos);
    // A capture recomputes the stage on the way back; all else is restored exactly.
    if (m->move & CAPTURE) before.game_stage = pos->game_stage;
    ASSERT_TRUE(SamePosition(*pos, before)) << std::hex << m->move;
    ++*checked;
  }
}

// Each text is read in the position reached so far, so the moves must be given in playing order.
// The position is returned by value, while the undo records stay in the shared ring for a later
// UndoLastMove.
Position Play(const char* fen, std::initializer_list<const char*> moves) {
  Position p = FromFen(fen);
  for (const char* text : moves) {
    Move m = {ParseMove(text, &p), 0};
    EXPECT_NE(m.move, 0) << text;
    ApplyMove(&p, &m);
  }
  return p;
}

}  // namespace

TEST(Apply, MakeUnmakeRestoresEveryFieldOverThePerftPositions) {
  int checked = 0;
  for (const PerftCase& c : PerftCases()) {
    Position p = FromFen(c.fen);
    WalkTree(&p, 2, &checked);
  }
  // The floor keeps the test from passing on nothing, as it would if the case list or the
  // generated move lists were empty.
  EXPECT_GT(checked, 6000);
}

TEST(Apply, DoubleStepSetsEnPassantSquareAlways) {
  Position p = Play("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", {"e4"});
  // No black pawn stands on d4 or f4 to capture, yet the square is set and enters the key. The key
  // recomputed from scratch below must therefore include it as well.
  EXPECT_EQ(p.ep_square, E3);
  Position fresh = p;
  ComputeHashKey(&fresh);
  EXPECT_EQ(p.hash_key, fresh.hash_key);
  // The record keeps the key from before the move, here that of the initial position.
  EXPECT_EQ(undo[0].hash_key, 0x42A7E3D1264A10AFULL);
}

TEST(Apply, CastlingMovesTheRookAndBack) {
  Position p = FromFen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 5 1");
  p.move_index = p.fifty = 5;  // set-up starts both at 0; castling must reset the count
  Position before = p;
  Move castle = {ParseMove("O-O", &p), 0};
  ASSERT_EQ(castle.move, 0x106fbc);
  ApplyMove(&p, &castle);
  EXPECT_EQ(p.board[F1], ROOK);
  EXPECT_EQ(p.board[H1], EMPTY);
  EXPECT_EQ(p.board[G1], KING);
  EXPECT_EQ(p.white_castled, 1);
  EXPECT_EQ(p.fifty, 0);
  EXPECT_EQ(p.castling_rights, BLACK_KINGSIDE | BLACK_QUEENSIDE);
  UndoLastMove(&p);
  EXPECT_TRUE(SamePosition(p, before));
}

TEST(Apply, RightsFollowRooksAndKings) {
  const char* fen = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1";
  // The rook leaves h1 and captures on h8, so one move ends the kingside right of both sides.
  EXPECT_EQ(Play(fen, {"Rxh8"}).castling_rights, WHITE_QUEENSIDE | BLACK_QUEENSIDE);
  EXPECT_EQ(Play(fen, {"Kd1"}).castling_rights, BLACK_KINGSIDE | BLACK_QUEENSIDE);
  EXPECT_EQ(Play(fen, {"Ra2", "Ra7"}).castling_rights, WHITE_KINGSIDE | BLACK_KINGSIDE);
}

TEST(Apply, EnPassantCaptureAndBack) {
  Position p = Play("4k3/3p4/8/4P3/8/8/8/4K3 b - - 0 1", {"d5"});
  Position before = p;
  Move ep = {ParseMove("exd6", &p), 0};
  ASSERT_EQ(ep.move & (CAPTURE | EP_CAPTURE), CAPTURE | EP_CAPTURE);
  ApplyMove(&p, &ep);
  EXPECT_EQ(p.board[D5], EMPTY);
  EXPECT_EQ(p.board[D6], PAWN);
  // The target square d6 was empty, so the record holds no captured man. The unmake has to put the
  // pawn back on d5, not on d6.
  EXPECT_EQ(undo[p.move_index - 1].captured, 0);
  EXPECT_TRUE(PositionIsConsistent(&p));
  UndoLastMove(&p);
  EXPECT_EQ(p.board[D5], -PAWN);
  // This capture gets the same allowance for the stage as in WalkTree.
  before.game_stage = p.game_stage;
  EXPECT_TRUE(SamePosition(p, before));
}

TEST(Apply, CapturingUnderPromotion) {
  Position p = FromFen("3rk3/4P3/8/8/8/8/8/4K3 w - - 0 1");
  Move m = {ParseMove("exd8=N", &p), 0};
  ASSERT_NE(m.move, 0);
  ApplyMove(&p, &m);
  // A lone king counts 0, as Black's total shows, so 400 is the new knight alone: the pawn's value
  // must go when it promotes.
  EXPECT_EQ(p.white_material, 400);
  EXPECT_EQ(p.black_material, 0);
  EXPECT_EQ(p.white_pawns, 0u);
  EXPECT_EQ(p.white_knights, 1ULL << D8);
  EXPECT_TRUE(PositionIsConsistent(&p));
}

TEST(Apply, NullMoveRoundTrip) {
  Position p = Play("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", {"e4"});
  Position before = p;
  ApplyNullMove(&p);
  EXPECT_EQ(p.ep_square, NO_SQUARE);
  // The side to move and the en passant square each swap one key for another. NO_SQUARE has a key
  // of its own, so clearing the square takes two XORs, E3 out and NO_SQUARE in.
  EXPECT_EQ(p.hash_key, before.hash_key ^ zobrist_ptm[0] ^ zobrist_ptm[1] ^ zobrist_ep[E3] ^ zobrist_ep[NO_SQUARE]);
  EXPECT_EQ(p.move_index, before.move_index);
  // The move count did not advance, and the caller hands the old en passant square back itself.
  UndoNullMove(&p, before.ep_square);
  EXPECT_TRUE(SamePosition(p, before));
}

TEST(Apply, FiftyMoveCounter) {
  const char* fen = "4k3/8/8/8/8/8/4P3/R3K1N1 w Q - 0 1";
  EXPECT_EQ(Play(fen, {"Nf3"}).fifty, 1);
  EXPECT_EQ(Play(fen, {"e3"}).fifty, 0);
  // The two quiet moves bring the count to 2 before castling sets it back to 0.
  EXPECT_EQ(Play(fen, {"Nf3", "Kd7", "O-O-O"}).fifty, 0);
}

// The records wrap around the ring: a line that crosses its end is made and
// taken back as anywhere else, its records in the slots of their move counts.
TEST(Apply, LinesAcrossTheEndOfTheRing) {
  const char* const line[] = {"Nf3", "Kd7", "Nd4", "Kd6", "Nb5", "Kc5", "Nc3", "d4", "Nb5", "Kc4", "Nxd4"};
  constexpr int kLength = sizeof line / sizeof line[0];
  // The starts cover no wrap, a wrap after three records, and a wrap after one on a later lap: 2 *
  // UNDO_SIZE - 1 falls in the last slot and the next count in slot 0.
  for (int start : {0, UNDO_SIZE - 3, 2 * UNDO_SIZE - 1}) {
    Position p = FromFen("4k3/8/8/3p4/8/8/8/4K1N1 w - - 0 1");
    p.move_index = start;
    Position before[kLength];
    for (int i = 0; i < kLength; i++) {
      before[i] = p;
      Play(&p, {line[i]});
      EXPECT_EQ(undo[(start + i) % UNDO_SIZE].hash_key, before[i].hash_key) << start << " " << line[i];
    }
    EXPECT_EQ(p.move_index, start + kLength);
    // Unmaking runs backwards, since each record belongs to the latest move still made. All the
    // copies are kept so that every step back is compared, not just the last.
    for (int i = kLength - 1; i >= 0; i--) {
      UndoLastMove(&p);
      // An x in the text marks a capture, after which the stage may differ from the copy.
      if (std::string(line[i]).find('x') != std::string::npos) before[i].game_stage = p.game_stage;
      EXPECT_TRUE(SamePosition(p, before[i])) << start << " " << line[i];
    }
  }
}

TEST(Apply, NothingToTakeBack) {
  Position fresh = FromFen("4k3/8/8/8/8/8/8/4K1N1 w - - 0 1");
  // With no move made since set-up, the call must print its message and change no field.
  Position untouched = fresh;
  testing::internal::CaptureStdout();
  UndoLastMove(&fresh);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "*** ERROR: nothing to take back.\n");
  EXPECT_TRUE(SamePosition(fresh, untouched));
}
