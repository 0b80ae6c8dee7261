// Lazy SMP: helper threads that search the main search's root at the same time, sharing the transposition tables.
#pragma once

#include "globals.h"

// Wakes search_threads - 1 helpers (started on first use) on copies of pos,
// its undo records and the root list mptr[0] .. mptr[1], to search by
// iterative deepening up to depth_limit until StopHelpers; pv_line's first
// move goes first. The helpers print nothing and publish their nodes in
// helper_nodes.
void StartHelpers(const Position* pos, int depth_limit);
// Whether helper i (1 up) leaves out the iteration of the given depth in a
// search up to depth_limit; never the last.
bool HelperSkipsDepth(int i, int depth, int depth_limit);
// Stops the helpers of the running search and waits until each has
// stopped; then adds their counters to stats. Nothing of theirs touches the
// tables or the position afterwards. Does nothing when none runs.
void StopHelpers(SearchStats* stats);
// After StopHelpers: the line of the last search's helper that completed a
// deeper iteration than depth, the main search's, with a better score than
// score (the deepest, then the best of them), its depth in *helper_depth;
// nullptr when none did. The line is whole (GuiLine) after xboard and under UCI.
const Line* BetterHelperLine(int depth, int score, int* helper_depth);
