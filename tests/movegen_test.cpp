// Generation order, flags and ordering scores of the pseudo-legal generators.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "apply.h"
#include "ci.h"
#include "fixtures.h"
#include "legal.h"
#include "movegen.h"
#include "notation.h"
#include "output.h"
#include "position.h"

namespace {

// GenMoves returns the address one past the last move it wrote, so list to end is the whole
// result. The copy keeps the generator's order, which the tests below compare.
std::vector<Move> Generate(const char* fen, int noncaptures, int captures) {
  Position p = FromFen(fen);
  Move list[LEGAL_LIST_SIZE];
  Move* end = GenMoves(list, &p, noncaptures, captures);
  return std::vector<Move>(list, end);
}

std::string Coords(const std::vector<Move>& moves) {
  std::string s;
  for (const Move& m : moves) {
    char text[5];
    BufferMoveCoord(text, m.move);
    if (!s.empty()) s += ' ';
    s += text;
  }
  return s;
}

// The pawn moves of the side to move found square by square: the pushes
// pawn by pawn from h1 toward a8 (a double step right after its single
// step, scored as that step), then each pawn's captures and promotions with
// its targets from the highest square down, then the en-passant takers.
Move* ReferencePawnMoves(Move* list, const Position* p, int noncaptures, int captures) {
  const bool white = p->player == WHITE;
  const int sign = white ? 1 : -1, up = white ? -8 : 8;
  const int start_row = white ? 6 : 1, last_row = white ? 0 : 7;
  auto on_board = [](int sq) { return sq >= 0 && sq < 64; };
  auto add = [&list](int move, int score) { *list++ = Move{move, score}; };
  for (int from = 63; from >= 0 && noncaptures; from--) {
    const int to = from + up;
    if (p->board[from] != sign * PAWN || !on_board(to) || p->board[to] || Row(to) == last_row) continue;
    add(MakeMove(from, to, PAWN), history[from][to]);
    if (Row(from) == start_row && !p->board[to + up]) add(MakeMove(from, to + up, PAWN), history[from][to]);
  }
  for (int from = 63; from >= 0 && captures; from--) {
    if (p->board[from] != sign * PAWN || Row(from) == last_row) continue;
    for (int to = 63; to >= 0; to--) {
      const bool takes = Row(to) == Row(from) - sign && (File(to) - File(from) == 1 || File(from) - File(to) == 1) &&
                         p->board[to] * sign < 0;
      const bool promotes = to == from + up && Row(to) == last_row && !p->board[to];
      if (!takes && !promotes) continue;
      if (Row(to) == last_row)
        list = GenPromotions(p, list, from, to, takes);
      else
        add(MakeMove(from, to, PAWN) | CAPTURE, PieceVal(p->board[to]) - PieceVal(PAWN));
    }
  }
  for (int from = 63; from >= 0 && captures && p->ep_square != NO_SQUARE; from--) {
    const int ep = p->ep_square;
    if (p->board[from] == sign * PAWN && Row(ep) == Row(from) - sign &&
        (File(ep) - File(from) == 1 || File(from) - File(ep) == 1))
      add(MakeMove(from, ep, PAWN) | CAPTURE | EP_CAPTURE, 0);
  }
  return list;
}

// The pawn generator against the reference, for each kind of list asked for,
// at every node of the tree below p to depth plies.
void ComparePawnMoves(Position* p, int depth) {
  for (int kinds : {3, 2, 1}) {
    Move fast[LEGAL_LIST_SIZE], plain[LEGAL_LIST_SIZE];
    const int noncaptures = kinds & 2, captures = kinds & 1;
    Move* fast_end = p->player == WHITE ? GenWhitePawnMoves(fast, p, noncaptures, captures)
                                        : GenBlackPawnMoves(fast, p, noncaptures, captures);
    Move* plain_end = ReferencePawnMoves(plain, p, noncaptures, captures);
    ASSERT_EQ(Coords(std::vector<Move>(fast, fast_end)), Coords(std::vector<Move>(plain, plain_end))) << kinds;
    for (int i = 0; i < fast_end - fast; i++) {
      ASSERT_EQ(fast[i].move, plain[i].move) << i;
      ASSERT_EQ(fast[i].score, plain[i].score) << i;
    }
  }
  if (depth <= 1) return;
  Move legal[LEGAL_LIST_SIZE];
  Move* end = GenLegalMoves(legal, p, 1, 1);
  for (Move* m = legal; m < end && !::testing::Test::HasFatalFailure(); m++) {
    ApplyMove(p, m);
    ComparePawnMoves(p, depth - 1);
    UndoLastMove(p);
  }
}

}  // namespace

