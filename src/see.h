// Static exchange evaluation: the material outcome of a capture sequence on one square.
#pragma once

#include <cstdint>

#include "globals.h"

// Exchange value of the move word for the side that makes it.
int SEE(const Position* pos, int move);
// Gain, never negative, for the side of the piece on sq from taking on to the piece that came from prev.
int SEE_r(const Position* pos, int sq, int to, int prev, uint64_t own, uint64_t other);
int LeastValuable(const Position* pos, uint64_t attackers, int colour);
// The slider of colour that stands behind through, seen from from (x-ray lookup).
uint64_t GetPieceOnRay(const Position* pos, int from, int through, int colour);
uint64_t UpdateAttackers(const Position* pos, uint64_t attackers, int sq, int to);
uint64_t GetAttackers(const Position* pos, int sq, int colour, int xray);
uint64_t GetAttackersN(const Position* pos, int sq, int colour, int xray);
uint64_t GetAttackersS(const Position* pos, int sq, int colour, int xray);
uint64_t GetAttackersE(const Position* pos, int sq, int colour, int xray);
uint64_t GetAttackersW(const Position* pos, int sq, int colour, int xray);
uint64_t GetAttackersNE(const Position* pos, int sq, int colour, int xray);
uint64_t GetAttackersNW(const Position* pos, int sq, int colour, int xray);
uint64_t GetAttackersSE(const Position* pos, int sq, int colour, int xray);
uint64_t GetAttackersSW(const Position* pos, int sq, int colour, int xray);
