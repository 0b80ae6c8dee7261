// Incremental make and unmake: only the bits of the squares a move touches change.
#include "apply.h"

#include "bitmaps.h"
#include "debug.h"
#include "output.h"
#include "position.h"

namespace {

// The same square is set in four bitboards, three of them indexed through rotation maps so that
// files and diagonals lie in adjacent bits. The four must change together.
inline void SetOccupancy(Position* pos, int sq) {
  pos->allpieces |= bm_mask[sq];
  pos->allpieces90 |= bm_mask[rotated90_map[sq]];
  pos->allpieces45 |= bm_mask[rotated45_map[sq]];
  pos->allpieces315 |= bm_mask[rotated315_map[sq]];
}

inline void ClearOccupancy(Position* pos, int sq) {
  pos->allpieces &= ~bm_mask[sq];
  pos->allpieces90 &= ~bm_mask[rotated90_map[sq]];
  pos->allpieces45 &= ~bm_mask[rotated45_map[sq]];
  pos->allpieces315 &= ~bm_mask[rotated315_map[sq]];
}

// Moves a rook between two squares in board, bitboards and occupancy (not the key).
void ShiftRook(Position* pos, int rook, int from, int to) {
  // The XOR below flips both bits, so it is right only when the rook stands on from and to is
  // empty. Undo calls this with the squares swapped.
  uint64_t both = bm_mask[from] | bm_mask[to];
  pos->board[from] = EMPTY;
  pos->board[to] = rook;
  *PieceBoard(pos, rook) ^= both;
  *ColourSet(pos, rook > 0 ? WHITE : BLACK) ^= both;
  ClearOccupancy(pos, from);
  SetOccupancy(pos, to);
}

// Never returns, so the code after a failed check can rely on it, as the use of castle does in
// UndoOtherMove.
[[noreturn]] void FatalUnmake(const char* message) {
  Print(PRINT_NOT_TO_GUI, message);
  ExitProgram(1);
}

}  // namespace

// Expects pos->player to be switched to the opponent already, and the old castling and en passant
// keys to be out of hash_key, since only the new ones are put in at the end.
void ApplyOtherMove(Position* pos, int m) {
  const int from = MoveFrom(m), to = MoveTo(m), type = MovePiece(m);
  const int mover = pos->player ^ 1;
  const int sign = mover == WHITE ? 1 : -1;
  if (m & CAPTURE) {
    pos->fifty = 0;
    // An en passant victim stands one row behind the target: with ep_square 19 and White moving,
    // it is on 27. It is cleared before the mover is written to the target, while the board still
    // shows the victim.
    int victim_sq = (m & EP_CAPTURE) ? (mover == WHITE ? pos->ep_square + 8 : pos->ep_square - 8) : to;
    ClearPiece(pos, victim_sq);
  } else {
    pos->fifty++;
  }

  const int piece = pos->board[from];
  pos->board[to] = piece;
  SetOccupancy(pos, to);
  *ColourSet(pos, mover) |= bm_mask[to];

  switch (type) {
    case PAWN: {
      pos->fifty = 0;
      int last_row = mover == WHITE ? 0 : 7;
      // Every double step sets the square passed over, whether or not a pawn can capture there: 52
      // to 36 gives 44.
      if (to == from - 16 || to == from + 16) {
        pos->ep_square = (from + to) / 2;
      } else {
        pos->ep_square = NO_SQUARE;
        if (Row(to) == last_row) {
          // The promoted piece replaces the pawn just written to the board; the break keeps the
          // pawn's own bit and key from being added on that square.
          AddPiece(pos, sign * MovePromote(m), to);
          break;
        }
      }
      *PieceBoard(pos, piece) |= bm_mask[to];
      pos->hash_key ^= PieceKey(piece, to);
      break;
    }
    case KING: {
      pos->castling_rights &= rights_kept.by_square[from];
      pos->ep_square = NO_SQUARE;
      if (mover == WHITE)
        pos->white_king = to;
      else
        pos->black_king = to;
      pos->hash_key ^= PieceKey(piece, to);
      // A king's two-square step from home is castling, flagged or not.
      const Castling* castle = CastlingTo(to);
      if (castle && from == castle->king_from) {
        int rook = sign * ROOK;
        if (mover == WHITE)
          pos->white_castled = 1;
        else
          pos->black_castled = 1;
        pos->fifty = 0;
        ShiftRook(pos, rook, castle->rook_from, castle->rook_to);
        pos->hash_key ^= PieceKey(rook, castle->rook_from) ^ PieceKey(rook, castle->rook_to);
      }
      break;
    }
    default:
      pos->ep_square = NO_SQUARE;
      *PieceBoard(pos, piece) |= bm_mask[to];
      pos->hash_key ^= PieceKey(piece, to);
      // Balances the material that ClearPiece takes off with the piece on from, leaving the total
      // unchanged.
      if (mover == WHITE)
        pos->white_material += PieceVal(piece);
      else
        pos->black_material += PieceVal(piece);
      break;
  }

  // The cases above added only the arrival. The departure comes last because board[from] still has
  // to name the piece to remove.
  ClearPiece(pos, from);
  pos->hash_key ^= zobrist_cr[pos->castling_rights] ^ zobrist_ep[pos->ep_square];
  if (m & CAPTURE) pos->game_stage = GameStage(pos);
}

