// Root search: principal-variation search over the root list, keeping last_pv and printing each new best move.
#include "root.h"

#include <cstdio>

#include "apply.h"
#include "attack.h"
#include "debug.h"
#include "output.h"
#include "position.h"
#include "qsearch.h"
#include "search.h"
#include "time.h"

namespace {

constexpr int ROOT_CHECK_EXTENSION = 15;

inline unsigned long TotalNodes(const SearchStats* stats) {
  return static_cast<unsigned long>(stats->nodes + stats->qnodes);
}

}  // namespace

int Root(Position* pos, SearchStats* stats, int alpha, int beta, int depth) {
  stats->nodes++;
  Line line;
  line.length = 0;
  if (depth < 1) {
    int max_ply = 0;
    return QSearch(pos, &line, stats, alpha, beta, 0, 0, &max_ply);
  }
  for (Move* m = mptr[0]; m < mptr[1]; m++) {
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
    if (Relaxed(abort_search)) return 0;
    if (score <= alpha) continue;

    ExtendLine(&last_pv, Move{m->move, score}, &line);
    stats->iteration_depth = depth;
    stats->max_ply = max_ply;
    if (!VerifyLine(pos, &last_pv)) {
      Print(1, "line no good!\n");
      DrawBoard(pos);
      PrintLine(1, &last_pv, pos);
    }
    int elapsed = ElapsedSince(stats->start_time);
    char head[64];
    if (score >= beta) {
      std::snprintf(head, sizeof head, "%2d&   +++ %6d %9lu ", depth, elapsed, TotalNodes(stats));
      PrintLineAfter(0, head, &last_pv, pos);
      return beta;
    }
    std::snprintf(head, sizeof head, "%2d& %5d %6d %9lu ", depth, score, elapsed, TotalNodes(stats));
    PrintLineAfter(0, head, &last_pv, pos);
    alpha = score;
  }
  return alpha;
}
