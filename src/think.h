// The search thread's body and the ICS idle notice thread.
#pragma once

// Waits for a start signal, searches a copy of the game position, plays and
// announces the move and any result, then ponders on the expected reply.
void Think();
// Tells the server the game is idle after ten minutes without input.
void ICSThread();
