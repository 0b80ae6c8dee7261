// Is a square attacked by a side: knights, king and pawns first, then the slider lines.
#pragma once

#include <cstdint>

#include "globals.h"

int AttackedByKnight(const Position* pos, int sq, int side);
int AttackedByKing(const Position* pos, int sq, int side);
int AttackedByPawn(const Position* pos, int sq, int side);
int AttackedByBishopOrQueen(const Position* pos, int sq, int side);
int AttackedByRookOrQueen(const Position* pos, int sq, int side);
// 1 when some man of side (1 white, anything else black) attacks sq.
int Attacked(const Position* pos, int sq, int side);
uint64_t GetAttackersKnights(const Position* pos, int sq, int side);
// The squares where a man other than the king can end a check on the side to
// move: the checking man and the squares between it and the king. Empty under
// a double check, which only a king move ends.
uint64_t EvasionTargets(const Position* pos);
