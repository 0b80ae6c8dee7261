// Draws by repetition, by the fifty-move rule and by lack of mating material.
#pragma once

#include "globals.h"

// How often the current position stood before since the last irreversible move.
int IsRepeated(const Position* pos);
// The search's draw test: one earlier occurrence, fifty moves, or too little material.
int IsDraw(const Position* pos);
// The game-result test: no pawns, rooks or queens, and at most one minor piece a side.
int IsLackOfMaterial(const Position* pos);
