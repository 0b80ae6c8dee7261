// The root search: every root move in the order iterative deepening gave, with the thinking lines.
#pragma once

#include "globals.h"

// depth in whole plies; fail-hard, 0 when the search was stopped.
int Root(Position* pos, SearchStats* stats, int alpha, int beta, int depth);
