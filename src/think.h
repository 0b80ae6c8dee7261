// The search thread's body and the ICS idle notice thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "iterate.h"
#include "time.h"

// Waits for a start signal, searches a copy of the game position, plays and
// announces the move and any result, then ponders on the expected reply. In
// the GUI's analysis mode it searches without end and plays nothing.
void Think();
constexpr int ICS_IDLE_MS = 600000;

// Asks the search thread for one search of the game position as it stands
// when the search starts.
void RequestSearch();
// A hand-off without polling: a thread that changed a flag another may wait
// on (uci_searching, uci_stop, a ponder hit, a search request taken)
// announces it; WaitForChange blocks until done() holds, looking at once and
// after every announcement.
void AnnounceChange();
void WaitForChange(bool (*done)());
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
// Set by MoveNow for the search asked for; taken when it starts.
extern std::atomic<int> move_now;

// What a UCI go asks for (NOT_GIVEN for a limit it does not give). The command thread fills it while no search runs,
// before it asks for the search; the search thread reads it.
struct UciGo {
  int wtime, btime, winc, binc;  // the clocks and increments in ms
  int movestogo;                 // moves to the next time control; 0 when not given
  int movetime;                  // a fixed time for the move in ms
  int depth;                     // the deepest iteration
  int mate;                      // search for a mate in this many moves
  int64_t nodes;                 // stop after this many nodes
  int ponder, infinite;          // only stop (or ponderhit) ends the search
  int player;                    // the side to move in the position searched
  RootMoves searchmoves;         // the root moves to choose from; none: all
};
extern UciGo uci_go;
// Milliseconds a UCI budget leaves on the clock for the GUI and the link.
extern std::atomic<int> move_overhead;
constexpr int DEFAULT_MOVE_OVERHEAD = TIME_RESERVE_MS;
constexpr int MAX_MOVE_OVERHEAD = 5000;
// A UCI search was asked for and has not come to its bestmove yet (the flag
// is cleared just before the bestmove is printed).
extern std::atomic<int> uci_searching;
// The GUI sent stop for the running UCI search.
extern std::atomic<int> uci_stop;
// Sets the budgets of uci_go's clock for the side it searches for (or its
// fixed time), and returns them. uci_go changes only while no search runs.
ClockBudget SetUciSearchTimes();

// Tells the server the game is idle when no input came for ICS_IDLE_MS.
void IcsIdleCheck();
// Runs the idle check every 600 ms, for ever.
void ICSThread();
