// The perft tree count over legal move lists.
#include "perft.h"

#include "apply.h"
#include "legal.h"

int perft_overflow = 0;

uint64_t Perft(Position* pos, int depth, int ply) {
  if (mptr[ply] >= move_stack + MOVE_STACK_SIZE || ply + 1 >= MAX_PLY) {
    perft_overflow = 1;
    return 0;
  }
  Move* end = GenLegalMoves(mptr[ply], pos, 1, 1);
  // The next ply's list starts where this one ends, so deeper calls do not overwrite moves still
  // to be played here.
  mptr[ply + 1] = end;
  // The last ply is counted by list length, without playing its moves.
  if (depth <= 1) return static_cast<uint64_t>(end - mptr[ply]);
  uint64_t count = 0;
  for (Move* m = mptr[ply]; m < end; m++) {
    ApplyMove(pos, m);
    count += Perft(pos, depth - 1, ply + 1);
    UndoLastMove(pos);
  }
  return count;
}
