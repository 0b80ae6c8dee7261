// The search thread's body and the ICS idle notice thread.
#pragma once

#include "globals.h"

// Copies gp into search with undo records of its own (SEARCH_UNDO), filled
// with the game's; the caller holds both semaphores.
void CopyGameForSearch(Position* search);
// Waits for a start signal, searches a copy of the game position, plays and
// announces the move and any result, then ponders on the expected reply.
void Think();
// Tells the server the game is idle after ten minutes without input.
void ICSThread();
