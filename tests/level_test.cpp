// The playing levels: the caps of each level as the level falls, and the choice among set lines.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "globals.h"
#include "iterate.h"
#include "level.h"

namespace {

// Lines whose first moves are 1, 2, ... with the given scores, best first.
RootLines Scored(const std::vector<int>& scores) {
  RootLines lines{};
  lines.count = static_cast<int>(scores.size());
  lines.depth = 1;
  for (int k = 0; k < lines.count; k++) {
    lines.lines[k].length = 1;
    // Moves are k + 1 so that none is 0 and each differs: {50, 40} gives move 1 at 50 and move 2
    // at 40.
    lines.lines[k].moves[0] = Move{k + 1, scores[k]};
  }
  return lines;
}

// The lines ChooseLine picks from lines over many seeds.
std::set<int> Chosen(const RootLines& lines, int max_error, int draws = 2000) {
  std::set<int> chosen;
  for (int i = 0; i < draws; i++) {
    // The draw number stands in for the move number, giving each draw its own seed without a clock
    // or random device.
    uint64_t seed = LevelSeed(0x1234567ULL, i, LEVEL_ELO_MIN);
    chosen.insert(ChooseLine(lines, max_error, &seed));
  }
  return chosen;
}

}  // namespace

TEST(Level, CapsFallAndTheErrorGrowsAsTheLevelFalls) {
  const int step = 50;
  Level stronger = LevelFor(LEVEL_ELO_MAX);
  // Each level is compared with the one 50 points above it. Nodes must fall at every step, while
  // depth and error may stay level between neighbours.
  for (int elo = LEVEL_ELO_MAX - step; elo >= LEVEL_ELO_MIN; elo -= step) {
    const Level l = LevelFor(elo);
    SCOPED_TRACE(elo);
    EXPECT_EQ(l.elo, elo);
    EXPECT_LT(l.nodes, stronger.nodes);
    EXPECT_LE(l.depth, stronger.depth);
    EXPECT_GE(l.max_error, stronger.max_error);
    EXPECT_GT(l.least_ms, 0);
    EXPECT_GT(l.lines, 1);
    stronger = l;
  }
  // The ends are strictly apart, and settings past them are held to them.
  EXPECT_LT(LevelFor(LEVEL_ELO_MIN).depth, LevelFor(LEVEL_ELO_MAX).depth);
  // The loop would accept a depth or an error that never changes, so the two ends are compared
  // strictly.
  EXPECT_GT(LevelFor(LEVEL_ELO_MIN).max_error, LevelFor(LEVEL_ELO_MAX).max_error);
  EXPECT_EQ(LevelFor(LEVEL_ELO_MIN - 500).nodes, LevelFor(LEVEL_ELO_MIN).nodes);
  EXPECT_EQ(LevelFor(LEVEL_ELO_MAX + 500).nodes, LevelFor(LEVEL_ELO_MAX).nodes);
}

TEST(Level, ChoosesOnlyWithinTheErrorAndTheBestAlwaysCan) {
  struct Case {
    const char* what;
    std::vector<int> scores;
    int max_error;
    std::set<int> possible;
  } cases[] = {
      {"all within", {50, 40, 30, 20}, 40, {0, 1, 2, 3}},
      {"the edge of the error counts", {50, 40, 30, 20}, 30, {0, 1, 2, 3}},
      {"one past the edge does not", {50, 40, 30, 20}, 29, {0, 1, 2}},
      {"no error: the best alone", {50, 49, 48, 47}, 0, {0}},
      {"a mate found is played", {MATE - 3, 200, 190, 180}, 250, {0}},
      {"mated either way: the slower mates", {-MATE + 10, -MATE + 8, -MATE + 6}, 3, {0, 1}},
      {"ties are all possible", {0, 0, 0}, 0, {0, 1, 2}},
      {"one line", {-300}, 100, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Set equality checks both directions: no line outside the error is ever drawn, and every line
    // within it turns up in the 2000 draws. For the mated case the gaps to the best are 2 and 4,
    // so an error of 3 admits index 1 and not index 2.
    EXPECT_EQ(Chosen(Scored(c.scores), c.max_error), c.possible);
  }
  // A line without a move is never played, even at the best score.
  RootLines empty = Scored({50, 50, 40});
  empty.lines[1].length = 0;
  EXPECT_EQ(Chosen(empty, 100), (std::set<int>{0, 2}));
  // With every line empty the choice falls back to index 0.
  empty.lines[0].length = empty.lines[2].length = 0;
  EXPECT_EQ(Chosen(empty, 100), (std::set<int>{0}));
  RootLines none{};
  uint64_t seed = 1;
  // Index 0 comes back even when there are no lines, so the result alone does not show that a line
  // exists.
  EXPECT_EQ(ChooseLine(none, 100, &seed), 0);
}

TEST(Level, TheBetterLinesAreTheLikelierAndASeedGivesOneChoice) {
  // The gaps to the best are 0, 40, 80 and 120, all within the error of 150 used below, so even
  // the last line must be drawn sometimes.
  const RootLines lines = Scored({100, 60, 20, -20});
  constexpr int kDraws = 4000;
  int counts[4] = {};
  for (int i = 0; i < kDraws; i++) {
    uint64_t seed = LevelSeed(0xabcdefULL, i, 1500);
    counts[ChooseLine(lines, 150, &seed)]++;
  }
  EXPECT_GT(counts[0], counts[1]);
  EXPECT_GT(counts[1], counts[2]);
  EXPECT_GT(counts[2], counts[3]);
  EXPECT_GT(counts[3], 0);
  // The same game and level choose alike; another level may not.
  std::vector<int> first, again;
  for (int move = 0; move < 50; move++) {
    // Two separate seeds are needed because ChooseLine takes its seed by pointer and may change
    // it.
    uint64_t a = LevelSeed(0xfeedULL, move, 1500), b = LevelSeed(0xfeedULL, move, 1500);
    first.push_back(ChooseLine(lines, 150, &a));
    again.push_back(ChooseLine(lines, 150, &b));
  }
  EXPECT_EQ(first, again);
  // Seeds are compared here rather than choices, since different seeds can still pick the same
  // line.
  EXPECT_NE(LevelSeed(0xfeedULL, 3, 1500), LevelSeed(0xfeedULL, 3, 1501));
  EXPECT_NE(LevelSeed(0xfeedULL, 3, 1500), LevelSeed(0xfeedULL, 4, 1500));
}

TEST(Level, LimitsTakeTheLevelsCapsWhereTheyAreTighter) {
  const Level level = LevelFor(1500);
  // Left at its defaults, so the level's caps must show through in all three fields.
  SearchLimits open;
  LimitToLevel(&open, level);
  EXPECT_EQ(open.nodes, level.nodes);
  EXPECT_EQ(open.depth, level.depth);
  EXPECT_EQ(open.lines, level.lines);
  SearchLimits tight;
  // Both values are at or below the level's caps, so LimitToLevel must not raise them.
  tight.nodes = 10;
  tight.depth = 1;
  LimitToLevel(&tight, level);
  EXPECT_EQ(tight.nodes, 10u);
  EXPECT_EQ(tight.depth, 1);
}
