// Whole lines: the search's line continued from the tables to its depth or its mate, stopped at draws, the tables read only.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "apply.h"
#include "fixtures.h"
#include "hash.h"
#include "iterate.h"
#include "notation.h"
#include "pv.h"

namespace {

constexpr int kDeep = 20;  // a depth the lines here never reach
// Mate in 3 for White, whose moves the defence can vary: Rf8+ Qxf8 Rxf8+ Rxf8 (or Kxf8) and mate.
const char* const kMateIn3 = "r3q1kr/ppp5/3p2pQ/8/3PP1b1/5R2/PPP3P1/5RK1 w - - 0 1";

class PvTest : public testing::Test {
 protected:
  void SetUp() override {
    FreshTables();
    shown_line.length = 0;
    root_ = FromFen(kStart);
  }

  // The words of moves written as text, each legal in turn from pos.
  static Line LineOf(Position pos, std::initializer_list<const char*> moves) {
    Line line{};
    for (const char* text : moves) {
      Move m = {ParseMove(text, &pos), 0};
      EXPECT_NE(m.move, 0) << text;
      line.moves[line.length++] = m;
      ApplyMove(&pos, &m);
    }
    return line;
  }

  // Stores each move of line as the exact entry (or, with bound, the lower
  // bound) of the position it is played in.
  static void StoreLine(Position pos, const Line& line, bool bound = false) {
    for (int i = 0; i < line.length; i++) {
      Move m = {line.moves[i].move, 10};
      if (bound)
        StoreLowerBound(pos.hash_key, &m, 3);
      else
        StoreExactScore(pos.hash_key, &m, 3, i);
      ApplyMove(&pos, &line.moves[i]);
    }
  }

  static std::string Text(Position pos, const Line& line) {
    char text[LINE_TEXT_SIZE];
    BufferLineText(text, &line, &pos);
    return text;
  }

  // Every byte of both tables and of their signatures.
  static std::vector<char> Tables() {
    const size_t slots = hash_mask + 1;
    std::vector<char> bytes(slots * (2 * sizeof(HashSlot) + sizeof(uint16_t)));
    std::memcpy(bytes.data(), hash_table, slots * sizeof(HashSlot));
    std::memcpy(bytes.data() + slots * sizeof(HashSlot), hash_table_dp, slots * sizeof(HashSlot));
    std::memcpy(bytes.data() + 2 * slots * sizeof(HashSlot), hash_sig, slots * sizeof(uint16_t));
    return bytes;
  }

  Position root_{};
};

}  // namespace

// The tables continue the line up to its depth, and no further; an illegal
// move of the line cuts it there; the tables are only read.
TEST_F(PvTest, TheTablesContinueALineToItsDepth) {
  StoreLine(root_, LineOf(root_, {"e4", "e5", "Nf3", "Nc6", "Bb5", "a6"}));
  const std::vector<char> before = Tables();
  struct Case {
    std::initializer_list<const char*> line;
    int depth;
    const char* shown;
  } cases[] = {
      {{"e4"}, 4, " e4 e5 Nf3 Nc6 \n"},
      {{"e4"}, kDeep, " e4 e5 Nf3 Nc6 Bb5 a6 \n"},  // the tables run out
      {{"e4", "e5", "Nf3"}, 2, " e4 e5 Nf3 \n"},    // the search's own moves are all kept
      {{"d4"}, kDeep, " d4 \n"},                    // nothing stored after it
      {{"e4", "d5", "exd5"}, kDeep, " e4 d5 exd5 \n"},
  };
  for (const Case& c : cases) {
    const Line line = LineOf(root_, c.line);
    EXPECT_EQ(Text(root_, WholeLine(&root_, &line, c.depth, 15)), c.shown) << c.depth;
  }
  // A move that is not legal where it stands ends the line before it.
  Line broken = LineOf(root_, {"e4", "e5"});
  broken.moves[1] = broken.moves[0];
  EXPECT_EQ(Text(root_, WholeLine(&root_, &broken, kDeep, 15)), " e4 \n");
  EXPECT_TRUE(Tables() == before) << "the tables changed";
}

