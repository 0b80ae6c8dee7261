// The perft tree count over legal move lists, its last ply counted without a list.
#include "perft.h"

#include "apply.h"
#include "legal.h"

// Walks the legal move tree by playing and undoing moves on one position; the caller sets
// mptr[ply] and clears perft_overflow, which is only ever set here.
int perft_overflow = 0;

namespace {

template <bool CountLastPly>
uint64_t PerftTree(Position* pos, int depth, int ply) {
  // Checks only where the list starts, not its length; the ply bound keeps the write to mptr[ply +
  // 1] in range.
  if (mptr[ply] >= move_stack + MOVE_STACK_SIZE || ply + 1 >= MAX_PLY) {
    perft_overflow = 1;
    return 0;
  }
  if (CountLastPly && depth <= 1) return static_cast<uint64_t>(CountLegalMoves(pos));
  Move* end = GenLegalMoves(mptr[ply], pos, 1, 1);
  // The next ply's list starts where this one ends, so deeper calls leave the moves still to be
  // played intact.
  mptr[ply + 1] = end;
  if (depth <= 1) return static_cast<uint64_t>(end - mptr[ply]);
  uint64_t count = 0;
  for (Move* m = mptr[ply]; m < end; m++) {
    ApplyMove(pos, m);
    count += PerftTree<CountLastPly>(pos, depth - 1, ply + 1);
    UndoLastMove(pos);
  }
  return count;
}

}  // namespace

uint64_t Perft(Position* pos, int depth, int ply) { return PerftTree<true>(pos, depth, ply); }

uint64_t PerftListed(Position* pos, int depth, int ply) { return PerftTree<false>(pos, depth, ply); }
