// The consistency check of a position: its derived fields recomputed from scratch.
#pragma once

#include "globals.h"

// 1 when every derived field of pos (bitboards, sets, kings, key, material)
// matches what its board, side, rights and en-passant square give, every
// castling right has its king and rook at home, and the fifty-move count
// lies between 0 and the number of moves made.
int PositionIsConsistent(const Position* pos);
// Prints "*** ", what was just done and the board, then aborts, unless pos is consistent.
void RequireConsistent(const Position* pos, const char* after);
