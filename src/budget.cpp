// The budget of a move under XBoard's clock and under a UCI go's.
#include "budget.h"

#include <algorithm>
#include <cstdint>

namespace {

// A clock without a nearer time control is spread over this many moves; the
// hard budget is this share of it.
constexpr int SUDDEN_DEATH_MOVES = 25;
constexpr int HARD_SHARE = 10;

// Both limits at most cap: with an increment the formulas pass the time
// left once the clock runs low, and a budget beyond the clock loses the game
// on time.
ClockBudget Capped(int64_t soft, int64_t hard, int64_t cap) {
  return {static_cast<int>(std::min(soft, cap)), static_cast<int>(std::min(hard, cap))};
}

// A UCI clock of left_ms gaining inc_ms a move, with moves_to_go moves to
// the next time control (0: the rest of the game), never past the clock
// less reserve_ms.
ClockBudget ClockShare(int left_ms, int inc_ms, int moves_to_go, int reserve_ms) {
  // Sudden death spreads the clock over 25 moves; a nearer time control
  // over the moves left to it.
  const int64_t left = std::max(left_ms, 0), inc = std::max(inc_ms, 0);
  const int64_t moves = moves_to_go > 0 && moves_to_go < SUDDEN_DEATH_MOVES ? moves_to_go + 1 : SUDDEN_DEATH_MOVES;
  const int64_t soft = left / moves + inc;
  // Near a time control the hard budget may reach twice the soft one, but
  // never half the clock: the moves after it are still to be played.
  int64_t hard = left / HARD_SHARE + inc;
  if (moves < SUDDEN_DEATH_MOVES) hard = std::max(hard, std::min(2 * soft, left / 2 + inc));
  return Capped(soft, hard, std::max<int64_t>(left - reserve_ms, 1));
}

}  // namespace

ClockBudget XBoardBudget(const XBoardClock& clock) {
  int fixed = clock.fixed_ms;
  if (fixed < 1 && clock.gui && !clock.clock_set) fixed = UNTIMED_MOVE_MS;
  // The search stops at its first look at the clock.
  if (fixed == NO_MOVE_TIME) return {0, 0};
  if (fixed >= 1) return {fixed, fixed};
  const int64_t left = clock.left_ms, inc = clock.inc_ms;
  return Capped(left / SUDDEN_DEATH_MOVES + inc, left / HARD_SHARE + inc, std::max<int64_t>(left - TIME_RESERVE_MS, 0));
}

UciRule UciRuleOf(const UciClock& clock) {
  if (clock.movetime == 0 || (clock.movetime == NOT_GIVEN && clock.left_ms == 0)) return UCI_NO_TIME;
  if (clock.movetime != NOT_GIVEN) return UCI_MOVE_TIME;
  return clock.left_ms != NOT_GIVEN ? UCI_CLOCK : UCI_NO_CLOCK;
}

ClockBudget UciBudget(const UciClock& clock) {
  switch (UciRuleOf(clock)) {
    case UCI_NO_TIME:
      // The search stops at its first look at the clock and plays what it
      // has (the root's ordering, or the start of it), as XBoard's time 0 does.
      return {0, 0};
    case UCI_MOVE_TIME: {
      // The GUI's own margin: never less than half the time asked for.
      const int ms = std::max({clock.movetime - clock.overhead_ms, clock.movetime / 2, 1});
      return {ms, ms};
    }
    case UCI_CLOCK: return ClockShare(clock.left_ms, clock.inc_ms, clock.movestogo, clock.overhead_ms);
    case UCI_NO_CLOCK: break;
  }
  return {UNLIMITED_MS, UNLIMITED_MS};
}
