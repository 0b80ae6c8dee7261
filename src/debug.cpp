// Recomputing a position's derived fields from scratch to catch drift.
#include "debug.h"

#include <cstdlib>

#include "output.h"
#include "position.h"

// Rebuilds a second position from the board, side, rights and en-passant square, then compares its
// derived fields with the stored ones. The first mismatch returns 0, which RequireConsistent turns
// into a message, a board and an abort.
int PositionIsConsistent(const Position* pos) {
  for (const Castling& c : castlings)
    if ((pos->castling_rights & c.right) && !CastlingMenAtHome(pos, c)) return 0;
  // IsDraw starts at undo record move_index - fifty: with fifty 5 and move_index 3 that would be
  // record -2.
  if (pos->fifty < 0 || pos->fifty > pos->move_index) return 0;
  Position fresh{};
  for (int sq = 0; sq < 64; sq++) {
    int piece = pos->board[sq];
    fresh.board[sq] = piece;
    if (piece == KING) fresh.white_king = sq;
    if (piece == -KING) fresh.black_king = sq;
    // Kings are left out because they are kept as squares, not among the ten bitboards compared
    // below.
    if (piece && piece != KING && piece != -KING) *PieceBoard(&fresh, piece) |= 1ULL << sq;
  }
  fresh.player = pos->player;
  fresh.castling_rights = pos->castling_rights;
  fresh.ep_square = pos->ep_square;
  ComputeAllPieceBitmaps(&fresh);
  ComputeHashKey(&fresh);
  ComputeMaterial(&fresh);
  // Reads the ten piece bitboards as one run, so Position must keep them adjacent with white_pawns
  // first.
  const uint64_t* a = &pos->white_pawns;
  const uint64_t* b = &fresh.white_pawns;
  for (int i = 0; i < 10; i++)
    if (a[i] != b[i]) return 0;
  return pos->white_pieces == fresh.white_pieces && pos->black_pieces == fresh.black_pieces &&
         pos->allpieces == fresh.allpieces && pos->allpieces90 == fresh.allpieces90 &&
         pos->allpieces45 == fresh.allpieces45 && pos->allpieces315 == fresh.allpieces315 &&
         pos->white_king == fresh.white_king && pos->black_king == fresh.black_king &&
         pos->hash_key == fresh.hash_key && pos->white_material == fresh.white_material &&
         pos->black_material == fresh.black_material;
}

void RequireConsistent(const Position* pos, const char* after) {
  if (PositionIsConsistent(pos)) return;
  PrintF(PRINT_NOT_TO_GUI, "*** ERROR: inconsistent position after %s\n", after);
  DrawBoard(pos);
  // Abort rather than exit: a debugger or core file then shows the caller.
  std::abort();
}
