// The static evaluation: the term functions, their sum for the side to move, and the material count.
#pragma once

#include "globals.h"

// Non-pawn material of both sides in the initial position; pawn placement and
// king safety are faded by the material left on the board against it.
constexpr int MATERIAL_SCALE = 7600;

// The full evaluation for the side to move. The window is accepted for the
// callers' sake but never cuts the evaluation short.
int Eval(Position* position, int alpha, int beta);
// Material balance (pieces and pawns) for the side to move.
int EvalMaterial(Position* position);

// Term functions, each White minus Black.
int EvalPawns(Position* position);
int EvalKnights(Position* position);
int EvalBishops(Position* position);
int EvalRooks(Position* position);
int EvalQueens(Position* position);
int EvalKings(Position* position);
int EvalDevelopment(Position* position);
// Unscaled; Eval counts KingSafetyShare of it in the opening and middlegame.
int EvalKingSafety(Position* position);

// Squares a bishop (queen) on sq attacks that do not hold a man of side
// (WHITE masks out White's men, any other value Black's).
int BishopMobility(Position* position, int sq, int side);
int QueenMobility(Position* position, int sq, int side);

// The part of a king-safety sum that counts with this much non-pawn material
// on the board: product first, truncated toward zero.
constexpr int KingSafetyShare(int king_safety, int material) { return king_safety * material / MATERIAL_SCALE; }
