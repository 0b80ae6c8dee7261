// The GUI's board check on made-up outputs: what it must let pass and what it must report.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/gui_board.h"

namespace {

// Sets only the fields a case spells out; game_unknown_after and analysis_may_end_after stay
// false, and a case that needs one sets it on the returned marker. With known left false, a
// SET_BOARD stands for a position the engine may either take or refuse, such as "8/8 w" below.
Marker Mark(int number, MarkerKind kind, const std::string& fen = "", bool known = false) {
  Marker m;
  m.number = number;
  m.kind = kind;
  m.fen = fen;
  m.known_fen = known;
  return m;
}

// One made-up session. The numbers in markers have to match the pong lines written into output, in
// the same order, unless the case is about a reply that is missing.
struct BoardCase {
  const char* what;
  std::string output;
  std::vector<Marker> markers;
  std::string fault;  // a part of the report, "" for none
  // Counts engine moves found good before the fault or pause. User moves and hints do not count:
  // "move e4", "parsed: e7e5", "move Nf3" gives 2.
  int checked = 0;
};

TEST(GuiBoard, FollowsTheGameAndReportsTheFirstDisagreement) {
  // Kings on a1 and h1, White to move: Kb1 and then Kg2 are legal for the two sides in turn, while
  // e4 has no pawn to make it.
  const std::string bare_kings = "8/8/8/8/8/8/8/K6k w - - 0 1";
  // The text a7a8 does not name the new piece. Black's Kg1 is legal whichever piece appears, so
  // the expected count of 0, not the empty fault, is what shows that the check has paused.
  const std::string pawn_to_promote = "8/P7/8/8/8/8/8/K6k w - - 0 1";
  // A lone OPEN marker with no second ping behind it. After pong 1 the board counts as unknown, so
  // Qxh7, impossible after 1. e4, raises no fault and the count stays at 1.
  Marker unseen = Mark(1, MarkerKind::OPEN);
  unseen.game_unknown_after = true;
  const std::vector<BoardCase> cases = {
      {"engine and user moves in turn", "move e4\nparsed: e7e5 (not predicted)\nmove Nf3\n", {}, "", 2},
      {"a move text refused changes nothing", "parsed: a8a8 (not predicted)\nIllegal move: x\nmove e4\n", {}, "", 1},
      {"a move not legal", "move e4\nmove e4\n", {}, "not legal on the GUI's board", 1},
      {"a move written unlike the GUI writes it", "move Nf3+\n", {}, "written Nf3+, the GUI writes it Nf3", 0},
      {"a user move the board does not allow", "parsed: e2e5 (not predicted)\n", {}, "not legal", 0},
      {"undo takes back the last move", "move e4\nundoing last move...\nmove d4\n", {}, "", 2},
      {"undo with no move", "undoing last move...\n", {}, "undoes a move the GUI's board does not have", 0},
      {"no move to undo when there is one", "move e4\nError (no move to undo): undo\n", {}, "finds no move", 1},
      {"the note of a refused set-up ends no line", "early exit in settspos (player)move e4\n", {}, "", 1},
      // Marked commands: before the second reply the old board stands.
      {"new: a move before its reply is on the old game",
       "pong 1\nmove e4\npong 2\nmove e4\n",
       {Mark(1, MarkerKind::OPEN), Mark(2, MarkerKind::NEW_GAME)},
       "",
       2},
      {"new: the start position after its reply",
       "move e4\npong 1\npong 2\nmove e5\n",
       {Mark(1, MarkerKind::OPEN), Mark(2, MarkerKind::NEW_GAME)},
       "move e5 is not legal",
       1},
      {"a known position",
       "pong 1\npong 2\nmove Kb1\nmove Kg2\n",
       {Mark(1, MarkerKind::OPEN), Mark(2, MarkerKind::SET_BOARD, bare_kings, true)},
       "",
       2},
      {"a known position's moves only",
       "pong 1\npong 2\nmove e4\n",
       {Mark(1, MarkerKind::OPEN), Mark(2, MarkerKind::SET_BOARD, bare_kings, true)},
       "not legal",
       0},
      {"a known position refused",
       "pong 1\ntellusererror Illegal position: 8/8 w - - 0 1\npong 2\n",
       {Mark(1, MarkerKind::OPEN), Mark(2, MarkerKind::SET_BOARD, bare_kings, true)},
       "refuses the legal position",
       0},
      {"a move on a refused position",
       "pong 1\ntellusererror Illegal position: 8/8 w - - 0 1\npong 2\nmove e4\n",
       {Mark(1, MarkerKind::OPEN), Mark(2, MarkerKind::SET_BOARD, "8/8 w")},
       "on a position it refused",
       0},
      {"a user move taken on a refused position",
       "pong 1\ntellusererror Illegal position: 8/8 w - - 0 1\npong 2\nparsed: e2e4 (x)\n",
       {Mark(1, MarkerKind::OPEN), Mark(2, MarkerKind::SET_BOARD, "8/8 w")},
       "takes a move on a position it refused",
       0},
      {"an odd position taken is not followed",
       "pong 1\npong 2\nmove Qxh7\n",
       {Mark(1, MarkerKind::OPEN), Mark(2, MarkerKind::SET_BOARD, "8/8 w")},
       "",
       0},
      {"remove takes back two moves",
       "move e4\nparsed: e7e5 (x)\npong 1\npong 2\nmove d4\n",
       {Mark(1, MarkerKind::OPEN), Mark(2, MarkerKind::REMOVE)},
       "",
       2},
      {"remove with no move must say so",
       "pong 1\npong 2\n",
       {Mark(1, MarkerKind::OPEN), Mark(2, MarkerKind::REMOVE)},
       "removes moves the GUI's board does not have",
       0},
      {"remove saying there is none when there is",
       "move e4\npong 1\nError (no move to undo): remove\npong 2\n",
       {Mark(1, MarkerKind::OPEN), Mark(2, MarkerKind::REMOVE)},
       "finds no move to remove",
       1},
      {"lines of unknown effect pause the check", "move e4\npong 1\nmove Qxh7\n", {unseen}, "", 1},
      {"a marker's reply missing",
       "pong 2\n",
       {Mark(1, MarkerKind::OPEN), Mark(2, MarkerKind::NEW_GAME)},
       "reply to ping 1 is missing",
       0},
      {"a marker never answered",
       "pong 1\n",
       {Mark(1, MarkerKind::OPEN), Mark(2, MarkerKind::NEW_GAME)},
       "no reply to ping 2",
       0},
      {"a promotion's piece unseen pauses the check",
       "pong 1\npong 2\nparsed: a7a8 (x)\nmove Kg1\n",
       {Mark(1, MarkerKind::OPEN), Mark(2, MarkerKind::SET_BOARD, pawn_to_promote, true)},
       "",
       0},
      {"a hint from before or after the engine's move", "move e4\nHint: e4\nHint: Nf6\n", {}, "", 1},
      {"a hint no position allows", "move e4\nHint: Ke2\n", {}, "the hint Ke2", 1},
  };
  for (const BoardCase& c : cases) {
    // A fresh plan for each case, with xboard false and no flags set for the lines before the
    // first marker.
    SessionPlan plan;
    plan.markers = c.markers;
    const BoardCheck check = CheckGuiBoard(c.output, plan);
    // An empty expectation needs its own comparison: find("") succeeds on every string, so the
    // search below would pass whatever was reported.
    if (c.fault.empty())
      EXPECT_EQ(check.fault, "") << c.what;
    else
      EXPECT_NE(check.fault.find(c.fault), std::string::npos) << c.what << ": " << check.fault;
    // Checked for faulty cases too. It also catches a check that paused too early, which would
    // otherwise pass as a session without a fault.
    EXPECT_EQ(check.checked_moves, c.checked) << c.what;
  }
}

// After xboard, analyze stops all play until an exit or go may have come.
TEST(GuiBoard, NoMoveDuringTheAnalysis) {
  // One plan serves all the checks below, each changing a single condition, so the order of the
  // changes matters.
  SessionPlan plan;
  plan.xboard = true;
  plan.markers = {Mark(1, MarkerKind::OPEN), Mark(2, MarkerKind::ANALYZE)};
  // Before pong 2 the analysis has not yet taken effect, so a move from the search before it may
  // still arrive.
  EXPECT_EQ(CheckGuiBoard("pong 1\nmove e4\npong 2\n", plan).fault, "");
  EXPECT_NE(CheckGuiBoard("pong 1\npong 2\nmove e4\n", plan).fault.find("during the analysis"), std::string::npos);
  // The flag says that a line sent after the analyze marker may have ended the analysis, so the
  // same output is no longer a fault.
  plan.markers[1].analysis_may_end_after = true;
  EXPECT_EQ(CheckGuiBoard("pong 1\npong 2\nmove e4\n", plan).fault, "");
  // At a terminal analyze does nothing.
  plan.xboard = false;
  // Cleared again so that only xboard being false can explain the empty fault below.
  plan.markers[1].analysis_may_end_after = false;
  EXPECT_EQ(CheckGuiBoard("pong 1\npong 2\nmove e4\n", plan).fault, "");
}

}  // namespace
