// The budget of a move: the soft and hard limits each protocol's clock gives, as plain functions of that clock.
#pragma once

#include <climits>

// The limits of one move in milliseconds: the soft one ends the search (and,
// past half of it, keeps a new iteration from starting); the hard one takes
// its place while the score falls at the root.
struct ClockBudget {
  int soft_ms, hard_ms;
};

// The fixed time of st 0 (or less): no time at all, the move at once, apart
// from no fixed time.
constexpr int NO_MOVE_TIME = -1;
// The time per move of a game under a GUI that sets no clock.
constexpr int UNTIMED_MOVE_MS = 5000;
// What a budget leaves on the clock: the search reads the clock often and
// stops within a millisecond or two of its limit, but on a crowded processor
// it may wait several of the scheduler's time slices to run again, and the
// move still has to reach the interface.
constexpr int TIME_RESERVE_MS = 150;
// A budget no search reaches: a UCI search limited by depth, nodes or a mate
// alone has no clock.
constexpr int UNLIMITED_MS = INT_MAX;

// XBoard's clock as the next move finds it.
struct XBoardClock {
  int fixed_ms;   // st or time=N: a fixed time per move; 0 none, NO_MOVE_TIME no time at all
  int left_ms;    // time: the engine's clock (below 0 once it ran out)
  int inc_ms;     // level's increment
  int gui;        // a GUI speaks (after xboard) ...
  int clock_set;  // ... and has set a clock (level, time or st) since new
};

// A fixed time per move gives both limits; a GUI that set no clock gets
// UNTIMED_MOVE_MS; else a twenty-fifth (soft) and a tenth (hard) of the time
// left, each plus the increment, never past the time left less
// TIME_RESERVE_MS (nor below 0 for that cap). The moves to the next time
// control do not count.
ClockBudget XBoardBudget(const XBoardClock& clock);

// A limit of go that was not given; a limit given is never below 0 (a
// clock that ran out, sent as a negative time, reads 0).
constexpr int NOT_GIVEN = -1;

// A UCI go's clock for the side it searches for.
struct UciClock {
  int movetime;     // a fixed time for the move, or NOT_GIVEN
  int left_ms;      // the side's clock, or NOT_GIVEN
  int inc_ms;       // the side's increment, or NOT_GIVEN
  int movestogo;    // moves to the next time control; 0 when not given
  int overhead_ms;  // Move Overhead: what a budget leaves for the GUI and the link
};

// Which of the UCI rules a clock falls under; the log line of the budget
// says which.
enum UciRule : int {
  UCI_NO_TIME,    // movetime 0, or no movetime and the clock at 0: 0 and 0
  UCI_MOVE_TIME,  // movetime less the overhead, never under half of it, never under 1
  UCI_CLOCK,      // the clock spread over the moves to go (25 at most) plus the increment
  UCI_NO_CLOCK,   // neither: no time limit at all
};
UciRule UciRuleOf(const UciClock& clock);
// A movetime gives both limits; a clock a share of it: the time left over
// movestogo + 1 moves below 25 (25 moves otherwise) plus the increment,
// the hard limit a tenth plus the increment or, near a time control, twice
// the soft one when that is more, but no more than half the clock plus the
// increment; both never past the clock less the overhead, nor that cap below 1.
ClockBudget UciBudget(const UciClock& clock);
