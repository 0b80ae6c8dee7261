// Root search: one depth in its aspiration window, principal-variation search over the root list, the line kept and each new best move reported.
#include "root.h"

#include <algorithm>
#include <cstdio>
#include <utility>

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

// The root moves one pass searches, [first, mptr[1]), and whether it reports
// each new best move as it comes (the main search of one line does; the
// lines of a search of several are reported together at the depth's end).
struct RootPass {
  Move* first;
  bool reports;
};

int RootSearch(Position* pos, SearchStats* stats, int alpha, int beta, int depth, RootPass pass) {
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
  for (Move* m = pass.first; m < mptr[1]; m++) {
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
    if (m == pass.first) {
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
    if (!VerifyLine(pos, pv_line)) {
      Print(PRINT_NOT_TO_GUI, "line no good!\n");
      DrawBoard(pos);
      PrintLine(PRINT_NOT_TO_GUI, pv_line, pos);
    }
    if (!pass.reports) {
      if (score >= beta) return beta;
      alpha = score;
      continue;
    }
    SetFlag(root_best_move, m->move);
    if (score >= beta) {
      ReportThinking(THINK_FAIL_HIGH, depth, beta, stats, pos);
      return beta;
    }
    ReportThinking(THINK_NEW_BEST, depth, score, stats, pos);
    alpha = score;
  }
  return alpha;
}

}  // namespace

int Root(Position* pos, SearchStats* stats, int alpha, int beta, int depth) {
  return RootSearch(pos, stats, alpha, beta, depth, {mptr[0], !helper_index});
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

// The move best (the previous best) goes first among the root moves from
// first on; the rest keep the order of the scores the last pass left.
void PutBestFirst(Move* first, int best) {
  for (Move* m = first; m < mptr[1]; m++) {
    if (m->move != best) continue;
    Move t = *first;
    *first = *m;
    *m = t;
    SortMoves(first + 1, mptr[1]);
    return;
  }
  SortMoves(first, mptr[1]);
}

// One depth over the pass's root moves in a window around the last score
// of pv_line, widened on each failure until the score is exact. Only the
// search of the best line says whether the root's score falls.
int AspirationSearch(Position* pos, SearchStats* stats, int depth, RootPass pass) {
  int alpha = -INFINITE_SCORE, beta = INFINITE_SCORE;
  if (depth > 1) {
    int s = pv_line->moves[0].score;
    alpha = s - ASPIRATION_WINDOW;
    beta = s + ASPIRATION_WINDOW;
  }
  const bool best_line = pass.first == mptr[0];
  int fail_lows = 0, fail_highs = 0;
  for (;;) {
    if (depth > 1) {
      PutBestFirst(pass.first, pv_line->moves[0].move);
      // The search follows the line's moves without testing them, so a line
      // is followed only from its own first move: a line of several whose
      // move an earlier line of this depth took starts anew.
      if (pass.first->move != pv_line->moves[0].move) pv_line->length = 0;
    }
    int r = RootSearch(pos, stats, alpha, beta, depth, pass);
    if (SearchStopped()) return r;
    char msg[96];
    const bool report = !helper_index && !Relaxed(quiet_search);
    if (r <= alpha) {
      fail_lows++;
      if (best_line) stats->root_fail_low = 1;
      int n = std::snprintf(msg, sizeof msg, "--- (%d,%d) -> ", alpha, beta);
      alpha = fail_lows == 1 ? alpha - ASPIRATION_WIDEN : -INFINITE_SCORE;
      beta = fail_highs == 0 ? r : INFINITE_SCORE;
      std::snprintf(msg + n, sizeof msg - n, "(%d,%d)\n", alpha, beta);
      if (report) Print(PRINT_NOT_TO_GUI, msg);
      if (pass.reports) ReportThinking(THINK_FAIL_LOW, depth, r, stats, pos);
      continue;
    }
    if (r >= beta) {
      fail_highs++;
      if (best_line) stats->root_fail_low = 0;
      int n = std::snprintf(msg, sizeof msg, "+++ (%d,%d) -> ", alpha, beta);
      beta = fail_highs == 1 ? beta + ASPIRATION_WIDEN : INFINITE_SCORE;
      alpha = fail_lows == 0 ? r : -INFINITE_SCORE;
      std::snprintf(msg + n, sizeof msg - n, "(%d,%d)\n", alpha, beta);
      if (report) Print(PRINT_NOT_TO_GUI, msg);
      continue;
    }
    if (best_line) stats->root_fail_low = 0;
    return r;
  }
}

// The lines in the order of their scores, best first (of equal scores the
// one found first), and their first moves so at the head of the root list.
void SortLines(SearchedLines* lines) {
  const int n = lines->count;
  for (int k = 1; k < n; k++)
    for (int j = k; j > 0 && lines->own[j - 1].moves[0].score < lines->own[j].moves[0].score; j--) {
      std::swap(lines->own[j - 1], lines->own[j]);
      std::swap(lines->shown[j - 1], lines->shown[j]);
    }
  // The list's start read once: g++ 12's sanitizer build otherwise takes the
  // thread-local mptr's address in a form the linker cannot resolve.
  Move* const first = mptr[0];
  for (int k = 0; k < n; k++) {
    const int move = lines->own[k].moves[0].move;
    Move* at = std::find_if(first + k, first + n, [move](const Move& m) { return m.move == move; });
    std::swap(first[k], *at);
  }
}

}  // namespace

int SearchDepth(Position* pos, SearchStats* stats, int depth) {
  stats->iteration_max_ply = 0;
  return AspirationSearch(pos, stats, depth, {mptr[0], !helper_index});
}

int SearchLines(Position* pos, SearchStats* stats, int depth, SearchedLines* lines) {
  stats->iteration_max_ply = 0;
  // Each line is searched as the one line of SearchDepth is: following its
  // own last line, which it improves, shown as it changes.
  Line* const pv = pv_line;
  const Line shown = shown_line;
  for (int k = 0; k < lines->count && !SearchStopped(); k++) {
    pv_line = &lines->own[k];
    shown_line = lines->shown[k];
    AspirationSearch(pos, stats, depth, {mptr[0] + k, false});
    lines->shown[k] = shown_line;
    pv_line = pv;
    // Its first move is taken out of the moves the next lines search.
    if (!SearchStopped()) PutBestFirst(mptr[0] + k, lines->own[k].moves[0].move);
  }
  shown_line = shown;
  if (SearchStopped()) return 0;
  SortLines(lines);
  return lines->own[0].moves[0].score;
}
