// Root search: one depth in its aspiration window, principal-variation search over the root list, the line kept and each new best move reported.
#include "root.h"

#include <algorithm>
#include <cstdio>

#include "apply.h"
#include "attack.h"
#include "hash.h"
#include "notation.h"
#include "output.h"
#include "position.h"
#include "pv.h"
#include "qsearch.h"
#include "report.h"
#include "search.h"
#include "time.h"

std::atomic<int> root_depth{0}, root_moves_total{0}, root_moves_left{0}, root_move{0}, root_best_move{0},
    root_start_time{0};
std::atomic<int> root_search_ms{0};

namespace {

constexpr int ROOT_CHECK_EXTENSION = 15;

}  // namespace

int Root(Position* pos, SearchStats* stats, int alpha, int beta, int depth) {
  stats->nodes++;
  Line line;
  line.length = 0;
  if (depth < 1) {
    int max_ply = 0;
    return QSearch(pos, &line, stats, alpha, beta, 0, 0, &max_ply);
  }
  // The progress and the thinking lines are the main search's alone.
  const bool main_search = !helper_index;
  if (main_search) SetFlag(root_depth, depth);
  for (Move* m = mptr[0]; m < mptr[1]; m++) {
    if (main_search) {
      SetFlag(root_move, m->move);
      SetFlag(root_moves_left, static_cast<int>(mptr[1] - m - 1));
      if (const auto root_move_event = Reporter().root_move)
        root_move_event(depth, m->move, static_cast<int>(m - mptr[0]) + 1, stats);
    }
    int ext = 0;
    ApplyMove(pos, m);
    in_check[1] = Attacked(pos, OwnKing(pos), !pos->player);
    if (in_check[1]) {
      stats->check_extensions++;
      ext = ROOT_CHECK_EXTENSION;
    }
    int max_ply = 0;
    const int d = depth * PLY - PLY + ext;
    int score;
    if (m == mptr[0]) {
      score = -Search(pos, &line, stats, -beta, -alpha, d, 1, 1, 1, &max_ply);
    } else {
      score = -Search(pos, &line, stats, -alpha - 1, -alpha, d, 1, 0, 1, &max_ply);
      if (score > alpha && score < beta) score = -Search(pos, &line, stats, -beta, -alpha, d, 1, 0, 1, &max_ply);
    }
    m->score = score;
    UndoLastMove(pos);
    if (max_ply > stats->iteration_max_ply) stats->iteration_max_ply = max_ply;
    if (SearchStopped()) return 0;
    if (score <= alpha) continue;

    ExtendLine(pv_line, Move{m->move, score}, &line);
    if (ShowsWholeLines()) UpdateShownLine(pos, depth, score);
    stats->iteration_depth = depth;
    stats->max_ply = max_ply;
    if (!main_search) {
      if (score >= beta) return beta;
      alpha = score;
      continue;
    }
    SetFlag(root_best_move, m->move);
    if (!VerifyLine(pos, &last_pv)) {
      Print(PRINT_NOT_TO_GUI, "line no good!\n");
      DrawBoard(pos);
      PrintLine(PRINT_NOT_TO_GUI, &last_pv, pos);
    }
    if (score >= beta) {
      ReportThinking(THINK_FAIL_HIGH, depth, beta, stats, pos);
      return beta;
    }
    ReportThinking(THINK_NEW_BEST, depth, score, stats, pos);
    alpha = score;
  }
  return alpha;
}

void SortMoves(Move* first, Move* end) {
  for (bool swapped = true; swapped;) {
    swapped = false;
    for (Move* m = first; m + 1 < end; m++) {
      if (m->score < (m + 1)->score) {
        Move t = *m;
        *m = *(m + 1);
        *(m + 1) = t;
        swapped = true;
      }
    }
  }
}

namespace {

// The previous best move goes first; the rest keep the order of the scores the last pass left.
void PutBestFirst() {
  Move* first = mptr[0];
  for (Move* m = first; m < mptr[1]; m++) {
    if (m->move != pv_line->moves[0].move) continue;
    Move t = *first;
    *first = *m;
    *m = t;
    SortMoves(first + 1, mptr[1]);
    return;
  }
  SortMoves(first, mptr[1]);
}

}  // namespace

int SearchDepth(Position* pos, SearchStats* stats, int depth) {
  stats->iteration_max_ply = 0;
  int alpha = -INFINITE_SCORE, beta = INFINITE_SCORE;
  if (depth > 1) {
    int s = pv_line->moves[0].score;
    alpha = s - ASPIRATION_WINDOW;
    beta = s + ASPIRATION_WINDOW;
  }
  int fail_lows = 0, fail_highs = 0;
  for (;;) {
    if (depth > 1) PutBestFirst();
    int r = Root(pos, stats, alpha, beta, depth);
    if (SearchStopped()) return r;
    char msg[96];
    const bool report = !helper_index;
    if (r <= alpha) {
      fail_lows++;
      stats->root_fail_low = 1;
      int n = std::snprintf(msg, sizeof msg, "--- (%d,%d) -> ", alpha, beta);
      alpha = fail_lows == 1 ? alpha - ASPIRATION_WIDEN : -INFINITE_SCORE;
      beta = fail_highs == 0 ? r : INFINITE_SCORE;
      std::snprintf(msg + n, sizeof msg - n, "(%d,%d)\n", alpha, beta);
      if (report) {
        Print(PRINT_NOT_TO_GUI, msg);
        ReportThinking(THINK_FAIL_LOW, depth, r, stats, pos);
      }
      continue;
    }
    if (r >= beta) {
      fail_highs++;
      stats->root_fail_low = 0;
      int n = std::snprintf(msg, sizeof msg, "+++ (%d,%d) -> ", alpha, beta);
      beta = fail_highs == 1 ? beta + ASPIRATION_WIDEN : INFINITE_SCORE;
      alpha = fail_lows == 0 ? r : -INFINITE_SCORE;
      std::snprintf(msg + n, sizeof msg - n, "(%d,%d)\n", alpha, beta);
      if (report) Print(PRINT_NOT_TO_GUI, msg);
      continue;
    }
    stats->root_fail_low = 0;
    return r;
  }
}
