// The root search: one depth of iterative deepening over the root moves, its aspiration window and the thinking lines.
#pragma once

#include <atomic>
#include <cstdint>

#include "globals.h"
#include "time.h"

// What a thinking line reports: a new best move, a move that beat the
// window, a finished iteration, or an iteration whose best move fell below it.
enum ThinkingKind : int { THINK_NEW_BEST, THINK_FAIL_HIGH, THINK_ITERATION, THINK_FAIL_LOW };

// The reply a ponder search assumes, as the game writes it, put in front of
// its lines for the GUI (which shows them on the game's board); else empty.
extern char ponder_move_text[16];
// Keeps thinking lines in the log only (the short search behind a hint).
extern std::atomic<int> quiet_thinking;

// Progress of the running search (or of the last, once it has ended), for
// the GUI's status requests and hints: depth, root moves of the iteration
// and those still to search, the move searched now, the best move so far
// and the start time (the nodes so far are time.h's root_nodes). Each
// search starts them afresh.
extern std::atomic<int> root_depth, root_moves_total, root_moves_left, root_move, root_best_move, root_start_time;
// The milliseconds the last search took, once it has ended; -1 while one runs.
extern std::atomic<int> root_search_ms;

// Prints one thinking line: in the console's own form, with the search's
// own line, or after xboard in the protocol's (ply score centiseconds nodes
// pv, mates as 100000 + N) and under UCI with the line whole (WholeLine).
void PrintThinking(int kind, int depth, int score, const SearchStats* stats, const Position* pos);
// Under UCI, after a search: when it counted nodes after its last info line
// (a stop or a limit ended it within an iteration), that line again with the
// search's final nodes and time, which GUIs take for the move's.
void PrintLastUciInfo(const Position* pos, const SearchStats* stats);
// Under UCI, from the main search's clock checks (time.h's search_progress):
// after the first second, at most once a second, "info nodes N nps N time T
// hashfull H" with the nodes of all threads and the milliseconds so far.
void PrintUciProgress(const SearchStats* stats, uint64_t nodes, int ms);
// A score in the protocol's form: centipawns, or 100000 + N for mate in N
// moves and -100000 - N for mated in N.
int ProtocolScore(int score);

constexpr int ASPIRATION_WINDOW = 33;
constexpr int ASPIRATION_WIDEN = 100;

// Stable sort of [first, end) by descending score.
void SortMoves(Move* first, Move* end);

// depth in whole plies; fail-hard, 0 when the search was stopped.
int Root(Position* pos, SearchStats* stats, int alpha, int beta, int depth);
// One depth of iterative deepening: Root inside an aspiration window around
// the last score of pv_line that widens on each failure, the previous best
// move first. Only the main search prints.
int SearchDepth(Position* pos, SearchStats* stats, int depth);
