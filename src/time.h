// The millisecond clock and the clock settings the interface sends.
#pragma once

#include <cstdint>

// Moves per period, base minutes, increment seconds, fixed ms per move (0 = none).
extern int32_t time_control[4];
extern int32_t time_left;
extern int32_t time_limit_soft;
extern int32_t time_limit_hard;

// Milliseconds of a monotonic clock, wrapped to 32 bits: only differences count.
int MilliTimer();
