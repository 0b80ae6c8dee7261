// The annotation's rules on their own: the marks, the score text, game ranges and fractional seconds.
#include "annotate.h"

#include <gtest/gtest.h>

#include "globals.h"

// Losses of 50, 100 and 300 hundredths make the marks; the best move itself,
// and a move that still wins by five pawns or a mate, get none.
TEST(Annotate, MarksGoByTheLossAgainstTheBestMove) {
  // Neighbouring rows sit astride a limit: from 30, a move scoring -19 loses 49 and goes unmarked,
  // while -20 loses 50 and is dubious. After a best score of MATE - 5, 500 goes unmarked and 499
  // is a blunder, so there the played score decides.
  struct Case {
    int best, played;
    bool is_best;
    int mark;
  } cases[] = {
      {30, -19, false, MARK_NONE},
      {30, -20, false, MARK_DUBIOUS},
      {30, -69, false, MARK_DUBIOUS},
      {30, -70, false, MARK_MISTAKE},
      {30, -269, false, MARK_MISTAKE},
      {30, -270, false, MARK_BLUNDER},
      {30, -300, true, MARK_NONE},
      {40, 60, false, MARK_NONE},
      {MATE - 5, 499, false, MARK_BLUNDER},
      {MATE - 5, 500, false, MARK_NONE},
      {MATE - 3, MATE - 9, false, MARK_NONE},
      {0, -MATE + 2, false, MARK_BLUNDER},
      {-MATE + 8, -MATE + 2, false, MARK_NONE},
  };
  for (const Case& c : cases) EXPECT_EQ(MoveMark(c.best, c.played, c.is_best), c.mark) << c.best << " " << c.played;
}

TEST(Annotate, ScoresReadAsPawnsOrMovesToMate) {
  struct Case {
    // A mate score is MATE less the half-moves to it, shown in full moves rounded up: MATE - 5
    // reads +M3. For -5 the sign must survive although the pawn part is 0.
    int score;
    const char* text;
  } cases[] = {
      {0, "0.00"},
      {35, "+0.35"},
      {-5, "-0.05"},
      {-120, "-1.20"},
      {1234, "+12.34"},
      {MATE - 1, "+M1"},
      {MATE - 5, "+M3"},
      {-(MATE - 2), "-M1"},
      {-MATE, "-M0"},
      {MATE, "+M0"},
      {MATE_BOUND - 1, "+496.99"},
  };
  for (const Case& c : cases) EXPECT_EQ(ScoreText(c.score), c.text) << c.score;
}

TEST(Annotate, GameRangesAndSeconds) {
  struct Range {
    const char* text;
    bool ok;
    // A last of 0 stands for an open end, as in "4-".
    int first, last;
  } ranges[] = {
      {"3", true, 3, 3},    {"2-7", true, 2, 7},  {"4-", true, 4, 0},    {"5-5", true, 5, 5},
      {"0", false, 0, 0},   {"0-3", false, 0, 0}, {"7-2", false, 0, 0},  {"-3", false, 0, 0},
      {"1-x", false, 0, 0}, {"", false, 0, 0},    {"1 -2", false, 0, 0}, {"9999999999", false, 0, 0},
  };
  for (const Range& r : ranges) {
    // No row expects -1, so an accepted range whose ends were not written fails.
    int first = -1, last = -1;
    EXPECT_EQ(ParseGameRange(r.text, &first, &last), r.ok) << r.text;
    if (r.ok) {
      EXPECT_EQ(first, r.first) << r.text;
      EXPECT_EQ(last, r.last) << r.text;
    }
  }
  struct Seconds {
    const char* text;
    // -1 marks refused text. Fractions of a millisecond are cut off: 0.0015 s is 1.5 ms and gives
    // 1.
    int ms;
  } seconds[] = {{"1", 1000}, {"0.25", 250}, {"2.5", 2500}, {"0.0015", 1}, {"3.", 3000},
                 {"", -1},    {"x", -1},     {"-1", -1},    {"1.2s", -1},  {"99999999", -1}};
  for (const Seconds& s : seconds) EXPECT_EQ(ParseSeconds(s.text), s.ms) << s.text;
}
