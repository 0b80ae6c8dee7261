// Making and taking back moves and null moves, incrementally, with the undo records as key history.
#pragma once

#include "bitmaps.h"
#include "debug.h"
#include "globals.h"
#include "position.h"

// Checked builds recompute the position after every change made here; in
// other builds this is empty and inlined away.
inline void CheckPosition([[maybe_unused]] const Position* pos, [[maybe_unused]] const char* after) {
#ifdef VANTREL_CHECKS
  RequireConsistent(pos, after);
#endif
}

// The most common moves by far: a pawn, bishop, knight, rook or queen moving
// to an empty square or taking a man other than the king, with no promotion
// or en passant. They change two squares and nothing else, so they skip the
// general path's steps, and they are made in line in the search's loops.
inline bool IsPlainMove(int m, int victim) {
  int type = MovePiece(m);
  if (type < PAWN || type > QUEEN || (m & EP_CAPTURE) || MovePromote(m)) return false;
  if (type == PAWN && (Row(MoveTo(m)) == 0 || Row(MoveTo(m)) == 7)) return false;
  if (!(m & CAPTURE)) return victim == EMPTY;
  return victim != EMPTY && victim != KING && victim != -KING;
}

inline uint64_t* ColourSet(Position* pos, int side) { return side == WHITE ? &pos->white_pieces : &pos->black_pieces; }
inline int32_t* Material(Position* pos, int piece) { return piece > 0 ? &pos->white_material : &pos->black_material; }

// key already has the side, the old rights and the old en-passant square taken out.
inline void ApplyPlainMove(Position* pos, int m, uint64_t key) {
  const int from = MoveFrom(m), to = MoveTo(m);
  const int piece = pos->board[from];
  const uint64_t both = bm_mask[from] | bm_mask[to];
  // A rook leaving home or taken at home ends the right that needs it; any
  // other man on those squares means the right is gone already.
  int rights = pos->castling_rights & rights_kept.by_square[from];
  key ^= PieceKey(piece, from) ^ PieceKey(piece, to);
  *PieceBoard(pos, piece) ^= both;
  *ColourSet(pos, piece > 0 ? WHITE : BLACK) ^= both;
  if (m & CAPTURE) {
    const int victim = pos->board[to];
    key ^= PieceKey(victim, to);
    *ColourSet(pos, victim > 0 ? WHITE : BLACK) &= ~bm_mask[to];
    *PieceBoard(pos, victim) &= ~bm_mask[to];
    if (victim != PAWN && victim != -PAWN) *Material(pos, victim) -= PieceVal(victim);
    if (victim == ROOK || victim == -ROOK) rights &= rights_kept.by_square[to];
    FlipOccupancy(pos, from);
    pos->fifty = 0;
  } else {
    FlipOccupancy(pos, from);
    FlipOccupancy(pos, to);
    pos->fifty++;
  }
  pos->board[to] = piece;
  pos->board[from] = EMPTY;
  int ep = NO_SQUARE;
  if (piece == PAWN || piece == -PAWN) {
    pos->fifty = 0;
    if (to == from - 16 || to == from + 16) ep = (from + to) / 2;
  }
  pos->ep_square = ep;
  pos->castling_rights = rights;
  pos->hash_key = key ^ zobrist_cr[rights] ^ zobrist_ep[ep];
  if (m & CAPTURE) pos->game_stage = GameStage(pos);
}

// Takes back a move IsPlainMove accepted; the record restores the rest.
inline void UndoPlainMove(Position* pos, const UndoRecord& r) {
  const int m = r.move;
  const int from = MoveFrom(m), to = MoveTo(m);
  const int piece = pos->board[to];
  const uint64_t both = bm_mask[from] | bm_mask[to];
  *PieceBoard(pos, piece) ^= both;
  *ColourSet(pos, piece > 0 ? WHITE : BLACK) ^= both;
  pos->board[from] = piece;
  pos->board[to] = r.captured;
  if (m & CAPTURE) {
    const int victim = r.captured;
    *ColourSet(pos, victim > 0 ? WHITE : BLACK) |= bm_mask[to];
    *PieceBoard(pos, victim) |= bm_mask[to];
    if (victim != PAWN && victim != -PAWN) *Material(pos, victim) += PieceVal(victim);
    FlipOccupancy(pos, from);
    pos->game_stage = GameStage(pos);
  } else {
    FlipOccupancy(pos, from);
    FlipOccupancy(pos, to);
  }
}

// The rest of a move that is not plain: the record is written and the side,
// the old rights and the old en-passant square are out of the key.
void ApplyOtherMove(Position* pos, int m);
// Takes back a move that is not plain, its record's fields restored already.
void UndoOtherMove(Position* pos, const UndoRecord& r);
// Says that there is no move to take back.
void ReportNothingToTakeBack();

// Plays the move word of *move (pseudo-legal for the side to move), its
// record written at UndoAt(move_index).
inline void ApplyMove(Position* pos, const Move* move) {
  const int m = move->move;
  const int mover = pos->player;
  const int victim = pos->board[MoveTo(m)];
  UndoRecord* u = &UndoAt(pos->move_index);
  u->hash_key = pos->hash_key;
  u->captured = victim;
  u->ep_square = pos->ep_square;
  u->fifty = pos->fifty;
  u->castling_rights = pos->castling_rights;
  u->move = m;

  uint64_t key = pos->hash_key ^ zobrist_ptm[mover] ^ zobrist_ptm[mover ^ 1];
  key ^= zobrist_cr[pos->castling_rights] ^ zobrist_ep[pos->ep_square];
  pos->hash_key = key;
  pos->player = mover ^ 1;
  pos->move_index++;
  if (IsPlainMove(m, victim))
    ApplyPlainMove(pos, m, key);
  else
    ApplyOtherMove(pos, m);
  CheckPosition(pos, "ApplyMove");
}

// Takes back the move recorded at UndoAt(move_index - 1).
inline void UndoLastMove(Position* pos) {
  if (pos->move_index <= 0) {
    ReportNothingToTakeBack();
    return;
  }
  pos->move_index--;
  pos->player ^= 1;
  const UndoRecord& r = UndoAt(pos->move_index);
  pos->hash_key = r.hash_key;
  pos->ep_square = r.ep_square;
  pos->castling_rights = r.castling_rights;
  pos->fifty = r.fifty;
  // The record holds what the target square held before the move.
  if (IsPlainMove(r.move, r.captured))
    UndoPlainMove(pos, r);
  else
    UndoOtherMove(pos, r);
  CheckPosition(pos, "UndoLastMove");
}

void ApplyNullMove(Position* pos);
void UndoNullMove(Position* pos, int ep);
