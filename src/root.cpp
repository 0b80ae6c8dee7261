// Root search: one depth in its aspiration window, principal-variation search over the root list, the line kept and each new best move printed.
#include "root.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "apply.h"
#include "attack.h"
#include "hash.h"
#include "notation.h"
#include "output.h"
#include "position.h"
#include "pv.h"
#include "qsearch.h"
#include "search.h"
#include "time.h"

char ponder_move_text[16] = "";
std::atomic<int> quiet_thinking{0};
std::atomic<int> root_depth{0}, root_moves_total{0}, root_moves_left{0}, root_move{0}, root_best_move{0},
    root_start_time{0};
std::atomic<int> root_search_ms{0};

namespace {

constexpr int ROOT_CHECK_EXTENSION = 15;
constexpr int PROTOCOL_MATE = 100000;
constexpr int MS_PER_CENTISECOND = 10;

inline unsigned long TotalNodes(const SearchStats* stats) {
  return static_cast<unsigned long>(stats->nodes + stats->qnodes + HelperNodes());
}

// The thinking line a GUI is shown: a bound's move that beat or fell below
// the window alone, any other line whole.
Line ShownLine(int kind, int depth, int score, const Position* pos) {
  if (kind != THINK_FAIL_HIGH && kind != THINK_FAIL_LOW) return GuiLine(pos, &last_pv, depth, score);
  Line line = last_pv;
  if (line.length > 1) line.length = 1;
  return line;
}

void PrintConsoleThinking(int kind, int depth, int score, const SearchStats* stats, const Position* pos) {
  const int elapsed = ElapsedSince(stats->start_time);
  char head[64];
  if (kind == THINK_FAIL_LOW) return;  // the console shows the window's failure in the commentary
  if (kind == THINK_FAIL_HIGH)
    std::snprintf(head, sizeof head, "%2d&   +++ %6d %9lu ", depth, elapsed, TotalNodes(stats));
  else
    std::snprintf(head, sizeof head, "%2d%c %5d %6d %9lu ", depth, kind == THINK_ITERATION ? '.' : '&', score, elapsed,
                  TotalNodes(stats));
  PrintLineAfter(PRINT_ALL, head, &last_pv, pos);
}

// The line's moves separated by blanks; a bound shows only the move that
// beat (!) or fell below (?) the window, as the protocol marks them.
std::string ProtocolLine(int kind, int depth, int score, const Position* pos) {
  const Line line = ShownLine(kind, depth, score, pos);
  char text[LINE_TEXT_SIZE];
  BufferLineText(text, &line, pos);
  std::string moves = text + 1;  // " e4 e5 \n" without its first blank
  while (!moves.empty() && (moves.back() == '\n' || moves.back() == ' ')) moves.pop_back();
  if (kind == THINK_FAIL_HIGH) moves += '!';
  if (kind == THINK_FAIL_LOW) moves += '?';
  if (Relaxed(analysis_mode) && ponder_move_text[0]) moves = std::string(ponder_move_text) + " " + moves;
  return moves;
}

// "cp X" or "mate N", N in moves, negative when the side to move is mated.
std::string UciScore(int score) {
  if (score >= MATE_BOUND) return "mate " + std::to_string((MATE - score + 1) / 2);
  if (score <= -MATE_BOUND) return "mate -" + std::to_string((MATE + score) / 2);
  return "cp " + std::to_string(score);
}

// What the UCI lines of the running search reported: a line within an
// iteration is printed only when the best move changes (each iteration's end
// has a line of its own), and a search that counts nodes after its last line
// ends with that line again (PrintLastUciInfo).
struct UciReport {
  bool shown;  // a line of this search was printed
  int start_time, move;
  int kind, depth, score, reach;  // of the last line, printed or passed over
  unsigned long long nodes;
};
UciReport uci_report = {};

inline unsigned long long Nps(unsigned long long nodes, int ms) {
  return ms > 0 ? nodes * 1000 / static_cast<unsigned long long>(ms) : nodes * 1000;
}

// A UCI info line; a bound shows only the move that beat or fell below the
// window. seldepth is the deepest of reach (the deepest ply of the
// iteration, over all its root moves), the line shown and the depth.
void PrintUciLine(int kind, int depth, int score, int reach, const SearchStats* stats, const Position* pos) {
  const int ms = ElapsedSince(stats->start_time);
  const unsigned long long nodes = TotalNodes(stats);
  const Line line = ShownLine(kind, depth, score, pos);
  const char* bound = "";
  if (kind == THINK_FAIL_HIGH) bound = " lowerbound";
  if (kind == THINK_FAIL_LOW) bound = " upperbound";
  const int seldepth = std::max({depth, reach, static_cast<int>(line.length)});
  PrintF(PRINT_UCI, "info depth %d seldepth %d score %s%s nodes %llu nps %llu time %d hashfull %d pv%s\n", depth,
         seldepth, UciScore(score).c_str(), bound, nodes, Nps(nodes, ms), ms, HashFull(), UciLineText(&line).c_str());
  uci_report.shown = true;
  uci_report.start_time = stats->start_time;
  uci_report.move = last_pv.moves[0].move;
  uci_report.nodes = nodes;
}

void PrintUciInfo(int kind, int depth, int score, const SearchStats* stats, const Position* pos) {
  const bool same_search = uci_report.shown && uci_report.start_time == stats->start_time;
  const bool same_move = kind == THINK_NEW_BEST && same_search && uci_report.move == last_pv.moves[0].move;
  uci_report.kind = kind;
  uci_report.depth = depth;
  uci_report.score = score;
  uci_report.reach = stats->iteration_max_ply;
  if (!same_move) PrintUciLine(kind, depth, score, uci_report.reach, stats, pos);
}

// The progress lines of a long UCI search, each kind after the search's
// first second and at most once a second: the milliseconds of the search
// (the one that started at start_time) at which each kind was last printed.
enum ProgressKind { PROGRESS_NODES, PROGRESS_MOVE, PROGRESS_KINDS };
constexpr int PROGRESS_INTERVAL_MS = 1000;
struct UciProgress {
  int start_time;
  int last_ms[PROGRESS_KINDS];
};
UciProgress uci_progress = {};

// Whether a line of the kind is due at ms of the search that started at
// start_time; it is then taken as printed.
bool ProgressDue(int kind, int start_time, int ms) {
  if (uci_progress.start_time != start_time) uci_progress = UciProgress{start_time, {}};
  if (ms < PROGRESS_INTERVAL_MS || ms - uci_progress.last_ms[kind] < PROGRESS_INTERVAL_MS) return false;
  uci_progress.last_ms[kind] = ms;
  return true;
}

// Under UCI, the root move a long iteration searches now, numbered from 1 in the iteration's order.
void ReportRootMove(int depth, int move, int number, const SearchStats* stats) {
  if (!Relaxed(uci_mode) || !ProgressDue(PROGRESS_MOVE, stats->start_time, ElapsedSince(stats->start_time))) return;
  char text[6];
  BufferMoveUci(text, move);
  PrintF(PRINT_UCI, "info depth %d currmove %s currmovenumber %d\n", depth, text, number);
}

}  // namespace

