// The move pickers: stage order, duplicates, stale stored moves; GoodMove, ScanForBest and the killers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "fixtures.h"
#include "movegen.h"
#include "next.h"
#include "notation.h"
#include "output.h"

namespace {

constexpr int kPly = 3;

// Words and scores of every move a picker hands out, erased duplicates included.
template <typename Picker>
std::vector<Move> Drain(Position* p, MoveOrder* order, Picker picker) {
  std::vector<Move> out;
  Move* m;
  while (picker(p, &m, kPly, order)) {
    out.push_back(*m);
    if (out.size() > 500) break;
  }
  return out;
}

std::vector<int> Words(const std::vector<Move>& moves) {
  std::vector<int> w;
  for (const Move& m : moves)
    if (m.move) w.push_back(m.move);
  return w;
}

std::multiset<int> AllMoves(Position* p, int noncaptures) {
  Move list[LEGAL_LIST_SIZE];
  Move* end = GenMoves(list, p, noncaptures, 1);
  std::multiset<int> s;
  for (Move* m = list; m < end; m++) s.insert(m->move);
  return s;
}

std::string Coord(int w) {
  char text[8];
  BufferMoveCoord(text, w);
  return text;
}

class NextTest : public testing::Test {
 protected:
  void SetUp() override {
    EnsureTables();
    mptr[kPly] = move_stack;
    ClearMoveOrdering();
    std::fill(std::begin(in_check), std::end(in_check), 0);
    last_pv.length = 0;
    std::memset(last_pv.moves, 0, sizeof last_pv.moves);
  }
  void TearDown() override { ClearMoveOrdering(); }

  static MoveOrder Order(int stage, int hash1 = 0, int hash2 = 0) {
    MoveOrder o;
    o.stage = stage;
    o.next = nullptr;
    o.pv_move = Move{0, 0};
    o.hash_move1 = Move{hash1, 0};
    o.hash_move2 = Move{hash2, 0};
    return o;
  }
};

// White: Ke1 Qd1 Nc3 Pe4 Pa2; Black: Ke8 Nd5 Pb5. Captures by value
// difference: exd5 300, Nxd5 0, Nxb5 -300, Qxd5 -600.
const char* kPicker = "4k3/8/8/1p1n4/4P3/2N5/P7/3QK3 w - - 0 1";

int W(int from, int to, int piece, int flags = 0, int promote = 0) {
  return MakeMove(from, to, piece) | flags | (promote << 15);
}

}  // namespace

TEST_F(NextTest, StagesInOrderAndEachMoveOnce) {
  Position p = FromFen(kPicker);
  auto mv = [&](const char* t) { return ParseMove(t, &p); };
  last_pv.moves[kPly].move = mv("a3");
  last_pv.length = kPly + 1;
  killer1[kPly] = Move{mv("Kf2"), 2};
  killer2[kPly] = Move{mv("Qd3"), 1};  // same as hash move 2: not tried again
  history[E1][D2] = 50;
  history[C3][A4] = 10;
  MoveOrder o = Order(TRY_PV, mv("Nxb5"), mv("Qd3"));

  std::vector<int> got = Words(Drain(&p, &o, Next));
  const char* head[] = {"a3", "Nxb5", "Qd3", "exd5", "Nxd5", "Qxd5", "Kf2", "Kd2", "Na4"};
  ASSERT_GE(got.size(), std::size(head));
  for (size_t i = 0; i < std::size(head); i++) EXPECT_EQ(Coord(got[i]), Coord(mv(head[i]))) << i;
  // Everything the generator knows, each exactly once.
  EXPECT_EQ(std::multiset<int>(got.begin(), got.end()), AllMoves(&p, 1));
}

TEST_F(NextTest, StaleAndDuplicateStoredMovesAreNotHandedOut) {
  Position p = FromFen(kPicker);
  int a3 = ParseMove("a3", &p);
  const int no_knight = W(B1, C3, KNIGHT);  // from a square that is empty now
  const int blocked = W(D1, D6, QUEEN);     // through the knight on d5
  Move stale{no_knight, 0}, through{blocked, 0};
  EXPECT_EQ(GoodMove(&p, &stale), 0);
  EXPECT_EQ(GoodMove(&p, &through), 0);
  killer1[kPly] = Move{no_knight, 5};
  killer2[kPly] = Move{blocked, 4};
  last_pv.moves[kPly].move = a3;
  MoveOrder o = Order(TRY_PV, a3);  // hash move equal to the PV move
  std::vector<int> got = Words(Drain(&p, &o, Next));
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got[0], a3);
  EXPECT_EQ(std::count(got.begin(), got.end(), no_knight), 0);
  EXPECT_EQ(std::count(got.begin(), got.end(), blocked), 0);
  EXPECT_EQ(std::multiset<int>(got.begin(), got.end()), AllMoves(&p, 1));

  // Two equal killers: the move comes once.
  killer1[kPly] = killer2[kPly] = Move{ParseMove("Kd2", &p), 1};
  MoveOrder again = Order(TRY_HASH1);
  got = Words(Drain(&p, &again, Next));
  EXPECT_EQ(std::multiset<int>(got.begin(), got.end()), AllMoves(&p, 1));
}

