// Attack detection: the cheap single-AND tests first, then the slider lines.
#include "attack.h"

#include "bitmaps.h"

// Finds whether a side attacks a square by looking outward from that square: the reach of each
// kind of man from there is ANDed with the side's men of that kind. Attacked chains these tests
// and stops at the first hit. EvasionTargets gathers checkers with the same reverse lookups, then
// works out where a check can be met.
int AttackedByKnight(const Position* pos, int sq, int side) {
  return (knight_map[sq] & (side == WHITE ? pos->white_knights : pos->black_knights)) != 0;
}

int AttackedByKing(const Position* pos, int sq, int side) {
  return (king_map[sq] & bm_mask[side == WHITE ? pos->white_king : pos->black_king]) != 0;
}

// The tables are crossed on purpose: a white pawn attacks sq from exactly the squares that a black
// pawn standing on sq would attack.
int AttackedByPawn(const Position* pos, int sq, int side) {
  if (side == WHITE) return (pawn_attacks_b[sq] & pos->white_pawns) != 0;
  return (pawn_attacks_w[sq] & pos->black_pawns) != 0;
}

// The rotated-bitboard lookups give the first man on each ray, exactly what a
// square-by-square walk finds, at the cost of two table reads.
int AttackedByBishopOrQueen(const Position* pos, int sq, int side) {
  uint64_t sliders = side == WHITE ? pos->white_bishops | pos->white_queens : pos->black_bishops | pos->black_queens;
  return (sliders & GenBishopMap(pos, sq)) != 0;
}

int AttackedByRookOrQueen(const Position* pos, int sq, int side) {
  uint64_t sliders = side == WHITE ? pos->white_rooks | pos->white_queens : pos->black_rooks | pos->black_queens;
  return (sliders & GenRookMap(pos, sq)) != 0;
}

int Attacked(const Position* pos, int sq, int side) {
  return AttackedByKnight(pos, sq, side) || AttackedByKing(pos, sq, side) || AttackedByPawn(pos, sq, side) ||
         AttackedByBishopOrQueen(pos, sq, side) || AttackedByRookOrQueen(pos, sq, side);
}

// Returns the attackers as a set; any nonzero side picks white.
uint64_t GetAttackersKnights(const Position* pos, int sq, int side) {
  return knight_map[sq] & (side ? pos->white_knights : pos->black_knights);
}

uint64_t EvasionTargets(const Position* pos) {
  const bool white = pos->player == WHITE;
  const int king = white ? pos->white_king : pos->black_king;
  const uint64_t queens = white ? pos->black_queens : pos->white_queens;
  const uint64_t checkers =
      (knight_map[king] & (white ? pos->black_knights : pos->white_knights)) |
      (white ? pawn_attacks_w[king] & pos->black_pawns : pawn_attacks_b[king] & pos->white_pawns) |
      (GenRookMap(pos, king) & ((white ? pos->black_rooks : pos->white_rooks) | queens)) |
      (GenBishopMap(pos, king) & ((white ? pos->black_bishops : pos->white_bishops) | queens));
  // Clearing the lowest bit leaves something only if two or more men give check, so exactly one
  // bit reaches the scan below.
  if (!checkers || (checkers & (checkers - 1))) return 0;
  const int checker = __builtin_ctzll(checkers);
  const int dir = Direction(king, checker);
  // A checker on no shared line is a knight, which cannot be blocked.
  if (dir == NO_DIRECTION) return checkers;
  // King on 60, rook on 36: the ray 52, 44, 36, 28, 20, 12, 4 loses the part beyond the rook,
  // leaving 52, 44, 36.
  return checkers | (to_boundary[king][dir] & ~to_boundary[checker][dir]);
}
