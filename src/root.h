// The root search: one depth of iterative deepening over the root moves, its aspiration window and the events it reports.
#pragma once

#include <atomic>
#include <cstdint>

#include "globals.h"
#include "time.h"

// Progress of the running search (or of the last, once it has ended), for
// the GUI's status requests and hints: depth, root moves of the iteration
// and those still to search, the move searched now, the best move so far
// and the start time (the nodes so far are time.h's root_nodes). Each
// search starts them afresh.
extern std::atomic<int> root_depth, root_moves_total, root_moves_left, root_move, root_best_move, root_start_time;
// The milliseconds the last search took, once it has ended; -1 while one runs.
extern std::atomic<int> root_search_ms;

constexpr int ASPIRATION_WINDOW = 33;
constexpr int ASPIRATION_WIDEN = 100;

// Stable sort of [first, end) by descending score.
void SortMoves(Move* first, Move* end);

// depth in whole plies; fail-hard, 0 when the search was stopped.
int Root(Position* pos, SearchStats* stats, int alpha, int beta, int depth);
// One depth of iterative deepening: Root inside an aspiration window around
// the last score of pv_line that widens on each failure, the previous best
// move first. Only the main search reports.
int SearchDepth(Position* pos, SearchStats* stats, int depth);
