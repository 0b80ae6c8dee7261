// Attack detection: the cheap single-AND tests first, then the eight rays walked on the mailbox.
#include "attack.h"

#include "bitmaps.h"

namespace {

// Walks the rays of one step table from sq; 1 when the first man met on some
// ray is one of the two codes given.
inline int RayHits(const Position* pos, int sq, const int* off, const int* moff, int a, int b) {
  int base = matrix_ind[sq];
  for (int dir = 0; dir < 4; dir++) {
    int mi = base, s = sq;
    for (int step = 0; step < 7; step++) {
      mi += moff[dir];
      if (matrix[mi]) break;
      s += off[dir];
      int piece = pos->board[s];
      if (piece) {
        if (piece == a || piece == b) return 1;
        break;
      }
    }
  }
  return 0;
}

}  // namespace

int AttackedByKnight(const Position* pos, int sq, int side) {
  return (knight_map[sq] & (side == WHITE ? pos->white_knights : pos->black_knights)) != 0;
}

int AttackedByKing(const Position* pos, int sq, int side) {
  return (king_map[sq] & bm_mask[side == WHITE ? pos->white_king : pos->black_king]) != 0;
}

int AttackedByPawn(const Position* pos, int sq, int side) {
  if (side == WHITE) return (pawn_attacks_b[sq] & pos->white_pawns) != 0;
  return (pawn_attacks_w[sq] & pos->black_pawns) != 0;
}

int AttackedByBishopOrQueen(const Position* pos, int sq, int side) {
  int sign = side == WHITE ? 1 : -1;
  return RayHits(pos, sq, bishop_off, bishop_moff, sign * BISHOP, sign * QUEEN);
}

int AttackedByRookOrQueen(const Position* pos, int sq, int side) {
  int sign = side == WHITE ? 1 : -1;
  return RayHits(pos, sq, rook_off, rook_moff, sign * ROOK, sign * QUEEN);
}

int Attacked(const Position* pos, int sq, int side) {
  return AttackedByKnight(pos, sq, side) || AttackedByKing(pos, sq, side) || AttackedByPawn(pos, sq, side) ||
         AttackedByBishopOrQueen(pos, sq, side) || AttackedByRookOrQueen(pos, sq, side);
}

uint64_t GetAttackersKnights(const Position* pos, int sq, int side) {
  return knight_map[sq] & (side ? pos->white_knights : pos->black_knights);
}
