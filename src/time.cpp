// The clock, the time settings and the budget of a move.
#include "time.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <string>

#include "output.h"
#include "report.h"
#include "utils.h"

std::atomic<int> time_control[TIME_CONTROL_FIELDS] = {0, 0, 0};
std::atomic<int> time_left{0};
std::atomic<int> time_limit_soft{0};
std::atomic<int> time_limit_hard{0};
std::atomic<int> clock_set{0};
std::atomic<int> gui_plays{0};
std::atomic<uint64_t> root_nodes{0};
std::atomic<uint64_t> node_limit{0};
std::atomic<uint64_t> helper_nodes[MAX_THREADS] = {};

uint64_t HelperNodes() {
  uint64_t sum = 0;
  // Every slot: the thread count may change while a search runs, and the
  // slots of helpers not searching read 0.
  for (int i = 1; i < MAX_THREADS; i++) sum += helper_nodes[i].load(std::memory_order_relaxed);
  return sum;
}

int MilliTimer() {
  // A monotonic clock: differences stay right when the wall clock is set.
  auto now = std::chrono::steady_clock::now().time_since_epoch();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
  return static_cast<int>(static_cast<uint32_t>(ms));
}

namespace {

constexpr int64_t MS_PER_SECOND = 1000;
constexpr int64_t MS_PER_MINUTE = 60 * MS_PER_SECOND;
// Digits past these are passed over: a whole part this long passes the int
// range of milliseconds already, a fraction of six digits is far below one.
constexpr int MAX_WHOLE_DIGITS = 12;
constexpr int64_t MAX_FRACTION_SCALE = 1000000;

// Milliseconds of the unsigned decimal number at *p counted in units of
// unit_ms (digits, then a point and digits); *p is left after it.
int64_t DecimalMs(const char** p, int64_t unit_ms) {
  int64_t whole = 0, fraction = 0, scale = 1;
  for (int n = 0; IsDigit(**p); ++*p)
    if (n++ < MAX_WHOLE_DIGITS) whole = whole * 10 + (**p - '0');
  if (**p == '.')
    for (++*p; IsDigit(**p); ++*p)
      if (scale < MAX_FRACTION_SCALE) {
        fraction = fraction * 10 + (**p - '0');
        scale *= 10;
      }
  return whole * unit_ms + fraction * unit_ms / scale;
}

int ClampMs(int64_t ms) { return static_cast<int>(std::clamp<int64_t>(ms, INT_MIN, INT_MAX)); }

// A sign, then the number: negative when the sign is a minus.
int64_t SignedMs(const char** p, int64_t unit_ms) {
  const bool negative = **p == '-';
  if (**p == '-' || **p == '+') ++*p;
  const int64_t ms = DecimalMs(p, unit_ms);
  return negative ? -ms : ms;
}

}  // namespace

int LevelBaseMs(const char* text) {
  const bool negative = *text == '-';
  int64_t ms = SignedMs(&text, MS_PER_MINUTE);
  if (*text == ':') {
    ++text;
    const int64_t seconds = DecimalMs(&text, MS_PER_SECOND);
    ms += negative ? -seconds : seconds;
  }
  return ClampMs(ms);
}

int LevelIncrementMs(const char* text) { return ClampMs(SignedMs(&text, MS_PER_SECOND)); }

std::string IncrementText(int inc_ms) {
  const int64_t ms = inc_ms, size = ms < 0 ? -ms : ms;
  char text[32];
  std::snprintf(text, sizeof text, "%s%lld.%03d", ms < 0 ? "-" : "", static_cast<long long>(size / MS_PER_SECOND),
                static_cast<int>(size % MS_PER_SECOND));
  // The fraction without its trailing zeros, and without its point when whole.
  std::string shown = text;
  while (shown.back() == '0') shown.pop_back();
  if (shown.back() == '.') shown.pop_back();
  return shown;
}

namespace {

void SetRunningBudget(const ClockBudget& budget) {
  SetFlag(time_limit_soft, budget.soft_ms);
  SetFlag(time_limit_hard, budget.hard_ms);
}

void PrintLimits(const ClockBudget& budget) {
  PrintF(PRINT_NOT_TO_GUI, "soft time limit: %d\n", budget.soft_ms);
  PrintF(PRINT_NOT_TO_GUI, "hard time limit: %d\n", budget.hard_ms);
}

}  // namespace

ClockBudget SetSearchTimes() {
  const XBoardClock clock = {Relaxed(time_control[TC_FIXED_MS]), Relaxed(time_left),
                             Relaxed(time_control[TC_INCREMENT_MS]), Relaxed(gui_plays), Relaxed(clock_set)};
  const ClockBudget budget = XBoardBudget(clock);
  SetRunningBudget(budget);
  PrintF(PRINT_NOT_TO_GUI, "time left=%d, inc=%s\n", clock.left_ms, IncrementText(clock.inc_ms).c_str());
  PrintLimits(budget);
  return budget;
}

ClockBudget SetUciBudget(const UciClock& clock) {
  const ClockBudget budget = UciBudget(clock);
  SetRunningBudget(budget);
  switch (UciRuleOf(clock)) {
    case UCI_NO_TIME: Print(PRINT_NOT_TO_GUI, "no time for the move: limit 0 ms\n"); break;
    case UCI_MOVE_TIME:
      PrintF(PRINT_NOT_TO_GUI, "move time %d ms: limit %d ms\n", clock.movetime, budget.soft_ms);
      break;
    case UCI_CLOCK:
      PrintF(PRINT_NOT_TO_GUI, "time left=%d, inc=%d ms, moves to go=%d, reserve=%d\n", clock.left_ms, clock.inc_ms,
             clock.movestogo, clock.overhead_ms);
      PrintLimits(budget);
      break;
    case UCI_NO_CLOCK: break;
  }
  return budget;
}

int TimeCheck(SearchStats* stats) {
  stats->nodes_since_check = 0;
  const uint64_t own = stats->nodes + stats->qnodes;
  if (helper_index) {
    helper_nodes[helper_index].store(own, std::memory_order_relaxed);
    return 0;
  }
  const uint64_t nodes = own + HelperNodes();
  root_nodes.store(nodes, std::memory_order_relaxed);
  const uint64_t most = node_limit.load(std::memory_order_relaxed);
  if (most && nodes >= most) return 1;
  const bool timed = !OpenEndedSearch();
  const auto progress = Reporter().progress;
  if (!timed && !progress) return 0;
  const int ms = ElapsedSince(stats->start_time);
  if (progress) progress(stats, nodes, ms);
  return timed && ms >= Relaxed(stats->root_fail_low ? time_limit_hard : time_limit_soft);
}
