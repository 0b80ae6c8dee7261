// Quiescence, interior and root search with iterative deepening on small positions: mate
// distances, draws, the stand-pat rules, game results, and deep lines that must stay in bounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "apply.h"
#include "eval.h"
#include "fixtures.h"
#include "hash.h"
#include "iterate.h"
#include "legal.h"
#include "movegen.h"
#include "next.h"
#include "notation.h"
#include "qsearch.h"
#include "root.h"
#include "search.h"
#include "time.h"

namespace {

// White is mated (the fool's mate).
const char* kMated = "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3";
// Queens everywhere and open kings: checks and capturing checks on every ply.
const char* kQueens = "qq1k2qq/8/8/8/8/8/8/QQ1K2QQ w - - 0 1";

class SearchTest : public testing::Test {
 protected:
  void SetUp() override { Reset(); }
  // A fresh search state: empty table, killers and history, no flags set,
  // and budgets that the searches called without Iterate never reach.
  void Reset() {
    FreshTables();
    SetFlag(abort_search, 0);
    SetFlag(analysis_mode, 0);
    SetFlag(book_ok, 0);
    time_limit_soft = time_limit_hard = 1 << 30;
    ClearMoveOrdering();
    std::fill(std::begin(in_check), std::end(in_check), 0);
    last_pv.length = 0;
    last_pv.moves[0] = Move{0, 0};
    InitStats(&stats_);
  }
  void TearDown() override { mptr[0] = move_stack; }

  // Iterate to depth; returns the result code, the root score in *score.
  int Run(Position* p, int depth, int* score) {
    SearchLimits limits;
    limits.depth = depth;
    int code = Iterate(p, limits);
    *score = last_pv.moves[0].score;
    return code;
  }

  int Q(Position* p, int alpha, int beta, int ply, Line* line = nullptr) {
    Line scratch;
    mptr[ply] = move_stack;
    int max_ply = 0;
    return QSearch(p, line ? line : &scratch, &stats_, alpha, beta, ply, 0, &max_ply);
  }

  int S(Position* p, int alpha, int beta, int depth, int ply, Line* line = nullptr) {
    Line scratch;
    mptr[ply] = move_stack;
    int max_ply = 0;
    return Search(p, line ? line : &scratch, &stats_, alpha, beta, depth, ply, 0, 1, &max_ply);
  }

  SearchStats stats_;
};

}  // namespace

TEST_F(SearchTest, IterateScoresMatesByDistance) {
  struct Case {
    const char* fen;
    int score;  // mate given at ply p: 50000 - p; mated at ply p: p - 50000
    int code;
  } cases[] = {
      {"6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1", 50000 - 1, RESULT_CHECKMATE},  // Ra8 mates
      {"k7/8/2K5/8/8/8/8/7R w - - 0 1", 50000 - 3, RESULT_NONE},              // mate in two
      {"7r/8/8/8/8/2k5/8/K7 b - - 0 1", 50000 - 3, RESULT_NONE},              // the same for Black
      {"k7/8/1K6/8/8/p7/8/7R b - - 0 1", 2 - 50000, RESULT_NONE},             // every move is mated at once
  };
  for (const Case& c : cases) {
    Reset();
    Position p = FromFen(c.fen);
    int score;
    EXPECT_EQ(Run(&p, 6, &score), c.code) << c.fen;
    EXPECT_EQ(score, c.score) << c.fen;
  }
}

TEST_F(SearchTest, RootChecksSeeFurther) {
  // Qg8+ Rxg8 Nf7 mate: two plies are enough only because the checking
  // root move and the single reply are searched deeper.
  Position p = FromFen("5r1k/6pp/4Q2N/8/8/8/8/6K1 w - - 0 1");
  int score;
  Run(&p, 2, &score);
  EXPECT_EQ(score, 50000 - 3);
  EXPECT_EQ(last_pv.moves[0].move, ParseMove("Qg8", &p));
}

