// Searches of several lines: the best root moves with exact scores, ordered, legal and distinct, the best one the search of one line's, and the root moves they may choose from.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "apply.h"
#include "fixtures.h"
#include "hash.h"
#include "iterate.h"
#include "legal.h"
#include "next.h"
#include "notation.h"
#include "report.h"

namespace {

class LinesTest : public testing::Test {
 protected:
  void SetUp() override {
    FreshTables();
    SetFlag(abort_search, 0);
    SetFlag(analysis_mode, 0);
    SetFlag(analyze_mode, 0);
    SetFlag(book_ok, 0);
    SetReporter(&silent_reporter);
  }
  void TearDown() override { mptr[0] = move_stack; }

  // A search of pos to depth for count lines, from empty tables; only is
  // the root moves it may choose from (none: all).
  void Search(const Position& pos, int depth, int count, const std::vector<int>& only = {}) {
    FreshTables();
    ClearMoveOrdering();
    Position p = pos;
    SearchLimits limits;
    limits.depth = depth;
    limits.lines = count;
    limits.root_moves.count = static_cast<int>(only.size());
    std::copy(only.begin(), only.end(), limits.root_moves.moves);
    Iterate(&p, limits);
  }
};

int LegalCount(Position pos) {
  Move legal[LEGAL_LIST_SIZE];
  return static_cast<int>(GenLegalMoves(legal, &pos, 1, 1) - legal);
}

// What is wrong with the lines of a search of pos to depth for count lines
// out of moves root moves, "" when nothing is: as many lines as asked for
// or as there are moves, of that depth (a mate found ends a game's search
// sooner), their scores never rising, their first moves distinct, every
// line legal move after move, the best one the search's own line.
std::string LinesFaults(const Position& pos, int depth, int count, int moves) {
  if (last_lines.count != std::min(count, moves)) return "lines: " + std::to_string(last_lines.count);
  const bool mate = last_lines.lines[0].moves[0].score >= MATE_BOUND;
  if (mate ? last_lines.depth > depth : last_lines.depth != depth) return "depth: " + std::to_string(last_lines.depth);
  std::set<int> firsts;
  for (int k = 0; k < last_lines.count; k++) {
    const Line& line = last_lines.lines[k];
    if (line.length < 1) return "line " + std::to_string(k) + " is empty";
    if (k > 0 && line.moves[0].score > last_lines.lines[k - 1].moves[0].score)
      return "line " + std::to_string(k) + " scores more than the one before";
    if (!firsts.insert(line.moves[0].move).second) return "line " + std::to_string(k) + " repeats a first move";
    Position at = pos;
    for (int i = 0; i < line.length; i++) {
      Move m = line.moves[i];
      if (!GoodMove(&at, &m) || !IsLegalMove(&at, &m)) return "line " + std::to_string(k) + " has an illegal move";
      ApplyMove(&at, &m);
    }
  }
  if (last_pv.moves[0].move != last_lines.lines[0].moves[0].move) return "the best line is not the search's line";
  return "";
}

}  // namespace

TEST_F(LinesTest, LinesAreOrderedLegalAndDistinctAsManyAsTheMoves) {
  struct Case {
    const char* fen;
    int depth, count;
  } cases[] = {
      {kStart, 5, 3},
      {kStart, 4, 20},   // every root move
      {kStart, 3, 256},  // more lines than moves
      {"r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4", 5, 5},
      {"8/4P1k1/8/8/8/8/8/K7 w - - 0 1", 6, 4},        // the promotions among them
      {"R6k/8/8/8/8/8/8/6K1 b - - 0 1", 4, 8},         // in check: two replies
      {"6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1", 4, 2},  // a mate among them
  };
  for (const Case& c : cases) {
    const Position pos = FromFen(c.fen);
    Search(pos, c.depth, c.count);
    EXPECT_EQ(LinesFaults(pos, c.depth, c.count, LegalCount(pos)), "") << c.fen << " " << c.count << " lines";
  }
}

