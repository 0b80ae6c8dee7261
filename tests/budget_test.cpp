// The budget of a move under XBoard's clock and under a UCI go's, from the clock alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

#include "budget.h"

namespace {

constexpr int NG = NOT_GIVEN;

ClockBudget XBoard(int left_ms, int inc_ms, int fixed_ms, int gui = 0, int clock_set = 0) {
  return XBoardBudget({fixed_ms, left_ms, inc_ms, gui, clock_set});
}

}  // namespace

TEST(Budget, XBoardTakesAShareOfTheTimeLeftOrTheFixedTime) {
  struct Case {
    int left, inc, fixed, gui, clock_set, soft, hard;
  } cases[] = {
      {10000, 0, 0, 0, 0, 400, 1000},      // level 40 5 0, time 1000
      {10000, 1000, 0, 0, 0, 1400, 2000},  // one second increment
      {10000, 0, 5000, 0, 0, 5000, 5000},
      {300000, 2000, 5000, 0, 0, 5000, 5000},
      {0, 0, 0, 0, 0, 0, 0},
      // st 0: no time at all, whatever the clock says.
      {300000, 2000, NO_MOVE_TIME, 1, 1, 0, 0},
      // A clock run out (time -5): below 0, the search stops at its first look
      // at the clock; with an increment the cap holds it at 0.
      {-50, 0, 0, 1, 1, -2, -5},
      {-50, 1000, 0, 1, 1, 0, 0},
      // Capped by the clock less the reserve.
      {800, 1000, 0, 0, 0, 650, 650},
      {100, 0, 0, 0, 0, 0, 0},
      {INT_MAX, 0, 0, 0, 0, INT_MAX / 25, INT_MAX / 10},
      {INT_MAX, INT_MAX, 0, 0, 0, INT_MAX - TIME_RESERVE_MS, INT_MAX - TIME_RESERVE_MS},
      // A GUI that set no clock gets a fixed time a move, unless the command
      // line gave one; at a terminal the clock counts as it stands.
      {0, 0, 0, 1, 0, UNTIMED_MOVE_MS, UNTIMED_MOVE_MS},
      {600000, 0, 0, 1, 0, UNTIMED_MOVE_MS, UNTIMED_MOVE_MS},
      {0, 0, 3000, 1, 0, 3000, 3000},
      {10000, 0, 0, 1, 1, 400, 1000},
      {10000, 0, 0, 0, 0, 400, 1000},
  };
  for (const Case& c : cases) {
    const ClockBudget b = XBoard(c.left, c.inc, c.fixed, c.gui, c.clock_set);
    EXPECT_EQ(b.soft_ms, c.soft) << c.left << " " << c.inc << " " << c.fixed << " " << c.gui << c.clock_set;
    EXPECT_EQ(b.hard_ms, c.hard) << c.left << " " << c.inc << " " << c.fixed << " " << c.gui << c.clock_set;
  }
}

TEST(Budget, XBoardNeverPassesTheTimeLeft) {
  // 800 ms left and a one-millisecond increment.
  const ClockBudget low = XBoard(800, 1, 0);
  EXPECT_LE(low.soft_ms, 800 - TIME_RESERVE_MS);
  EXPECT_LE(low.hard_ms, 800 - TIME_RESERVE_MS);
  EXPECT_GE(low.soft_ms, 0);
  for (int left : {0, 1, 100, TIME_RESERVE_MS, 151, 800, 1000, 1500, 5000, 60000}) {
    for (int inc : {0, 100, 1000, 2000, 5000, 30000}) {
      const ClockBudget b = XBoard(left, inc, 0);
      const int room = std::max(0, left - TIME_RESERVE_MS);
      EXPECT_LE(b.hard_ms, room) << left << " " << inc;
      EXPECT_LE(b.soft_ms, b.hard_ms) << left << " " << inc;
      EXPECT_GE(b.soft_ms, 0) << left << " " << inc;
    }
  }
}

