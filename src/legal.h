// Legal move lists: pseudo-legal moves less those that leave the mover's king attacked.
#pragma once

#include "globals.h"

// The pseudo-legal moves of pos, less those that leave the mover's king attacked.
Move* GenLegalMoves(Move* list, Position* pos, int noncaptures, int captures);
// 1 when the pseudo-legal move does not leave the mover's king attacked (a trial make and unmake).
int IsLegalMove(Position* pos, const Move* move);
// Removes illegal moves from [first, last) in place; returns the new end.
Move* ExcludeIllegals(Position* pos, Move* first, Move* last);
// The number of moves GenLegalMoves(list, pos, 1, 1) lists, counted without
// listing them; pos is left as that leaves it.
int CountLegalMoves(Position* pos);
