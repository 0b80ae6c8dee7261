// Principal-variation replay: lines are cut at their first illegal move.
#include <gtest/gtest.h>

#include "apply.h"
#include "debug.h"
#include "fixtures.h"
#include "parse.h"

namespace {

Line MakeLine(Position pos, std::initializer_list<const char*> moves) {
  Line line{};
  for (const char* text : moves) {
    int m = ParseMove(text, &pos);
    line.moves[line.length++].move = m ? m : MakeMove(E1, D1, KING);  // a king step onto its own queen
    Move played = {m, 0};
    if (m) ApplyMove(&pos, &played);
  }
  return line;
}

}  // namespace

TEST(VerifyLine, CutsAtTheFirstIllegalMove) {
  Position start = FromFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  Position before = start;
  struct Case {
    std::initializer_list<const char*> moves;
    int result, length;
  } cases[] = {{{"e4", "e5", "Nf3"}, 1, 3}, {{"e4", "e5", "e4"}, 0, 2}, {{"Ke2"}, 0, 0}, {{}, 1, 0}};
  for (const Case& c : cases) {
    Line line = MakeLine(start, c.moves);
    EXPECT_EQ(VerifyLine(&start, &line), c.result);
    EXPECT_EQ(line.length, c.length);
    EXPECT_TRUE(SamePosition(start, before));
  }
}
