// Keys and their generator, placement invariants, game stage, FEN set-up and the diagram.
#include <gtest/gtest.h>

#include <cstring>

#include "apply.h"
#include "debug.h"
#include "fixtures.h"
#include "notation.h"
#include "position.h"

namespace {

// Returns what SetPosition prints and hands its result back through rest, so a test can check the
// message and the null pointer of one call together.
std::string SetPositionOutput(Position* pos, const char* fen, const char** rest) {
  testing::internal::CaptureStdout();
  *rest = SetPosition(pos, fen);
  return testing::internal::GetCapturedStdout();
}

}  // namespace

TEST(Keys, GeneratorAndKeyOrderGiveTheKnownVectors) {
  // The key arrays are read directly below, so they must be filled first.
  EnsureTables();
  // Fixed values pin both the generator and the order in which the arrays draw from it: one extra
  // draw would shift the entries filled after it.
  EXPECT_EQ(zobrist_wp[0], 0x039b11bf4890d6a4ULL);
  EXPECT_EQ(zobrist_bp[0], 0x37539b8aa7e3a104ULL);
  EXPECT_EQ(zobrist_ptm[0], 0x98c2399d39609ed4ULL);
  EXPECT_EQ(zobrist_ptm[1], 0xd7e06a0ca245ab72ULL);
  EXPECT_EQ(zobrist_ep[64], 0xf4307f62fa977927ULL);
  EXPECT_EQ(FromFen(kStart).hash_key, 0x42A7E3D1264A10AFULL);
}

TEST(Keys, EveryTermOfTheKeyCounts) {
  // Black's pawn on d5 can have just come from d7, so d6 survives SetPosition; an impossible
  // square would be dropped and both keys would be equal.
  Position base = FromFen("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1");
  Position no_ep = FromFen("4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1");
  Position black = FromFen("4k3/8/8/3pP3/8/8/8/4K3 b - - 0 1");
  EXPECT_EQ(base.ep_square, D6);
  EXPECT_NE(base.hash_key, no_ep.hash_key);
  EXPECT_NE(no_ep.hash_key, black.hash_key);
  // XOR cancels the terms the two keys share. What remains shows that having no en-passant square
  // has a key term of its own instead of adding nothing.
  EXPECT_EQ(base.hash_key ^ no_ep.hash_key, zobrist_ep[D6] ^ zobrist_ep[NO_SQUARE]);
}

TEST(Position, StartPositionFields) {
  Position p = FromFen(kStart);
  // Bit 0 is a8 and bit 63 is h1, so White's two ranks fill the top 16 bits and Black's the bottom
  // 16.
  EXPECT_EQ(p.allpieces, 0xFFFF00000000FFFFULL);
  EXPECT_EQ(p.white_pieces, 0xFFFF000000000000ULL);
  EXPECT_EQ(p.black_pieces, 0x000000000000FFFFULL);
  // In the rotated board a byte holds a file: ranks 1, 2, 7 and 8 are occupied, giving 11000011,
  // or 0xC3, eight times.
  EXPECT_EQ(p.allpieces90, 0xC3C3C3C3C3C3C3C3ULL);
  EXPECT_EQ(p.white_king, E1);
  EXPECT_EQ(p.black_king, E8);
  EXPECT_EQ(p.white_material, 3800);
  EXPECT_EQ(p.black_material, 3800);
  EXPECT_EQ(p.castling_rights, 15);
  EXPECT_EQ(p.ep_square, NO_SQUARE);
  EXPECT_EQ(p.game_stage, OPENING);
  EXPECT_TRUE(PositionIsConsistent(&p));
  // A piece's sign tells its colour and must not change its value.
  EXPECT_EQ(PieceVal(-QUEEN), 1000);
  EXPECT_EQ(PieceVal(QUEEN), 1000);
  EXPECT_EQ(PieceVal(EMPTY), 0);
}

