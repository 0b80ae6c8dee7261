// Draw detection over the key history of the undo records and the material on the board.
#include "draw.h"

#include "bitmaps.h"
#include "position.h"

// The window holds every position since the last capture or pawn move, both
// sides to move, at most MAX_LOOKBACK of them; fifty never exceeds
// move_index, so it starts at record 0 or later.
int IsRepeated(const Position* pos) {
  int count = 0;
  const int back = pos->fifty < MAX_LOOKBACK ? pos->fifty : MAX_LOOKBACK;
  for (int i = pos->move_index - back; i < pos->move_index; i++)
    if (UndoAt(i).hash_key == pos->hash_key) count++;
  return count;
}

// Past 99 reversible plies the rule decides before any repetition is looked
// for, which leaves the result as it is and keeps the window short.
int IsDraw(const Position* pos) {
  if (pos->fifty > 99) return 1;
  for (int i = pos->move_index - pos->fifty; i < pos->move_index; i++)
    if (UndoAt(i).hash_key == pos->hash_key) return 1;
  if (pos->white_pawns | pos->black_pawns) return 0;
  // With no pawns left, one minor piece a side at most cannot mate.
  if (pos->white_material > PieceVal(ROOK) - 1 || pos->black_material > PieceVal(ROOK) - 1) return 0;
  return 1;
}

namespace {

// a8, c8, ..., b7, ...: the squares of a8's colour.
constexpr uint64_t LIGHT_SQUARES = 0xAA55AA55AA55AA55ULL;

}  // namespace

// A claim the rules reject loses the game: a minor piece each can still be
// mated (the king boxed in by its own man), except bishops on squares of one
// colour, so only those and a lone minor piece are claimed.
int IsLackOfMaterial(const Position* pos) {
  if (pos->white_pawns | pos->black_pawns | pos->white_rooks | pos->black_rooks | pos->white_queens | pos->black_queens)
    return 0;
  const int white_minors = GetNumBitsFast(pos->white_bishops | pos->white_knights);
  const int black_minors = GetNumBitsFast(pos->black_bishops | pos->black_knights);
  if (white_minors + black_minors <= 1) return 1;
  if (white_minors != 1 || black_minors != 1 || !pos->white_bishops || !pos->black_bishops) return 0;
  return !(pos->white_bishops & LIGHT_SQUARES) == !(pos->black_bishops & LIGHT_SQUARES);
}
