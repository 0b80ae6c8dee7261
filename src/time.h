// The millisecond clock, the clock settings the interface sends, the running search's budgets and the clock test.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "budget.h"
#include "globals.h"

// The fields of time_control. The command thread sets the clock while a
// search reads it: all are atomic. level's moves per period is not kept:
// the budget spreads the time left over 25 moves whatever the period.
enum TimeControlField {
  TC_BASE_MS,       // level's base time
  TC_INCREMENT_MS,  // level's increment
  TC_FIXED_MS,      // st or time=N: a fixed time per move (0 = none, NO_MOVE_TIME: no time at all)
  TIME_CONTROL_FIELDS
};
extern std::atomic<int> time_control[TIME_CONTROL_FIELDS];
extern std::atomic<int> time_left;
// The budgets of the running search (or of the last): Iterate sets them from
// its limits, and a ponder hit while the search runs.
extern std::atomic<int> time_limit_soft;
extern std::atomic<int> time_limit_hard;
// Whether the GUI has set a clock (level, time or st) since new; a GUI that
// sets none gets a fixed time per move.
extern std::atomic<int> clock_set;
// A GUI plays (the XBoard front end sets it after xboard): a game whose
// clock it never set moves in UNTIMED_MOVE_MS, where the console's user
// sets a clock.
extern std::atomic<int> gui_plays;
// Nodes between two readings of the clock. A fixed count, not one fitted to
// the measured speed: a reading costs about 30 ns, and 128 nodes take 0.05 ms
// in the release build (the readings cost under 0.1% of the search) and under
// 2 ms in the slowest build, unoptimised with the sanitizers and the position
// checks (75k nodes/s). No build needs another count.
constexpr int TIME_CHECK_NODES = 128;

// Milliseconds of a monotonic clock, wrapped to 32 bits: only differences count.
int MilliTimer();
// Milliseconds since a reading of MilliTimer, right across the clock's wrap.
inline int ElapsedSince(int start) {
  return static_cast<int>(static_cast<uint32_t>(MilliTimer()) - static_cast<uint32_t>(start));
}
// Nodes of the running search so far, as the last clock check counted them
// (the GUI's status requests read them while the search runs): 0 as a
// search starts, its final count once it has ended.
extern std::atomic<uint64_t> root_nodes;

// The nodes each helper thread of the running search has counted so far
// (published at its clock checks; index 0, the main search's, unused), and
// their sum over the helpers of the search.
extern std::atomic<uint64_t> helper_nodes[MAX_THREADS];
uint64_t HelperNodes();
// The nodes of the running search: the main search's own and its helpers' so far.
inline uint64_t TotalNodes(const SearchStats* stats) { return stats->nodes + stats->qnodes + HelperNodes(); }

// level's base, minutes ("5", "1.5") or minutes:seconds ("0:30", "2:30.5"),
// and its increment, seconds ("2", "0.1"), in milliseconds: a sign, digits
// and a fraction, reading stops at the first character that fits none, and
// the part of a millisecond is dropped. Values beyond the int range are clamped.
int LevelBaseMs(const char* text);
int LevelIncrementMs(const char* text);
// The increment as the budget's line shows it: whole seconds as a plain
// number ("2"), others with their fraction ("0.1", "1.25").
std::string IncrementText(int inc_ms);
// The budgets XBoard's clock gives the next move (XBoardBudget), printed and
// made the running search's: a ponder hit turns the ponder search into a
// search under them.
ClockBudget SetSearchTimes();
// The same for a UCI go's clock (UciBudget), printed as its rule has it.
ClockBudget SetUciBudget(const UciClock& clock);
// Nodes after which the running search stops (a UCI go nodes); 0 for no
// limit. Iterate sets it from its limits.
extern std::atomic<uint64_t> node_limit;
// 1 when the search has used its budget (the hard one while the root fails
// low) or reached node_limit; the budget never ends a ponder search or the
// GUI's analysis, which only a stop ends. Also publishes the node count
// (of all threads). A helper's check only publishes its own count: the
// main search stops it. The main search's checks report the progress (report.h).
int TimeCheck(SearchStats* stats);
