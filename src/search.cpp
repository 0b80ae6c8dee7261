// Interior search nodes: hash probes, null move, the move loop with its extensions, pruning and reductions.
#include "search.h"

#include "apply.h"
#include "attack.h"
#include "bitmaps.h"
#include "draw.h"
#include "eval.h"
#include "hash.h"
#include "next.h"
#include "position.h"
#include "qsearch.h"
#include "time.h"

namespace {

// History counters stop growing here, so that no analysis can overflow them.
constexpr int HISTORY_CAP = 1 << 30;

// Extensions, in twentieths of a ply.
constexpr int EXT_ONE_REPLY = 15;
constexpr int EXT_CHECK = 15;
constexpr int EXT_PASSED_PAWN = 20;
constexpr int EXT_RECAPTURE = 20;
// One whole ply, so a child is never searched deeper than its parent: a sole reply that also gives
// check sums to 30 and is cut to 20.
constexpr int EXT_MAX = 20;
constexpr int RECAPTURE_VALUE_SLACK = 50;

// Futility margins by remaining depth.
constexpr int FUTILITY_DEPTH1 = 40, FUTILITY_MARGIN1 = 200;
constexpr int FUTILITY_DEPTH2 = 60, FUTILITY_MARGIN2 = 500;
constexpr int LMR_MIN_DEPTH = 60;
constexpr int LMR_MIN_COUNT = 3;
constexpr int NULL_R3_MATERIAL = 2400;

// Needs no colour test: a pawn cannot move onto its own side's starting row, so only white pawns
// reach rows 0 and 1 and only black ones rows 6 and 7.
inline bool PawnToOuterRows(int w) { return MovePiece(w) == PAWN && (Row(MoveTo(w)) <= 1 || Row(MoveTo(w)) >= 6); }

// A pawn that has just reached its sixth rank or beyond with no enemy pawn in front of it.
inline bool PassedPawnPush(const Position* pos, int w) {
  if (MovePiece(w) != PAWN) return false;
  int to = MoveTo(w);
  // The move is already on the board here, so BLACK to play means that a white pawn has moved.
  if (pos->player == BLACK) return Row(to) <= 2 && !(to_boundary[to][N] & pos->black_pawns);
  return Row(to) >= 5 && !(to_boundary[to][S] & pos->white_pawns);
}

// The opponent's last move captured on this square a man worth about as much as the one taken now.
inline bool IsRecapture(const Position* pos, int w) {
  if (!(w & CAPTURE) || pos->move_index < 2) return false;
  // Expects the move to be applied already: the newest record is w itself, the one before it the
  // opponent's move.
  const UndoRecord& now = UndoAt(pos->move_index - 1);
  const UndoRecord& before = UndoAt(pos->move_index - 2);
  if (!(before.move & CAPTURE) || MoveTo(before.move) != MoveTo(w)) return false;
  int diff = PieceVal(now.captured) - PieceVal(before.captured);
  return diff <= RECAPTURE_VALUE_SLACK && diff >= -RECAPTURE_VALUE_SLACK;
}

// Probes one table; returns 1 when the entry settles the node (score in *result).
inline int ProbeTable(const Position* pos, SearchStats* stats, int which, int alpha, int beta, int depth, int ply,
                      Move* hash_move, int* result) {
  stats->hash_probes++;
  HashEntry entry;
  if (!ProbeHash(pos->hash_key, which, &entry)) return 0;
  const HashEntry* e = &entry;
  stats->hash_hits++;
  // Entries hold whole plies, rounded down: a node of depth 55 accepts an entry of depth 2.
  if (e->depth >= depth / PLY) {
    if (e->type == LOWER_BOUND && e->score >= beta) {
      stats->hash_fail_highs++;
      *result = beta;
      return 1;
    }
    if (e->type == UPPER_BOUND && e->score <= alpha) {
      stats->hash_fail_lows++;
      *result = alpha;
      return 1;
    }
    // An exact score may lie outside alpha and beta. Mate scores count plies from the root, so the
    // stored one is fitted to this node's ply.
    if (e->type == EXACT_SCORE) {
      stats->hash_exact++;
      *result = HashScoreAtPly(e->score, ply);
      return 1;
    }
  }
  // An entry too shallow, or with a bound that does not cut, still lends its move to the ordering.
  hash_move->move = e->move;
  return 0;
}

}  // namespace

