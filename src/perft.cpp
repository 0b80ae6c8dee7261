// Legality filtering in place and the perft tree count.
#include "perft.h"

#include "apply.h"
#include "attack.h"
#include "movegen.h"

int perft_overflow = 0;

namespace {

// Plays the move, asks whether the mover's king is attacked, takes it back.
inline bool IsLegal(Position* pos, const Move* m) {
  if (!ApplyMove(pos, m)) return false;
  int king = pos->player == WHITE ? pos->black_king : pos->white_king;
  bool legal = !Attacked(pos, king, pos->player);
  UndoLastMove(pos);
  return legal;
}

}  // namespace

Move* ExcludeIllegals(Position* pos, Move* first, Move* last) {
  while (first != last) {
    if (IsLegal(pos, first)) {
      first++;
    } else {
      last--;
      first->move = last->move;  // the slot keeps the removed move's score
    }
  }
  return last;
}

Move* GenLegalMoves(Move* list, Position* pos, int noncaptures, int captures) {
  Move* end = GenMoves(list, pos, noncaptures, captures);
  return ExcludeIllegals(pos, list, end);
}

uint64_t Perft(Position* pos, int depth, int ply) {
  if (mptr[ply] >= move_stack + MOVE_STACK_SIZE || ply + 1 >= MAX_PLY) {
    perft_overflow = 1;
    return 0;
  }
  Move* end = GenLegalMoves(mptr[ply], pos, 1, 1);
  mptr[ply + 1] = end;
  if (depth <= 1) return static_cast<uint64_t>(end - mptr[ply]);
  uint64_t count = 0;
  for (Move* m = mptr[ply]; m < end; m++) {
    ApplyMove(pos, m);
    count += Perft(pos, depth - 1, ply + 1);
    UndoLastMove(pos);
  }
  return count;
}
