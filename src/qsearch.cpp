// Quiescence search: fail-hard, captures and promotions only unless the side to move is in check.
#include "qsearch.h"

#include "apply.h"
#include "attack.h"
#include "eval.h"
#include "hash.h"
#include "next.h"
#include "position.h"
#include "time.h"

// Margin over the captured man's value below which a capture cannot lift the score.
constexpr int DELTA_MARGIN = 50;

thread_local constinit EvalCacheEntry eval_cache[1 << EVAL_CACHE_BITS] = {};

namespace {

inline int CachedEval(Position* pos, int alpha, int beta) {
  const int32_t tag = 16 | pos->game_stage | pos->white_castled << 2 | pos->black_castled << 3;
  EvalCacheEntry& e = eval_cache[pos->hash_key >> (64 - EVAL_CACHE_BITS)];
  if (e.key == pos->hash_key && e.tag == tag) return e.score;
  int score = Eval(pos, alpha, beta);
  e = EvalCacheEntry{pos->hash_key, tag, score};
  return score;
}

}  // namespace

int QSearch(Position* pos, Line* line, SearchStats* stats, int alpha, int beta, int ply, int follow_pv, int* max_ply) {
  line->length = 0;
  if (ply > *max_ply) *max_ply = ply;
  stats->qnodes++;
  if (stats->nodes_since_check > TIME_CHECK_NODES && TimeCheck(stats)) {
    SetFlag(abort_search, 1);
    return 0;
  }
  stats->nodes_since_check++;

  // The static evaluation is computed while the table slot is still on its
  // way from memory; it is wasted only when the probe cuts the node.
  stats->hash_probes++;
  int e = CachedEval(pos, alpha, beta);
  if (HashEntry entry; ProbeHash(pos->hash_key, 1, &entry)) {
    stats->hash_hits++;
    if (entry.type == LOWER_BOUND && entry.score >= beta) {
      stats->hash_fail_highs++;
      return beta;
    }
  }

  // Stand pat.
  if (e >= beta) return beta;
  int best = e > alpha ? e : alpha;
  if (OutOfRoom(ply)) return best;

  mptr[ply + 1] = mptr[ply];
  MoveOrder order;
  order.pv_move = Move{0, 0};
  order.stage = follow_pv && ply < pv_line->length ? TRY_PV : GEN_ALL;
  const int base = best;
  const int checked = in_check[ply];
  // In check, a man that neither takes the checker nor steps between is not tried.
  const uint64_t evasions = checked ? EvasionTargets(pos) : 0;
  int first = 1, best_raised = 0;
  Line child;
  Move* m;
  while (NextQ(pos, &m, ply, &order)) {
    if (!m->move) continue;
    // Delta test: even winning the man on the target square leaves the score below best.
    if (!checked && !MovePromote(m->move) && PieceVal(pos->board[MoveTo(m->move)]) + DELTA_MARGIN + base < best) {
      stats->qsearch_prunes++;
      continue;
    }
    if (checked && MovePiece(m->move) != KING && !(m->move & EP_CAPTURE) && !(evasions & bm_mask[MoveTo(m->move)])) {
      // As the capture's trial and take-back would have left it.
      if (m->move & CAPTURE) pos->game_stage = GameStage(pos);
      continue;
    }
    ApplyMove(pos, m);
    PrefetchHashDp(pos->hash_key);
    PrefetchEval(pos->hash_key);
    if (LeftKingAttacked(pos, m->move, checked)) {
      UndoLastMove(pos);
      continue;
    }
    in_check[ply + 1] = GivesCheck(pos, m->move);
    int score = -QSearch(pos, &child, stats, -beta, -best, ply + 1, follow_pv && first, max_ply);
    m->score = score;
    UndoLastMove(pos);
    // Stopped: the score is cut short, and the rest of the tree would only delay the move.
    if (SearchStopped()) return 0;
    if (score >= beta) return beta;
    if (score > best) {
      best = score;
      best_raised = 1;
      ExtendLine(line, Move{m->move, score}, &child);
    }
    first = 0;
  }
  if (checked && first) {
    line->length = 0;
    return ply - MATE;
  }
  if (!best_raised) line->length = 0;
  return best;
}
