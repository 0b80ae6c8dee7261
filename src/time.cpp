// The clock, the time settings and the budget of a move.
#include "time.h"

#include <chrono>

#include "output.h"

int32_t time_control[4] = {0, 0, 0, 0};
int32_t time_left = 0;
int32_t time_limit_soft = 0;
int32_t time_limit_hard = 0;

int MilliTimer() {
  // A monotonic clock: differences stay right when the wall clock is set.
  auto now = std::chrono::steady_clock::now().time_since_epoch();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
  return static_cast<int>(static_cast<uint32_t>(ms));
}

void SetSearchTimes() {
  if (time_control[3] >= 1) {
    time_limit_soft = time_limit_hard = time_control[3];
  } else {
    int64_t inc = time_control[2] * int64_t{1000};
    int64_t soft = time_left / 25 + inc, hard = time_left / 10 + inc;
    // With an increment the formulas pass the time left once the clock runs
    // low; a budget beyond the clock loses the game on time.
    int64_t cap = time_left - int64_t{TIME_RESERVE_MS};
    if (cap < 0) cap = 0;
    time_limit_soft = static_cast<int32_t>(soft < cap ? soft : cap);
    time_limit_hard = static_cast<int32_t>(hard < cap ? hard : cap);
  }
  PrintF(0, "time left=%d, inc=%d\n", time_left, time_control[2]);
  PrintF(0, "soft time limit: %d\n", time_limit_soft);
  PrintF(0, "hard time limit: %d\n", time_limit_hard);
}

int TimeCheck(SearchStats* stats) {
  stats->nodes_since_check = 0;
  int limit = stats->root_fail_low ? time_limit_hard : time_limit_soft;
  return ElapsedSince(stats->start_time) >= limit;
}
