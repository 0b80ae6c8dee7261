// Evaluation terms on hand-worked positions and stage gates; mirror symmetry and a pawn-by-pawn check on many positions.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "apply.h"
#include "bitmaps.h"
#include "ci.h"
#include "eval.h"
#include "fixtures.h"
#include "legal.h"
#include "notation.h"
#include "output.h"
#include "position.h"

namespace {

using Term = int (*)(Position*);

// Adapts Eval to the one-argument Term signature. The bounds are the widest possible, so the score
// compared here is not tied to a narrower search window.
int FullEval(Position* pos) { return Eval(pos, -INFINITE_SCORE, INFINITE_SCORE); }

// The name is for failure messages; tests identify an entry by comparing its function pointer.
struct NamedTerm {
  const char* name;
  Term term;
};

// Serves two purposes: HandWorkedPositions looks up printable names here, and PositionAgrees runs
// each entry through the mirror check. A term left out prints as "?" and gets no symmetry check.
const NamedTerm kTerms[] = {
    {"EvalPawns", EvalPawns},
    {"EvalKnights", EvalKnights},
    {"EvalBishops", EvalBishops},
    {"EvalRooks", EvalRooks},
    {"EvalQueens", EvalQueens},
    {"EvalKings", EvalKings},
    {"EvalDevelopment", EvalDevelopment},
    {"EvalKingSafety", EvalKingSafety},
    {"EvalMaterial", EvalMaterial},
    {"Eval", FullEval},
};

// The sign of expected depends on the term: White minus Black for the single terms, but from the
// side to move for EvalMaterial and Eval. That is why the lone e2 pawn scores 89 or -89 under
// FullEval, depending on whose turn it is.
struct TermCase {
  const char* fen;
  Term term;
  int expected;
  const char* why;
};

constexpr const char* kStart = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";
constexpr const char* kStartBlack = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq -";

// The why strings carry the arithmetic, so a change to a weight means reworking both the number
// and its note. Piece placement matters beyond the term under test: removing pieces changes the
// material that scales pawn placement, and a knight's score depends on the enemy king's square.
const TermCase kTermCases[] = {
    // The start position: every term cancels, with either side to move.
    {kStart, EvalPawns, 0, "start"},
    {kStart, EvalKnights, 0, "start"},
    {kStart, EvalBishops, 0, "start"},
    {kStart, EvalRooks, 0, "start"},
    {kStart, EvalQueens, 0, "start"},
    {kStart, EvalKings, 0, "start"},
    {kStart, EvalDevelopment, 0, "start"},
    {kStart, EvalKingSafety, 0, "start: -45 for each uncastled king"},
    {kStart, EvalMaterial, 0, "start"},
    {kStart, FullEval, 0, "start, White to move"},
    {kStartBlack, FullEval, 0, "start, Black to move"},
    // White's half of each start-position term, the other side's pieces of that kind removed.
    {"rnbqkbnr/8/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", EvalPawns, 874, "8 x 100, d2/e2 -3 each, free files 8 x 10"},
    {"r1bqkb1r/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", EvalKnights, 741, "b1 370 + g1 371"},
    {"rn1qk1nr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", EvalBishops, 814, "392 + 392 + pair 30"},
    {"1nbqkbn1/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", EvalRooks, 1200, "600 each"},
    {"rnb1kbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", EvalQueens, 1000, "no mobility"},
    {"rnbq1rk1/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQ -", EvalKingSafety, -45, "White king e1 uncastled"},
    {"r1bqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", EvalMaterial, 400, "a knight up, White to move"},
    {"r1bqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq -", EvalMaterial, -400, "a knight up, Black to move"},
    // Lone pawns: no pieces, so placement counts twice.
    {"4k3/8/8/8/8/8/4P3/4K3 w - -", EvalPawns, 89, "e2: 94 - 15 + 10"},
    {"4k3/8/8/8/8/8/4P3/4K3 w - -", EvalKings, 0, "-35 + 35, both kings on -20 squares"},
    {"4k3/8/8/8/8/8/4P3/4K3 w - -", FullEval, 89, "late endgame, White to move"},
    {"4k3/8/8/8/8/8/4P3/4K3 b - -", FullEval, -89, "late endgame, Black to move"},
    {"k7/4P3/8/8/8/8/8/4K3 w - -", EvalPawns, 220, "e7: 160 - 15 + 75"},
    {"4k3/8/8/8/8/8/4p3/K7 w - -", EvalPawns, -220, "black e2"},
    {"4k3/8/8/8/8/4P3/4P3/4K3 w - -", EvalPawns, 176, "doubled: e2 69 + e3 107"},
    {"4k3/8/8/4P3/4P3/4P3/8/4K3 w - -", EvalPawns, 311, "tripled: 20 x 2 in all"},
    {"4k3/8/3p4/4P3/8/8/8/4K3 w - -", EvalPawns, 23, "e5 130 against d6 -107: neighbour files not examined"},
    {"4k3/8/4p3/8/4P3/8/8/4K3 w - -", EvalPawns, 4, "e4 99 against e6 -95: blocked file"},
    {"4k3/8/8/8/8/8/PP6/4K3 w - -", EvalPawns, 220, "a2 and b2 support each other"},
    {"4k3/8/8/8/8/8/P6P/4K3 w - -", EvalPawns, 190, "a2 and h2 both isolated"},
    // Knights: outposts off the edge, between the seventh and fourth ranks.
    {"k7/8/8/4N3/3P4/8/8/K7 w - -", EvalKnights, 453, "e5: 415 - 7 + 30 + 15"},
    {"k7/5p2/8/4N3/3P4/8/8/K7 w - -", EvalKnights, 423, "f7 pawn can chase it"},
    {"k7/8/8/N7/1P6/8/8/K7 w - -", EvalKnights, 392, "a-file: no outpost bonus"},
    {"k7/8/8/8/8/4N3/3P4/K7 w - -", EvalKnights, 391, "third rank: no outpost bonus"},
    {"k7/8/8/3p4/4n3/8/8/K7 w - -", EvalKnights, -453, "black knight e4 with d5 behind it"},
    // Bishops: mobility counts enemy men, trapped on a7 only with both pawns.
    {"4k3/B1p5/1p6/8/8/8/8/4K3 w - -", EvalBishops, 254, "a7 trapped: 400 + 2 x 2 - 150"},
    {"4k3/B7/1p6/8/8/8/8/4K3 w - -", EvalBishops, 404, "b6 alone does not trap"},
    {"4k3/8/8/8/8/8/8/2B1KB2 w - -", EvalBishops, 858, "pair: 800 + 30 + 2 x 14"},
    {"4k2B/8/8/8/8/8/8/2B1KB2 w - -", EvalBishops, 1272, "three bishops still one pair bonus"},
    // Rooks.
    {"4k3/p7/8/8/8/8/8/R3K3 w - -", EvalRooks, 600, "a black pawn closes the file"},
    {"4k3/8/8/8/8/8/R7/R3K3 w - -", EvalRooks, 1230, "connected on the open a-file: 615 each"},
    {"6k1/R6R/8/8/8/8/8/4K3 w - -", EvalRooks, 1300, "seventh rank, king on the eighth: 650 each"},
    {"8/R5kR/8/8/8/8/8/4K3 b - -", EvalRooks, 1220, "king on the seventh (in check): no bonus"},
    {"4k3/8/8/8/8/8/6PP/6KR w - -", EvalRooks, 525, "trapped behind its king"},
    {"rk6/pp6/8/8/8/8/8/4K3 w - -", EvalRooks, -525, "black rook a8 trapped"},
    // Queens.
    {"k7/8/8/8/3Q4/8/8/7K w - -", EvalQueens, 1054, "lone queen d4: mobility 27"},
    // Kings: castling rights given up, endgame centralisation.
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w Qkq -", EvalKings, -25, "kingside right lost"},
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w Kkq -", EvalKings, -20, "queenside right lost"},
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w kq -", EvalKings, -35, "both rights lost"},
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQq -", EvalKings, 25, "Black's kingside right lost"},
    {"k7/8/8/8/3K4/8/8/8 w - -", EvalKings, 35, "endgame: d4 10 against a8 -25"},
    // Development: minor pieces in front of unmoved centre pawns.
    {"rnbqkbnr/pppppppp/8/8/8/4N3/PPPPPPPP/RNBQKB1R w KQkq -", EvalDevelopment, -40, "Ne3 before e2"},
    {"rnbqkbnr/pppppppp/8/8/4N3/8/PPPPPPPP/RNBQKB1R w KQkq -", EvalDevelopment, -40, "Ne4 before e2"},
    {"rnbqkbnr/pppppppp/8/8/8/3BN3/PPPPPPPP/RNBQK2R w KQkq -", EvalDevelopment, -80, "Ne3 and Bd3"},
    {"rnbqkb1r/pppppppp/4n3/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", EvalDevelopment, 40, "Black's Ne6 before e7"},
    // King safety: one king's shield at a time, the other king fully covered.
    {"rnbq1rk1/pppppppp/8/8/8/8/PPPPKPPP/RNBQ1BNR w - -", EvalKingSafety, -75, "Ke2 uncastled"},
    {"6k1/5ppp/8/8/8/8/5PPP/6K1 w - -", EvalKingSafety, 0, "full kingside shield"},
    {"6k1/5ppp/8/8/8/7P/5PP1/6K1 w - -", EvalKingSafety, -10, "h2-h3"},
    {"6k1/5ppp/8/8/8/8/5PBP/6K1 w - -", EvalKingSafety, -38, "no g-pawn, bishop on g2"},
    {"6k1/5ppp/8/8/8/6P1/5PBP/6K1 w - -", EvalKingSafety, -10, "g3 and bishop g2: no +7"},
    {"6k1/5ppp/8/8/8/8/6PP/6K1 w - -", EvalKingSafety, -22, "no f-pawn"},
    {"6k1/5ppp/8/8/5P2/8/6PP/6K1 w - -", EvalKingSafety, -12, "f4"},
    {"6k1/5ppp/8/8/8/2P5/PP6/1K6 w - -", EvalKingSafety, -10, "Kb1 with a2 b2 c3"},
    {"6k1/5ppp/8/8/8/8/8/1K6 w - -", EvalKingSafety, -135, "Kb1 with no pawns: 3 x 45"},
    {"1k6/1p6/p1p5/8/8/8/5PPP/6K1 w - -", EvalKingSafety, 20, "black Kb8 with b7 a6 c6"},
};

// Uses EXPECT rather than ASSERT, so one run reports each wrong row instead of stopping at the
// first.
TEST(Eval, HandWorkedPositions) {
  for (const TermCase& c : kTermCases) {
    Position pos = FromFen(c.fen);
    const char* name = "?";
    for (const NamedTerm& t : kTerms)
      if (t.term == c.term) name = t.name;
    EXPECT_EQ(c.term(&pos), c.expected) << name << " of " << c.fen << " (" << c.why << ")";
  }
}

TEST(Eval, MobilityCounts) {
  Position start = FromFen(kStart);
  // The pawns on b2 and d2 block both diagonals at once, and own men are not counted.
  EXPECT_EQ(BishopMobility(&start, C1, WHITE), 0);
  Position queen = FromFen("k7/8/8/8/3Q4/8/8/7K w - -");
  EXPECT_EQ(QueenMobility(&queen, D4, WHITE), 27);
  // Enemy men count, the enemy king included; own men do not.
  Position crowd = FromFen("7k/8/8/8/3Q4/2P1p3/8/K7 b - -");
  // 14 straight squares, 4 up to and including the king on h8, 3 towards a7, the pawn on e3, and
  // nothing past the own pawn on c3: 14 + 4 + 3 + 1 = 22.
  EXPECT_EQ(QueenMobility(&crowd, D4, WHITE), 22);
  // The same square seen as Black's: e3 and h8 are now own men and c3 is a target, giving 3 + 3 +
  // 1 = 7. The side comes from the argument, not from the white queen standing on d4.
  EXPECT_EQ(BishopMobility(&crowd, D4, BLACK), 7);
}

TEST(Eval, CastledKingPaysNothingForLostRights) {
  // Neither king has rights left, so both pay 35 and the term cancels. FEN has no field for having
  // castled, which is why the flags are set by hand below.
  Position pos = FromFen("4k3/8/8/8/8/8/8/4K3 w - -");
  EXPECT_EQ(EvalKings(&pos), 0);
  pos.white_castled = 1;
  EXPECT_EQ(EvalKings(&pos), 35);
  pos.black_castled = 1;
  EXPECT_EQ(EvalKings(&pos), 0);
}

TEST(Eval, KingSafetyShareTruncatesTowardZero) {
  struct Share {
    int king_safety, material, expected;
  };
  // The share is king_safety x material / 7600. For -91 with 3800 the exact value is -45.5;
  // rounding down would give -46 against +45 for the opposite sign and break mirror symmetry. The
  // last row shows that material above 7600 is not capped: -45 x 8000 / 7600 gives -47.
  const Share shares[] = {
      {-91, 3800, -45}, {91, 3800, 45}, {-75, 3800, -37}, {-45, 7600, -45}, {-45, 0, 0}, {-45, 8000, -47},
  };
  for (const Share& s : shares)
    EXPECT_EQ(KingSafetyShare(s.king_safety, s.material), s.expected) << s.king_safety << " with " << s.material;
}

// Development counts in stage 0 only, king safety in stages 0 and 1, faded by
// the material on the board; Eval never recomputes the stored stage.
TEST(Eval, StageGates) {
  // White Kd2 uncastled (safety -75), Ne3 in front of e2 (development -40);
  // 2000 + 1800 material, so safety counts -75 x 3800 / 7600 = -37.
  Position pos = FromFen("1n1q2k1/5ppp/2n5/8/Q7/4N3/3KP3/7R w - -");
  // Checks the stage that loading assigned, before the loop overwrites it.
  EXPECT_EQ(pos.game_stage, 1);
  // Indexed by stage: development and king safety together, then king safety alone, then neither.
  const int extra[4] = {-40 - 37, -37, 0, 0};
  for (int stage = 0; stage < 4; stage++) {
    pos.game_stage = stage;
    // Summed again for each stage because the knight and bishop terms themselves change in the
    // opening. What Eval adds beyond this sum is the gated part.
    int terms =
        EvalPawns(&pos) + EvalKnights(&pos) + EvalBishops(&pos) + EvalRooks(&pos) + EvalQueens(&pos) + EvalKings(&pos);
    EXPECT_EQ(FullEval(&pos) - terms, extra[stage]) << "stage " << stage;
    pos.player = BLACK;
    // With Black to move Eval changes sign while the terms stay White minus Black, so the sum is
    // added here instead of subtracted.
    EXPECT_EQ(FullEval(&pos) + terms, -extra[stage]) << "stage " << stage << ", Black to move";
    // Restores the side to move, which the first check of the next stage relies on.
    pos.player = WHITE;
  }
}

// The same position seen from the other side: ranks flipped, colours,
// side to move, castling rights and castled flags swapped.
Position Mirror(const Position& p) {
  // Starts from an empty position, and AddPiece builds it up man by man. The mirror therefore
  // depends on the board of p, not on its piece sets or material totals.
  Position m{};
  for (int sq = 0; sq < 64; sq++)
    if (p.board[sq]) AddPiece(&m, -p.board[sq], sq ^ 56);
  m.player = p.player == WHITE ? BLACK : WHITE;
  // Swaps the two low bits with the two high bits, one pair for each colour: 0011 becomes 1100.
  // Order within a pair is kept, because flipping ranks leaves kingside and queenside where they
  // are.
  m.castling_rights = ((p.castling_rights & 3) << 2) | (p.castling_rights >> 2);
  // NO_SQUARE must pass through unchanged; XOR with 56 would turn it into a different value.
  m.ep_square = p.ep_square == NO_SQUARE ? NO_SQUARE : p.ep_square ^ 56;
  m.white_castled = p.black_castled;
  m.black_castled = p.white_castled;
  m.move_index = p.move_index;
  m.fifty = p.fifty;
  m.game_stage = p.game_stage;
  // Comes after the pieces, side to move, rights and en passant square have been filled in.
  ComputeHashKey(&m);
  return m;
}

// The pawn rules applied one pawn at a time from the board, as an oracle for
// EvalPawns, which counts sets instead. The placement table is its own copy.
int PawnsOneByOne(const Position& p) {
  // Laid out from White's side with a8 first, so the second row is the seventh rank. Black pawns
  // are looked up through sq ^ 56.
  static const int placement[64] = {
      0,  0,  0,  0,  0,  0,  0,  0,   //
      30, 30, 30, 30, 30, 30, 30, 30,  //
      14, 14, 14, 18, 18, 14, 14, 14,  //
      7,  7,  7,  10, 10, 7,  7,  7,   //
      5,  5,  5,  7,  7,  5,  5,  5,   //
      3,  3,  3,  5,  5,  3,  3,  3,   //
      0,  0,  0,  -3, -3, 0,  0,  0,   //
      0,  0,  0,  0,  0,  0,  0,  0,
  };
  // Indexed by the row seen from the pawn's own side: 75 on the seventh rank down to 10 on the
  // second.
  static const int free_file[8] = {0, 75, 45, 25, 15, 12, 10, 0};
  // Zero when both sides have all their pieces (3800 each, pawns not counted), and 7600 when no
  // pieces are left, which makes placement count twice.
  int fade = 7600 - (p.white_material + p.black_material);
  int s = 0;
  for (int side : {WHITE, BLACK}) {
    int sign = side == WHITE ? 1 : -1;
    uint64_t own = side == WHITE ? p.white_pawns : p.black_pawns;
    uint64_t enemy = side == WHITE ? p.black_pawns : p.white_pawns;
    uint64_t unvisited = own;
    for (int sq = 63; sq >= 0; sq--) {
      if (p.board[sq] != sign * PAWN) continue;
      // Removed before the doubled test below, so a pawn does not count itself.
      unvisited &= ~bm_mask[sq];
      int f = File(sq), q = side == WHITE ? sq : sq ^ 56;
      // For a pawn on e4 with 3800 material left: 100 + 7 + 3800 x 7 / 7600 = 110, the 3.5 being
      // truncated to 3.
      int v = 100 + placement[q] + fade * placement[q] / 7600;
      // The guards keep the a- and h-files from indexing outside file_map. Any own pawn on a
      // neighbouring file, whatever its rank, prevents the isolated penalty.
      uint64_t neighbours = (f > 0 ? file_map[f - 1] : 0) | (f < 7 ? file_map[f + 1] : 0);
      if (!(own & neighbours)) v -= 15;
      // Charged while another own pawn on the file is still to come, so n pawns on a file cost 20
      // x (n - 1): 40 for three, whichever way the scan runs.
      if (unvisited & file_map[f]) v -= 20;
      // Looks for enemy pawns ahead on this file alone. An own pawn in front does not matter, so
      // with pawns on e2 and e3 both get the bonus.
      if (!(enemy & to_boundary[sq][side == WHITE ? N : S])) v += free_file[Row(q)];
      s += sign * v;
    }
  }
  return s;
}

// The piece rules applied one piece at a time from the board, as an oracle for
// the piece terms, which count sets and read the rotated attack tables
// instead. Reaches are walked square by square; the tables are its own copies.
struct PieceTerms {
  // Each sum is White minus Black, as in the terms it is compared with.
  int knights = 0, bishops = 0, rooks = 0, queens = 0;
};

// The order matters: the first two steps run along the file and the last two along the rank, and
// the rook rules pass each half separately with a count of 2.
constexpr int kStraight[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
constexpr int kDiagonal[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};

// The squares reached from sq along the steps up to and including the first man.
uint64_t Walk(const Position& p, int sq, const int (*steps)[2], int count) {
  uint64_t reach = 0;
  for (int i = 0; i < count; i++)
    for (int r = Row(sq) + steps[i][0], f = File(sq) + steps[i][1]; r >= 0 && r < 8 && f >= 0 && f < 8;
         r += steps[i][0], f += steps[i][1]) {
      // Set before the blocker test, so the first man is included whatever its colour. Callers
      // mask out own men for mobility, or test this square for a rook or queen.
      reach |= uint64_t{1} << (8 * r + f);
      if (p.board[8 * r + f]) break;
    }
  return reach;
}

// Turns each piece to White's point of view, applies one set of rules, and adds the result with
// the piece's sign. It reads game_stage, so the result holds for the stage set at the time of the
// call.
PieceTerms PiecesOneByOne(const Position& p) {
  static const int knight_placement[64] = {
      -5,  -5,  -5, -5, -5, -5, -5,  -5,  //
      -5,  0,   10, 10, 10, 10, 0,   -5,  //
      -5,  0,   15, 20, 20, 15, 0,   -5,  //
      -5,  5,   10, 15, 15, 10, 5,   -5,  //
      -5,  0,   10, 15, 15, 10, 5,   -5,  //
      -5,  0,   8,  0,  0,  8,  0,   -5,  //
      -5,  0,   0,  5,  5,  0,  0,   -5,  //
      -10, -10, -5, -5, -5, -5, -10, -10,
  };
  PieceTerms t;
  int bishops_of[2] = {0, 0};
  for (int sq = 63; sq >= 0; sq--) {
    int code = p.board[sq], type = code < 0 ? -code : code;
    // Pawns have their own oracle above; kings are not covered by this one.
    if (type == EMPTY || type == PAWN || type == KING) continue;
    // For Black, flip is 56, so q, r and f describe the square as if the piece were White's: row 7
    // is its own back rank and row 0 the far one.
    int sign = code > 0 ? 1 : -1, flip = code > 0 ? 0 : 56, q = sq ^ flip;
    int r = Row(q), f = File(q);
    uint64_t own = code > 0 ? p.white_pieces : p.black_pieces;
    // Squares and men in the piece's own orientation: at(x) is the man on x seen from its side.
    auto at = [&](int x) { return sign * p.board[x ^ flip]; };
    // Coordinates off the board read as 0, which matches neither PAWN nor -PAWN.
    auto at_rf = [&](int row, int file) {
      return row >= 0 && row < 8 && file >= 0 && file < 8 ? at(8 * row + file) : 0;
    };
    // Both king squares are turned the same way as q, so distances, rows and named squares such as
    // G1 can be compared directly.
    int enemy_king = (code > 0 ? p.black_king : p.white_king) ^ flip,
        king = (code > 0 ? p.white_king : p.black_king) ^ flip;
    if (type == KNIGHT) {
      // Distance adds file and rank steps: e5 to a8 is 4 + 3 = 7. On b1 at the start this gives
      // 400 - 10 - 10, and the back-rank rule below takes 10 more, for 370.
      int v = 400 + knight_placement[q] - Distance(q, enemy_king);
      if (p.game_stage == OPENING && r == 7) v -= 10;
      if (r >= 1 && r <= 4 && f >= 1 && f <= 6) {
        bool chased = false;
        // Only enemy pawns on the neighbouring files and strictly ahead of the knight can still
        // chase it; one level with it or behind has already passed.
        for (int ahead = 0; ahead < r; ahead++) chased |= at_rf(ahead, f - 1) == -PAWN || at_rf(ahead, f + 1) == -PAWN;
        if (!chased) v += 30;
        // Independent of the chased test: a knight on e5 with d4 behind it and a black pawn on f7
        // loses the 30 but keeps these 15, for 423.
        if (at_rf(r + 1, f - 1) == PAWN || at_rf(r + 1, f + 1) == PAWN) v += 15;
      }
      t.knights += sign * v;
    } else if (type == BISHOP) {
      // The comparison serves as the index: 1 for White, 0 for Black.
      bishops_of[code > 0]++;
      int v = 400 + 2 * PopCnt(Walk(p, sq, kDiagonal, 4) & ~own);
      if (p.game_stage == OPENING && r == 7) v -= 8;
      // Both pawns are required. Bishop a7 with b6 and c7 reaches b6 and b8, so it scores 400 + 4
      // - 150 = 254.
      if ((q == A7 || q == B8) && at(B6) == -PAWN && at(C7) == -PAWN) v -= 150;
      if ((q == H7 || q == G8) && at(G6) == -PAWN && at(F7) == -PAWN) v -= 150;
      t.bishops += sign * v;
    } else if (type == ROOK) {
      int v = 600;
      bool pawn_on_file = false;
      // A pawn of either colour anywhere on the file, even behind the rook, cancels the open-file
      // bonus.
      for (int row = 0; row < 8; row++) pawn_on_file |= at_rf(row, f) == PAWN || at_rf(row, f) == -PAWN;
      if (!pawn_on_file) v += 10;
      // Contains the rook itself, which does no harm because Walk leaves out its starting square.
      uint64_t heavy = code > 0 ? p.white_rooks | p.white_queens : p.black_rooks | p.black_queens;
      if (Walk(p, sq, kStraight, 2) & heavy) v += 5;
      // Needs a rook or queen as the first man along the rank and the enemy king on its back rank.
      // Rooks on a7 and h7 against Kg8 score 600 + 10 + 40 each; with the king on g7 they get no
      // 40.
      if (r == 1 && Row(enemy_king) == 0 && (Walk(p, sq, kStraight + 2, 2) & heavy)) v += 40;
      bool kingside = (q == G1 || q == H1) && (king == F1 || king == G1) && (at(H2) == PAWN || at(H3) == PAWN) &&
                      (at(G2) == PAWN || at(G3) == PAWN);
      bool queenside = (q == A1 || q == B1) && (king == C1 || king == B1) && (at(A2) == PAWN || at(A3) == PAWN) &&
                       (at(B2) == PAWN || at(B3) == PAWN);
      if (kingside || queenside) v -= 75;
      t.rooks += sign * v;
    } else {
      t.queens += sign * (1000 + 2 * PopCnt((Walk(p, sq, kStraight, 4) | Walk(p, sq, kDiagonal, 4)) & ~own));
    }
  }
  // Each side contributes 0 or 1, so a third bishop adds no second pair bonus, and two pairs
  // cancel.
  t.bishops += 30 * ((bishops_of[1] >= 2) - (bishops_of[0] >= 2));
  return t;
}

// Checks pos against its mirror, every term in every game stage, and its
// pawns and pieces against the oracles; returns false (after reporting) at the first
// difference.
bool PositionAgrees(Position pos, const std::string& where) {
  // Done once, outside the stage loop, because the pawn oracle does not use the stage.
  if (EvalPawns(&pos) != PawnsOneByOne(pos)) {
    ADD_FAILURE() << "EvalPawns " << EvalPawns(&pos) << ", one by one " << PawnsOneByOne(pos) << " at " << where;
    return false;
  }
  // Built from the board alone, so a piece set or material total that ApplyMove left out of step
  // can show up as a mismatch.
  Position m = Mirror(pos);
  for (int stage = 0; stage < 4; stage++) {
    // Each stage is forced on both positions whether or not it suits the material, so the
    // stage-dependent rules get exercised everywhere. pos is a copy, so the caller's stage is
    // untouched.
    pos.game_stage = m.game_stage = stage;
    PieceTerms pieces = PiecesOneByOne(pos);
    const int one_by_one[][2] = {{EvalKnights(&pos), pieces.knights},
                                 {EvalBishops(&pos), pieces.bishops},
                                 {EvalRooks(&pos), pieces.rooks},
                                 {EvalQueens(&pos), pieces.queens}};
    for (const auto& [got, expected] : one_by_one)
      if (got != expected) {
        ADD_FAILURE() << "piece term " << got << ", one by one " << expected << " in stage " << stage << " at "
                      << where;
        return false;
      }
    for (const NamedTerm& t : kTerms) {
      // Eval and EvalMaterial are for the side to move, the terms White minus Black.
      bool to_move = t.term == FullEval || t.term == EvalMaterial;
      // Mirroring swaps both the colours and the side to move. A score for the side to move
      // therefore stays the same, while White minus Black changes sign: a trapped rook's 525
      // becomes -525.
      int expected = to_move ? t.term(&pos) : -t.term(&pos);
      int got = t.term(&m);
      if (got != expected) {
        ADD_FAILURE() << t.name << " in stage " << stage << ": " << expected << " expected, mirror gives " << got
                      << " at " << where;
        return false;
      }
    }
  }
  return true;
}

// The position, its children and grandchildren; where names the moves played.
int CheckTwoPlies(Position root, const std::string& where) {
  // Counts the positions that agreed, or gives -1 at the first failure. From the start position a
  // full pass is 1 + 20 + 400 = 421.
  int checked = 0;
  if (!PositionAgrees(root, where)) return -1;
  checked++;
  Move first[LEGAL_LIST_SIZE];
  Move* first_end = GenLegalMoves(first, &root, 1, 1);
  for (Move* a = first; a < first_end; a++) {
    // Each move is played on a fresh copy, since the moves in first were generated for root and
    // must be applied to it unchanged. The grandchildren copy child for the same reason.
    Position child = root;
    ApplyMove(&child, a);
    char text_a[16];
    BufferMoveCoord(text_a, a->move);
    if (!PositionAgrees(child, where + " " + text_a)) return -1;
    checked++;
    Move second[LEGAL_LIST_SIZE];
    Move* second_end = GenLegalMoves(second, &child, 1, 1);
    for (Move* b = second; b < second_end; b++) {
      Position grandchild = child;
      ApplyMove(&grandchild, b);
      char text_b[16];
      BufferMoveCoord(text_b, b->move);
      if (!PositionAgrees(grandchild, where + " " + text_a + " " + text_b)) return -1;
      checked++;
    }
  }
  return checked;
}

TEST(EvalMirror, PerftPositionsTwoPliesDeep) {
  int checked = 0;
  for (const PerftCase& c : PerftCases()) {
    int n = CheckTwoPlies(FromFen(c.fen), c.fen);
    // Stops on -1, which PositionAgrees has already reported, before it could be added to the
    // total.
    ASSERT_GE(n, 0);
    checked += n;
  }
  // Keeps the test from passing on an empty or much shorter list of cases.
  EXPECT_GT(checked, 6000);
}

TEST(EvalMirror, SuitePositions) {
  std::filesystem::path dir = std::filesystem::path(VANTREL_DATA_DIR) / "suites";
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  // With the error code overload, a directory that cannot be opened gives an empty range instead
  // of an exception, so it ends up in the empty-list branch below.
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
    if (entry.path().extension() == ".epd") files.push_back(entry.path());
  if (files.empty()) SKIP_OR_FAIL_IN_CI("no test suites (*.epd) in " << dir.string());
  // Directory order is unspecified; sorting makes the same file come first on each run.
  std::sort(files.begin(), files.end());
  int checked = 0;
  for (const auto& file : files) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream words(line);
      std::string placement, side, castling, ep;
      // Skips blank lines and those with fewer than four fields. Whatever follows the en passant
      // field, such as EPD operations, is ignored.
      if (!(words >> placement >> side >> castling >> ep)) continue;
      std::string fen = placement + " " + side + " " + castling + " " + ep;
      Position pos = FromFen(fen.c_str());
      ASSERT_TRUE(PositionAgrees(pos, file.filename().string() + ": " + fen));
      checked++;
    }
  }
  // Fails if the files were found but held no usable line.
  EXPECT_GT(checked, 0);
}

}  // namespace
