// End-to-end: games played against the running program, each command sent after the replies it depends on.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "e2e/interactive.h"
#include "e2e/lines.h"
#include "e2e/run.h"

namespace {

using std::chrono::seconds;

const std::regex kFirstIteration("^ 1\\. ");
// The last line of a search that was called off (at a terminal): it has stopped searching.
const char* const kCalledOff = "the search was called off, its move is not played";

// Two replies legal after any first move of White.
std::string ReplyOtherThan(const std::string& predicted) { return predicted == "g8f6" ? "b8c6" : "g8f6"; }

// Fifty moves each without a capture or a pawn move and without a position
// standing twice: one rook walks along the third rank, the other steps along
// the fourth after each walk, while Black's king, behind its pawns, steps
// between a8 and b8.
std::vector<std::string> FiftyQuietMoves() {
  std::vector<std::string> commands = {"setboard k7/pppppppp/8/8/R7/R7/8/4K3 w - - 0 1", "force"};
  auto square = [](int file, char rank) { return std::string(1, static_cast<char>('a' + file)) + rank; };
  int walker = 0, stepper = 0, direction = 1;
  for (int move = 0; move < 50; move++) {
    if ((walker == 7 && direction == 1) || (walker == 0 && direction == -1)) {
      commands.push_back("usermove " + square(stepper, '4') + square(stepper + 1, '4'));
      stepper++;
      direction = -direction;
    } else {
      commands.push_back("usermove " + square(walker, '3') + square(walker + direction, '3'));
      walker += direction;
    }
    commands.push_back(move % 2 ? "usermove b8a8" : "usermove a8b8");
  }
  return commands;
}

// Starts a search of 30 s for White and, once it runs, puts the engine in
// force mode: force calls the search off, but it may still be unwinding
// while the user plays moves on the game.
void StartALongSearchThenForce(Session& s) {
  s.Send("new");
  s.Send("st 30");
  s.Send("go");
  s.WaitFor(kFirstIteration);
  s.Send("force");
}

}  // namespace

TEST(Game, MovesAlternateAndPingIsAnswered) {
  for (const char* program : kBothPrograms) {
    SCOPED_TRACE(program);
    Session s(program);
    s.Send("new");
    s.Send("st 1");
    s.Send("go");
    EXPECT_FALSE(Captured(s.WaitFor(kMove), kMove).empty());
    s.Send("usermove g8f6");
    // Pondering is off by default: no reply was predicted.
    std::string text = s.WaitFor(kMove);
    EXPECT_TRUE(LinesInOrder(text, {"parsed: g8f6 (not predicted)", "starting new search..."})) << text;
    s.Send("ping 3");
    EXPECT_EQ(LastLine(s.WaitFor("pong")), "pong 3");
    EXPECT_EQ(s.Close(), 0);
  }
}

TEST(Game, CommandsAreReadWhileTheEngineThinks) {
  for (const char* program : kBothPrograms) {
    SCOPED_TRACE(program);
    Session s(program);
    s.Send("new");
    s.Send("st 30");
    s.Send("go");
    s.WaitFor(kFirstIteration);
    s.Send("ping 9");
    std::string text = s.WaitFor("pong");
    EXPECT_EQ(LastLine(text), "pong 9") << text;
    EXPECT_FALSE(HasLine(text, kMove)) << "the search of 30 s ended before the ping was answered:\n" << text;
    // "?" ends the search with the best move so far, long before its 30 s.
    s.Send("?");
    text = s.WaitFor(kMove, seconds(15));
    EXPECT_TRUE(LinesInOrder(text, {"aborting search..."})) << text;
    EXPECT_EQ(s.Close(), 0);
  }
}

// ? sent right behind go often reaches the engine before its search has
// started: that search moves at once too, as with no time left, instead of
// thinking its 30 s.
TEST(Game, MoveNowSentRightAfterGoIsNotLost) {
  Session s(VANTREL_BIN);
  s.Send("xboard");
  s.Send("protover 2");
  for (int round = 0; round < 5; round++) {
    s.Send("new\nst 30\ngo\n?");
    s.WaitFor(kMove, seconds(10));
  }
  EXPECT_EQ(s.Close(), 0);
}

