// The search thread's copy of the game position and its undo records.
#include <gtest/gtest.h>

#include "apply.h"
#include "draw.h"
#include "fixtures.h"
#include "think.h"

TEST(SearchCopy, TheCopyAndTheGameMakeMovesWithoutDisturbingEachOther) {
  gp = FromFen(kStart);
  Play(&gp, {"Nf3", "Nf6", "Ng1", "Ng8"});
  Position search;
  CopyGameForSearch(&search);
  EXPECT_EQ(search.undo_set, SEARCH_UNDO);
  const Position search_before = search, game_before = gp;
  // The search plays on (a ponder search) while the user's move is made on
  // the game: each lands on the record at the same index of its own set.
  Play(&search, {"Nf3"});
  Play(&gp, {"e4"});
  // Back to the position after the first Nf3: the repetition is found in the
  // game's records that came along with the copy.
  EXPECT_EQ(IsRepeated(&search), 1);
  UndoLastMove(&search);
  EXPECT_TRUE(SamePosition(search, search_before));
  UndoLastMove(&gp);
  EXPECT_TRUE(SamePosition(gp, game_before));
  EXPECT_EQ(gp.undo_set, GAME_UNDO);
}
