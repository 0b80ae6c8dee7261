// The perft count: the number of legal move sequences of a given length.
#pragma once

#include <cstdint>

#include "globals.h"

// Number of legal move sequences of length depth (depth <= 1: of legal moves),
// built in move_stack from mptr[ply]. Sets perft_overflow and counts nothing
// more if a list would start beyond the move storage.
uint64_t Perft(Position* pos, int depth, int ply);
extern int perft_overflow;
// Deepest perft the move storage is sure to hold (218 legal moves a ply).
constexpr int MAX_PERFT_DEPTH = MOVE_STACK_SIZE / 218;
