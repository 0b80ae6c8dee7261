// The game position's history: the record of every move since its set-up, for take-backs past the reach of the undo ring.
#pragma once

#include <vector>

#include "globals.h"

// gp was set up afresh: no move to take back.
void StartGameHistory();
// gp was replaced by a position set up and played on the command thread's
// ring, records holding its moves in order.
void SetGameHistory(std::vector<UndoRecord> records);
// Plays move on gp, on the calling thread's ring, and keeps its record in the
// command thread's ring and the history.
void PlayOnGame(const Move* move);
// Takes back gp's last move (there must be one) and gives the command
// thread's ring back, from the history, every record the repetition test
// may read.
void TakeBackOnGame();