TEST_F(NextTest, EvasionsAreLegalOnly) {
  // Rook check along the first rank; the knight is pinned, so only two king moves are legal.
  Position p = FromFen("4k3/8/8/8/1b6/8/3N4/r3K3 w - - 0 1");
  in_check[kPly] = 1;
  int ke2 = ParseMove("Ke2", &p), kf2 = ParseMove("Kf2", &p);
  MoveOrder o = Order(TRY_HASH1, ke2);
  std::vector<int> got = Words(Drain(&p, &o, NextEvasion));
  EXPECT_EQ(got, (std::vector<int>{ke2, kf2}));
}

TEST_F(NextTest, QuiescenceOrderAndNoQuietMoves) {
  // gxh5 wins an undefended knight (exchange 400, difference 300); Qxb3
  // takes an undefended pawn; Qxd5 loses the queen to exd5. b8 promotes
  // without capturing.
  Position p = FromFen("4k3/1P6/4p3/3p3n/6P1/1p6/8/3QK3 w - - 0 1");
  auto mv = [&](const char* t) { return ParseMove(t, &p); };
  MoveOrder o = Order(GEN_ALL);
  std::vector<Move> got = Drain(&p, &o, NextQ);
  std::vector<int> words = Words(got);
  std::multiset<int> expected = {mv("gxh5"), mv("Qxb3"), mv("Qxd5"), mv("b8=Q"), mv("b8=R"), mv("b8=B"), mv("b8=N")};
  EXPECT_EQ(std::multiset<int>(words.begin(), words.end()), expected);
  for (size_t i = 1; i < got.size(); i++) EXPECT_LE(got[i].score, got[i - 1].score) << i;
  auto score_of = [&](int w) {
    for (const Move& m : got)
      if (m.move == w) return m.score;
    return -1;
  };
  EXPECT_EQ(score_of(mv("gxh5")), 99999 + 300);
  EXPECT_EQ(score_of(mv("Qxb3")), 99999 + 100);
  EXPECT_EQ(score_of(mv("Qxd5")), 99999 - 900);

  // The PV move comes first and its generated copy is erased.
  last_pv.moves[kPly].move = mv("Qxd5");
  last_pv.length = kPly + 1;
  MoveOrder pv = Order(TRY_PV);
  words = Words(Drain(&p, &pv, NextQ));
  ASSERT_FALSE(words.empty());
  EXPECT_EQ(words[0], mv("Qxd5"));
  EXPECT_EQ(std::multiset<int>(words.begin(), words.end()), expected);
}

TEST_F(NextTest, QuiescenceInCheckHandsOutEveryMove) {
  Position p = FromFen("4k3/8/8/8/8/8/3q4/R3K3 w - - 0 1");
  in_check[kPly] = 1;
  MoveOrder o = Order(GEN_ALL);
  std::vector<int> got = Words(Drain(&p, &o, NextQ));
  EXPECT_EQ(std::multiset<int>(got.begin(), got.end()), AllMoves(&p, 1));
  EXPECT_TRUE(std::any_of(got.begin(), got.end(), [](int w) { return !(w & CAPTURE); }));
}

TEST(ScanForBest, TiesGoToTheFrontOfTheUnpickedPart) {
  Move list[3] = {{1, 5}, {2, 5}, {3, 9}};
  std::vector<int> picks;
  for (Move* first = list; first < list + 3; first++) {
    ScanForBest(first, list + 3);
    picks.push_back(first->move);
  }
  EXPECT_EQ(picks, (std::vector<int>{3, 2, 1}));
}

