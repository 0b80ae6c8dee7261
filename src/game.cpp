// The game position's history since its set-up, kept beside the undo ring.
#include "game.h"

#include <utility>

#include "apply.h"

namespace {

// One record a move of gp: game_history[i] is the record of the move made at
// move_index i, so its size is gp.move_index.
std::vector<UndoRecord> game_history;

}  // namespace

void StartGameHistory() { game_history.clear(); }

void SetGameHistory(std::vector<UndoRecord> records) { game_history = std::move(records); }

void PlayOnGame(const Move* move) {
  ApplyMove(&gp, move);
  const UndoRecord& r = UndoAt(gp.move_index - 1);
  game_undo[RingSlot(gp.move_index - 1)] = r;
  game_history.push_back(r);
}

void TakeBackOnGame() {
  UndoLastMove(&gp);
  game_history.pop_back();
  const int n = gp.move_index;
  for (int i = n > MAX_LOOKBACK ? n - MAX_LOOKBACK : 0; i < n; i++) game_undo[RingSlot(i)] = game_history[i];
}
