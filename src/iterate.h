// Iterative deepening, the search statistics and the game-result codes.
#pragma once

#include <cstdint>

#include "budget.h"
#include "globals.h"

// Game-result codes of Iterate and GetSearchResult.
enum SearchResult : int {
  RESULT_NONE = 0,
  RESULT_CHECKMATE = 1,
  RESULT_STALEMATE = 2,
  RESULT_REPETITION = 3,
  RESULT_FIFTY_MOVES = 4,
  RESULT_MATERIAL = 5,
};

// The counters of the last search Iterate made (zero when it made none).
extern SearchStats last_search_stats;

// The root moves a search may choose from (a UCI go searchmoves); every
// legal move when count is 0.
struct RootMoves {
  int count;
  int moves[MAX_GEN_MOVES];
};

// What one search may do. Iterate makes them the running search's own: the
// budgets go into time_limit_soft/hard and the node limit into node_limit,
// which the clock checks read. Whether the search is open-ended (a ponder
// search, the GUI's analysis) is no limit: the search reads it as it goes,
// for a ponder hit changes it.
struct SearchLimits {
  int depth = DEFAULT_MAX_DEPTH;  // the deepest iteration
  uint64_t nodes = 0;             // stop after this many nodes; 0 for no limit
  ClockBudget budget = {UNLIMITED_MS, UNLIMITED_MS};
  // A ponder search's budgets come with the ponder hit, which may set them
  // before the search has started: Iterate leaves those it finds.
  int budget_at_ponder_hit = 0;
  // The clock also ends the iterations early: from depth 6 on, none starts
  // after half the soft budget (games). Without it a search runs to its
  // depth unless the budget runs out first (the suites, the bench).
  int use_clock = 0;
  RootMoves root_moves = {};
  // The best root moves to give, each with its exact score and its line
  // (no more than there are root moves): 1 searches the one best move, the
  // way of a game; more search line after line at each depth, the first
  // moves of the lines before taken out, which costs time per depth.
  int lines = 1;
};

// Searches pos within limits and leaves the move to play first in last_pv.
int Iterate(Position* pos, const SearchLimits& limits);
// The lines of the last search Iterate made, of the last iteration it
// completed (a search of one line: its line as it ended, of the depth it
// reached), best first, each whole where the front end shows whole lines;
// line 0 is last_pv's. None when the search completed no iteration (a book
// move, a single legal move played unsearched, a stop before depth 1).
extern RootLines last_lines;
int GetSearchResult(const Position* pos, int move);
void PrintStats(Position* pos, const SearchStats* stats, int score);
void InitStats(SearchStats* stats);
