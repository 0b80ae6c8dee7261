// The clock and the time settings; the budget of a move is computed from these.
#include "time.h"

#include <chrono>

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