// Of the two tables an exact entry's move comes before a bound's; a stored
// move that is not legal in the position is passed over.
TEST_F(PvTest, ExactMovesComeFirstAndIllegalOnesAreNotTaken) {
  Position after_e4 = root_;
  Play(&after_e4, {"e4"});
  const Line e4 = LineOf(root_, {"e4"});
  // A deep bound lands in the depth-preferred table, the shallower exact
  // entry of the same position in the other.
  Move bound = {LineOf(after_e4, {"c5"}).moves[0].move, 30}, exact = {LineOf(after_e4, {"e5"}).moves[0].move, 10};
  StoreLowerBound(after_e4.hash_key, &bound, 6);
  StoreExactScore(after_e4.hash_key, &exact, 2, 1);
  EXPECT_EQ(Text(root_, WholeLine(&root_, &e4, 2, 0)), " e4 e5 \n");
  // White's own move is no move of Black's: the bound's is taken.
  ClearHash();
  Move wrong_side = {e4.moves[0].move, 10};
  StoreLowerBound(after_e4.hash_key, &bound, 6);
  StoreExactScore(after_e4.hash_key, &wrong_side, 2, 1);
  EXPECT_EQ(Text(root_, WholeLine(&root_, &e4, 2, 0)), " e4 c5 \n");
}

// A line ends where a position of it, or of the game before its root,
// stands again: the search scores that a draw.
TEST_F(PvTest, ARepetitionEndsTheLine) {
  StoreLine(root_, LineOf(root_, {"Nf3", "Nf6", "Ng1", "Ng8", "Nf3", "Nf6"}));
  const Line nf3 = LineOf(root_, {"Nf3"});
  EXPECT_EQ(Text(root_, WholeLine(&root_, &nf3, kDeep, 0)), " Nf3 Nf6 Ng1 Ng8 \n");
  // Played before the root: the line's first move already repeats.
  Position later = root_;
  Play(&later, {"Nf3", "Nf6", "Ng1"});
  const Line ng8 = LineOf(later, {"Ng8"});
  EXPECT_EQ(Text(later, WholeLine(&later, &ng8, kDeep, 0)), " Ng8 \n");
}

// A mate score's line runs past the depth to the mate, the mating move
// found among the legal moves when the tables lack it.
TEST_F(PvTest, AMateLineRunsToTheMate) {
  Position mate_in_1 = FromFen("6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1");
  const Line none{};
  EXPECT_EQ(Text(mate_in_1, WholeLine(&mate_in_1, &none, 0, MATE - 1)), " Ra8# \n");
  // After a search the tables hold the mate: its first move is enough.
  Position pos = FromFen(kMateIn3);
  SetFlag(abort_search, 0);
  SetFlag(book_ok, 0);
  SearchLimits limits;
  limits.depth = 4;
  Iterate(&pos, limits);
  ASSERT_EQ(last_pv.moves[0].score, MATE - 5);
  Line first = last_pv;
  first.length = 1;
  const Line whole = WholeLine(&pos, &first, 1, MATE - 5);
  ASSERT_EQ(whole.length, 5) << Text(pos, whole);
  const std::string text = Text(pos, whole);
  EXPECT_EQ(text.substr(text.size() - 3), "# \n") << text;
}

// The line a GUI was shown keeps what the tables have lost since, as long
// as the search's line goes the same way.
TEST_F(PvTest, AShownLineKeepsWhatTheTablesLost) {
  const Line whole = LineOf(root_, {"e4", "e5", "Nf3", "Nc6"});
  StoreLine(root_, whole);
  Line own = LineOf(root_, {"e4", "e5"});
  pv_line = &own;
  UpdateShownLine(&root_, 4, 10);
  EXPECT_EQ(Text(root_, shown_line), " e4 e5 Nf3 Nc6 \n");
  ClearHash();
  UpdateShownLine(&root_, 4, 10);
  EXPECT_EQ(Text(root_, shown_line), " e4 e5 Nf3 Nc6 \n");
  EXPECT_EQ(Text(root_, GuiLine(&root_, &own, 4, 10)), " e4 e5 Nf3 Nc6 \n");
  // A line that parts from it is shown as the tables continue it.
  Line other = LineOf(root_, {"e4", "c5"});
  EXPECT_EQ(Text(root_, GuiLine(&root_, &other, 4, 10)), " e4 c5 \n");
  pv_line = &last_pv;
}

// A line shown at the last depth and continued by a shorter one of this depth
// carries this depth's score: several lines are printed with the scores of
// their first moves, and a stale one put them out of order.
TEST_F(PvTest, AShownLineTakesTheScoreOfThisDepth) {
  shown_line = LineOf(root_, {"d4", "Nc6", "d5"});
  shown_line.moves[0].score = -4;
  Line own = LineOf(root_, {"d4"});
  own.moves[0].score = 31;
  const Line gui = GuiLine(&root_, &own, 3, 31);
  EXPECT_EQ(Text(root_, gui), " d4 Nc6 d5 \n");
  EXPECT_EQ(gui.moves[0].score, 31);
  shown_line.length = 0;
}
