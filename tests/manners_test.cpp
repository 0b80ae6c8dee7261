// The draw and resign decisions on tables of score histories, the plies a set-up counts for, and take-backs of the record.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "globals.h"
#include "manners.h"

namespace {

// A history of searched scores, one move every other ply; offered marks the
// moves (by their index) that went with a draw offer.
std::vector<OwnMove> History(std::initializer_list<int> scores, std::initializer_list<int> offered = {}) {
  std::vector<OwnMove> moves;
  // The size is read before the push, so it is the new move's index: plies run 0, 2, 4 and so on.
  // The cast is needed because braces refuse a narrowing from size_t to int.
  for (int score : scores) moves.push_back({2 * static_cast<int>(moves.size()), score, 0});
  // Each index must be below the number of scores, as operator[] does not check it.
  for (int i : offered) moves[i].offered = 1;
  return moves;
}

constexpr int LATE = 2 * DRAW_MIN_MOVES;  // plies: the game has reached its 30th move
constexpr int MATED_SOON = -MATE + 5;

}  // namespace

// Three conditions must hold together: at least eight searches, at least LATE plies, and the last
// five scores within 10 of zero either way. In the fourth row the last five are 10, -10, 0, 7 and
// -3, so the 900 before them does no harm, while a single 11 or -11 among the five is enough to
// fail.
TEST(Manners, DeadLevelNeedsEnoughLevelSearchesLateInTheGame) {
  struct Case {
    const char* what;
    std::vector<OwnMove> moves;
    int plies;
    bool dead_level;
  } cases[] = {
      {"eight level searches at move 30", History({0, 0, 0, 0, 0, 0, 0, 0}), LATE, true},
      {"one ply short of move 30", History({0, 0, 0, 0, 0, 0, 0, 0}), LATE - 1, false},
      {"seven searches", History({0, 0, 0, 0, 0, 0, 0}), 200, false},
      {"earlier scores do not count", History({900, -400, 300, 10, -10, 0, 7, -3}), LATE, true},
      {"one of the last five at 0.11", History({0, 0, 0, 0, 0, 0, 11, 0}), LATE, false},
      {"one of the last five at -0.11", History({0, 0, 0, -11, 0, 0, 0, 0}), LATE, false},
      {"the latest off level", History({0, 0, 0, 0, 0, 0, 0, 40}), LATE, false},
      {"a mate among the last five", History({0, 0, 0, 0, MATE - 3, 0, 0, 0}), LATE, false},
      {"no searches", {}, 500, false},
  };
  for (const Case& c : cases) EXPECT_EQ(DeadLevel(c.moves, c.plies), c.dead_level) << c.what;
}

// The distance is counted back from the latest move, index 14 of the fifteen: an offer at index 5
// is nine moves old and still blocks a new one, one at index 4 is ten old and no longer does.
TEST(Manners, AnOfferIsDueOnceInEveryTenOfTheEnginesMoves) {
  const std::initializer_list<int> level = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};  // 15 moves
  struct Case {
    const char* what;
    std::vector<OwnMove> moves;
    bool due;
  } cases[] = {
      {"dead level, no offer yet", History(level), true},
      {"offered three moves ago", History(level, {11}), false},
      {"offered with the move before", History(level, {13}), false},
      {"offered nine moves ago", History(level, {5}), false},
      {"offered ten moves ago", History(level, {4}), true},
      {"not dead level", History({0, 0, 0, 0, 0, 0, 0, 50}), false},
  };
  for (const Case& c : cases) EXPECT_EQ(DrawOfferDue(c.moves, LATE), c.due) << c.what;
}

// Each of the last three scores must be strictly below the negated threshold: with 800, a score of
// -801 counts and -800 does not. Older scores have no say, and fewer than three are never enough.
TEST(Manners, HopelessIsThreeScoresInARowBelowTheThreshold) {
  struct Case {
    const char* what;
    std::vector<OwnMove> moves;
    int threshold;
    bool hopeless;
  } cases[] = {
      {"three below", History({-801, -1500, -900}), 800, true},
      {"at the threshold is not below it", History({-800, -900, -900}), 800, false},
      {"the latest above", History({-900, -900, -900, -700}), 800, false},
      {"a recovery before the last three", History({-900, 0, -900, -900, -900}), 800, true},
      {"two only", History({-5000, -5000}), 800, false},
      {"a lower threshold", History({-150, -200, -300}), 100, true},
      {"at the highest threshold only mates count", History({-9999, -9999, -9999}), RESIGN_THRESHOLD_MAX, false},
      {"mates count below any threshold", History({MATED_SOON - 4, MATED_SOON - 2, MATED_SOON}), RESIGN_THRESHOLD_MAX,
       true},
  };
  for (const Case& c : cases) EXPECT_EQ(Hopeless(c.moves, c.threshold), c.hopeless) << c.what;
}

// A set-up counts the plies its FEN's move number stands for; counters
// that are missing or no move number count none.
TEST(Manners, ASetUpCountsFromItsMoveNumber) {
  // Move n stands for 2 * (n - 1) plies, plus one with Black to move: 40 gives 78 or 79. A
  // missing, unreadable or too low number is taken as move 1, so Black still gets 1, and a huge
  // one is capped at MAX_MOVE_NUMBER.
  struct Case {
    const char* counters;
    int side;
    int plies;
  } cases[] = {
      {"0 1", WHITE, 0},
      {"0 1", BLACK, 1},
      {"0 40", WHITE, 78},
      {"12 40", BLACK, 79},
      {"0 0", WHITE, 0},
      {"", WHITE, 0},
      {"3", BLACK, 1},
      {"-5 -9", WHITE, 0},
      {"0 x", WHITE, 0},
      {"0 31 trailing words", WHITE, 60},
      {"0 99999999999", WHITE, 2 * (MAX_MOVE_NUMBER - 1)},
  };
  // The quotes keep the row with empty counters visible in a failure message.
  for (const Case& c : cases) EXPECT_EQ(PliesBeforeSetUp(c.counters, c.side), c.plies) << "\"" << c.counters << "\"";
}

// The second argument is the number of plies still standing, counted from the set-up without
// plies_before. Moves at that ply or later go: 5 drops only the one at ply 6, 4 then drops the one
// at ply 4.
TEST(Manners, ATakeBackDropsTheMovesTakenBack) {
  GameRecord record{10, History({0, 5, 10, 15})};  // played at plies 0, 2, 4 and 6
  DropTakenBack(&record, 5);
  ASSERT_EQ(record.moves.size(), 3u);
  EXPECT_EQ(record.moves.back().ply, 4);
  DropTakenBack(&record, 4);
  EXPECT_EQ(record.moves.size(), 2u);
  DropTakenBack(&record, 0);
  EXPECT_TRUE(record.moves.empty());
  EXPECT_EQ(record.plies_before, 10);
}
