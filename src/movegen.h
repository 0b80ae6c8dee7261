// Pseudo-legal move generation with ordering scores, in the fixed order the search relies on.
#pragma once

#include "globals.h"

// Each generator writes from list on and returns the end of what it wrote.
Move* GenMoves(Move* list, const Position* pos, int noncaptures, int captures);
Move* GenKnightMoves(Move* list, const Position* pos, int side, int noncaptures, int captures);
Move* GenBishopMoves(Move* list, const Position* pos, int side, int noncaptures, int captures);
Move* GenRookMoves(Move* list, const Position* pos, int side, int noncaptures, int captures);
Move* GenQueenMoves(Move* list, const Position* pos, int side, int noncaptures, int captures);
Move* GenKingMoves(Move* list, const Position* pos, int side, int noncaptures, int captures);
Move* GenWhitePawnMoves(Move* list, const Position* pos, int noncaptures, int captures);
Move* GenBlackPawnMoves(Move* list, const Position* pos, int noncaptures, int captures);
// All pseudo-legal moves of the side to move's men of one type (both kinds),
// for reading and writing moves: quiet moves score 0, the history table is not read.
Move* GenMovesOfType(Move* list, const Position* pos, int type);
// The four promotions of one pawn step: queen, rook, bishop, knight.
Move* GenPromotions(const Position* pos, Move* list, int from, int to, int capture);
