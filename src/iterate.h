// Iterative deepening, the search statistics and the game-result codes.
#pragma once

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

// The root moves a search may choose from (a UCI go searchmoves), set while
// no search runs; every legal move when root_only_count is 0.
extern int root_only[MAX_GEN_MOVES];
extern int root_only_count;

// Searches pos and leaves the move to play first in last_pv. use_clock lets
// the clock end the iterations early (games); the test-suite runner passes 0.
int Iterate(Position* pos, int use_clock);
int GetSearchResult(const Position* pos, int move);
void PrintStats(Position* pos, const SearchStats* stats, int score);
void InitStats(SearchStats* stats);