// Where one move is clearly best, the first line is the search of one
// line's move at the same depth, and its score where that is a mate's (the
// others differ a little, as the searches before it filled the tables).
TEST_F(LinesTest, TheBestLineIsTheOneLineSearchsMove) {
  struct Case {
    const char* fen;
    const char* best;
  } cases[] = {
      {"rnb1kbnr/pppp1ppp/8/4p1q1/4P3/3P4/PPP2PPP/RNBQKBNR w KQkq - 1 3", "Bxg5"},  // a queen for nothing
      {"rnb1kbnr/pppp1ppp/8/4p3/4P2q/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3", "Nxh4"},
      {"5r1k/6pp/4Q2N/8/8/8/8/6K1 w - - 0 1", "Qg8"},  // the smothered mate
      {"8/4P1k1/8/8/8/8/8/K7 w - - 0 1", "e8=Q"},
  };
  constexpr int kDepth = 5;
  for (const Case& c : cases) {
    const Position pos = FromFen(c.fen);
    Position p = pos;
    const int best = ParseMove(c.best, &p);
    ASSERT_NE(best, 0) << c.fen;
    Search(pos, kDepth, 1);
    ASSERT_EQ(last_pv.moves[0].move, best) << c.fen;
    const int one_line_score = last_pv.moves[0].score;
    for (int count : {2, 4}) {
      Search(pos, kDepth, count);
      EXPECT_EQ(last_lines.lines[0].moves[0].move, best) << c.fen << " " << count << " lines";
      if (one_line_score >= MATE_BOUND) {
        EXPECT_EQ(last_lines.lines[0].moves[0].score, one_line_score) << c.fen << " " << count << " lines";
      }
    }
  }
}

// Two rooks mate in one on the back rank, by two moves: each line scores
// its mate exactly, where the search of one line would bound the second;
// the third line mates no sooner than in two.
TEST_F(LinesTest, EachLineIsScoredExactly) {
  const Position pos = FromFen("6k1/5ppp/8/8/8/8/1R3PPP/R5K1 w - - 0 1");
  // Analysing, the mates found end no iteration.
  SetFlag(analyze_mode, 1);
  Search(pos, 4, 3);
  SetFlag(analyze_mode, 0);
  ASSERT_EQ(LinesFaults(pos, 4, 3, LegalCount(pos)), "");
  Position p = pos;
  const std::set<int> mates = {ParseMove("Ra8", &p), ParseMove("Rb8", &p)};
  EXPECT_EQ(last_lines.lines[0].moves[0].score, MATE - 1);
  EXPECT_EQ(last_lines.lines[1].moves[0].score, MATE - 1);
  EXPECT_EQ(mates, (std::set<int>{last_lines.lines[0].moves[0].move, last_lines.lines[1].moves[0].move}));
  EXPECT_LE(last_lines.lines[2].moves[0].score, MATE - 3);
}

TEST_F(LinesTest, TheRootMovesGivenBoundTheLines) {
  const Position pos = FromFen(kStart);
  Position p = pos;
  const std::vector<int> only = {ParseMove("a3", &p), ParseMove("h3", &p), ParseMove("Na3", &p)};
  for (int count : {2, 3, 5}) {
    Search(pos, 4, count, only);
    EXPECT_EQ(LinesFaults(pos, 4, count, static_cast<int>(only.size())), "") << count << " lines";
    for (int k = 0; k < last_lines.count; k++)
      EXPECT_NE(std::find(only.begin(), only.end(), last_lines.lines[k].moves[0].move), only.end()) << k;
  }
}

// A search of one line leaves that line as its one line; one that searched
// nothing (a single legal move in a game) leaves none.
TEST_F(LinesTest, ASearchOfOneLineLeavesItsLine) {
  const Position pos = FromFen(kStart);
  Search(pos, 4, 1);
  ASSERT_EQ(last_lines.count, 1);
  EXPECT_EQ(last_lines.depth, 4);
  EXPECT_EQ(last_lines.lines[0].moves[0].move, last_pv.moves[0].move);
  Search(FromFen("7k/8/8/p7/8/P7/5q2/7K w - - 0 1"), 4, 3);
  EXPECT_EQ(last_lines.count, 0);
  EXPECT_EQ(last_pv.length, 1);
}
