// Legal move lists (pseudo-legal moves filtered by a make, test, unmake) and the perft count.
#pragma once

#include <cstdint>

#include "globals.h"

// The pseudo-legal moves of pos, less those that leave the mover's king attacked.
Move* GenLegalMoves(Move* list, Position* pos, int noncaptures, int captures);
// 1 when the pseudo-legal move does not leave the mover's king attacked (a trial make and unmake).
int IsLegalMove(Position* pos, const Move* move);
// Removes illegal moves from [first, last) in place; returns the new end.
Move* ExcludeIllegals(Position* pos, Move* first, Move* last);
// Number of legal move sequences of length depth (depth <= 1: of legal moves),
// built in move_stack from mptr[ply]. Sets perft_overflow and counts nothing
// more if a list would start beyond the move storage.
uint64_t Perft(Position* pos, int depth, int ply);
extern int perft_overflow;
// Deepest perft the move storage is sure to hold (218 legal moves a ply).
constexpr int MAX_PERFT_DEPTH = MOVE_STACK_SIZE / 218;
