// Consistency checks: a principal variation replayed move by move, and a position recomputed from scratch.
#pragma once

#include "globals.h"

// 1 when every move of line is legal in turn from pos; otherwise 0 with the
// line cut to its legal leading moves. pos is not changed.
int VerifyLine(const Position* pos, Line* line);
// 1 when every derived field of pos (bitboards, sets, kings, key, material)
// matches what its board, side, rights and en-passant square give, every
// castling right has its king and rook at home, and the fifty-move count
// lies between 0 and the number of moves made.
int PositionIsConsistent(const Position* pos);
// Prints "*** ", what was just done and the board, then aborts, unless pos is consistent.
void RequireConsistent(const Position* pos, const char* after);
