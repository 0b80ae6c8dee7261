// The interior search: principal-variation alpha-beta with null move, extensions, reductions and futility pruning.
#pragma once

#include "globals.h"

// Depth is counted in twentieths of a ply.
constexpr int PLY = 20;

int Search(Position* pos, Line* line, SearchStats* stats, int alpha, int beta, int depth, int ply, int follow_pv,
           int null_ok, int* max_ply);
