// Iterative deepening: game-over tests, the book, root ordering, the helper threads' start and stop and the statistics block.
#include "iterate.h"

#include <algorithm>
#include <cstdio>

#include "apply.h"
#include "attack.h"
#include "book.h"
#include "draw.h"
#include "legal.h"
#include "next.h"
#include "notation.h"
#include "output.h"
#include "position.h"
#include "pv.h"
#include "qsearch.h"
#include "report.h"
#include "root.h"
#include "smp.h"
#include "time.h"

SearchStats last_search_stats;
RootLines last_lines;

namespace {

// Book moves are tried for the first moves of a game only.
constexpr int BOOK_MAX_MOVE_INDEX = 30;
// From this depth on, no iteration starts after half the soft budget.
constexpr int HALF_SOFT_MIN_DEPTH = 6;

inline bool IsMateScore(int s) { return s >= MATE_BOUND || s <= -MATE_BOUND; }

inline unsigned long Ul(uint64_t v) { return static_cast<unsigned long>(v); }

// Scores every root move with a quiescence search once and sorts the list by
// them. A search stopped meanwhile scores no more: the move it was scoring and
// those after it go last.
void OrderRootMoves(Position* pos, SearchStats* stats) {
  Line scratch;
  int scratch_ply = 0;
  for (Move* m = mptr[0]; m < mptr[1]; m++) {
    if (!SearchStopped()) {
      ApplyMove(pos, m);
      in_check[1] = Attacked(pos, OwnKing(pos), !pos->player);
      m->score = -QSearch(pos, &scratch, stats, -INFINITE_SCORE, INFINITE_SCORE, 1, 0, &scratch_ply);
      UndoLastMove(pos);
    }
    if (SearchStopped()) m->score = -INFINITE_SCORE;
  }
  SortMoves(mptr[0], mptr[1]);
}

// Keeps the root moves of [first, end) that allowed holds, in their order;
// returns the new end.
Move* KeepRootMoves(Move* first, Move* end, const RootMoves& allowed) {
  Move* kept = first;
  for (Move* m = first; m < end; m++)
    for (int i = 0; i < allowed.count; i++)
      if (allowed.moves[i] == m->move) {
        *kept++ = *m;
        break;
      }
  return kept;
}

// A helper that completed a deeper iteration than the main search, with a
// better score, saw further: its line is played and shown instead.
void PlayBetterHelperLine(const Position* pos, SearchStats* stats) {
  int depth = 0;
  const Line* better = BetterHelperLine(stats->iteration_depth, last_pv.moves[0].score, &depth);
  if (!better) return;
  last_pv = *better;
  stats->iteration_depth = depth;
  SetFlag(root_best_move, last_pv.moves[0].move);
  ReportThinking(THINK_ITERATION, depth, last_pv.moves[0].score, stats, pos);
}

// The lines of a search of several lines from one depth to the next.
SearchedLines searched_lines;

void StartLines(int count) {
  searched_lines.count = count;
  for (int k = 0; k < count; k++) {
    searched_lines.own[k] = Line{};
    searched_lines.shown[k] = Line{};
  }
}

// The lines of a depth of a search of several lines become the search's:
// the best is its line (last_pv, shown as shown_line), and the front end is
// shown them all.
void PublishLines(const Position* pos, const SearchStats* stats, int depth) {
  const SearchedLines& s = searched_lines;
  last_lines.count = s.count;
  last_lines.depth = depth;
  for (int k = 0; k < s.count; k++) {
    shown_line = s.shown[k];
    last_lines.lines[k] = ShowsWholeLines() ? GuiLine(pos, &s.own[k], depth, s.own[k].moves[0].score) : s.own[k];
  }
  last_pv = s.own[0];
  shown_line = s.shown[0];
  SetFlag(root_best_move, last_pv.moves[0].move);
  if (const auto lines = Reporter().lines) lines(&last_lines, stats, pos);
}

// A search of one line leaves its line as the one line of the search.
void KeepTheLine(const Position* pos, const SearchStats* stats) {
  const int depth = stats->iteration_depth;
  last_lines.count = depth > 0 ? 1 : 0;
  last_lines.depth = depth;
  if (depth > 0)
    last_lines.lines[0] = ShowsWholeLines() ? GuiLine(pos, &last_pv, depth, last_pv.moves[0].score) : last_pv;
}

// The progress that the GUI's status requests read starts afresh with each
// search, so that none shows the last search's figures ...
void StartProgress() {
  root_nodes.store(0, std::memory_order_relaxed);
  for (std::atomic<int>* field : {&root_depth, &root_moves_total, &root_moves_left, &root_move}) SetFlag(*field, 0);
  SetFlag(root_start_time, MilliTimer());
  SetFlag(root_search_ms, -1);
}

// ... and keeps the final count and time of a search once it has ended
// (the clock checks publish the nodes only as the search goes).
void EndProgress(const SearchStats* stats) {
  if (Relaxed(root_search_ms) >= 0) return;
  root_nodes.store(stats->nodes + stats->qnodes, std::memory_order_relaxed);
  SetFlag(root_search_ms, ElapsedSince(Relaxed(root_start_time)));
}

}  // namespace