// The hand-out that looks for the next entry of the same score after the
// last one taken gives the order of a full scan before every pick, ties and
// all, and starts over with each new list.
TEST(ScanForBest, HandOutTakesTheEntriesInTheOrderOfRepeatedScans) {
  const std::vector<std::vector<int>> score_lists = {{},
                                                     {7},
                                                     {5, 5, 9},
                                                     {3, 3, 3, 3},
                                                     {1, 9, 1, 9, 1},
                                                     {2, 1, 2},
                                                     {4, 8, 4, 8, 4, 8},
                                                     {9, 8, 7, 6},
                                                     {6, 7, 8, 9, 6, 7, 8, 9}};
  std::vector<std::vector<int>> lists = score_lists;
  unsigned seed = 12345;
  for (int n = 0; n < 200; n++) {  // long lists of few scores: ties everywhere
    std::vector<int> scores(1 + n % 40);
    for (int& v : scores) v = static_cast<int>((seed = seed * 1103515245u + 12345u) >> 16) % 4;
    lists.push_back(scores);
  }
  for (const std::vector<int>& scores : lists) {
    std::vector<Move> a, b;
    for (size_t i = 0; i < scores.size(); i++) a.push_back(Move{static_cast<int>(i) + 1, scores[i]});
    b = a;
    std::vector<int> want, got;
    for (size_t i = 0; i < a.size(); i++) {
      ScanForBest(a.data() + i, a.data() + a.size());
      want.push_back(a[i].move);
    }
    MoveOrder o{};
    StartList(&o, b.data());
    Move* m;
    while (HandOutBest(&m, &o, b.data() + b.size())) got.push_back(m->move);
    EXPECT_EQ(got, want);
  }
  // A second list after the first, whose best score is not the last one
  // taken from the first: the search for that score starts over.
  Move two[5] = {{1, 5}, {2, 5}, {3, 1}, {4, 5}, {5, 9}};
  MoveOrder o{};
  StartList(&o, two);
  Move* m;
  ASSERT_TRUE(HandOutBest(&m, &o, two + 2));
  ASSERT_TRUE(HandOutBest(&m, &o, two + 2));
  EXPECT_FALSE(HandOutBest(&m, &o, two + 2));
  StartList(&o, two + 2);
  std::vector<int> got;
  while (HandOutBest(&m, &o, two + 5)) got.push_back(m->move);
  EXPECT_EQ(got, (std::vector<int>{5, 4, 3}));
}

TEST(UpdateKillers, CountsReplacementAndSwap) {
  struct Case {
    Move k1, k2;
    int move;
    Move want1, want2;
  } cases[] = {
      {{10, 3}, {20, 3}, 30, {30, 1}, {20, 3}},  // new move, equal counts: replaces killer 1
      {{10, 3}, {20, 4}, 30, {30, 1}, {20, 4}},  // killer 2 ahead: replaces killer 1
      {{10, 4}, {20, 3}, 30, {10, 4}, {30, 1}},  // killer 1 ahead: replaces killer 2
      {{10, 3}, {20, 3}, 20, {20, 4}, {10, 3}},  // a hit puts killer 2 ahead: swapped
      {{10, 5}, {20, 3}, 20, {10, 5}, {20, 4}}, {{10, 3}, {20, 3}, 10, {10, 4}, {20, 3}},
      {{10, 2}, {20, 5}, 10, {20, 5}, {10, 3}},  // killer 2 already ahead: a hit on 1 swaps too
      {{0, 0}, {0, 0}, 30, {30, 1}, {0, 0}},
  };
  const int ply = 7;
  for (const Case& c : cases) {
    killer1[ply] = c.k1;
    killer2[ply] = c.k2;
    Move m{c.move, 0};
    UpdateKillers(&m, ply);
    EXPECT_EQ(killer1[ply].move, c.want1.move) << c.k1.score << "," << c.k2.score << " " << c.move;
    EXPECT_EQ(killer1[ply].score, c.want1.score) << c.k1.score << "," << c.k2.score << " " << c.move;
    EXPECT_EQ(killer2[ply].move, c.want2.move) << c.k1.score << "," << c.k2.score << " " << c.move;
    EXPECT_EQ(killer2[ply].score, c.want2.score) << c.k1.score << "," << c.k2.score << " " << c.move;
  }
}

