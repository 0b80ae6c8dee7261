// Making and taking back moves and null moves, incrementally, with the undo stack as key history.
#pragma once

#include "globals.h"

// Plays the move word of *move (pseudo-legal for the side to move). Returns 1,
// or 0 without touching pos when the undo stack is full.
int ApplyMove(Position* pos, const Move* move);
// Takes back the move recorded at undo[move_index - 1].
void UndoLastMove(Position* pos);
void ApplyNullMove(Position* pos);
void UndoNullMove(Position* pos, int ep);
