// The perft count: the number of legal move sequences of a given length.
#pragma once

#include <cstdint>

#include "globals.h"

// Number of legal move sequences of length depth (depth <= 1: of legal moves),
// built in move_stack from mptr[ply]; the last ply's moves are counted, not
// listed. Sets perft_overflow and counts nothing more if a list would start
// beyond the move storage.
uint64_t Perft(Position* pos, int depth, int ply);
// The same count with the moves of every ply listed, the last ply's too: the
// path the counting of the last ply is checked against.
uint64_t PerftListed(Position* pos, int depth, int ply);
extern int perft_overflow;
// Deepest perft the move storage is sure to hold (218 legal moves a ply).
constexpr int MAX_PERFT_DEPTH = MOVE_STACK_SIZE / 218;