// A game the engine ended goes on once the mate is taken back.
TEST(Game, ATakeBackAfterTheEndPlaysOn) {
  Session s(VANTREL_BIN);
  s.Send("xboard");
  s.Send("protover 2");
  s.Send("setboard 6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1");
  s.Send("st 1");
  s.Send("go");
  EXPECT_EQ(Captured(s.WaitFor(kMove), kMove), "Ra8#");
  s.WaitFor("1-0 {checkmate}");
  s.Send("undo");
  s.Send("go");
  EXPECT_EQ(Captured(s.WaitFor(kMove), kMove), "Ra8#");
  EXPECT_EQ(s.Close(), 0);
}

TEST(Game, PonderHitGoesOnWithTheSameSearch) {
  for (const char* program : kBothPrograms) {
    SCOPED_TRACE(program);
    Session s(program);
    std::string predicted = PlayFirstMoveAndPonder(s);
    ASSERT_FALSE(predicted.empty());
    s.Send("usermove " + predicted);
    std::string text = s.WaitFor(kMove);
    EXPECT_TRUE(LinesInOrder(text, {"parsed: " + predicted + " (predicted)",
                                    "pondering and predicted response, setting search times..."}))
        << text;
    EXPECT_EQ(text.find("starting new search..."), std::string::npos) << text;
    EXPECT_EQ(s.Close(), 0);
  }
}

TEST(Game, PonderMissStartsANewSearch) {
  for (const char* program : kBothPrograms) {
    SCOPED_TRACE(program);
    Session s(program);
    std::string predicted = PlayFirstMoveAndPonder(s);
    ASSERT_FALSE(predicted.empty());
    const std::string reply = ReplyOtherThan(predicted);
    s.Send("usermove " + reply);
    std::string text = s.WaitFor(kMove);
    EXPECT_TRUE(LinesInOrder(text, {"parsed: " + reply + " (not predicted)", "starting new search..."})) << text;
    EXPECT_EQ(text.find("pondering and predicted response"), std::string::npos) << text;
    EXPECT_EQ(s.Close(), 0);
  }
}

TEST(Game, ResultDuringPonderingLeavesTheEngineIdle) {
  for (const char* program : kBothPrograms) {
    SCOPED_TRACE(program);
    Session s(program);
    ASSERT_FALSE(PlayFirstMoveAndPonder(s).empty());
    s.Send("result 1-0 {x}");
    // db waits for the search thread to let go of the game position: any move
    // it were to play would come before the board.
    s.Send("db");
    std::string text = s.WaitFor("to move");
    EXPECT_EQ(LastLine(text), "- - - - - - - -      black to move") << text;
    s.Send("ping 5");
    s.Send("ping 6");
    text += s.WaitFor("pong 6");
    EXPECT_TRUE(LinesInOrder(text, {"pong 5", "pong 6"})) << text;
    EXPECT_FALSE(HasLine(text, kMove)) << text;
    EXPECT_EQ(s.Close(), 0);
  }
}

TEST(Game, CommandsWaitingForThePositionStopThePonderingThatFollows) {
  // Sent while the engine's own search runs, each command waits for it to
  // play its move; the ponder search that then starts is stopped for it.
  struct Case {
    const char* command;
    std::regex reply;  // a line the command prints once it has the position
  } cases[] = {
      {"db", std::regex("^- - - - - - - -      black to move$")},
      {"perft 1", std::regex("^perft 1: 20; ms=\\d+; nps=\\d+k$")},
  };
  for (const char* program : kBothPrograms) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(program) + ": " + c.command);
      Session s(program);
      s.Send("new");
      s.Send("hard");
      s.Send("st 1");
      s.Send("go");
      s.WaitFor(kFirstIteration);
      s.Send(c.command);
      s.Send("ping 4");
      std::string text = s.WaitFor("pong 4", seconds(20));
      const size_t reply_at = FindLine(text, c.reply);
      ASSERT_NE(reply_at, std::string::npos) << text;
      EXPECT_TRUE(HasLine(text.substr(0, reply_at), kMove)) << text;
      EXPECT_EQ(s.Close(), 0);
    }
  }
}