TEST_F(SearchTest, GameOverAtTheRoot) {
  int score;
  Position bare = FromFen("4k3/8/8/8/8/8/8/2B1K3 w - - 0 1");
  EXPECT_EQ(Run(&bare, 3, &score), RESULT_MATERIAL);
  EXPECT_EQ(last_pv.length, 0);

  Position twice = FromFen(kStart);
  Play(&twice, {"Nf3", "Nf6", "Ng1", "Ng8"});
  EXPECT_EQ(Run(&twice, 1, &score), RESULT_NONE);
  EXPECT_EQ(last_pv.length, 1);
  Play(&twice, {"Nf3", "Nf6", "Ng1", "Ng8"});
  EXPECT_EQ(Run(&twice, 1, &score), RESULT_REPETITION);
  EXPECT_EQ(last_pv.length, 0);
  // Analysing, the drawn position is searched all the same.
  SetFlag(analysis_mode, 1);
  Run(&twice, 1, &score);
  SetFlag(analysis_mode, 0);
  EXPECT_EQ(last_pv.length, 1);

  // A single legal move is played unsearched, though it leaves bare kings.
  Position single = FromFen("k7/8/8/8/8/8/1q6/K7 w - - 0 1");
  EXPECT_EQ(Run(&single, 3, &score), RESULT_NONE);
  ASSERT_EQ(last_pv.length, 1);
  EXPECT_EQ(last_pv.moves[0].move, ParseMove("Kxb2", &single));
  EXPECT_EQ(last_search_stats.nodes, 0u);

  Position fifty = FromFen("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
  std::memset(undo, 0, sizeof undo);
  fifty.move_index = fifty.fifty = 100;
  EXPECT_EQ(Run(&fifty, 1, &score), RESULT_FIFTY_MOVES);
}

TEST_F(SearchTest, MateInOneIsPlayedAndEndsTheIterations) {
  Position p = FromFen("6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1");
  int score;
  Run(&p, 12, &score);
  EXPECT_EQ(last_pv.moves[0].move, ParseMove("Ra8", &p));
  EXPECT_EQ(last_search_stats.iteration_depth, 1);
}

TEST_F(SearchTest, StalemateScoresZero) {
  Position p = FromFen("k7/8/1Q6/8/8/8/8/7K b - - 0 1");
  int score;
  EXPECT_EQ(Run(&p, 4, &score), RESULT_STALEMATE);
  EXPECT_EQ(last_pv.length, 0);
  in_check[1] = 0;
  EXPECT_EQ(S(&p, -INFINITE_SCORE, INFINITE_SCORE, 3 * PLY, 1), 0);
  EXPECT_EQ(S(&p, 100, 200, 3 * PLY, 1), 0);
}

TEST_F(SearchTest, RepeatedPositionScoresZeroBeforeTheHash) {
  Position p = FromFen(kStart);
  Play(&p, {"Nf3", "Nf6", "Ng1", "Ng8"});
  EXPECT_EQ(S(&p, 10, 20, 3 * PLY, 4), 0);
  EXPECT_EQ(S(&p, -30, -20, 3 * PLY, 4), 0);
  EXPECT_EQ(stats_.hash_probes, 0u);
}

TEST_F(SearchTest, PerpetualCheckSavesTheLostGame) {
  // Black threatens mate and is a rook up; Qe8+ Kh7 Qh5+ Kg8 Qe8+ repeats.
  Position p = FromFen("7k/3Q2p1/8/8/8/7P/rq3PP1/6K1 w - - 0 1");
  int score;
  EXPECT_EQ(Run(&p, 6, &score), RESULT_NONE);
  EXPECT_EQ(score, 0);
  EXPECT_EQ(last_pv.moves[0].move, ParseMove("Qe8", &p));
}

TEST_F(SearchTest, QuiescenceMateAndStandPat) {
  // In check without a legal move: mated at this ply, even below alpha.
  Position mated = FromFen(kMated);
  in_check[5] = 1;
  EXPECT_EQ(Q(&mated, -100, 100, 5), 5 - MATE);
  // From ply 99 on nothing is searched: the static value, check or not.
  in_check[99] = 1;
  EXPECT_EQ(Q(&mated, -INFINITE_SCORE, INFINITE_SCORE, 99), Eval(&mated, -INFINITE_SCORE, INFINITE_SCORE));
  in_check[99] = 0;

  // Pawn takes queen: found at ply 98, not at ply 99.
  Position p = FromFen("4k3/8/8/3q4/4P3/8/8/4K3 w - - 0 1");
  const int e = Eval(&p, -INFINITE_SCORE, INFINITE_SCORE);
  EXPECT_EQ(Q(&p, -INFINITE_SCORE, INFINITE_SCORE, 99), e);
  EXPECT_GT(Q(&p, -INFINITE_SCORE, INFINITE_SCORE, 98), e + 500);
  Line line;
  EXPECT_GT(Q(&p, -INFINITE_SCORE, INFINITE_SCORE, 2, &line), e + 500);
  ASSERT_GE(line.length, 1);
  EXPECT_EQ(line.moves[0].move, ParseMove("exd5", &p));

  // Static value at or above beta: beta, without searching a move.
  stats_.qnodes = 0;
  EXPECT_EQ(Q(&p, e - 20, e - 10, 2), e - 10);
  EXPECT_EQ(Q(&p, e - 20, e, 2), e);
  EXPECT_EQ(stats_.qnodes, 2u);
}

TEST_F(SearchTest, QuiescenceInCheckSearchesEveryLegalMove) {
  // In check from the d5 pawn; cxd5 wins it and comes first. Not in check,
  // the quiet king steps would then be skipped as unable to catch up.
  // At ply 98 the children stand pat, so the counters show this node alone.
  Position p = FromFen("3rkr2/3p1p2/1n6/3p4/2P1K3/8/8/4R3 w - - 0 1");
  Move legal[LEGAL_LIST_SIZE];
  const long n = GenLegalMoves(legal, &p, 1, 1) - legal;
  in_check[98] = 1;
  Q(&p, -INFINITE_SCORE, INFINITE_SCORE, 98);
  EXPECT_EQ(stats_.qsearch_prunes, 0u);
  EXPECT_EQ(stats_.qnodes, 1u + n);
}

TEST_F(SearchTest, QuiescenceWithoutCaptures) {
  Position p = FromFen("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
  const int e = Eval(&p, -INFINITE_SCORE, INFINITE_SCORE);
  Line line;
  EXPECT_EQ(Q(&p, -INFINITE_SCORE, INFINITE_SCORE, 2, &line), e);
  EXPECT_EQ(line.length, 0);
  EXPECT_EQ(Q(&p, e + 5, e + 50, 2, &line), e + 5);
  EXPECT_EQ(line.length, 0);
}

TEST_F(SearchTest, LessThanAPlyIsQuiescence) {
  Position p = FromFen("4k3/8/8/3q4/4P3/8/8/4K3 w - - 0 1");
  EXPECT_EQ(S(&p, -INFINITE_SCORE, INFINITE_SCORE, PLY - 1, 2), Q(&p, -INFINITE_SCORE, INFINITE_SCORE, 2));
  EXPECT_EQ(stats_.nodes, 0u);
  S(&p, -INFINITE_SCORE, INFINITE_SCORE, PLY, 2);
  EXPECT_GE(stats_.nodes, 1u);
}

TEST_F(SearchTest, CheckingOnlyReplyIsExtendedByOnePly) {
  // Bb1 is White's only way out of check and gives check itself: 15 + 15,
  // capped at one ply, so the reply node gets the parent's depth of 30 (one
  // whole ply in the table).
  Position p = FromFen("8/7k/8/8/8/8/BP6/K6r w - - 0 1");
  in_check[1] = 1;
  S(&p, -INFINITE_SCORE, INFINITE_SCORE, 30, 1);
  Position after = p;
  Move bb1 = {ParseMove("Bb1", &p), 0};
  ASSERT_NE(bb1.move, 0);
  ApplyMove(&after, &bb1);
  HashEntry entry;
  ASSERT_TRUE(ProbeHash(after.hash_key, 1, &entry));
  const HashEntry* e = &entry;
  EXPECT_EQ(e->depth, 1);
}

TEST_F(SearchTest, FutilityPruningNearTheLeaves) {
  // White is a knight for a pawn down, with quiet moves only: at depth 35
  // each of them is pruned (-300 + 200 <= 0), at depth 45 none (-300 + 500 > 0).
  Position p = FromFen("1n2k3/8/8/8/8/P7/8/4K3 w - - 0 1");
  EXPECT_EQ(S(&p, 0, 1, 35, 1), 0);
  EXPECT_EQ(stats_.qnodes, 0u);
  HashEntry entry;
  ASSERT_TRUE(ProbeHash(p.hash_key, 1, &entry));
  const HashEntry* e = &entry;
  EXPECT_EQ(e->type, UPPER_BOUND);
  EXPECT_EQ(e->score, 0);

  Reset();
  S(&p, 0, 1, 45, 1);
  EXPECT_GT(stats_.qnodes, 0u);
  // From depth 60 on nothing is pruned, however far below alpha.
  Reset();
  S(&p, 400, 401, 60, 1);
  EXPECT_GT(stats_.qnodes, 0u);
}

TEST_F(SearchTest, ResultOfTheChosenMove) {
  struct Case {
    const char* fen;
    const char* move;
    int code;
  } cases[] = {
      {"6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1", "Ra8", RESULT_CHECKMATE},
      {"k7/2Q5/8/8/8/8/8/7K w - - 0 1", "Qb6", RESULT_STALEMATE},
      {"4k3/8/8/8/8/8/3r4/4K1N1 w - - 0 1", "Kxd2", RESULT_MATERIAL},
      {"6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1", "Ra7", RESULT_NONE},
  };
  for (const Case& c : cases) {
    Position p = FromFen(c.fen);
    EXPECT_EQ(GetSearchResult(&p, ParseMove(c.move, &p)), c.code) << c.fen << " " << c.move;
  }
  Position r = FromFen(kStart);
  Play(&r, {"Nf3", "Nf6", "Ng1", "Ng8", "Nf3", "Nf6", "Ng1"});
  EXPECT_EQ(GetSearchResult(&r, ParseMove("Ng8", &r)), RESULT_REPETITION);
  Position f = FromFen("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
  std::memset(undo, 0, sizeof undo);
  f.move_index = f.fifty = 99;
  EXPECT_EQ(GetSearchResult(&f, ParseMove("Ra2", &f)), RESULT_FIFTY_MOVES);
}

// The per-ply arrays, the move storage and the lines have
// fixed sizes; these searches push against each of them (run them under the
// sanitizer build to see any write past an end).
TEST_F(SearchTest, DeepCheckingLinesStayInBounds) {
  Position p = FromFen(kQueens);
  int score;
  Run(&p, 4, &score);
  EXPECT_GE(last_pv.length, 1);
  EXPECT_LE(last_pv.length, MAX_LINE);
  EXPECT_EQ(VerifyLine(&p, &last_pv), 1);

  // Close to the deepest ply, with more depth than the plies left.
  Reset();
  Line line;
  int max_ply = 0;
  mptr[94] = move_stack;
  int s = Search(&p, &line, &stats_, -INFINITE_SCORE, INFINITE_SCORE, 8 * PLY, 94, 0, 1, &max_ply);
  EXPECT_GE(s, -INFINITE_SCORE);
  EXPECT_LE(s, INFINITE_SCORE);
  EXPECT_LE(line.length, MAX_LINE);
  // The quiescence search stands pat from ply 99 on: no node below it.
  EXPECT_EQ(max_ply, 99);
}

TEST_F(SearchTest, NearlyFullMoveStorage) {
  Position p = FromFen(kQueens);
  mptr[0] = move_stack + MOVE_STACK_SIZE - 1;
  Line line;
  int max_ply = 0;
  int s = Search(&p, &line, &stats_, -INFINITE_SCORE, INFINITE_SCORE, 3 * PLY, 0, 0, 1, &max_ply);
  EXPECT_GE(s, -INFINITE_SCORE);
  EXPECT_LE(s, INFINITE_SCORE);
}

// The undo records are a ring: a root whose lines cross its end, or one
// many times around it, is searched node for node as one just set up, and
// the game-result tests read the records across the end too.
TEST_F(SearchTest, RootsAtTheEndOfTheUndoRingSearchAsAnyOther) {
  constexpr int kDepth = 5;
  Position p = FromFen(kQueens);
  int score = 0;
  Run(&p, kDepth, &score);
  const uint64_t nodes = last_search_stats.nodes + last_search_stats.qnodes;
  const Line line = last_pv;
  for (int index : {UNDO_SIZE - 6, 3 * UNDO_SIZE - 1}) {
    Reset();
    Position q = FromFen(kQueens);
    q.move_index = index;
    const Position before = q;
    int s = 0;
    EXPECT_EQ(Run(&q, kDepth, &s), RESULT_NONE) << index;
    EXPECT_EQ(last_search_stats.nodes + last_search_stats.qnodes, nodes) << index;
    EXPECT_EQ(s, score) << index;
    ASSERT_EQ(last_pv.length, line.length) << index;
    for (int i = 0; i < line.length; i++) EXPECT_EQ(last_pv.moves[i].move, line.moves[i].move) << index << " " << i;
    EXPECT_TRUE(SamePosition(q, before)) << index;
  }

  Position r = FromFen(kStart);
  r.move_index = UNDO_SIZE - 3;
  Play(&r, {"Nf3", "Nf6", "Ng1", "Ng8", "Nf3", "Nf6", "Ng1"});
  EXPECT_EQ(GetSearchResult(&r, ParseMove("Ng8", &r)), RESULT_REPETITION);
  Position m = FromFen("6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1");
  m.move_index = UNDO_SIZE - 1;
  EXPECT_EQ(GetSearchResult(&m, ParseMove("Ra2", &m)), RESULT_NONE);
  EXPECT_EQ(GetSearchResult(&m, ParseMove("Ra8", &m)), RESULT_CHECKMATE);
}

// Out of time from the start: the first reading of the clock stops the
// search, which must unwind at once, the ordering of the root moves included,
// and still leave a legal move to play.
TEST_F(SearchTest, AStoppedSearchEndsWithinAFewNodes) {
  const char* const fens[] = {
      kQueens,
      // Exchanges pending all over the board.
      "r1bq1rk1/pp2ppbp/2np1np1/8/3NP3/2N1BP2/PPPQ2PP/R3KB1R w KQ - 3 9",
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
  };
  for (const char* fen : fens) {
    Reset();
    Position p = FromFen(fen);
    const Position before = p;
    SearchLimits limits;
    limits.depth = 20;
    limits.budget = {0, 0};
    limits.use_clock = 1;
    EXPECT_EQ(Iterate(&p, limits), RESULT_NONE) << fen;
    EXPECT_EQ(Relaxed(abort_search), 1) << fen;
    const uint64_t nodes = last_search_stats.nodes + last_search_stats.qnodes;
    EXPECT_LE(nodes, 2u * TIME_CHECK_NODES) << fen;
    EXPECT_TRUE(SamePosition(p, before)) << fen;
    Move legal[LEGAL_LIST_SIZE];
    Move* end = GenLegalMoves(legal, &p, 1, 1);
    bool found = false;
    for (Move* m = legal; m < end; m++) found |= m->move == last_pv.moves[0].move;
    EXPECT_TRUE(found) << fen;
  }
}

// A ponder hit may set the budgets before the ponder search has started:
// the search keeps them instead of its own (here none at all, which would
// stop it at its first look at the clock), and a search of its own budgets
// takes those.
TEST_F(SearchTest, APonderSearchKeepsTheBudgetsOfAnEarlyPonderHit) {
  for (int at_ponder_hit : {1, 0}) {
    Reset();
    Position p = FromFen(kStart);
    time_limit_soft = time_limit_hard = 1 << 30;  // the ponder hit's
    SearchLimits limits;
    limits.depth = 4;
    limits.budget = {0, 0};
    limits.budget_at_ponder_hit = at_ponder_hit;
    Iterate(&p, limits);
    EXPECT_EQ(Relaxed(abort_search), at_ponder_hit ? 0 : 1) << at_ponder_hit;
    if (at_ponder_hit)
      EXPECT_EQ(last_search_stats.iteration_depth, 4);
    else
      EXPECT_LT(last_search_stats.iteration_depth, 4);
  }
}

TEST(SortMoves, StableByDescendingScore) {
  Move list[6] = {{1, 5}, {2, 9}, {3, 5}, {4, 9}, {5, -1}, {6, 5}};
  SortMoves(list, list + 6);
  int order[6];
  for (int i = 0; i < 6; i++) order[i] = list[i].move;
  EXPECT_EQ(std::vector<int>(order, order + 6), (std::vector<int>{2, 4, 1, 3, 6, 5}));
}

// With helper threads the search ends with all of them stopped, however
// it ends: the next search of one thread finds the tables and the flags as
// a first search would, and the statistics hold the helpers' nodes,
// published no more.
TEST_F(SearchTest, HelperThreadsStopBeforeTheSearchReturns) {
  constexpr int kDepth = 6;
  Position p = FromFen("r1bq1rk1/pp2ppbp/2np1np1/8/3NP3/2N1BP2/PPPQ2PP/R3KB1R w KQ - 3 9");
  int score = 0;
  Run(&p, kDepth, &score);
  const uint64_t alone = last_search_stats.nodes + last_search_stats.qnodes;
  const int alone_move = last_pv.moves[0].move;
  // The main search ends at the mate it finds, long before the helpers
  // would reach the depth limit by themselves.
  Position mate = FromFen("6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1");
  for (int round = 0; round < 3; round++) {
    Reset();
    SetFlag(search_threads, 4);
    Run(&mate, 40, &score);
    SetFlag(search_threads, 1);
    EXPECT_EQ(score, MATE - 1) << round;
    EXPECT_EQ(HelperNodes(), 0u) << round;
    EXPECT_EQ(Relaxed(helpers_stop), 0) << round;
    EXPECT_GT(last_search_stats.nodes, 0u) << round;
    Reset();
    Run(&p, kDepth, &score);
    EXPECT_EQ(last_search_stats.nodes + last_search_stats.qnodes, alone) << round;
    EXPECT_EQ(last_pv.moves[0].move, alone_move) << round;
  }
}

namespace {

// Compares the legality and check tests after each pseudo-legal move with a
// full attack test, down to depth plies; returns the number of moves compared.
int CompareCheckTests(Position* pos, int depth) {
  Move list[LEGAL_LIST_SIZE];
  Move* end = GenMoves(list, pos, 1, 1);
  const int checked = Attacked(pos, OwnKing(pos), !pos->player);
  int compared = 0;
  for (Move* m = list; m < end; m++) {
    char text[6];
    BufferMoveCoord(text, m->move);
    ApplyMove(pos, m);
    const int illegal = Attacked(pos, MoverKing(pos), pos->player);
    EXPECT_EQ(LeftKingAttacked(pos, m->move, checked) != 0, illegal != 0) << text;
    if (!illegal) {
      EXPECT_EQ(GivesCheck(pos, m->move), Attacked(pos, OwnKing(pos), !pos->player)) << text;
      compared++;
      if (depth > 1) compared += CompareCheckTests(pos, depth - 1);
    }
    UndoLastMove(pos);
  }
  return compared;
}

}  // namespace

// Direct and discovered checks, pinned men, by every kind of man, and the
// moves that change more than two squares: the legality and check tests
// after a move agree with asking every man.
TEST(GivesCheck, LegalityAndCheckAgreeWithTheFullAttackTest) {
  EnsureTables();
  std::vector<std::string> fens;
  for (const PerftCase& c : PerftCases()) fens.push_back(c.fen);
  const char* const cases[] = {
      kQueens,
      "4k3/8/8/8/1b6/8/3P4/4K1NR w K - 0 1",    // a pawn and a knight unmask lines
      "2r1k3/1P6/8/2pP4/8/8/8/4K3 w - c6 0 1",  // promotions and en passant
      "4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1",       // castling checks along the rank
      "4r1k1/8/8/8/8/8/4N3/4K3 w - - 0 1",      // a knight pinned on the file
  };
  for (const char* fen : cases) fens.push_back(fen);
  for (const SuiteCase& c : PerftSuite()) fens.push_back(c.fen);
  for (const std::string& fen : fens) {
    Position pos = FromFen(fen.c_str());
    EXPECT_GT(CompareCheckTests(&pos, 3), 0) << fen;
    ASSERT_FALSE(::testing::Test::HasFatalFailure()) << fen;
  }
}
