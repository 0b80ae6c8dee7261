// The clock, the time settings and the budget of a move.
#include "time.h"

#include <chrono>

#include "output.h"

std::atomic<int> time_control[TIME_CONTROL_FIELDS] = {0, 0, 0, 0};
std::atomic<int> time_left{0};
std::atomic<int> time_limit_soft{0};
std::atomic<int> time_limit_hard{0};
std::atomic<int> clock_set{0};
std::atomic<uint64_t> root_nodes{0};

int MilliTimer() {
  // A monotonic clock: differences stay right when the wall clock is set.
  auto now = std::chrono::steady_clock::now().time_since_epoch();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
  return static_cast<int>(static_cast<uint32_t>(ms));
}

void SetSearchTimes() {
  int fixed = Relaxed(time_control[TC_FIXED_MS]);
  if (fixed < 1 && Relaxed(xboard) && !Relaxed(clock_set)) fixed = UNTIMED_MOVE_MS;
  const int left = Relaxed(time_left), inc_seconds = Relaxed(time_control[TC_INCREMENT_SECONDS]);
  if (fixed >= 1) {
    SetFlag(time_limit_soft, fixed);
    SetFlag(time_limit_hard, fixed);
  } else {
    int64_t inc = inc_seconds * int64_t{1000};
    int64_t soft = left / 25 + inc, hard = left / 10 + inc;
    // With an increment the formulas pass the time left once the clock runs
    // low; a budget beyond the clock loses the game on time.
    int64_t cap = left - int64_t{TIME_RESERVE_MS};
    if (cap < 0) cap = 0;
    SetFlag(time_limit_soft, static_cast<int>(soft < cap ? soft : cap));
    SetFlag(time_limit_hard, static_cast<int>(hard < cap ? hard : cap));
  }
  PrintF(PRINT_ALL, "time left=%d, inc=%d\n", left, inc_seconds);
  PrintF(PRINT_ALL, "soft time limit: %d\n", Relaxed(time_limit_soft));
  PrintF(PRINT_ALL, "hard time limit: %d\n", Relaxed(time_limit_hard));
}

int TimeCheck(SearchStats* stats) {
  stats->nodes_since_check = 0;
  root_nodes.store(stats->nodes + stats->qnodes, std::memory_order_relaxed);
  if (OpenEndedSearch()) return 0;
  int limit = Relaxed(stats->root_fail_low ? time_limit_hard : time_limit_soft);
  return ElapsedSince(stats->start_time) >= limit;
}
