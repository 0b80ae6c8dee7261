// Draw detection over the key history of the undo stack and the material on the board.
#include "draw.h"

#include "bitmaps.h"
#include "position.h"

// The window holds every position since the last capture or pawn move, both
// sides to move; fifty never exceeds move_index, so it starts at record 0 or later.
int IsRepeated(const Position* pos) {
  const UndoRecord* records = UndoRecords(pos);
  int count = 0;
  for (int i = pos->move_index - pos->fifty; i < pos->move_index; i++)
    if (records[i].hash_key == pos->hash_key) count++;
  return count;
}

int IsDraw(const Position* pos) {
  const UndoRecord* records = UndoRecords(pos);
  for (int i = pos->move_index - pos->fifty; i < pos->move_index; i++)
    if (records[i].hash_key == pos->hash_key) return 1;
  if (pos->fifty > 99) return 1;
  if (pos->white_pawns | pos->black_pawns) return 0;
  // With no pawns left, one minor piece a side at most cannot mate.
  if (pos->white_material > PieceVal(ROOK) - 1 || pos->black_material > PieceVal(ROOK) - 1) return 0;
  return 1;
}

int IsLackOfMaterial(const Position* pos) {
  if (pos->white_pawns | pos->black_pawns | pos->white_rooks | pos->black_rooks | pos->white_queens |
      pos->black_queens)
    return 0;
  return GetNumBitsFast(pos->white_bishops | pos->white_knights) <= 1 &&
         GetNumBitsFast(pos->black_bishops | pos->black_knights) <= 1;
}
