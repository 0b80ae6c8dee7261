// The game's history beside the undo ring: moves played and taken back on the game position far past the ring's reach.
#include <gtest/gtest.h>

#include <vector>

#include "draw.h"
#include "fixtures.h"
#include "game.h"
#include "legal.h"
#include "notation.h"
#include "position.h"

namespace {

// The game's moves as the GUI would send them: knight shuffles for more
// plies than the ring holds, a pawn move between two rounds, and the pawn
// moves that end it in a fresh position.
std::vector<const char*> LongGame() {
  std::vector<const char*> moves;
  for (int round = 0; round < 2; round++) {
    for (int i = 0; i < UNDO_SIZE / 4 + 30; i++)
      for (const char* m : {"Nf3", "Nf6", "Ng1", "Ng8"}) moves.push_back(m);
    moves.push_back(round == 0 ? "e3" : "d3");
    moves.push_back(round == 0 ? "e6" : "d6");
  }
  return moves;
}

}  // namespace

// Played forward and taken back all the way, the game stands at every move
// count as it stood on the way forward, repetitions included.
TEST(GameHistory, TakeBacksPastTheReachOfTheRing) {
  EnsureTables();
  UndoRecord* const saved_game_undo = game_undo;
  game_undo = undo;
  SetPosition(&gp, kStart);
  StartGameHistory();
  std::vector<Position> stood;
  std::vector<int> repeated;
  for (const char* text : LongGame()) {
    stood.push_back(gp);
    repeated.push_back(IsRepeated(&gp));
    Move m = {ParseMove(text, &gp), 0};
    ASSERT_NE(m.move, 0) << text << " at " << gp.move_index;
    PlayOnGame(&m);
  }
  ASSERT_GT(gp.move_index, 2 * UNDO_SIZE);
  while (!stood.empty()) {
    TakeBackOnGame();
    ASSERT_TRUE(SamePosition(gp, stood.back())) << gp.move_index;
    ASSERT_EQ(IsRepeated(&gp), repeated.back()) << gp.move_index;
    // Moves read meanwhile are tried in the slot above the game's.
    Move legal[LEGAL_LIST_SIZE];
    ASSERT_NE(GenLegalMoves(legal, &gp, 1, 1), legal);
    stood.pop_back();
    repeated.pop_back();
  }
  EXPECT_EQ(gp.move_index, 0);
  game_undo = saved_game_undo;
}
