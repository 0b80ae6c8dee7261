// Legal move lists: pseudo-legal moves less those that leave the mover's king attacked.
#pragma once

#include <cstdint>

#include "bitmaps.h"
#include "globals.h"

// What decides the legality of every pseudo-legal move of one position, found
// once for its side to move.
struct KingSafety {
  int king;
  int checked;
  // Where a man other than the king ends the check: the checker and the
  // squares between; empty under a double check. Read only when checked.
  uint64_t evasions;
  // Own men that alone stand between the king and an enemy slider of the line's kind.
  uint64_t pinned;
  // The occupancy and its three rotated copies with the king lifted off its
  // square, against which a king step is judged.
  uint64_t lifted, lifted90, lifted45, lifted315;
};
KingSafety FindKingSafety(const Position* pos);
// 1 when no enemy man attacks to once the king has left its square.
int KingStepIsSafe(const Position* pos, const KingSafety& safety, int to);
// 1 when the king's square after a castling generated here is not attacked.
int CastlingLandsSafe(const Position* pos, int king_to);
// The verdict on a move of a man other than the king that is not an
// en-passant capture, the same as a trial make and unmake gives: in check it
// must end the check, and a pinned man can do that never (it would leave its
// line); outside check a pinned man stays on the line from the king.
inline int ManMoveIsLegal(const KingSafety& safety, int from, int to) {
  const bool pinned = (safety.pinned & bm_mask[from]) != 0;
  if (safety.checked) return !pinned && (safety.evasions & bm_mask[to]);
  return !pinned || (to_boundary[safety.king][Direction(safety.king, from)] & bm_mask[to]);
}
// The pseudo-legal moves of pos, less those that leave the mover's king attacked.
Move* GenLegalMoves(Move* list, Position* pos, int noncaptures, int captures);
// 1 when the pseudo-legal move does not leave the mover's king attacked (a trial make and unmake).
int IsLegalMove(Position* pos, const Move* move);
// Removes illegal moves from [first, last) in place; returns the new end.
Move* ExcludeIllegals(Position* pos, Move* first, Move* last);
// The number of moves GenLegalMoves(list, pos, 1, 1) lists, counted without
// listing them; pos is left as that leaves it.
int CountLegalMoves(Position* pos);
