// Reading move text (lenient forms, strict uniqueness), writing moves and lines, and replaying lines.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "apply.h"
#include "fixtures.h"
#include "legal.h"
#include "notation.h"

namespace {

// Reading and writing use the same position, so a lenient text such as "Nbd2" comes back in the
// writer's own form. EXPECT is used because gtest's fatal ASSERT can't stand in a function that
// returns a value.
std::string Text(const char* fen, const char* move) {
  Position p = FromFen(fen);
  int m = ParseMove(move, &p);
  EXPECT_NE(m, 0) << move;
  char text[16];
  BufferMoveText(text, m, &p);
  return text;
}

// pos is a copy that advances with the legal moves, so the caller's position stays at the root of
// the line. A rejected text still fills a slot but is not applied, and a text after it would be
// read from the same position.
Line MakeLine(Position pos, std::initializer_list<const char*> moves) {
  Line line{};
  for (const char* text : moves) {
    int m = ParseMove(text, &pos);
    line.moves[line.length++].move = m ? m : MakeMove(E1, D1, KING);  // a king step onto its own queen
    Move played = {m, 0};
    if (m) ApplyMove(&pos, &played);
  }
  return line;
}

}  // namespace

// The expected words pack the origin in the low six bits, the destination in the next six and the
// piece from bit 12, with squares counted from a8 = 0. So 0x1934 is 52 (e2) + 36 (e4) * 64 + 1
// (pawn) * 4096.
TEST(ParseMove, FormsThatNameOneLegalMove) {
  struct Case {
    const char* fen;
    const char* text;
    int move;  // 0: rejected
  } cases[] = {
      {kStart, "e4", 0x1934},
      {kStart, "e2e4", 0x1934},
      {kStart, "Pe4", 0x1934},
      {kStart, "e4+", 0x1934},
      {kStart, "E2E4", 0},
      {kStart, "e5", 0},
      {kStart, "e2e5", 0},
      {kStart, "e4!", 0},
      {kStart, "O-O", 0},
      {kStart, "Nf3", 0x3b7e},
      {kStart, "Ng1f3", 0x3b7e},
      {kStart, "Nxf3", 0x3b7e},
      {kStart, "g1f3", 0x3b7e},
      {kStart, "", 0},
      {kStart, "x", 0},
      {kStart, "Nf3zz", 0},
      {"4k3/4P3/8/8/8/8/8/4K3 w - - 0 1", "e8", 0},
      {"4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", "O-O", 0x106fbc},
      {"4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", "0-0-0", 0x106ebc},
      {"4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", "o-o+", 0x106fbc},
      {"r3k3/8/8/8/8/8/8/4K3 b q - 0 1", "O-O-O#", 0x106084},
  };
  for (const Case& c : cases) {
    Position p = FromFen(c.fen);
    // ParseMove takes a mutable position; the copy shows that accepted and rejected texts alike
    // leave it as it was.
    Position before = p;
    EXPECT_EQ(ParseMove(c.text, &p), c.move) << c.text;
    EXPECT_TRUE(SamePosition(p, before)) << c.text;
  }
}

TEST(ParseMove, PromotionsDisambiguationAndEnPassant) {
  const char* promo = "7k/4P3/8/8/8/8/8/4K3 w - - 0 1";
  int queen = E7 | (E8 << 6) | (PAWN << 12) | (QUEEN << 15);
  for (const char* text : {"e8q", "e8=Q", "e7e8q", "e7e8Q", "e8=Q+"}) {
    Position p = FromFen(promo);
    EXPECT_EQ(ParseMove(text, &p), queen) << text;
  }
  Position p = FromFen(promo);
  // Swapping the field at bit 15 turns the expected queen promotion into a knight's and leaves the
  // squares and the pawn alone.
  EXPECT_EQ(ParseMove("e8N", &p), queen - (QUEEN << 15) + (KNIGHT << 15));
  const char* knights = "4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1";
  Position k = FromFen(knights);
  // The knights on b1 and f3 both reach d2, so the text gives 0 rather than the first match. A
  // file, a rank or the whole square settles it below.
  EXPECT_EQ(ParseMove("Nd2", &k), 0);
  int b1d2 = B1 | (D2 << 6) | (KNIGHT << 12);
  EXPECT_EQ(ParseMove("Nbd2", &k), b1d2);
  EXPECT_EQ(ParseMove("Nb1d2", &k), b1d2);
  EXPECT_EQ(ParseMove("N1d2", &k), b1d2);
  // The writer names the full origin square even where the file alone would be enough.
  EXPECT_EQ(Text(knights, "Nbd2"), "Nb1d2");
  const char* ep = "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1";
  Position e = FromFen(ep);
  int exd6 = ParseMove("exd6", &e);
  // d6 is empty, so the capture can be recognised only through the en-passant square; the word
  // must carry both flags.
  EXPECT_EQ(exd6 & (CAPTURE | EP_CAPTURE), CAPTURE | EP_CAPTURE);
  // Without an "x" the word is still the same: the flags come from the position, not from the
  // spelling.
  EXPECT_EQ(ParseMove("e5d6", &e), exd6);
  EXPECT_EQ(Text(ep, "e5d6"), "exd6");
  std::string long_text(150, 'e');
  EXPECT_EQ(ParseMove(long_text.c_str(), &e), 0);
}