void InitStats(SearchStats* stats) {
  *stats = SearchStats{};
  stats->start_time = MilliTimer();
}

int GetSearchResult(const Position* pos, int move) {
  Position after = *pos;
  Move m = {move, 0};
  ApplyMove(&after, &m);
  if (IsLackOfMaterial(&after)) return RESULT_MATERIAL;
  if (IsRepeated(&after) > 1) return RESULT_REPETITION;
  if (after.fifty > 99) return RESULT_FIFTY_MOVES;
  Move legal[LEGAL_LIST_SIZE];
  if (GenLegalMoves(legal, &after, 1, 1) != legal) return RESULT_NONE;
  return Attacked(&after, OwnKing(&after), !after.player) ? RESULT_CHECKMATE : RESULT_STALEMATE;
}

void PrintStats(Position* pos, const SearchStats* stats, int score) {
  const uint64_t t = static_cast<uint32_t>(ElapsedSince(stats->start_time)) + 1ULL;
  const uint64_t total = stats->nodes + stats->qnodes;
  const char* separator = "\n======================================================================\n";
  Print(PRINT_NOT_TO_GUI, separator);
  PrintF(PRINT_NOT_TO_GUI, "nodes  ==> interior: %luk; quiescence: %luk; total: %luk; nps: %luk\n",
         Ul(stats->nodes / 1000), Ul(stats->qnodes / 1000), Ul(stats->nodes / 1000 + stats->qnodes / 1000),
         Ul(total / t));
  PrintF(PRINT_NOT_TO_GUI, "hash   ==> probes: %luk; hits: %luk (%lu%%); fh: %luk (%lu%%); fl: %luk; ex: %luk\n",
         Ul(stats->hash_probes / 1000), Ul(stats->hash_hits / 1000),
         Ul(stats->hash_hits * 100 / (stats->hash_probes + 1)), Ul(stats->hash_fail_highs / 1000),
         Ul(stats->hash_fail_highs * 100 / (stats->hash_hits + 1)), Ul(stats->hash_fail_lows / 1000),
         Ul(stats->hash_exact / 1000));
  PrintF(PRINT_NOT_TO_GUI, "ord    ==> fh_1st: %lu%%\n", Ul(stats->fail_highs_first / (stats->fail_highs / 100 + 1)));
  PrintF(PRINT_NOT_TO_GUI, "ext    ==> pp: %lu; recap: %lu; check: %lu; 1reply: %lu\n", Ul(stats->pp_extensions),
         Ul(stats->recapture_extensions), Ul(stats->check_extensions), Ul(stats->one_reply_extensions));
  PrintF(PRINT_NOT_TO_GUI, "prunes ==> qsearch: %lu\n", Ul(stats->qsearch_prunes));
  Print(PRINT_NOT_TO_GUI, separator);
  if (const auto statistics = Reporter().statistics) statistics(pos, stats, score);
}