TEST(Game, EndsOfGameAreAnnouncedAndThenNothingIsPlayed) {
  const std::vector<std::string> knights_twice = {"force",         "usermove g1f3", "usermove g8f6",
                                                  "usermove f3g1", "usermove f6g8", "usermove g1f3",
                                                  "usermove g8f6", "usermove f3g1", "usermove f6g8"};
  struct Case {
    const char* name;
    std::vector<std::string> setup;
    std::string last_words;  // the lines the search thread ends the game with
  } cases[] = {
      {"mate in one",
       {"setboard r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 0 1"},
       "move Qxf7#\n1-0 {checkmate}\n"},
      // Black's king on h8 has g8, g7 and h7, all covered by the queen, and is not in check.
      {"stalemate", {"setboard 7k/8/6Q1/8/8/8/8/K7 b - - 0 1"}, "no move in pv...\n1/2-1/2 {stalemate}\n"},
      // The start position stands for the third time: nothing is left to play.
      {"repetition", knights_twice, "no move in pv...\n1/2-1/2 {draw by rep}\n"},
      {"fifty moves", FiftyQuietMoves(), "no move in pv...\n1/2-1/2 {draw by fifty move rule}\n"},
      {"bare kings",
       {"setboard 8/8/8/4k3/8/8/8/K7 w - - 0 1"},
       "no move in pv...\n1/2-1/2 {draw by lack of mating material}\n"},
      // In check from the pawn, White takes it, and the kings are left alone.
      {"the move played leaves bare kings",
       {"setboard k7/8/8/8/8/8/1p6/K7 w - - 0 1"},
       "move Kxb2\n1/2-1/2 {draw by lack of mating material}\n"},
  };
  for (const char* program : kBothPrograms) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(program) + ": " + c.name);
      Session s(program);
      s.Send("hard");
      for (const std::string& command : c.setup) s.Send(command);
      s.Send("sd 3");
      s.Send("go");
      std::string text = s.WaitFor("{");
      EXPECT_TRUE(EndsWithLines(text, c.last_words)) << text;
      // The game is over: go searches no more, and nothing is pondered.
      s.Send("go");
      s.Send("ping 7");
      s.Send("ping 8");
      // The search thread's own lines may come between the replies.
      text = s.WaitFor("pong 8");
      EXPECT_TRUE(LinesInOrder(text, {"pong 7", "pong 8"})) << text;
      EXPECT_FALSE(HasLine(text, kMove)) << text;
      EXPECT_FALSE(HasLine(text, kPonder)) << text;
      EXPECT_EQ(s.Close(), 0);
    }
  }
}