void PrintLastUciInfo(const Position* pos, const SearchStats* stats) {
  const UciReport last = uci_report;
  uci_report.shown = false;
  if (last.shown && last.start_time == stats->start_time && TotalNodes(stats) != last.nodes)
    PrintUciLine(last.kind, last.depth, last.score, last.reach, stats, pos);
}

void PrintUciProgress(const SearchStats* stats, uint64_t nodes, int ms) {
  if (!ProgressDue(PROGRESS_NODES, stats->start_time, ms)) return;
  const unsigned long long n = nodes;
  PrintF(PRINT_UCI, "info nodes %llu nps %llu time %d hashfull %d\n", n, Nps(n, ms), ms, HashFull());
}

int ProtocolScore(int score) {
  if (score >= MATE_BOUND) return PROTOCOL_MATE + (MATE - score + 1) / 2;
  if (score <= -MATE_BOUND) return -PROTOCOL_MATE - (MATE + score) / 2;
  return score;
}

void PrintThinking(int kind, int depth, int score, const SearchStats* stats, const Position* pos) {
  if (Relaxed(uci_mode)) {
    PrintUciInfo(kind, depth, score, stats, pos);
    return;
  }
  if (!Relaxed(xboard)) {
    PrintConsoleThinking(kind, depth, score, stats, pos);
    return;
  }
  const int flag = Relaxed(post_thinking) && !Relaxed(quiet_thinking) ? PRINT_ALL : PRINT_NOT_TO_GUI;
  PrintF(flag, "%d %d %d %llu %s\n", depth, ProtocolScore(score), ElapsedSince(stats->start_time) / MS_PER_CENTISECOND,
         static_cast<unsigned long long>(TotalNodes(stats)), ProtocolLine(kind, depth, score, pos).c_str());
}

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
      ReportRootMove(depth, m->move, static_cast<int>(m - mptr[0]) + 1, stats);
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
      PrintThinking(THINK_FAIL_HIGH, depth, beta, stats, pos);
      return beta;
    }
    PrintThinking(THINK_NEW_BEST, depth, score, stats, pos);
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
        PrintThinking(THINK_FAIL_LOW, depth, r, stats, pos);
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

