// The legal-move filter against a plain trial of every move, and the moves pins and checks leave.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "apply.h"
#include "attack.h"
#include "ci.h"
#include "fixtures.h"
#include "legal.h"
#include "movegen.h"
#include "notation.h"

namespace {

// The legality filter done the plain way: trial of every move, refilling a
// removed move's slot from the end of the list.
Move* ReferenceFilter(Position* pos, Move* first, Move* last) {
  while (first != last) {
    ApplyMove(pos, first);
    int king = pos->player == WHITE ? pos->black_king : pos->white_king;
    bool legal = !Attacked(pos, king, pos->player);
    UndoLastMove(pos);
    if (legal) {
      first++;
    } else {
      last--;
      first->move = last->move;
    }
  }
  return last;
}

// The filter against the reference at every node of the tree below pos to
// depth plies: the same moves with the same scores in the same slots, and the
// position left as the reference's trials leave it; and the count of the
// legal moves made without a list.
void CompareFilters(Position* pos, int depth) {
  Move fast[LEGAL_LIST_SIZE], plain[LEGAL_LIST_SIZE];
  Position fast_pos = *pos, plain_pos = *pos;
  Move* fast_end = GenLegalMoves(fast, &fast_pos, 1, 1);
  Move* plain_end = ReferenceFilter(&plain_pos, plain, GenMoves(plain, &plain_pos, 1, 1));
  ASSERT_EQ(fast_end - fast, plain_end - plain);
  for (int i = 0; i < fast_end - fast; i++) {
    ASSERT_EQ(fast[i].move, plain[i].move) << i;
    ASSERT_EQ(fast[i].score, plain[i].score) << i;
  }
  ASSERT_TRUE(SamePosition(fast_pos, plain_pos));
  // The count of the list, made without it, leaves the position alike too.
  Position count_pos = *pos;
  ASSERT_EQ(CountLegalMoves(&count_pos), fast_end - fast);
  ASSERT_TRUE(SamePosition(count_pos, fast_pos));
  if (depth <= 1) return;
  for (Move* m = fast; m < fast_end; m++) {
    ApplyMove(pos, m);
    CompareFilters(pos, depth - 1);
    UndoLastMove(pos);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

}  // namespace

TEST(Legal, FilterKeepsOrderAndRefillsFromTheEnd) {
  for (const PerftCase& c : PerftCases()) {
    Position pos = FromFen(c.fen);
    CompareFilters(&pos, 3);
  }
  // Pinned pieces, an en-passant capture that would bare the king on its rank,
  // castling into check and a king in check.
  for (const char* fen :
       {"4k3/8/8/K2pP2r/8/8/8/8 w - d6 0 1", "4k3/4r3/8/8/8/8/4B3/4K3 w - - 0 1", "4k3/8/8/8/8/8/8/R3K2r w Q - 0 1",
        "4k3/8/8/8/8/6b1/8/R3K2R w KQ - 0 1", "4k3/8/8/1b6/8/8/4N3/4K3 w - - 0 1",
        "Q1Q1Q1Q1/8/1Q1Q1Q1Q/8/Q1Q1Q1Q1/8/1Q1Q1Qpr/K6k w - - 0 1"}) {  // a crowded list
    Position pos = FromFen(fen);
    CompareFilters(&pos, 2);
  }
}

TEST(Legal, FilterAgreesOverThePerftSuite) {
  std::vector<SuiteCase> suite = PerftSuite();
  if (suite.empty()) SKIP_OR_FAIL_IN_CI("perft suite not found under " << VANTREL_DATA_DIR << "/perft");
  EnsureTables();
  for (const SuiteCase& c : suite) {
    Position pos = FromFen(c.fen.c_str());
    CompareFilters(&pos, 4);
    ASSERT_FALSE(::testing::Test::HasFatalFailure()) << c.fen;
  }
}

TEST(Legal, PinsEnPassantAndCastlingIntoCheck) {
  struct Case {
    const char* fen;
    const char* legal;
  } cases[] = {
      {"4k3/8/8/K2pP2r/8/8/8/8 w - d6 0 1", "e5e6 a5b6 a5b5 a5a6 a5b4 a5a4"},  // exd6 would bare the king
      {"4k3/4r3/8/8/8/8/4B3/4K3 w - - 0 1", "e1f2 e1f1 e1d2 e1d1"},            // pinned bishop stays
      {"4k3/4r3/8/8/8/8/4R3/4K3 w - - 0 1", "e2e3 e2e4 e2e5 e2e6 e2e7 e1f2 e1f1 e1d2 e1d1"},
  };
  for (const Case& c : cases) {
    Position pos = FromFen(c.fen);
    Move list[LEGAL_LIST_SIZE];
    Move* end = GenLegalMoves(list, &pos, 1, 1);
    std::string got;
    for (Move* m = list; m < end; m++) {
      char text[5];
      BufferMoveCoord(text, m->move);
      if (!got.empty()) got += ' ';
      got += text;
    }
    std::string want = c.legal;
    auto words = [](std::string s) {
      std::vector<std::string> v;
      size_t i = 0;
      while (i < s.size()) {
        size_t j = s.find(' ', i);
        if (j == std::string::npos) j = s.size();
        v.push_back(s.substr(i, j - i));
        i = j + 1;
      }
      std::sort(v.begin(), v.end());
      return v;
    };
    EXPECT_EQ(words(got), words(want)) << c.fen;
  }
  Position castle_into_check = FromFen("4k3/8/8/8/8/8/6r1/R3K2R w KQ - 0 1");
  Move list[LEGAL_LIST_SIZE];
  Move* end = GenLegalMoves(list, &castle_into_check, 1, 1);
  for (Move* m = list; m < end; m++) EXPECT_NE(m->move, 0x106fbc);
}
