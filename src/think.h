// The search thread's body and the hand-offs between it and the command thread.
#pragma once

#include <atomic>

#include "globals.h"

// Waits for a start signal, copies the game position for the search asked
// for and runs the front end's job on it (search, then play or report);
// for ever.
void Think();

// What a front end does with one search, on the search thread: root is the
// copy of the game position as it stood when the search started (with its
// records in the thread's ring), move_now whether the search is to move at
// once (? came before it started). It runs holding parse_cmd_sem, so that
// no command replaces the game or uses the tables meanwhile.
using SearchJob = void (*)(Position* root, bool move_now);
// Asks the search thread for one run of job on the game position as it
// stands when the search starts.
void RequestSearch(SearchJob job);
// Whether the game changed since the running search started (a new game,
// a set-up, a take-back or a move of the user's called it off): its move is
// not to be played. The caller holds parse_move_sem.
bool SearchCalledOff();

// A hand-off without polling: a thread that changed a flag another may wait
// on (a UCI search's end or stop, a ponder hit, a search request taken, the
// search thread idle) announces it; WaitForChange blocks until done() holds,
// looking at once and after every announcement.
void AnnounceChange();
void WaitForChange(bool (*done)());
// Waits until least_ms have passed since start_ms (MilliTimer's), or less
// when MoveNow or a call-off comes meanwhile (a stop, ?, force, new): a
// limited engine's move is never played at once, nor kept waiting past them.
void WaitAtLeast(int start_ms, int least_ms);
// The search thread holds parse_cmd_sem: from copying the game position
// until its job is done (pondering included). Announced when it changes.
extern std::atomic<int> search_busy;

// The reply the line of the last search of root expects to its first move:
// the line's second move, of the line as the front end was shown it (whole,
// so also when the search's own line ends after its first move); 0 when
// there is none.
int ExpectedReply(const Position* root);
// The reply the engine's last move expects (its line's second move), for a
// hint; 0 once the game has moved on.
extern std::atomic<int> expected_reply;

// Calls off every search asked for so far: one running stops and plays no
// move, none queued starts; the predicted reply is forgotten. The caller
// holds parse_move_sem.
void CancelSearches();
// The same, taking parse_move_sem for it.
void CallOffSearches();
// Has the running search play its best move so far, and a search asked for
// and not started yet (? sent right after go) play at once when it starts.
void MoveNow();
