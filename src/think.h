// The search thread's body and the ICS idle notice thread.
#pragma once

// Waits for a start signal, searches a copy of the game position, plays and
// announces the move and any result, then ponders on the expected reply.
void Think();
constexpr int ICS_IDLE_MS = 600000;

// Tells the server the game is idle when no input came for ICS_IDLE_MS.
void IcsIdleCheck();
// Runs the idle check every 600 ms, for ever.
void ICSThread();