namespace {

int IterateRoot(Position* pos, const SearchLimits& limits) {
  last_pv.length = 0;
  last_pv.moves[0] = Move{0, 0};
  shown_line.length = 0;
  last_search_stats = SearchStats{};
  last_lines.count = last_lines.depth = 0;
  SetFlag(root_best_move, 0);
  // A UCI GUI ends the game by the rules; the engine still moves.
  if (!OpenEndedSearch() && Reporter().claims_draws) {
    if (IsLackOfMaterial(pos)) return RESULT_MATERIAL;
    if (IsRepeated(pos) > 1) return RESULT_REPETITION;
    if (pos->fifty > 99) return RESULT_FIFTY_MOVES;
  }
  in_check[0] = Attacked(pos, OwnKing(pos), !pos->player);
  mptr[1] = GenLegalMoves(mptr[0], pos, 1, 1);
  if (mptr[1] == mptr[0]) return in_check[0] ? RESULT_CHECKMATE : RESULT_STALEMATE;
  if (limits.root_moves.count) mptr[1] = KeepRootMoves(mptr[0], mptr[1], limits.root_moves);
  if (Relaxed(book_ok) && !OpenEndedSearch() && pos->move_index <= BOOK_MAX_MOVE_INDEX) {
    uint32_t count = 0;
    uint64_t total = 0;
    if (Move* book = BookMove(pos, &count, &total)) {
      if (const auto book_move = Reporter().book_move) book_move(pos, book->move, count, total);
      last_pv.moves[0] = *book;
      last_pv.length = 1;
      return RESULT_NONE;
    }
  }

  SearchStats stats;
  InitStats(&stats);
  ClearMoveOrdering();
  SetFlag(root_start_time, stats.start_time);
  SetFlag(root_moves_total, static_cast<int>(mptr[1] - mptr[0]));
  SetFlag(root_depth, 0);
  OrderRootMoves(pos, &stats);
  last_pv.moves[0] = *mptr[0];
  last_pv.length = 1;
  SetFlag(root_best_move, last_pv.moves[0].move);
  if (!OpenEndedSearch() && mptr[1] - mptr[0] == 1) {
    last_search_stats = stats;
    return RESULT_NONE;
  }
  // The root's own stage: the game position may change under a ponder search.
  if (!Relaxed(quiet_search)) PrintF(PRINT_NOT_TO_GUI, "game stage at root = %d\n", pos->game_stage);
  const bool several = limits.lines > 1;
  if (several) StartLines(std::min(limits.lines, static_cast<int>(mptr[1] - mptr[0])));
  StartHelpers(pos, limits.depth);

  for (int depth = 1; depth <= limits.depth; depth++) {
    int r = several ? SearchLines(pos, &stats, depth, &searched_lines) : SearchDepth(pos, &stats, depth);
    if (SearchStopped()) break;
    int elapsed = ElapsedSince(stats.start_time);
    if (several)
      PublishLines(pos, &stats, depth);
    else
      ReportThinking(THINK_ITERATION, depth, r, &stats, pos);
    // The GUI's analysis goes on past a mate: a shorter one may come, and
    // the user expects the search to run until told to stop.
    if (IsMateScore(r) && !Relaxed(analyze_mode)) break;
    if (limits.use_clock && !OpenEndedSearch() && depth >= HALF_SOFT_MIN_DEPTH &&
        elapsed > Relaxed(time_limit_soft) / 2)
      break;
  }
  StopHelpers(&stats);
  // The lines of a search of several lines are the main search's alone, of
  // the last depth it completed; a helper's line would stand alone.
  if (several)
    stats.iteration_depth = last_lines.depth;
  else
    PlayBetterHelperLine(pos, &stats);
  // Before the statistics: once they are out, a status request finds the search's final figures.
  EndProgress(&stats);
  if (!Relaxed(quiet_search)) PrintStats(pos, &stats, last_pv.moves[0].score);
  last_search_stats = stats;
  if (!several) KeepTheLine(pos, &stats);
  return GetSearchResult(pos, last_pv.moves[0].move);
}

}  // namespace

int Iterate(Position* pos, const SearchLimits& limits) {
  if (!limits.budget_at_ponder_hit) {
    SetFlag(time_limit_soft, limits.budget.soft_ms);
    SetFlag(time_limit_hard, limits.budget.hard_ms);
  }
  node_limit.store(limits.nodes, std::memory_order_relaxed);
  StartProgress();
  const int code = IterateRoot(pos, limits);
  EndProgress(&last_search_stats);
  return code;
}
