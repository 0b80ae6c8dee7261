// The legal-move filter: a trial make and unmake, with pinned men and check evasions judged without one.
#include "legal.h"

#include "apply.h"
#include "attack.h"
#include "bitmaps.h"
#include "movegen.h"
#include "position.h"

int IsLegalMove(Position* pos, const Move* m) {
  ApplyMove(pos, m);
  int king = pos->player == WHITE ? pos->black_king : pos->white_king;
  int legal = !Attacked(pos, king, pos->player);
  UndoLastMove(pos);
  return legal;
}

namespace {

// The own man that stands first on the ray from the king when an enemy slider
// of the ray's kind (or a queen) stands right behind it; 0 when there is none.
uint64_t PinnedOnRay(const Position* pos, int king, int off, int moff, int slider, int sign) {
  int mi = matrix_ind[king], sq = king, shield = -1;
  for (int step = 0; step < 7; step++) {
    mi += moff;
    if (matrix[mi]) return 0;
    sq += off;
    int piece = pos->board[sq];
    if (!piece) continue;
    if (shield >= 0) return (piece == -sign * slider || piece == -sign * QUEEN) ? bm_mask[shield] : 0;
    if (piece * sign < 0) return 0;
    shield = sq;
  }
  return 0;
}

// Own men pinned against their king by an enemy slider.
uint64_t PinnedPieces(const Position* pos, int king, int side) {
  int sign = side == WHITE ? 1 : -1;
  uint64_t pinned = 0;
  for (int dir = 0; dir < 4; dir++) {
    pinned |= PinnedOnRay(pos, king, bishop_off[dir], bishop_moff[dir], BISHOP, sign);
    pinned |= PinnedOnRay(pos, king, rook_off[dir], rook_moff[dir], ROOK, sign);
  }
  return pinned;
}

}  // namespace

Move* ExcludeIllegals(Position* pos, Move* first, Move* last) {
  // Outside check, a move of a man that is neither the king nor pinned, and no
  // en-passant capture, cannot expose the king: it is legal without a trial.
  int side = pos->player;
  int king = side == WHITE ? pos->white_king : pos->black_king;
  bool checked = Attacked(pos, king, side ^ 1);
  uint64_t pinned = checked ? 0 : PinnedPieces(pos, king, side);
  // In check, a man that neither takes the checker nor steps between cannot be legal.
  uint64_t targets = checked ? EvasionTargets(pos) : 0;
  // A capture tried and taken back leaves the stage as GameStage gives it;
  // moves judged without a trial must leave it the same way.
  bool capture_seen = false;
  while (first != last) {
    int m = first->move;
    capture_seen |= (m & CAPTURE) != 0;
    bool surely_legal = !checked && MovePiece(m) != KING && !(m & EP_CAPTURE) && !(pinned & bm_mask[MoveFrom(m)]);
    bool surely_illegal = checked && MovePiece(m) != KING && !(m & EP_CAPTURE) && !(targets & bm_mask[MoveTo(m)]);
    if (surely_legal || (!surely_illegal && IsLegalMove(pos, first))) {
      first++;
    } else {
      last--;
      first->move = last->move;  // the slot keeps the removed move's score
    }
  }
  if (capture_seen) pos->game_stage = GameStage(pos);
  return last;
}

Move* GenLegalMoves(Move* list, Position* pos, int noncaptures, int captures) {
  Move* end = GenMoves(list, pos, noncaptures, captures);
  return ExcludeIllegals(pos, list, end);
}