// Returns the score for the side to move, and its best line in line. The caller must have set
// mptr[ply] and in_check[ply]. After a stop the returned 0 means nothing, so SearchStopped has to
// be asked before the score is used.
int Search(Position* pos, Line* line, SearchStats* stats, int alpha, int beta, int depth, int ply, int follow_pv,
           int null_ok, int* max_ply) {
  line->length = 0;
  // A last-ply move (depth 20) that gives check gets 20 - 20 + 15 = 15 and ends in QSearch; a full
  // extension keeps it at 20 and in Search.
  if (depth < PLY || OutOfRoom(ply)) return QSearch(pos, line, stats, alpha, beta, ply, follow_pv, max_ply);
  if (ply > *max_ply) *max_ply = ply;
  stats->nodes++;
  MoveOrder order;
  order.pv_move = order.hash_move1 = order.hash_move2 = Move{0, 0};
  Line child;
  child.length = 0;
  const int entry_alpha = alpha;

  if (stats->nodes_since_check > TIME_CHECK_NODES && TimeCheck(stats)) {
    SetFlag(abort_search, 1);
    return 0;
  }
  stats->nodes_since_check++;
  // Comes before the hash probes, so that no stored score can override a draw.
  if (IsDraw(pos)) return 0;

  int result;
  if (ProbeTable(pos, stats, 1, alpha, beta, depth, ply, &order.hash_move1, &result) ||
      ProbeTable(pos, stats, 0, alpha, beta, depth, ply, &order.hash_move2, &result))
    return result;
  mptr[ply + 1] = mptr[ply];
  const int checked = in_check[ply];

  // Null move: if passing still holds beta, a real move will too.
  if (null_ok && !checked && depth > PLY && pos->white_material > 0 && pos->black_material > 0) {
    // At depth 100 with r = 3 the reply is searched at 100 - 60 - 20 = 20, one ply; at depth 60 r
    // is 2 and nothing is left but QSearch.
    int r = depth > 3 * PLY && pos->white_material + pos->black_material > NULL_R3_MATERIAL ? 3 : 2;
    int ep = pos->ep_square;
    ApplyNullMove(pos);
    PrefetchHash(pos->hash_key);
    PrefetchEval(pos->hash_key);
    // The window one point wide asks only whether the score reaches beta; null_ok 0 forbids a
    // second pass in a row.
    int score = -Search(pos, &child, stats, -beta, 1 - beta, depth - PLY * r - PLY, ply, 0, 0, max_ply);
    UndoNullMove(pos, ep);
    if (SearchStopped()) return 0;
    if (score >= beta) return beta;
  }

  order.stage = follow_pv && ply < pv_line->length ? TRY_PV : TRY_HASH1;
  // first stays 1 until a legal move turns up, searched or pruned; count takes in only the
  // searched ones.
  int first = 1, count = 0;
  Move* m;
  while (checked ? NextEvasion(pos, &m, ply, &order) : Next(pos, &m, ply, &order)) {
    const int w = m->move;
    if (!w) continue;
    ApplyMove(pos, m);
    PrefetchHash(pos->hash_key);
    PrefetchEval(pos->hash_key);
    // Legality shows only once the move is made. An illegal move must leave first alone, or mate
    // and stalemate would go unnoticed.
    if (LeftKingAttacked(pos, m->move, checked)) {
      UndoLastMove(pos);
      continue;
    }
    const int gives_check = GivesCheck(pos, w);
    // The child reads this as its own checked flag, so it must be set before any search below.
    in_check[ply + 1] = gives_check;

    // Extensions.
    int ext = 0;
    if (mptr[ply + 1] == mptr[ply] + 1) {
      ext = EXT_ONE_REPLY;
      stats->one_reply_extensions++;
    }
    if (gives_check) {
      ext += EXT_CHECK;
      stats->check_extensions++;
    }
    if (ext < EXT_MAX && pos->game_stage == ENDGAME && PassedPawnPush(pos, w)) {
      ext += EXT_PASSED_PAWN;
      stats->pp_extensions++;
    }
    if (ext < EXT_MAX && IsRecapture(pos, w)) {
      ext += EXT_RECAPTURE;
      stats->recapture_extensions++;
    }
    if (ext > EXT_MAX) ext = EXT_MAX;

    const bool quiet = !ext && !checked && !gives_check && !(w & CAPTURE) && !MovePromote(w) && !PawnToOuterRows(w);
    // Futility pruning: a quiet move near the leaves that leaves the material far below alpha.
    if (quiet && depth < FUTILITY_DEPTH2) {
      // The opponent is to move now, hence the minus sign. With material -250 and alpha -50, depth
      // 35 prunes (-250 + 200 <= -50) but depth 45 does not (-250 + 500 > -50).
      int material = -EvalMaterial(pos);
      if ((depth < FUTILITY_DEPTH1 && material + FUTILITY_MARGIN1 <= alpha) || material + FUTILITY_MARGIN2 <= alpha) {
        UndoLastMove(pos);
        // The pruned move was legal, so the node is neither mate nor stalemate even if no move
        // gets searched.
        first = 0;
        continue;
      }
    }

    const int new_depth = depth - PLY + ext;
    int score;
    if (first) {
      score = -Search(pos, &child, stats, -beta, -alpha, new_depth, ply + 1, follow_pv, 1, max_ply);
    } else {
      // Late-move reduction: late quiet moves of a null-window node are tried a ply shallower first.
      if (quiet && beta == alpha + 1 && count > LMR_MIN_COUNT && depth >= LMR_MIN_DEPTH && w != killer1[ply].move &&
          w != killer2[ply].move)
        score = -Search(pos, &child, stats, -alpha - 1, -alpha, depth - 2 * PLY, ply + 1, 0, 1, max_ply);
      else
        score = alpha + 1;
      // Moves that were not reduced arrive with alpha + 1 and pass. A reduced one, the fifth
      // searched at the earliest, must beat alpha to earn its full depth.
      if (score > alpha) {
        score = -Search(pos, &child, stats, -alpha - 1, -alpha, new_depth, ply + 1, 0, 1, max_ply);
        // In a null window no score fits between the bounds, so only wider nodes search again.
        if (score > alpha && score < beta)
          score = -Search(pos, &child, stats, -beta, -alpha, new_depth, ply + 1, 0, 1, max_ply);
      }
    }
    m->score = score;
    UndoLastMove(pos);
    // Asked after the undo, so that the position is restored, and before the score can raise alpha
    // or reach the tables.
    if (SearchStopped()) return 0;

    if (score >= beta) {
      stats->fail_highs++;
      if (first) stats->fail_highs_first++;
      m->score = beta;
      StoreLowerBound(pos->hash_key, m, depth / PLY);
      if (!(w & CAPTURE)) {
        UpdateKillers(m, ply);
        int32_t& h = history[MoveFrom(w)][MoveTo(w)];
        // Deeper cutoffs weigh more. The cap is tested before adding, which leaves ample room
        // below the int32_t limit.
        if (h < HISTORY_CAP) h += depth;
      }
      return beta;
    }
    if (score > alpha) {
      alpha = score;
      ExtendLine(line, Move{w, alpha}, &child);
    }
    count++;
    first = 0;
  }

  if (first) {
    line->length = 0;
    // Later mates score higher for the mated side: 5 - MATE at ply 5 beats 3 - MATE at ply 3, so
    // the winner prefers the shorter one.
    return checked ? ply - MATE : 0;
  }
  if (alpha > entry_alpha) {
    StoreExactScore(pos->hash_key, &line->moves[0], depth / PLY, ply);
    return alpha;
  }
  // No move beat alpha, so it is only an upper bound and there is no best move to store.
  StoreUpperBound(pos->hash_key, alpha, depth / PLY);
  return alpha;
}