TEST(Budget, UciTakesTheMoveTimeOrAShareOfTheClock) {
  struct Case {
    int movetime, left, inc, movestogo, overhead;
    UciRule rule;
    int soft, hard;
  } cases[] = {
      // No time: movetime 0 comes before the clock, a clock at 0 before its increment.
      {0, 60000, 1000, 0, 150, UCI_NO_TIME, 0, 0},
      {NG, 0, NG, 0, 150, UCI_NO_TIME, 0, 0},
      {NG, 0, 1000, 5, 150, UCI_NO_TIME, 0, 0},
      // A move time less the overhead, never under half of it, never under 1.
      {400, NG, NG, 0, 150, UCI_MOVE_TIME, 250, 250},
      {400, NG, NG, 0, 0, UCI_MOVE_TIME, 400, 400},
      {400, NG, NG, 0, 100, UCI_MOVE_TIME, 300, 300},
      {400, NG, NG, 0, 5000, UCI_MOVE_TIME, 200, 200},
      {300, NG, NG, 0, 150, UCI_MOVE_TIME, 150, 150},
      {1, NG, NG, 0, 150, UCI_MOVE_TIME, 1, 1},
      {1, NG, NG, 0, 0, UCI_MOVE_TIME, 1, 1},
      {1000, 60000, 1000, 0, 150, UCI_MOVE_TIME, 850, 850},
      {INT_MAX, NG, NG, 0, 150, UCI_MOVE_TIME, INT_MAX - 150, INT_MAX - 150},
      // Sudden death: a twenty-fifth and a tenth, each plus the increment.
      {NG, 60000, NG, 0, 150, UCI_CLOCK, 2400, 6000},
      {NG, 60000, 1000, 0, 150, UCI_CLOCK, 3400, 7000},
      // Moves to go: the clock over one move more, up to 25 moves; a falling
      // score may take twice that share, but never half the clock.
      {NG, 60000, NG, 1, 150, UCI_CLOCK, 30000, 30000},
      {NG, 60000, NG, 5, 150, UCI_CLOCK, 10000, 20000},
      {NG, 10000, 1000, 2, 150, UCI_CLOCK, 4333, 6000},
      {NG, 60000, NG, 23, 150, UCI_CLOCK, 2500, 6000},
      {NG, 60000, NG, 24, 150, UCI_CLOCK, 2400, 6000},
      {NG, 60000, NG, 25, 150, UCI_CLOCK, 2400, 6000},
      {NG, 60000, NG, 40, 150, UCI_CLOCK, 2400, 6000},
      // Never past the clock less the overhead, nor that cap below 1.
      {NG, 1000, NG, 0, 950, UCI_CLOCK, 40, 50},
      {NG, 100, NG, 0, 150, UCI_CLOCK, 1, 1},
      {NG, 100, NG, 0, 0, UCI_CLOCK, 4, 10},
      {NG, 1000, 5000, 1, 150, UCI_CLOCK, 850, 850},
      {NG, INT_MAX, INT_MAX, 0, 150, UCI_CLOCK, INT_MAX - 150, INT_MAX - 150},
      {NG, INT_MAX, NG, 0, 150, UCI_CLOCK, INT_MAX / 25, INT_MAX / 10},
      // No clock of the side to move: no time limit at all.
      {NG, NG, NG, 0, 150, UCI_NO_CLOCK, UNLIMITED_MS, UNLIMITED_MS},
      {NG, NG, 1000, 10, 150, UCI_NO_CLOCK, UNLIMITED_MS, UNLIMITED_MS},
  };
  for (const Case& c : cases) {
    const UciClock clock = {c.movetime, c.left, c.inc, c.movestogo, c.overhead};
    SCOPED_TRACE(testing::Message() << "movetime " << c.movetime << " left " << c.left << " inc " << c.inc
                                    << " movestogo " << c.movestogo << " overhead " << c.overhead);
    EXPECT_EQ(UciRuleOf(clock), c.rule);
    const ClockBudget b = UciBudget(clock);
    EXPECT_EQ(b.soft_ms, c.soft);
    EXPECT_EQ(b.hard_ms, c.hard);
  }
}

TEST(Budget, UciNeverPassesTheClockLessTheOverhead) {
  for (int left : {1, 100, 151, 1000, 5000, 60000, 3600000})
    for (int inc : {NG, 0, 100, 2000, 30000})
      for (int movestogo : {0, 1, 2, 10, 24, 25, 60})
        for (int overhead : {0, 150, 5000}) {
          const ClockBudget b = UciBudget({NG, left, inc, movestogo, overhead});
          const int room = std::max(1, left - overhead);
          SCOPED_TRACE(testing::Message() << left << " " << inc << " " << movestogo << " " << overhead);
          EXPECT_LE(b.hard_ms, room);
          EXPECT_LE(b.soft_ms, b.hard_ms);
          EXPECT_GE(b.soft_ms, 0);
        }
}
