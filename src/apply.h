// Making and taking back moves and null moves, incrementally, with the undo records as key history.
#pragma once

#include "globals.h"

// Plays the move word of *move (pseudo-legal for the side to move), its
// record written at UndoAt(move_index).
void ApplyMove(Position* pos, const Move* move);
// Takes back the move recorded at UndoAt(move_index - 1).
void UndoLastMove(Position* pos);
void ApplyNullMove(Position* pos);
void UndoNullMove(Position* pos, int ep);