TEST(Game, TimeSettingsGiveTheBudgetOfAMove) {
  struct Case {
    const char* name;
    std::vector<std::string> commands;
    std::string budget;  // the lines that open the search
  } cases[] = {
      // time is in centiseconds; a twenty-fifth and a tenth of the clock, plus the increment.
      {"base as minutes:seconds",
       {"level 0 0:30 2", "time 3000"},
       "time left=30000, inc=2\nsoft time limit: 3200\nhard time limit: 5000\n"},
      {"base as minutes",
       {"level 40 5 0", "time 30000"},
       "time left=300000, inc=0\nsoft time limit: 12000\nhard time limit: 30000\n"},
      // A fractional increment counts to the millisecond.
      {"fractional increment",
       {"level 0 0:10 1.5", "time 1000"},
       "time left=10000, inc=1.5\nsoft time limit: 1900\nhard time limit: 2500\n"},
      {"a tenth of a second's increment",
       {"level 0 0:10 0.1", "time 1000"},
       "time left=10000, inc=0.1\nsoft time limit: 500\nhard time limit: 1100\n"},
      // Half a second left: the budget keeps a reserve on the clock.
      {"nearly flagged",
       {"level 0 0:10 2", "time 50"},
       "time left=500, inc=2\nsoft time limit: 350\nhard time limit: 350\n"},
      {"fixed time a move",
       {"level 0 0:30 2", "time 3000", "st 4"},
       "time left=30000, inc=0\nsoft time limit: 4000\nhard time limit: 4000\n"},
      {"level after st counts",
       {"st 4", "level 0 1 0", "time 6000"},
       "time left=60000, inc=0\nsoft time limit: 2400\nhard time limit: 6000\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session s(VANTREL_BIN);
    for (const std::string& command : c.commands) s.Send(command);
    // The depth limit ends the search long before any of these budgets.
    s.Send("sd 2");
    s.Send("go");
    std::string text = s.WaitFor(kMove);
    EXPECT_TRUE(HasLines(text, c.budget)) << text;
    EXPECT_TRUE(HasLine(text, std::regex("^ 2\\. "))) << text;
    EXPECT_FALSE(HasLine(text, std::regex("^ 3\\. "))) << text;
    EXPECT_EQ(s.Close(), 0);
  }
}

TEST(Game, OnAChessServerTheSearchIsKibitzed) {
  // Against a computer the engine kibitzes, against a person it whispers.
  const std::string stats =
      " d=2/\\d+, -?\\d+\\.\\d\\d \\(ksr=-?\\d+\\.\\d\\d,-?\\d+\\.\\d\\d\\), \\d+\\.\\d\\d secs, "
      "\\d+k nodes \\(q=\\d+%\\), \\d+ kn/s, +[A-Z]?[a-h]\\S* .*$";
  for (bool computer : {false, true}) {
    Session s(VANTREL_BIN);
    s.Send("xboard");
    s.Send("ics freechess.org");
    s.Send("new");
    // After new, as XBoard sends it: new forgets the opponent.
    if (computer) s.Send("computer");
    s.Send("sd 2");
    s.Send("go");
    std::string text = s.WaitFor(kMove);
    const std::regex line(std::string("^tellics ") + (computer ? "kibitz" : "whisper") + stats);
    EXPECT_TRUE(HasLine(text, line)) << text;
    EXPECT_EQ(s.Close(), 0);
  }
}

TEST(Game, AWholeGameInForceModeEndsInTheMateOnTheBoard) {
  // Morphy's opera game, every move as a GUI in force mode sends it.
  const char* moves[] = {"e4",    "e5",  "Nf3",  "d6",   "d4",  "Bg4", "dxe5",  "Bxf3", "Qxf3", "dxe5",  "Bc4",
                         "Nf6",   "Qb3", "Qe7",  "Nc3",  "c6",  "Bg5", "b5",    "Nxb5", "cxb5", "Bxb5+", "Nbd7",
                         "O-O-O", "Rd8", "Rxd7", "Rxd7", "Rd1", "Qe6", "Bxd7+", "Nxd7", "Qb8+", "Nxb8",  "Rd8#"};
  Session s(VANTREL_BIN);
  s.Send("xboard");
  s.Send("protover 2");
  s.Send("new");
  s.Send("force");
  for (const char* move : moves) s.Send(std::string("usermove ") + move);
  s.Send("go");
  std::string text = s.WaitFor("{");
  EXPECT_TRUE(EndsWithLines(text, "1-0 {checkmate}\n")) << text;
  EXPECT_EQ(text.find("Illegal move"), std::string::npos) << text;
  EXPECT_FALSE(HasLine(text, kMove)) << text;
  EXPECT_EQ(s.Close(), 0);
}

TEST(Game, TheEnginePlaysBothSidesUntilARuleEndsTheGame) {
  // Rook and king against king: the engine mates, or a draw rule ends it;
  // either way the game must end, and no move comes after the result.
  Session s(VANTREL_BIN);
  s.Send("xboard");
  s.Send("protover 2");
  s.Send("setboard 8/8/8/4k3/8/8/8/R3K3 w - - 0 1");
  s.Send("sd 4");
  std::string text;
  int moves = 0;
  for (; moves < 300 && text.find('{') == std::string::npos; moves++) {
    s.Send("go");
    text = s.WaitFor(std::regex("^move |\\{"));
  }
  EXPECT_LT(moves, 300);
  EXPECT_TRUE(HasLine(text, std::regex("^(1-0 \\{checkmate\\}|1/2-1/2 \\{draw by (rep|fifty move rule)\\})$"))) << text;
  s.Send("go");
  s.Send("ping 1");
  EXPECT_FALSE(HasLine(s.WaitFor("pong 1"), kMove));
  EXPECT_EQ(s.Close(), 0);
}

TEST(Game, ACommandWaitingForTheGameIsNotHeldUpByAPonderSearchThatStartsMeanwhile) {
  // undo stops the ponder search and waits for the game position; the
  // search queued by the second go may take the position first, play its
  // move and ponder again, with no time limit and no depth limit that ends
  // it soon. undo must still get the position, and ping its answer.
  Session s(VANTREL_BIN);
  s.Send("new");
  s.Send("hard");
  s.Send("time 50");
  s.Send("go");
  s.WaitFor(kPonder);
  s.Send("go");
  s.Send("undo");
  s.Send("ping 4");
  EXPECT_EQ(LastLine(s.WaitFor("pong", seconds(20))), "pong 4");
  EXPECT_EQ(s.Close(), 0);
}

TEST(Game, AMoveFoundForAPositionTheGameHasLeftIsNotPlayed) {
  // The user plays White's move in force mode while the engine searches for
  // White; the search, stopped, must not play its White move on the game
  // that now has Black to move.
  Session s(VANTREL_BIN);
  StartALongSearchThenForce(s);
  s.Send("usermove e2e4");
  s.Send("?");
  // db waits until the search thread lets go of the game position.
  s.Send("db");
  std::string text = s.WaitFor("R N B Q K B N R");
  EXPECT_FALSE(HasLine(text, kMove)) << text;
  EXPECT_TRUE(LinesInOrder(text, {kCalledOff})) << text;
  const std::string afterE4 =
      "\n"
      "r n b q k b n r \n"
      "p p p p p p p p \n"
      "- - - - - - - -      black to move\n"
      "- - - - - - - -      ep=e3\n"
      "- - - - P - - -      castling=KQkq\n"
      "- - - - - - - - \n"
      "P P P P - P P P \n"
      "R N B Q K B N R \n";
  EXPECT_TRUE(EndsWithLines(text, afterE4)) << text;
  EXPECT_EQ(s.Close(), 0);
}

TEST(Game, AMovePlayedWhileTheEngineSearchesIsTakenBackRight) {
  // The search makes its root moves at the same move count as the user's
  // move on the game; undo must take back the user's move, not one of the
  // search's.
  Session s(VANTREL_BIN);
  StartALongSearchThenForce(s);
  s.Send("usermove e2e4");
  s.WaitFor("parsed: e2e4");
  // The search's last line, which may come before the move's or after it:
  // every root move of the search has been made by then.
  if (!LinesInOrder(s.Output(), {kCalledOff})) s.WaitFor(kCalledOff);
  s.Send("?");
  s.Send("undo");
  s.Send("db");
  std::string text = s.WaitFor("R N B Q K B N R");
  // The diagram up to its last rank; its closing blank line is still to come.
  EXPECT_TRUE(EndsWithLines(text, kStartDiagram.substr(0, kStartDiagram.size() - 1))) << text;
  EXPECT_EQ(s.Close(), 0);
}

TEST(Game, MovesParsedWhileTheEngineSearchesLeaveGameAndSearchApart) {
  // Parsing generates moves on the command thread while the search thread
  // orders its own: a build with a thread checker reports any shared state.
  Session s(VANTREL_BIN);
  StartALongSearchThenForce(s);
  for (int i = 0; i < 20; i++) s.Send(i % 2 ? "usermove e2e5" : "usermove Nf6");
  s.Send("?");
  s.Send("db");
  std::string text = s.WaitFor("R N B Q K B N R");
  EXPECT_TRUE(EndsWithLines(text, kStartDiagram.substr(0, kStartDiagram.size() - 1))) << text;
  EXPECT_EQ(s.Close(), 0);
  EXPECT_EQ(s.Stderr().find("ThreadSanitizer"), std::string::npos) << s.Stderr();
}
