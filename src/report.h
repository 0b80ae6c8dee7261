// The events a search hands to the front end that started it, which formats its own lines.
#pragma once

#include <atomic>
#include <cstdint>

#include "globals.h"

// What a thinking line reports: a new best move, a move that beat the
// window, a finished iteration, or an iteration whose best move fell below it.
enum ThinkingKind : int { THINK_NEW_BEST, THINK_FAIL_HIGH, THINK_ITERATION, THINK_FAIL_LOW };

// A front end's handlers of the search's events, each called on the thread
// of the main search (never a helper's); a null handler is an event the
// front end does not show. The search's own commentary and statistics block
// (the log's, and the console's at a terminal) are printed by the search.
struct SearchReporter {
  // A new best line (kind THINK_NEW_BEST), a bound (THINK_FAIL_HIGH,
  // THINK_FAIL_LOW) or an iteration's end; the line is last_pv.
  void (*thinking)(int kind, int depth, int score, const SearchStats* stats, const Position* pos) = nullptr;
  // A search of several lines reports each iteration's lines at its end,
  // best first (each whole when the front end shows whole lines), and no
  // thinking line.
  void (*lines)(const RootLines* lines, const SearchStats* stats, const Position* pos) = nullptr;
  // The root move the search of depth takes up now, numbered from 1 in the iteration's order.
  void (*root_move)(int depth, int move, int number, const SearchStats* stats) = nullptr;
  // From the main search's clock checks: the nodes of every thread and the milliseconds so far.
  void (*progress)(const SearchStats* stats, uint64_t nodes, int ms) = nullptr;
  // A finished search's statistics, after the block the search prints; score is its line's.
  void (*statistics)(Position* pos, const SearchStats* stats, int score) = nullptr;
  // The book's choice in pos: played count times in the book out of total.
  void (*book_move)(Position* pos, int move, uint32_t count, uint64_t total) = nullptr;
  // The front end leaves drawn positions to the search: a search of a
  // position drawn by repetition, fifty moves or material returns the result
  // instead of a move. A UCI GUI ends games by the rules itself.
  int claims_draws = 0;
  // The front end shows lines made whole from the tables (pv.h), which the
  // search then keeps up to date as it changes its line.
  int whole_lines = 0;
};

// The reporter of the searches that run, set by the front end that speaks
// (main sets the console's); never null. A front end may take over while a
// search runs (xboard typed at the console): the search reads it anew at
// each event.
extern std::atomic<const SearchReporter*> search_reporter;
inline const SearchReporter& Reporter() { return *search_reporter.load(std::memory_order_relaxed); }
inline void SetReporter(const SearchReporter* reporter) { search_reporter.store(reporter, std::memory_order_relaxed); }
// A reporter that shows nothing and claims draws as the console does (the
// start-up's, and the tests').
extern const SearchReporter silent_reporter;

inline void ReportThinking(int kind, int depth, int score, const SearchStats* stats, const Position* pos) {
  if (const auto thinking = Reporter().thinking) thinking(kind, depth, score, stats, pos);
}