TEST(GoodMove, PseudoLegalityOfStoredMoves) {
  const int castle = CASTLE, cap = CAPTURE, ep = CAPTURE | EP_CAPTURE;
  struct Case {
    const char* fen;
    int move;
    int good;
  } cases[] = {
      // Castling: right, empty path, and no attack on the king's start or crossing square.
      {"4k3/8/8/8/8/7b/8/4K2R w K - 0 1", W(E1, G1, KING, castle), 0},   // f1 attacked
      {"4k3/8/8/8/8/8/7b/4K2R w K - 0 1", W(E1, G1, KING, castle), 1},   // g1 attacked: the search's job
      {"4k3/8/8/8/8/8/8/4K2R w - - 0 1", W(E1, G1, KING, castle), 0},    // no right
      {"4k3/8/8/8/1b6/8/8/4K2R w K - 0 1", W(E1, G1, KING, castle), 0},  // in check
      {"4k3/8/8/8/8/8/8/4K1NR w K - 0 1", W(E1, G1, KING, castle), 0},   // g1 occupied
      {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", W(E1, F1, KING, castle), 0},    // not a castling square
      {"4k3/8/8/8/8/3b4/8/R3K3 w Q - 0 1", W(E1, C1, KING, castle), 1},  // only b1 attacked
      {"3rk3/8/8/8/8/8/8/R3K3 w Q - 0 1", W(E1, C1, KING, castle), 0},   // d1 attacked
      {"4k3/8/8/8/8/8/8/RN2K3 w Q - 0 1", W(E1, C1, KING, castle), 0},   // b1 occupied
      {"r3k3/8/8/8/8/8/8/4K3 b q - 0 1", W(E8, C8, KING, castle), 1},
      {"r3k3/8/8/8/8/8/8/3RK3 b q - 0 1", W(E8, C8, KING, castle), 0},
      {"4k2r/8/8/8/8/8/8/4K3 b k - 0 1", W(E8, G8, KING, castle), 1},
      {"4k2r/8/8/8/8/8/8/4K3 b q - 0 1", W(E8, G8, KING, castle), 0},
      // En passant needs the square of the position and the flag.
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", W(E5, D6, PAWN, ep), 1},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1", W(E5, D6, PAWN, ep), 0},
      {"4k3/8/8/8/3Pp3/8/8/4K3 b - d3 0 1", W(E4, D3, PAWN, ep), 1},
      {"4k3/8/8/1P1pP3/8/8/8/4K3 w - d6 0 1", W(B5, D6, PAWN, ep), 0},  // not one file aside
      // Promotion exactly on the last rank, pushes and captures alike.
      {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", W(B7, B8, PAWN, 0, QUEEN), 1},
      {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", W(B7, B8, PAWN), 0},
      {"4k3/8/1P6/8/8/8/8/4K3 w - - 0 1", W(B6, B7, PAWN, 0, QUEEN), 0},
      {"4k3/8/1P6/8/8/8/8/4K3 w - - 0 1", W(B6, B7, PAWN), 1},
      {"2r1k3/1P6/8/8/8/8/8/4K3 w - - 0 1", W(B7, C8, PAWN, cap, QUEEN), 1},
      {"2r1k3/1P6/8/8/8/8/8/4K3 w - - 0 1", W(B7, C8, PAWN, cap), 0},
      {"4k3/8/8/8/8/8/1p6/4K3 b - - 0 1", W(B2, B1, PAWN, 0, KNIGHT), 1},
      // Pawn pushes and captures.
      {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", W(E2, E4, PAWN), 1},
      {"4k3/8/8/8/8/4n3/4P3/4K3 w - - 0 1", W(E2, E4, PAWN), 0},
      {"4k3/8/8/8/4n3/8/4P3/4K3 w - - 0 1", W(E2, E4, PAWN), 0},
      {"4k3/8/8/8/8/4n3/4P3/4K3 w - - 0 1", W(E2, E3, PAWN, cap), 0},
      {"4k3/8/8/8/8/3N4/4P3/4K3 w - - 0 1", W(E2, D3, PAWN, cap), 0},
      {"4k3/8/8/8/8/3n4/4P3/4K3 w - - 0 1", W(E2, D3, PAWN, cap), 1},
      // Other men: on the square, own colour, capture flag matching the target, path clear.
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", W(B1, C3, KNIGHT), 0},
      {"4k3/8/8/8/8/8/8/1N2K3 b - - 0 1", W(B1, C3, KNIGHT), 0},
      {"4k3/8/8/8/8/8/8/1N2K3 w - - 0 1", W(B1, C3, KNIGHT), 1},
      {"4k3/8/8/3n4/8/8/8/3QK3 w - - 0 1", W(D1, D6, QUEEN), 0},
      {"4k3/8/8/3n4/8/8/8/3QK3 w - - 0 1", W(D1, D5, QUEEN, cap), 1},
      {"4k3/8/8/3n4/8/8/8/3QK3 w - - 0 1", W(D1, D5, QUEEN), 0},
      {"4k3/8/8/3n4/8/8/8/3QK3 w - - 0 1", W(D1, D4, QUEEN, cap), 0},
      {"4k3/8/8/8/8/8/3P4/3QK3 w - - 0 1", W(D1, D2, QUEEN, cap), 0},
      {"4k3/8/8/8/8/8/8/3QK3 w - - 0 1", W(D1, F2, QUEEN), 0},
      {"4k3/8/8/8/8/8/8/3QK3 w - - 0 1", 0, 0},
  };
  for (const Case& c : cases) {
    Position p = FromFen(c.fen);
    Move m{c.move, 0};
    EXPECT_EQ(GoodMove(&p, &m), c.good) << c.fen << " " << Coord(c.move) << " " << std::hex << c.move;
  }
}
