// The search thread's body and the ICS idle notice thread.
#pragma once

#include <atomic>

// Waits for a start signal, searches a copy of the game position, plays and
// announces the move and any result, then ponders on the expected reply. In
// the GUI's analysis mode it searches without end and plays nothing.
void Think();
constexpr int ICS_IDLE_MS = 600000;

// Asks the search thread for one search of the game position as it stands
// when the search starts.
void RequestSearch();
// The reply the engine's last move expects (its line's second move), for a
// hint; 0 once the game has moved on.
extern std::atomic<int> expected_reply;

// Calls off every search asked for so far: one running stops and plays no
// move, none queued starts; the predicted reply is forgotten. The caller
// holds parse_move_sem.
void CancelSearches();
// The same, taking parse_move_sem for it.
void CallOffSearches();

// Tells the server the game is idle when no input came for ICS_IDLE_MS.
void IcsIdleCheck();
// Runs the idle check every 600 ms, for ever.
void ICSThread();
