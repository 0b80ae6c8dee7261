// The quiescence search: stand pat or resolve captures and promotions; every move when in check.
#pragma once

#include "globals.h"

// Deepest ply a quiescence node searches moves at; deeper nodes stand pat.
constexpr int QSEARCH_MAX_PLY = 98;

int QSearch(Position* pos, Line* line, SearchStats* stats, int alpha, int beta, int ply, int follow_pv, int* max_ply);

// 1 when a node at ply has no room left to make and list moves: the per-ply
// arrays, the move storage or the undo stack would run out.
inline bool OutOfRoom(const Position* pos, int ply) {
  return ply > QSEARCH_MAX_PLY || mptr[ply] >= move_stack + MOVE_STACK_SIZE || pos->move_index >= UNDO_SIZE - 1;
}

// Line = move followed by the child's line, cut to the line's capacity.
inline void ExtendLine(Line* line, const Move& move, const Line* child) {
  int n = child->length < MAX_LINE - 1 ? child->length : MAX_LINE - 1;
  line->moves[0] = move;
  for (int i = 0; i < n; i++) line->moves[i + 1] = child->moves[i];
  line->length = n + 1;
}

// The mover's king after a move: attacked means the move was illegal.
inline int MoverKing(const Position* pos) { return pos->player == WHITE ? pos->black_king : pos->white_king; }
inline int OwnKing(const Position* pos) { return pos->player == WHITE ? pos->white_king : pos->black_king; }