TEST(SetPosition, FieldsAreReadAsWritten) {
  struct Case {
    const char* fen;
    int player, rights, ep, white_king, black_king;
    const char* rest;
  } cases[] = {
      {"8/8/8/8/8/8/8/K6k b - - 0 1", BLACK, 0, NO_SQUARE, A1, H1, "0 1"},
      {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", BLACK, 15, E3, E1, E8, "0 1"},
      {"r3k3/8/8/8/8/8/8/4K2R W Kq - 37 1", WHITE, 9, NO_SQUARE, E1, E8, "37 1"},
      {"4k3/8/8/8/8/8/8/4K3 B - -", BLACK, 0, NO_SQUARE, E1, E8, ""},
      {"4k3/8/8/8/8/8/8/4K3 w - - bm Ke2; id \"x\";", WHITE, 0, NO_SQUARE, E1, E8, "bm Ke2; id \"x\";"},
      // Rights without their king and rook, and an en-passant square no double
      // step can have made, are dropped.
      {"4k3/8/8/8/8/8/8/3K3R w KQkq e6 0 1", WHITE, 0, NO_SQUARE, D1, E8, "0 1"},
      // The side to move may be in check, even twice.
      {"4k3/8/8/8/8/3n4/8/r3K3 w - - 0 1", WHITE, 0, NO_SQUARE, E1, E8, "0 1"},
  };
  for (const Case& c : cases) {
    Position p = FromFen(c.fen);
    // Set again over a position that is already filled, to get the pointer to the unread text. A
    // null would mean rejection and make the checks below pointless, hence ASSERT.
    const char* rest = SetPosition(&p, c.fen);
    ASSERT_NE(rest, nullptr) << c.fen;
    EXPECT_EQ(p.player, c.player) << c.fen;
    // The rights add up as K = 1, Q = 2, k = 4 and q = 8, so "Kq" gives 9.
    EXPECT_EQ(p.castling_rights, c.rights) << c.fen;
    // The square is kept after a possible double step even if no pawn can capture there: e3 stays
    // in the second case, where Black has no pawn near e4.
    EXPECT_EQ(p.ep_square, c.ep) << c.fen;
    EXPECT_EQ(p.white_king, c.white_king) << c.fen;
    EXPECT_EQ(p.black_king, c.black_king) << c.fen;
    EXPECT_STREQ(rest, c.rest) << c.fen;
    // The move counters are left in rest and not applied: the case with "37 1" still has fifty at
    // 0.
    EXPECT_EQ(p.fifty, 0);
    EXPECT_EQ(p.move_index, 0);
    EXPECT_TRUE(PositionIsConsistent(&p)) << c.fen;
  }
}

TEST(SetPosition, RejectedTextsLeaveThePositionAlone) {
  struct Case {
    const char* fen;
    const char* message;
  } cases[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR",
       "very early exit from settspos [fen=rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR]\n"},
      {"4k3/8/8/8/8/8/8/4K3 x - - 0 1", "early exit in settspos (player)"},
      {"4k3/8/8/8/8/8/8/4K3 w", "early exit in settspos (castling rights)"},
      {"4k3/8/8/8/8/8/8/4K3 w -", "early exit in settspos (castling rights)"},
      {"4k3/8/8/8/8/8/4K3 w - - 0 1", "early exit in settspos (piece placement)"},
      {"4k3/8/8/8/8/8/8/4K3/8 w - - 0 1", "early exit in settspos (piece placement)"},
      {"4k3/8/8/8/8/8/8/4K3p w - - 0 1", "early exit in settspos (piece placement)"},
      // 64 squares, but not eight to a rank.
      {"rnbqkbnrp/ppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "early exit in settspos (piece placement)"},
      {"4k3/8/8/8/8/8/8/4K3/ w - - 0 1", "early exit in settspos (piece placement)"},
      {"4k3/8/8/8/8/8/8//4K3 w - - 0 1", "early exit in settspos (piece placement)"},
      {"4k38/8/8/8/8/8/4K3 w - - 0 1", "early exit in settspos (piece placement)"},
      {"8/8/8/8/8/8/8/4K3 w - - 0 1", "early exit in settspos (not one king a side)"},
      {"4k3/8/8/8/8/8/8/8 b - - 0 1", "early exit in settspos (not one king a side)"},
      {"k6k/8/8/8/8/8/8/K6K w - - 0 1", "early exit in settspos (not one king a side)"},
      {"4k3/8/8/8/8/8/8/K3K3 b - - 0 1", "early exit in settspos (not one king a side)"},
      // The side to move could take the king: by a slider, knight, pawn and king.
      {"4k3/8/8/8/8/8/8/4R1K1 w - - 0 1", "early exit in settspos (side not to move is in check)"},
      {"4k3/8/3N4/8/8/8/8/4K3 w - - 0 1", "early exit in settspos (side not to move is in check)"},
      {"4k3/3P4/8/8/8/8/8/4K3 w - - 0 1", "early exit in settspos (side not to move is in check)"},
      {"8/8/8/4k3/4K3/8/8/8 b - - 0 1", "early exit in settspos (side not to move is in check)"},
      {"4k3/8/8/8/8/8/8/r3K3 b - - 0 1", "early exit in settspos (side not to move is in check)"},
  };
  Position p = FromFen(kStart);
  Move e4 = {ParseMove("e4", &p), 0};
  // With a move played, the position differs from a freshly set one, so a reset or a partial write
  // by a rejected text would show in the comparison.
  ApplyMove(&p, &e4);
  Position before = p;
  for (const Case& c : cases) {
    // Starts as a non-null pointer, so the null expected below must have come from SetPosition.
    const char* rest = &c.fen[0];
    EXPECT_EQ(SetPositionOutput(&p, c.fen, &rest), c.message) << c.fen;
    EXPECT_EQ(rest, nullptr) << c.fen;
    EXPECT_TRUE(SamePosition(p, before)) << c.fen;
  }
}

// The second and third cases have the same pieces and differ only in pawns, eight a side against
// four, which decides between opening and middlegame. In the last one White's full set does not
// help: the weaker side's 600 sets the stage.
TEST(Position, GameStageFollowsItsTests) {
  struct Case {
    const char* fen;
    int stage;
  } cases[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", OPENING},
      {"1nb1kbn1/pppppppp/8/8/8/8/PPPPPPPP/1NB1KBN1 w - - 0 1", OPENING},  // opening test passes first
      {"1nb1kbn1/pppp4/8/8/8/8/PPPP4/1NB1KBN1 w - - 0 1", MIDDLEGAME},     // 1600 each
      {"2b1kbn1/pppp4/8/8/8/8/PPPP4/1NB1KBR1 w - - 0 1", ENDGAME},         // 1400 for Black
      {"4k3/pppppppp/8/8/8/8/PPPPPPPP/1NB1KBR1 w - - 0 1", LATE_ENDGAME},  // Black has nothing
      {"3rk3/8/8/8/8/8/8/RNBQKBNR w - - 0 1", LATE_ENDGAME},               // 600 < 800
  };
  for (const Case& c : cases) {
    Position p = FromFen(c.fen);
    EXPECT_EQ(GameStage(&p), c.stage) << c.fen;
  }
}

TEST(Position, ClearPieceRemovesTheRightCastlingRights) {
  struct Case {
    int sq, rights_left;
  } cases[] = {{H1, 14}, {A1, 13}, {E1, 12}, {H8, 11}, {A8, 7}, {E8, 3}, {B1, 15}};
  // Each corner clears one bit of 15 and a king's square clears its side's two: e1 leaves 12, e8
  // leaves 3. The knight on b1 shows that clearing another square costs no rights.
  for (const Case& c : cases) {
    // Set up anew for each square, since a right once lost would carry over into the next case.
    Position p = FromFen("r3k2r/8/8/8/8/8/8/RN2K2R w KQkq - 0 1");
    ClearPiece(&p, c.sq);
    EXPECT_EQ(p.castling_rights, c.rights_left) << c.sq;
  }
}

TEST(Position, AddThenClearRestoresEveryField) {
  Position p = FromFen(kStart);
  Position before = p;
  // Codes 1 to 5 in both colours, without the kings, of which each side already has one. The
  // position is not reset between rounds, so an error left by one piece would also spoil the next.
  for (int piece : {1, 2, 3, 4, 5, -1, -2, -3, -4, -5}) {
    AddPiece(&p, piece, E4);
    EXPECT_TRUE(PositionIsConsistent(&p)) << piece;
    ClearPiece(&p, E4);
    EXPECT_TRUE(SamePosition(p, before)) << piece;
  }
}

TEST(DrawBoard, DiagramAfterOneMove) {
  Position p = FromFen(kStart);
  // A double step leaves e3 as the en-passant square even though no Black pawn can take there, and
  // the diagram shows it.
  Move e4 = {ParseMove("e2e4", &p), 0};
  ApplyMove(&p, &e4);
  testing::internal::CaptureStdout();
  DrawBoard(&p);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\n"
            "r n b q k b n r \n"
            "p p p p p p p p \n"
            "- - - - - - - -      black to move\n"
            "- - - - - - - -      ep=e3\n"
            "- - - - P - - -      castling=KQkq\n"
            "- - - - - - - - \n"
            "P P P P - P P P \n"
            "R N B Q K B N R \n"
            "\n");
  Position bare = FromFen("8/8/8/8/8/8/8/K6k b - - 0 1");
  testing::internal::CaptureStdout();
  DrawBoard(&bare);
  std::string out = testing::internal::GetCapturedStdout();
  // The notes stand beside fixed ranks, so the search takes in the empty rank in front of them as
  // well as the words used when there is nothing to list.
  EXPECT_NE(out.find("- - - - - - - -      no ep\n"), std::string::npos);
  EXPECT_NE(out.find("- - - - - - - -      no castling rights\n"), std::string::npos);
}
