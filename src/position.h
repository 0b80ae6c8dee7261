// The position record's operations: piece placement, keys, material, game stage, FEN set-up, diagram.
#pragma once

#include <cstdint>

#include "bitmaps.h"
#include "globals.h"

extern int32_t piece_vals[13];

// Piece keys by piece code + 6 and square; the row of code 0 stays zero.
extern uint64_t zobrist_pieces[13][64];
extern uint64_t (&zobrist_wp)[64], (&zobrist_bp)[64], (&zobrist_wr)[64], (&zobrist_br)[64];
extern uint64_t (&zobrist_wn)[64], (&zobrist_bn)[64], (&zobrist_wb)[64], (&zobrist_bb)[64];
extern uint64_t (&zobrist_wq)[64], (&zobrist_bq)[64], (&zobrist_wk)[64], (&zobrist_bk)[64];
extern uint64_t zobrist_ep[65];
extern uint64_t zobrist_cr[16];
extern uint64_t zobrist_ptm[2];

inline int PieceVal(int piece) { return piece_vals[piece + 6]; }

// Whether the king and rook the castling needs stand on their home squares.
inline bool CastlingMenAtHome(const Position* pos, const Castling& c) {
  int sign = c.side == WHITE ? 1 : -1;
  return pos->board[c.king_from] == sign * KING && pos->board[c.rook_from] == sign * ROOK;
}
inline uint64_t PieceKey(int piece, int sq) { return zobrist_pieces[piece + 6][sq]; }

// The bitboard of a pawn, knight, bishop, rook or queen code (not a king).
inline uint64_t* PieceBoard(Position* pos, int piece) {
  // Field order: pawns, knights, bishops, rooks, queens; white before black.
  static constexpr int slot_of_type[7] = {0, 0, 2, 1, 3, 4, 0};
  int type = piece > 0 ? piece : -piece;
  return &pos->white_pawns + 2 * slot_of_type[type] + (piece < 0);
}

void InitPieceValues();
uint32_t Random32();
uint64_t RandomBitmap();
void InitZobristKeys();

// Toggles a square in the occupancy set and its three rotated copies.
inline void FlipOccupancy(Position* pos, int sq) {
  pos->allpieces ^= bm_mask[sq];
  pos->allpieces90 ^= bm_mask[rotated90_map[sq]];
  pos->allpieces45 ^= bm_mask[rotated45_map[sq]];
  pos->allpieces315 ^= bm_mask[rotated315_map[sq]];
}
void AddPiece(Position* pos, int piece, int sq);
void ClearPiece(Position* pos, int sq);
void ComputeAllPieceBitmaps(Position* pos);
void ComputeHashKey(Position* pos);
void ComputeMaterial(Position* pos);
inline void CopyPosition(const Position* from, Position* to) { *to = *from; }
int GameStage(const Position* pos);

// Sets up pos from a FEN text; returns the text after the en-passant field,
// or nullptr (with a message printed) when the text is rejected, in which
// case pos is left as it was. Accepted only: eight ranks of eight squares,
// one king a side, and the side not to move not in check.
const char* SetPosition(Position* pos, const char* fen);
// The board diagram: for the person at a terminal, only logged after xboard.
void DrawBoard(const Position* pos);