TEST(BufferMoveText, AlgebraicWithMarks) {
  struct Case {
    const char* fen;
    const char* move;
    const char* text;
  } cases[] = {
      {kStart, "e2e4", "e4"},
      {kStart, "g1f3", "Nf3"},
      {"rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 1", "e4d5", "exd5"},
      {"rnbqk1nr/pppp1ppp/8/2b1p3/2B1P3/8/PPPP1PPP/RNBQK1NR w KQkq - 0 1", "c4f7", "Bxf7+"},
      {"7k/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8q", "e8=Q+"},
      {"3rk2r/8/8/8/8/8/8/4K3 w - - 0 1", "Kf2", "Kf2"},
      {"3qk1nr/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7d8n", "exd8=N"},
      {"4k3/8/8/8/8/8/5q2/4K3 w - - 0 1", "Kxf2", "Kxf2"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1", "O-O"},
      {"5k2/8/8/8/8/8/8/R3K3 w Q - 0 1", "e1c1", "O-O-O"},
      {"3k4/8/8/8/8/8/8/R3K3 w Q - 0 1", "e1c1", "O-O-O+"},
      {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", "Ra8", "Ra8#"},
      {"4k3/8/8/8/8/8/8/R3K2R w - - 0 1", "Rd1", "Rd1"},
      {"4k3/8/8/8/8/8/K7/R6R w - - 0 1", "Rad1", "Ra1d1"},
  };
  for (const Case& c : cases) {
    Position p = FromFen(c.fen);
    Position before = p;
    int m = ParseMove(c.move, &p);
    // Fatal, so that a rejected text does not pass move 0 on to the writer.
    ASSERT_NE(m, 0) << c.move;
    char text[16];
    BufferMoveText(text, m, &p);
    EXPECT_STREQ(text, c.text) << c.fen;
    // The + and # marks depend on the position after the move, yet the caller's position must come
    // back unchanged.
    EXPECT_TRUE(SamePosition(p, before)) << c.move;
  }
}

TEST(BufferLineText, LinesFromThePositionReached) {
  Position p = FromFen(kStart);
  Line line{};
  for (const char* text : {"e4", "e5", "Nf3"}) {
    line.moves[line.length].move = ParseMove(text, &p);
    // The move is applied before the next text is read, because "e5" is legal only once White has
    // played. The length grows here, after both uses of the slot.
    ApplyMove(&p, &line.moves[line.length++]);
  }
  // A line is written from the position before its first move, so the three moves are taken back
  // first.
  for (int i = 0; i < 3; i++) UndoLastMove(&p);
  char buf[LINE_TEXT_SIZE];
  BufferLineText(buf, &line, &p);
  EXPECT_STREQ(buf, " e4 e5 Nf3 \n");
  testing::internal::CaptureStdout();
  PrintLine(PRINT_ALL, &line, &p);
  // PrintLine puts one more space in front of what BufferLineText gives.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "  e4 e5 Nf3 \n");
  Line empty{};
  BufferLineText(buf, &empty, &p);
  EXPECT_STREQ(buf, " \n");
  testing::internal::CaptureStdout();
  // Castling is stored as the king's own step, e1 (60) to g1 (62), and prints as those two
  // squares.
  PrintMoveCoord(PRINT_ALL, 0x106fbc);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "e1g1");
}

namespace {

// Both written forms of every legal move of pos.
void ExpectRoundTrips(Position* pos) {
  Move legal[LEGAL_LIST_SIZE];
  Move* end = GenLegalMoves(legal, pos, 1, 1);
  for (Move* m = legal; m < end; m++) {
    char san[16], coord[8];
    BufferMoveText(san, m->move, pos);
    BufferMoveCoord(coord, m->move);
    // An ambiguous text would parse to 0, so this also proves that the writer names the origin
    // wherever two pieces could make the move.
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
      // The list was generated for the root position, so each move must be undone before the next
      // is applied.
      UndoLastMove(&pos);
    }
  }
}

TEST(MoveText, APinnedPieceHasNoMoveOffItsLine) {
  // The knight on e2 shields the king on e1 from the rook on e7; c3 is a knight's step away but
  // off the file.
  Position pinned = FromFen("4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1");
  EXPECT_EQ(ParseMove("Nc3", &pinned), 0);
}

TEST(VerifyLine, CutsAtTheFirstIllegalMove) {
  Position start = FromFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  Position before = start;
  struct Case {
    std::initializer_list<const char*> moves;
    int result, length;
  } cases[] = {{{"e4", "e5", "Nf3"}, 1, 3}, {{"e4", "e5", "e4"}, 0, 2}, {{"Ke2"}, 0, 0}, {{}, 1, 0}};
  for (const Case& c : cases) {
    Line line = MakeLine(start, c.moves);
    // VerifyLine returns 1 for a wholly legal line, an empty one included, and otherwise 0 with
    // the length cut to the legal part: e4 e5 e4 keeps 2 moves.
    EXPECT_EQ(VerifyLine(&start, &line), c.result);
    EXPECT_EQ(line.length, c.length);
    EXPECT_TRUE(SamePosition(start, before));
  }
}