TEST(MoveGen, PawnMovesAsFoundSquareBySquare) {
  std::vector<std::string> fens = {
      "r1n1k3/1P6/8/8/8/8/8/4K3 w - - 0 1",                                  // promotions by capture and by push
      "4k3/8/8/2PpP3/8/8/8/4K3 w - d6 0 1",                                  // en passant from both sides
      "rnbqkbnr/1p1ppp1p/8/p1p3p1/P1P3P1/8/1P1PPP1P/RNBQKBNR w KQkq - 0 1",  // pawns on the edge files
      "4k3/8/8/8/8/8/1pp3p1/R1N1K2R b - - 0 1"};                             // Black's promotions
  for (const SuiteCase& c : PerftSuite()) fens.push_back(c.fen);
  if (fens.size() == 4) SKIP_OR_FAIL_IN_CI("perft suite not found under " << VANTREL_DATA_DIR << "/perft");
  // Scores that tell the quiet moves apart, put back afterwards.
  static int32_t saved[64][64];
  std::copy(&history[0][0], &history[0][0] + 64 * 64, &saved[0][0]);
  for (int sq = 0; sq < 64 * 64; sq++) (&history[0][0])[sq] = sq;
  for (const std::string& fen : fens) {
    Position p = FromFen(fen.c_str());
    ComparePawnMoves(&p, 4);
    if (HasFatalFailure()) ADD_FAILURE() << fen;
    if (HasFatalFailure()) break;
  }
  std::copy(&saved[0][0], &saved[0][0] + 64 * 64, &history[0][0]);
}

// Knights come before pawns, and origins and targets run from the highest square number down, with
// a8 as 0 and h1 as 63: g1 before b1, h3 before f3.
TEST(MoveGen, StartPositionOrder) {
  const char* start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
  EXPECT_EQ(Coords(Generate(start, 1, 1)),
            "g1h3 g1f3 b1c3 b1a3 h2h3 h2h4 g2g3 g2g4 f2f3 f2f4 e2e3 e2e4 d2d3 d2d4 c2c3 c2c4 b2b3 b2b4 a2a3 a2a4");
  EXPECT_TRUE(Generate(start, 0, 1).empty());
  std::vector<Move> all = Generate(start, 1, 1);
  // Origin in the low six bits, target in the next six, then the piece: 52 + 36 * 64 + (1 << 12) =
  // 0x1934.
  EXPECT_EQ(all[11].move, 0x1934);  // e2e4
  EXPECT_EQ(all[1].move, 0x3b7e);   // g1f3
}

TEST(MoveGen, PromotionsInOrderWithScores) {
  const char* fen = "r1n1k3/1P6/8/8/8/8/8/4K3 w - - 0 1";
  std::vector<Move> caps = Generate(fen, 0, 1);
  ASSERT_EQ(caps.size(), 12u);
  const int to_sq[3] = {C8, B8, A8};
  // The new piece gives 1000, 600, 400 or 400, and a capture adds its victim: bxc8=Q is 1000 +
  // 400, bxa8=R is 600 + 600. The pawn's own value is not subtracted.
  const int scores[12] = {1400, 1000, 800, 800, 1000, 600, 400, 400, 1600, 1200, 1000, 1000};
  const int types[4] = {QUEEN, ROOK, BISHOP, KNIGHT};
  for (int i = 0; i < 12; i++) {
    EXPECT_EQ(MoveFrom(caps[i].move), B7);
    EXPECT_EQ(MoveTo(caps[i].move), to_sq[i / 4]);
    EXPECT_EQ(MovePromote(caps[i].move), types[i % 4]);
    // The middle four are pushes to b8, generated with the captures although they take nothing.
    EXPECT_EQ((caps[i].move & CAPTURE) != 0, i / 4 != 1) << i;
    EXPECT_EQ(caps[i].score, scores[i]) << i;
  }
  // The quiet half must leave promotions out, or a caller generating both halves separately would
  // get them twice.
  for (const Move& m : Generate(fen, 1, 0)) EXPECT_NE(MoveFrom(m.move), B7);
  // e7-e8 queen: the word given in the move-encoding examples.
  EXPECT_EQ(Generate("7k/4P3/8/8/8/8/8/K7 w - - 0 1", 0, 1).at(0).move, 12 + 4 * 64 + (1 << 12) + (5 << 15));
}

