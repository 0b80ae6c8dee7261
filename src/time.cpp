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

std::atomic<int> time_control[TIME_CONTROL_FIELDS] = {0, 0, 0, 0};
std::atomic<int> time_left{0};
std::atomic<int> time_limit_soft{0};
std::atomic<int> time_limit_hard{0};
std::atomic<int> clock_set{0};
std::atomic<int> untimed_move_ms{0};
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

// A clock without a nearer time control is spread over this many moves; the
// hard budget is this share of it.
constexpr int SUDDEN_DEATH_MOVES = 25;
constexpr int HARD_SHARE = 10;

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

void SetSearchTimes() {
  int fixed = Relaxed(time_control[TC_FIXED_MS]);
  if (fixed < 1 && Relaxed(untimed_move_ms) && !Relaxed(clock_set)) fixed = Relaxed(untimed_move_ms);
  const int left = Relaxed(time_left), inc_ms = Relaxed(time_control[TC_INCREMENT_MS]);
  if (fixed == NO_MOVE_TIME) {
    // The search stops at its first look at the clock.
    SetFlag(time_limit_soft, 0);
    SetFlag(time_limit_hard, 0);
  } else if (fixed >= 1) {
    SetFlag(time_limit_soft, fixed);
    SetFlag(time_limit_hard, fixed);
  } else {
    const int64_t inc = inc_ms;
    int64_t soft = left / SUDDEN_DEATH_MOVES + inc, hard = left / HARD_SHARE + inc;
    // With an increment the formulas pass the time left once the clock runs
    // low; a budget beyond the clock loses the game on time.
    int64_t cap = left - int64_t{TIME_RESERVE_MS};
    if (cap < 0) cap = 0;
    SetFlag(time_limit_soft, static_cast<int>(soft < cap ? soft : cap));
    SetFlag(time_limit_hard, static_cast<int>(hard < cap ? hard : cap));
  }
  PrintF(PRINT_NOT_TO_GUI, "time left=%d, inc=%s\n", left, IncrementText(inc_ms).c_str());
  PrintF(PRINT_NOT_TO_GUI, "soft time limit: %d\n", Relaxed(time_limit_soft));
  PrintF(PRINT_NOT_TO_GUI, "hard time limit: %d\n", Relaxed(time_limit_hard));
}

void SetClockBudget(int left_ms, int inc_ms, int moves_to_go, int reserve_ms) {
  // Sudden death spreads the clock over 25 moves; a nearer time control
  // over the moves left to it.
  const int64_t left = left_ms > 0 ? left_ms : 0, inc = inc_ms > 0 ? inc_ms : 0;
  const int64_t moves = moves_to_go > 0 && moves_to_go < SUDDEN_DEATH_MOVES ? moves_to_go + 1 : SUDDEN_DEATH_MOVES;
  const int64_t soft = left / moves + inc;
  // Near a time control the hard budget may reach twice the soft one, but
  // never half the clock: the moves after it are still to be played.
  int64_t hard = left / HARD_SHARE + inc;
  if (moves < SUDDEN_DEATH_MOVES) hard = std::max(hard, std::min(2 * soft, left / 2 + inc));
  int64_t cap = left - reserve_ms;
  if (cap < 1) cap = 1;
  SetFlag(time_limit_soft, static_cast<int>(soft < cap ? soft : cap));
  SetFlag(time_limit_hard, static_cast<int>(hard < cap ? hard : cap));
  PrintF(PRINT_NOT_TO_GUI, "time left=%d, inc=%d ms, moves to go=%d, reserve=%d\n", left_ms, inc_ms, moves_to_go,
         reserve_ms);
  PrintF(PRINT_NOT_TO_GUI, "soft time limit: %d\n", Relaxed(time_limit_soft));
  PrintF(PRINT_NOT_TO_GUI, "hard time limit: %d\n", Relaxed(time_limit_hard));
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