void ReportNothingToTakeBack() { Print(PRINT_NOT_TO_GUI, "*** ERROR: nothing to take back.\n"); }

// Expects pos->player to be the side that made the move. The key, castling rights, en passant
// square and fifty count are not touched here, so the caller has to restore them.
void UndoOtherMove(Position* pos, const UndoRecord& r) {
  const int m = r.move;
  const int from = MoveFrom(m), to = MoveTo(m), type = MovePiece(m), promote = MovePromote(m);
  const int side = pos->player;
  const int sign = side == WHITE ? 1 : -1;
  // Taken from the move, not the board, because after a promotion the target holds the new piece
  // instead of the pawn.
  const int piece = sign * type;
  const int last_row = side == WHITE ? 0 : 7;
  const bool promotion = type == PAWN && Row(to) == last_row;

  pos->board[from] = piece;
  SetOccupancy(pos, from);

  uint64_t* own = ColourSet(pos, side);
  *own = (*own | bm_mask[from]) & ~bm_mask[to];
  if (type == KING) {
    if (side == WHITE)
      pos->white_king = from;
    else
      pos->black_king = from;
  } else {
    uint64_t* bb = PieceBoard(pos, piece);
    *bb |= bm_mask[from];
    if (!promotion) *bb &= ~bm_mask[to];
  }

  // After an ordinary capture the target stays occupied, now by the victim, so its occupancy is
  // cleared only for a quiet move.
  if (!(m & CAPTURE)) {
    ClearOccupancy(pos, to);
  } else if (r.captured) {
    int victim = r.captured;
    int victim_type = victim > 0 ? victim : -victim;
    *ColourSet(pos, victim > 0 ? WHITE : BLACK) |= bm_mask[to];
    if (victim_type != KING) *PieceBoard(pos, victim) |= bm_mask[to];
    // Material leaves out pawns and kings, so only the types in between are added back.
    if (victim_type >= BISHOP && victim_type <= QUEEN) {
      if (victim > 0)
        pos->white_material += PieceVal(victim);
      else
        pos->black_material += PieceVal(victim);
    }
  }
  pos->board[to] = r.captured;

  if (m & EP_CAPTURE) {
    // En passant carries the CAPTURE flag too, so the quiet-move branch above did not empty the
    // target; the victim returns one row behind it.
    ClearOccupancy(pos, to);
    int pawn_sq = side == WHITE ? to + 8 : to - 8;
    int pawn = -sign * PAWN;
    pos->board[pawn_sq] = pawn;
    *PieceBoard(pos, pawn) |= bm_mask[pawn_sq];
    *ColourSet(pos, side ^ 1) |= bm_mask[pawn_sq];
    SetOccupancy(pos, pawn_sq);
  } else if (promote) {
    if (promote < BISHOP || promote > QUEEN) FatalUnmake("*** ERROR: Unmake( ) promotion.\n");
    *PieceBoard(pos, sign * promote) &= ~bm_mask[to];
    if (side == WHITE)
      pos->white_material -= PieceVal(promote);
    else
      pos->black_material -= PieceVal(promote);
  } else if (m & CASTLE) {
    const Castling* castle = CastlingTo(to);
    if (!castle) FatalUnmake("*** ERROR: castle in Unmake( )\n");
    if (side == WHITE)
      pos->white_castled = 0;
    else
      pos->black_castled = 0;
    ShiftRook(pos, sign * ROOK, castle->rook_to, castle->rook_from);
  }
  // Worked out afresh from the position, so it must follow the return of the victim.
  if (m & CAPTURE) pos->game_stage = GameStage(pos);
}

// Passes the turn and drops the en passant right. The caller must keep the old ep_square, which
// UndoNullMove needs. If there was none, the two en passant XORs cancel.
void ApplyNullMove(Position* pos) {
  pos->hash_key ^= zobrist_ptm[pos->player];
  pos->player ^= 1;
  pos->hash_key ^= zobrist_ptm[pos->player];
  pos->hash_key ^= zobrist_ep[pos->ep_square];
  pos->ep_square = NO_SQUARE;
  pos->hash_key ^= zobrist_ep[NO_SQUARE];
  CheckPosition(pos, "ApplyNullMove");
}

void UndoNullMove(Position* pos, int ep) {
  pos->ep_square = ep;
  pos->hash_key ^= zobrist_ep[NO_SQUARE] ^ zobrist_ep[ep];
  pos->hash_key ^= zobrist_ptm[pos->player];
  pos->player ^= 1;
  pos->hash_key ^= zobrist_ptm[pos->player];
  CheckPosition(pos, "UndoNullMove");
}
