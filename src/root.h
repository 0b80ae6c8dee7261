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

// The lines of a search of several lines, kept from one depth to the next:
// each the search's own (the one it follows and improves at the next depth,
// as pv_line is for one line) and the one shown for it (pv.h's shown_line).
struct SearchedLines {
  int count;
  Line own[MAX_SEARCH_LINES];
  Line shown[MAX_SEARCH_LINES];
};
// One depth of a search of lines->count lines, count no more than the root
// moves: line k searches the root moves left once the first moves of lines
// 0 .. k-1 are taken out, as SearchDepth does with its own window around
// line k's last score, so that each line's score is exact. The lines end in
// the order of their scores, best first, and so do their first moves at the
// head of the root list. Returns the best line's score (0 when the search
// was stopped, which leaves the lines of no depth whole). Reports nothing
// but the root moves it takes up: the caller reports the lines.
int SearchLines(Position* pos, SearchStats* stats, int depth, SearchedLines* lines);
