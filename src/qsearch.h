// The quiescence search: stand pat or resolve captures and promotions; every move when in check.
#pragma once

#include "attack.h"
#include "bitmaps.h"
#include "globals.h"
#include "next.h"

// Deepest ply a quiescence node searches moves at; deeper nodes stand pat.
constexpr int QSEARCH_MAX_PLY = 98;
// The deepest node that lists moves sits at QSEARCH_MAX_PLY: it sets the list
// end and the check flag of the ply below its own, reads its ply's killers,
// and the line it ends has one move a ply from the root.
static_assert(QSEARCH_MAX_PLY + 1 < MAX_PLY, "mptr and in_check hold the ply below the deepest node");
static_assert(QSEARCH_MAX_PLY < KILLER_PLIES, "the killer tables hold the deepest node's ply");
static_assert(QSEARCH_MAX_PLY + 1 <= MAX_LINE, "a line holds a move for every ply down to the deepest node");

int QSearch(Position* pos, Line* line, SearchStats* stats, int alpha, int beta, int ply, int follow_pv, int* max_ply);

// The static score depends on the position alone, and the quiescence search
// meets many positions again by other capture orders. A small cache, one per
// thread and sized to stay in the processor's cache, keeps the last scores.
// The key covers the board, the side to move and the castling rights; the
// stage and castled flags it does not cover are kept beside the score.
struct EvalCacheEntry {
  uint64_t key;
  int32_t tag;
  int32_t score;
};
constexpr int EVAL_CACHE_BITS = 13;
extern thread_local constinit EvalCacheEntry eval_cache[1 << EVAL_CACHE_BITS];
// A quiescence child looks its score up first thing.
inline void PrefetchEval(uint64_t key) { __builtin_prefetch(&eval_cache[key >> (64 - EVAL_CACHE_BITS)]); }

// 1 when a node at ply has no room left to make and list moves: the per-ply
// arrays or the move storage would run out.
inline bool OutOfRoom(int ply) { return ply > QSEARCH_MAX_PLY || mptr[ply] >= move_stack + MOVE_STACK_SIZE; }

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

// After a pseudo-legal move w: 1 when it is illegal. A move can expose its own
// king only when the king was in check, moved, took en passant, or the man
// left a line through the king; every other move is legal without the test.
// A man that left a line exposes the king only to a slider on that line.
inline int LeftKingAttacked(const Position* pos, int w, int was_in_check) {
  const int king = MoverKing(pos);
  if (was_in_check || MovePiece(w) == KING || (w & EP_CAPTURE)) return Attacked(pos, king, pos->player);
  const int from = MoveFrom(w);
  if (!(queen_lines[king] & bm_mask[from])) return 0;
  const bool white = pos->player == WHITE;
  const uint64_t queens = white ? pos->white_queens : pos->black_queens;
  if (Row(from) == Row(king) || File(from) == File(king))
    return (GenRookMap(pos, king) & ((white ? pos->white_rooks : pos->black_rooks) | queens)) != 0;
  return (GenBishopMap(pos, king) & ((white ? pos->white_bishops : pos->black_bishops) | queens)) != 0;
}

// After a move w just made: 1 when it checks the side now to move, as
// Attacked would find. That king was not in check before the move, so a
// move that changes two squares can check it only by the man on its target
// square or by a slider of the mover's behind the square it left; a king
// move, castling, en passant or a promotion asks every man.
inline int GivesCheck(const Position* pos, int w) {
  const int king = OwnKing(pos), mover = !pos->player;
  const int type = MovePiece(w), from = MoveFrom(w), to = MoveTo(w);
  if (type == KING || (w & EP_CAPTURE) || MovePromote(w) || (type == PAWN && (Row(to) == 0 || Row(to) == 7)))
    return Attacked(pos, king, mover);
  const uint64_t target = bm_mask[to];
  const bool white = mover == WHITE;
  const bool discovers = (queen_lines[king] & bm_mask[from]) != 0;
  if (type == PAWN && ((white ? pawn_attacks_b[king] : pawn_attacks_w[king]) & target)) return 1;
  if (type == KNIGHT && (knight_map[king] & target)) return 1;
  const uint64_t queens = white ? pos->white_queens : pos->black_queens;
  if ((type == ROOK || type == QUEEN || discovers) &&
      (GenRookMap(pos, king) & ((white ? pos->white_rooks : pos->black_rooks) | queens)))
    return 1;
  if ((type == BISHOP || type == QUEEN || discovers) &&
      (GenBishopMap(pos, king) & ((white ? pos->white_bishops : pos->black_bishops) | queens)))
    return 1;
  return 0;
}