TEST(MoveGen, EnPassantComesLastHighestFirst) {
  std::vector<Move> caps = Generate("4k3/8/8/2PpP3/8/8/8/4K3 w - d6 0 1", 0, 1);
  ASSERT_EQ(caps.size(), 2u);
  EXPECT_EQ(Coords(caps), "e5d6 c5d6");
  for (const Move& m : caps) {
    EXPECT_EQ(m.move & 0xc1000, 0xc1000);
    EXPECT_EQ(m.score, 0);
  }
}

TEST(MoveGen, CaptureScoresByMover) {
  // Each white man can take the black queen on d5 (or pawn on e6 for the king).
  struct Case {
    const char* fen;
    int score;
  } cases[] = {
      {"4k3/8/8/3q4/4P3/8/8/K7 w - - 0 1", 900}, {"4k3/8/8/3q4/8/4N3/8/K7 w - - 0 1", 600},
      {"4k3/8/8/3q4/8/8/6B1/K7 w - - 0 1", 600}, {"4k3/8/8/3q4/8/8/3R4/K7 w - - 0 1", 400},
      {"4k3/8/8/3q4/8/8/3Q4/K7 w - - 0 1", 0},   {"4k3/8/4p3/3K4/8/8/8/8 w - - 0 1", 100},
  };
  for (const Case& c : cases) {
    std::vector<Move> caps = Generate(c.fen, 0, 1);
    ASSERT_EQ(caps.size(), 1u) << c.fen;
    EXPECT_EQ(caps[0].score, c.score) << c.fen;
  }
}

TEST(MoveGen, CastlingRules) {
  struct Case {
    const char* fen;
    const char* castles;  // castling moves generated, in order
  } cases[] = {
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1 e1c1"},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8g8 e8c8"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w Kq - 0 1", "e1g1"},
      {"4k3/8/8/8/8/8/8/RN2K2R w KQ - 0 1", "e1g1"},  // b1 occupied
      {"4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", "e1g1 e1c1"},
      {"4k3/8/8/8/8/6r1/8/R3K2R w KQ - 0 1", "e1g1 e1c1"},  // g1 attacked: later filter
      {"4k3/8/8/8/8/1r6/8/R3K2R w KQ - 0 1", "e1g1 e1c1"},  // b1 attacked is fine
      {"4k3/8/8/8/8/5r2/8/R3K2R w KQ - 0 1", "e1c1"},       // f1 crossed under attack
      {"4k3/8/8/8/8/4r3/8/R3K2R w KQ - 0 1", ""},           // in check
  };
  for (const Case& c : cases) {
    std::vector<Move> castles;
    for (const Move& m : Generate(c.fen, 1, 1))
      if (m.move & CASTLE) castles.push_back(m);
    EXPECT_EQ(Coords(castles), c.castles) << c.fen;
    for (const Move& m : Generate(c.fen, 0, 1)) EXPECT_FALSE(m.move & CASTLE) << c.fen;
  }
  std::vector<Move> all = Generate("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", 1, 1);
  bool short_found = false, long_found = false;
  for (const Move& m : all) {
    short_found |= m.move == 0x106fbc;
    long_found |= m.move == 0x106ebc;
  }
  EXPECT_TRUE(short_found && long_found);
}

TEST(MoveGen, PawnPushesAndBlocks) {
  struct Case {
    const char* fen;
    const char* quiet;
  } cases[] = {
      {"4k3/8/8/8/8/4n3/4P3/4K3 w - - 0 1", "e1f1 e1d1 e1f2 e1d2"},       // blocked at once
      {"4k3/8/8/8/4n3/8/4P3/4K3 w - - 0 1", "e1f1 e1d1 e1f2 e1d2 e2e3"},  // only the double step is blocked
      {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", "e1f1 e1d1 e1f2 e1d2 e2e3 e2e4"},
      {"4k3/8/8/8/8/8/4p3/K7 b - - 0 1", "e8f7 e8e7 e8d7 e8f8 e8d8"},  // black pawn about to promote: no quiet push
      {"4k3/4p3/8/8/8/8/8/4K3 b - - 0 1", "e8f7 e8d7 e8f8 e8d8 e7e6 e7e5"},
  };
  for (const Case& c : cases) EXPECT_EQ(Coords(Generate(c.fen, 1, 0)), c.quiet) << c.fen;
  EXPECT_TRUE(Generate("3r3k/3P4/8/8/8/8/8/4K3 w - - 0 1", 0, 1).empty());
  EXPECT_EQ(Generate("4k3/8/8/8/8/8/8/7K w - - 0 1", 1, 1).size(), 3u);
  Position empty_side = FromFen("4k3/8/8/8/8/8/8/K7 w - - 0 1");
  Move list[8];
  EXPECT_EQ(GenKnightMoves(list, &empty_side, WHITE, 1, 1), list);
}
