// End-to-end: what a GUI needs while the engine thinks, its own thinking format, analysis, hints, the book, options and the GUI gone.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "e2e/gui_board.h"
#include "e2e/interactive.h"
#include "e2e/lines.h"
#include "e2e/run.h"
#include "time.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

const std::regex kAnyThinking("^ ?\\d+[.&] ");
// ply score centiseconds nodes pv, with nothing glued to the ply.
const std::regex kProtocolThinking("^(\\d+) (-?\\d+) (\\d+) (\\d+) (\\S.*)$");
const std::regex kHint("^Hint: (\\S+)$");
const std::regex kStatus("^stat01: \\d+ (\\d+) ");
// The last line of a search's statistics, which only the log shows after xboard.
const std::regex kStatisticsEnd("^prunes ==> ");
// How long a wait that asks again and again may take in all.
constexpr seconds kPollDeadline(30);

// A GUI's session: xboard and protover 2 answered.
void Greet(Session& s) {
  s.Send("xboard");
  s.Send("protover 2");
  s.WaitFor("done=1");
}

// A long clock, so that only a stop ends the engine's search; returns once
// it shows its thinking (in the console's form unless after xboard).
void StartALongSearch(Session& s, const std::regex& thinking = kAnyThinking) {
  s.Send("new");
  s.Send("level 0 120 0");
  s.Send("time 1000000");
  s.Send("go");
  s.WaitFor(thinking);
}

// The fields of every thinking line in the protocol's form: the whole line, ply, score, time, nodes, pv.
std::vector<std::vector<std::string>> ThinkingLines(const std::string& text) {
  std::vector<std::vector<std::string>> lines;
  size_t start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
    const std::string line = text.substr(start, nl - start);
    std::smatch m;
    if (std::regex_match(line, m, kProtocolThinking)) lines.push_back({m[0], m[1], m[2], m[3], m[4], m[5]});
  }
  return lines;
}

// The node count of the last thinking line in text, 0 when there is none.
unsigned long long LastThinkingNodes(const std::string& text) {
  const auto lines = ThinkingLines(text);
  return lines.empty() ? 0 : std::stoull(lines.back()[4]);
}

// The node count of the status line the engine answers "." with; text gets
// the output up to it ("" when none came).
unsigned long long AskStatusNodes(Session& s, std::string* text) {
  s.Send(".");
  *text = s.WaitFor("stat01:");
  const std::string count = Captured(*text, kStatus);
  return count.empty() ? 0 : std::stoull(count);
}

}  // namespace

TEST(Gui, ForceStopsTheEnginesSearchAndNothingIsPlayed) {
  for (const char* program : kBothPrograms) {
    SCOPED_TRACE(program);
    Session s(program);
    StartALongSearch(s);
    s.Send("force");
    // db waits until the search thread lets go of the game position.
    s.Send("db");
    std::string text = s.WaitFor("to move", seconds(10));
    EXPECT_EQ(LastLine(text), "- - - - - - - -      white to move") << text;
    s.Send("ping 1");
    text += s.WaitFor("pong 1");
    EXPECT_FALSE(HasLine(text, kMove)) << text;
    EXPECT_EQ(s.Close(), 0);
  }
}

TEST(Gui, CommandsThatReplaceTheGameDoNotWaitForTheSearch) {
  // The search would run for minutes; each command stops it, plays nothing
  // and is done at once.
  struct Case {
    const char* command;
    const char* reply;  // "" for none
  } cases[] = {
      {"new", ""},
      {"setboard 4k3/8/8/8/8/8/8/4K2R w K - 0 1", ""},
      {"undo", "Error (no move to undo): undo"},
      {"remove", "Error (no move to undo): remove"},
  };
  for (const char* program : kBothPrograms) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(program) + ": " + c.command);
      Session s(program);
      Greet(s);
      StartALongSearch(s, kProtocolThinking);
      s.Send(c.command);
      s.Send("ping 2");
      std::string text = s.WaitFor("pong 2", seconds(10));
      EXPECT_FALSE(HasLine(text, kMove)) << text;
      if (*c.reply)
        EXPECT_TRUE(LinesInOrder(text, {c.reply})) << text;
      else
        EXPECT_FALSE(HasLine(text, std::regex("^(Error|Illegal)"))) << text;
      // A new search goes on from the game as the command left it.
      s.Send("sd 2");
      s.Send("go");
      EXPECT_FALSE(Captured(s.WaitFor(kMove), kMove).empty());
      EXPECT_EQ(s.Close(), 0);
    }
  }
}

TEST(Gui, QuitAndTheEndOfInputEndTheRunAtOnceWhileTheEngineThinks) {
  // Also right behind a command that replaces the game: nothing waits for the search.
  for (bool quit : {true, false}) {
    for (const char* before : {"", "new", "undo"}) {
      SCOPED_TRACE(std::string(quit ? "quit" : "end of input") + " after " + before);
      Session s(VANTREL_BIN);
      Greet(s);
      StartALongSearch(s, kProtocolThinking);
      if (*before) s.Send(before);
      EXPECT_EQ(quit ? s.Close(seconds(5)) : s.EndInput(seconds(5)), 0);
    }
  }
}

TEST(Gui, ASearchAskedForInTheLastGameDoesNotRunInTheNext) {
  for (const char* program : kBothPrograms) {
    for (int run = 0; run < 3; run++) {
      SCOPED_TRACE(std::string(program) + ", run " + std::to_string(run));
      Session s(program);
      Greet(s);
      s.Send("st 1");
      s.Send("usermove e2e4");
      s.Send("result * {x}");
      s.Send("new");
      s.Send("ping 1");
      s.WaitFor("pong 1");
      // No reply can show that a search will never start: only waiting
      // longer than the search of a second that must not come.
      s.Pause(milliseconds(1500));
      EXPECT_FALSE(HasLine(s.Output(), kMove)) << s.Output();
      EXPECT_EQ(s.Close(), 0);
    }
  }
}

TEST(Gui, APonderSearchEndingAsThePredictedMoveArrivesStillGivesAMove) {
  // At depth 2 the ponder search ends by itself almost at once: the
  // predicted reply comes while it ends, and a move must follow every time.
  for (const char* program : kBothPrograms) {
    SCOPED_TRACE(program);
    Session s(program);
    Greet(s);
    s.Send("new");
    s.Send("hard");
    s.Send("sd 2");
    s.Send("go");
    for (int move = 0; move < 20; move++) {
      if (!HasLine(s.WaitFor(std::regex("^move |\\{"), seconds(20)), kMove)) break;  // the game ended
      // The hint is the predicted reply whenever the engine ponders.
      s.Send("hint");
      std::string reply = Captured(s.WaitFor(kHint, seconds(20)), kHint);
      if (reply.empty()) break;
      s.Send("usermove " + reply);
    }
    s.Send("ping 3");
    s.WaitFor("pong 3");
    EXPECT_EQ(s.Close(), 0);
  }
}

TEST(Gui, AFormerPredictionIsNotTakenForTheNextGame) {
  // The engine takes the queen and predicts a king move; after force or a
  // new position the same reply is an ordinary move.
  for (const char* command : {"force", "setboard 4k3/8/8/3P4/8/8/8/4K3 b - - 0 1"}) {
    SCOPED_TRACE(command);
    Session s(VANTREL_BIN);
    s.Send("setboard 4k3/8/8/3q4/4P3/8/8/4K3 w - - 0 1");
    s.Send("hard");
    s.Send("sd 4");
    s.Send("go");
    EXPECT_EQ(Captured(s.WaitFor(kMove), kMove), "exd5");
    std::string predicted = Captured(s.WaitFor(kPonder), kPonder);
    ASSERT_FALSE(predicted.empty());
    s.Send(command);
    s.Send("usermove " + predicted);
    std::string text = s.WaitFor("parsed: ");
    EXPECT_EQ(LastLine(text), "parsed: " + predicted + " (not predicted)") << text;
    EXPECT_EQ(s.Close(), 0);
  }
}

TEST(Gui, ThinkingLinesInTheProtocolsForm) {
  Session s(VANTREL_BIN);
  Greet(s);
  s.Send("new");
  s.Send("st 1");
  s.Send("go");
  std::string text = s.WaitFor(kMove, seconds(10));
  auto lines = ThinkingLines(text);
  ASSERT_GE(lines.size(), 3u) << text;
  EXPECT_FALSE(HasLine(text, kAnyThinking)) << "the console's marks after xboard:\n" << text;
  for (const auto& m : lines) {
    // Centiseconds of a search of one second, never its milliseconds.
    EXPECT_LE(std::stoi(m[3]), 150) << m[0];
    EXPECT_EQ(m[5].find("  "), std::string::npos) << m[0];
  }
  EXPECT_EQ(s.Close(), 0);
}

TEST(Gui, MateScoresCountMovesToMate) {
  struct Case {
    const char* fen;
    const char* score;
  } cases[] = {
      {"k7/8/1K6/8/8/8/8/7R w - - 0 1", "100001"},    // Rh8 mates
      {"k7/8/1K6/8/8/p7/8/7R b - - 0 1", "-100001"},  // Kb8 or a2, Rh8 mates
      {"k7/8/2K5/8/8/8/8/6R1 w - - 0 1", "100002"},   // Kb6 first, then Rg8 mates
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fen);
    Session s(VANTREL_BIN);
    Greet(s);
    s.Send(std::string("setboard ") + c.fen);
    s.Send("sd 6");
    s.Send("go");
    std::string text = s.WaitFor(std::regex("^move "));
    auto lines = ThinkingLines(text);
    ASSERT_FALSE(lines.empty()) << text;
    EXPECT_EQ(lines.back()[2], c.score) << text;
    EXPECT_EQ(s.Close(), 0);
  }
}

TEST(Gui, BoundsAreMarkedOnTheMoveThatBeatOrMissedTheWindow) {
  // At depth 5 ...c3 beats the window, at depth 7 it falls below it: the
  // lines show the bound, with the move alone.
  Session s(VANTREL_BIN);
  Greet(s);
  s.Send("setboard 8/7p/5k2/5p2/p1p2P2/Pr1pPK2/1P1R3P/8 b - - 0 1");
  s.Send("sd 7");
  s.Send("go");
  std::string text = s.WaitFor(kMove);
  EXPECT_TRUE(HasLine(text, std::regex("^5 -?\\d+ \\d+ \\d+ c3!$"))) << text;
  EXPECT_TRUE(HasLine(text, std::regex("^7 -?\\d+ \\d+ \\d+ c3\\?$"))) << text;
  EXPECT_EQ(s.Close(), 0);
}

TEST(Gui, APonderSearchShowsThePredictedMoveFirst) {
  Session s(VANTREL_BIN);
  Greet(s);
  ASSERT_FALSE(PlayFirstMoveAndPonder(s, true).empty());
  s.Send("hint");
  std::string hint = Captured(s.WaitFor(kHint), kHint);
  ASSERT_FALSE(hint.empty());
  std::string text = s.WaitFor(kProtocolThinking);
  s.Send("?");
  s.Send("ping 1");
  text += s.WaitFor("pong 1");
  auto lines = ThinkingLines(text);
  ASSERT_FALSE(lines.empty()) << text;
  for (const auto& m : lines) EXPECT_EQ(m[5].rfind(hint + " ", 0), 0u) << m[0];
  EXPECT_EQ(s.Close(), 0);
}

TEST(Gui, LevelTakesOnlyNumbers) {
  for (const char* program : kBothPrograms) {
    SCOPED_TRACE(program);
    Session s(program);
    for (const char* line : {"xboard", "level 40", "ping 3", "level 40 5", "time 1000", "sd 1", "go"}) s.Send(line);
    std::string text = s.WaitFor(kMove);
    EXPECT_TRUE(LinesInOrder(text, {"pong 3"})) << text;
    // "time" was not taken as an increment: it set the clock.
    const std::string log = Log(s);
    EXPECT_TRUE(LinesInOrder(log, {"time left=10000, inc=0"})) << log;
    EXPECT_EQ(s.Close(), 0);
  }
}

TEST(Gui, IcsWithoutAServerStartsNoServerTalk) {
  std::string dir = ScratchDir();
  RunResult r = RunProgram(VANTREL_BIN, "", "xboard\nics -\nnew\ncomputer\nsd 2\ngo\nping 1\n", dir);
  EXPECT_TRUE(LinesInOrder(r.out, {"pong 1"})) << r.out;
  EXPECT_EQ(r.out.find("tellics"), std::string::npos) << r.out;
  EXPECT_EQ(ReadFile(dir + "/logfile.00").find("creating ICS thread"), std::string::npos);
}

TEST(Gui, ARefusedPositionIsReportedAndNoMoveIsTakenUntilTheNextOne) {
  for (const char* program : kBothPrograms) {
    SCOPED_TRACE(program);
    const std::string dir = ScratchDir();
    RunResult r = RunProgram(program, "",
                             "xboard\nsetboard 8/8/8/8/8/8/8/8 w - - 0 1\nusermove e2e4\ne2e4\ngo\nping 1\n"
                             "setboard 4k3/8/8/8/8/8/4P3/4K3 w - - 0 1\nforce\ne2e4\nping 2\n",
                             dir);
    EXPECT_TRUE(LinesInOrder(r.out, {"tellusererror Illegal position: 8/8/8/8/8/8/8/8 w - - 0 1", "Illegal move: e2e4",
                                     "Illegal move: e2e4", "pong 1", "pong 2"}))
        << r.out;
    EXPECT_FALSE(HasLine(r.out, kMove)) << r.out;
    // The log tells which moves were taken: none before the next position, e2e4 after it.
    const std::string log = ReadFile(dir + "/logfile.00");
    const size_t pong1 = FindLine(log, std::regex("^pong 1$"));
    ASSERT_NE(pong1, std::string::npos) << log;
    EXPECT_EQ(log.substr(0, pong1).find("parsed:"), std::string::npos) << log;
    EXPECT_TRUE(LinesInOrder(log.substr(pong1), {"parsed: e2e4 (not predicted)", "pong 2"})) << log;
  }
}

TEST(Gui, BkShowsTheBooksMovesAndKeepsTheBook) {
  const std::string dir = DirWithBook();
  Session s(VANTREL_BIN, {}, dir);
  Greet(s);
  s.Send("new");
  s.Send("bk");
  EXPECT_EQ(s.WaitFor(std::regex("^$")), " e4 75%\n d4 25%\n\n");
  // The book is still used: a book move comes without a search.
  s.Send("go");
  std::string text = s.WaitFor(kMove);
  EXPECT_TRUE(HasLine(text, std::regex("^move (e4|d4)$"))) << text;
  EXPECT_FALSE(HasLine(text, kProtocolThinking)) << text;
  s.Send("ping 1");
  s.WaitFor("pong 1");
  s.Send("bk");
  EXPECT_EQ(s.WaitFor(std::regex("^$")), " no book moves\n\n");
  EXPECT_EQ(s.Close(), 0);
}

TEST(Gui, TheBookOptionSwitchesTheBook) {
  const std::string dir = DirWithBook();
  Session s(VANTREL_BIN, {}, dir);
  Greet(s);
  s.Send("option Book=0");
  s.Send("new");
  s.Send("sd 2");
  s.Send("go");
  std::string text = s.WaitFor(kMove);
  EXPECT_TRUE(HasLine(text, kProtocolThinking)) << "a book move with the book off:\n" << text;
  s.Send("option Book=1");
  s.Send("new");
  s.Send("go");
  text = s.WaitFor(kMove);
  EXPECT_FALSE(HasLine(text, kProtocolThinking)) << text;
  EXPECT_EQ(s.Close(), 0);
}

TEST(Gui, BareMovesAreTakenAsUserMovesInEveryState) {
  for (const char* program : kBothPrograms) {
    SCOPED_TRACE(program);
    // Force mode: the moves are recorded; a word that is no move stays unknown.
    // The log tells which moves were taken.
    const std::string dir = ScratchDir();
    RunResult r = RunProgram(program, "", "xboard\nforce\ne2e4\ne7e5\ne1g1\nhello\ng1f3\nping 1\n", dir);
    EXPECT_EQ(r.out, kHead + "Illegal move: e1g1\nError (unknown command): hello\npong 1\n");
    const std::string log = ReadFile(dir + "/logfile.00");
    EXPECT_TRUE(LinesInOrder(log, {"parsed: e2e4 (not predicted)", "parsed: e7e5 (not predicted)", "Illegal move: e1g1",
                                   "Error (unknown command): hello", "parsed: g1f3 (not predicted)", "pong 1"}))
        << log;
    // A GUI without protover: GNOME Chess's opening, then its moves and go.
    Session s(program);
    for (const char* line : {"xboard", "random", "hard", "force", "e2e4", "go"}) s.Send(line);
    std::string reply = Captured(s.WaitFor(kMove), kMove);
    EXPECT_TRUE(std::regex_match(reply, std::regex("[a-h]?x?[a-h][1-8]|N[a-h]?x?[a-h][1-8]"))) << s.Output();
    // While pondering the predicted move is a bare move too.
    std::string predicted = Captured(WaitForLogLine(s, kPonder), kPonder);
    ASSERT_FALSE(predicted.empty());
    s.Send("st 1");
    s.Send(predicted);
    s.WaitFor(kMove);
    EXPECT_NE(WaitForLogLine(s, std::regex("^parsed: " + predicted + " \\(predicted\\)$")), "") << Log(s);
    EXPECT_EQ(s.Close(), 0);
  }
}

TEST(Gui, AnalysisSearchesWithoutEndAndFollowsTheGame) {
  for (const char* program : kBothPrograms) {
    SCOPED_TRACE(program);
    Session s(program);
    Greet(s);
    s.Send("new");
    s.Send("post");
    s.Send("analyze");
    s.WaitFor(kProtocolThinking);
    s.Send(".");
    std::string text = s.WaitFor("stat01:");
    EXPECT_TRUE(
        std::regex_search(LastLine(text), std::regex("^stat01: \\d+ \\d+ \\d+ \\d+ 20( [a-h][1-8][a-h][1-8])?$")))
        << text;
    // A move restarts it on the new position: Black's moves come first now.
    s.Send("e2e4");
    text = s.WaitFor(std::regex("^\\d+ -?\\d+ \\d+ \\d+ (N[a-h]6|[a-h][56])( |$)"));
    s.Send("hint");
    text = s.WaitFor(kHint);
    s.Send("usermove d7d5");
    s.Send("undo");
    s.Send("setboard k7/8/1K6/8/8/8/8/7R w - - 0 1");
    // Analysis goes on past the mate it found, deeper and deeper.
    text = s.WaitFor(std::regex("^\\d+ 100001 "));
    text = s.WaitFor(std::regex("^(1[0-9]|[2-9][0-9]) 100001 "));
    s.Send("bk");
    s.WaitFor(" no book moves");
    s.Send("exit");
    s.Send("ping 9");
    text = s.WaitFor("pong 9");
    // After exit, with the clock still long, a game search plays.
    s.Send("new");
    s.Send("sd 2");
    s.Send("go");
    s.WaitFor(kMove);
    // Nothing was played during the analysis.
    std::string all = s.Output();
    EXPECT_EQ(all.find("\nmove "), all.rfind("\nmove ")) << all;
    EXPECT_EQ(s.Close(), 0);
    const std::string log = Log(s);
    EXPECT_TRUE(
        LinesInOrder(log, {"parsed: e2e4 (not predicted)", "parsed: d7d5 (not predicted)", "undoing last move..."}))
        << log;
  }
}

TEST(Gui, StatusLinesCountTheNodesAsTheSearchGoesOn) {
  // Between two thinking lines the status still shows the nodes growing: a
  // status comes with more nodes than the thinking line thinking it and fewer
  // than the one after it, a count that no thinking line shows. Statuses
  // are asked for until one does.
  Session s(VANTREL_BIN);
  Greet(s);
  s.Send("setboard r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4");
  s.Send("analyze");
  unsigned long long thinking = LastThinkingNodes(s.WaitFor(kProtocolThinking)), status = 0;
  bool between = false;
  for (const Clock::time_point end = Clock::now() + kPollDeadline; !between && Clock::now() < end;) {
    std::string text;
    status = AskStatusNodes(s, &text);
    if (text.empty()) break;  // the session is over
    if (HasLine(text, kProtocolThinking)) thinking = LastThinkingNodes(text);
    if (status <= thinking) continue;
    thinking = LastThinkingNodes(s.WaitFor(kProtocolThinking));
    between = status < thinking;
  }
  // The whole output of a failed run would be a long list of statuses.
  EXPECT_TRUE(between) << "the last status showed " << status << " nodes, the thinking line compared with it "
                       << thinking;
  EXPECT_EQ(s.Close(), 0);
}

// An analysis that has reached its depth limit reports its own final
// figures, not those of the search before it, and its time stands still.
TEST(Gui, StatusAfterTheAnalysisEndedCountsThatSearch) {
  Session s(VANTREL_BIN);
  Greet(s);
  s.Send("post");
  s.Send("analyze");  // a longer search first, from the start position
  s.WaitFor(std::regex("^8 "));
  s.Send("exit");
  s.Send("setboard r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4");
  s.Send("sd 2");
  s.Send("analyze");
  const std::string first = s.WaitFor(std::regex("^2 "));
  // The statistics, the second search's after the first's, follow its last figures.
  ASSERT_FALSE(WaitForLogLine(s, kStatisticsEnd, 2).empty()) << Log(s);
  std::string text;
  const unsigned long long status_nodes = AskStatusNodes(s, &text);
  EXPECT_EQ(status_nodes, LastThinkingNodes(first + text)) << first << text;
  const std::string status = LastLine(text);
  EXPECT_TRUE(std::regex_search(status, std::regex("^stat01: \\d+ \\d+ 2 0 "))) << status;
  s.Pause(milliseconds(300));
  AskStatusNodes(s, &text);
  EXPECT_EQ(LastLine(text), status);
  EXPECT_EQ(s.Close(), 0);
}

// A search keeps the depth it started with: sd sent while the GUI's analysis
// runs is for the searches after it. Once sd is in (the pong), the analysis
// still goes two plies past the deepest line shown by then; had it taken the
// new depth, it would end with the iteration it was in.
TEST(Gui, SdDuringTheAnalysisLeavesTheRunningSearchItsDepth) {
  Session s(VANTREL_BIN);
  Greet(s);
  s.Send("post");
  s.Send("setboard r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4");
  s.Send("analyze");
  std::string text = s.WaitFor(std::regex("^3 "));
  s.Send("sd 2");
  s.Send("ping 1");
  text += s.WaitFor("pong 1");
  int deepest = 0;
  for (const auto& line : ThinkingLines(text)) deepest = std::max(deepest, std::stoi(line[1]));
  ASSERT_GE(deepest, 3) << text;
  const std::string deeper = std::to_string(deepest + 2) + " ";
  s.WaitFor(std::regex("^" + deeper));
  s.Send("exit");
  EXPECT_EQ(s.Close(), 0);
}

TEST(Gui, AnalysisIsStoppedByExitAndSearchesNoMore) {
  Session s(VANTREL_BIN);
  Greet(s);
  s.Send("analyze");
  s.WaitFor(kProtocolThinking);
  s.Send("exit");
  s.Send("ping 1");
  s.WaitFor("pong 1");
  // A thinking line already on its way may still come, but before the
  // search's statistics; once they are in the log, everything it printed
  // is read by the next pong.
  ASSERT_NE(WaitForLogLine(s, kStatisticsEnd), "") << Log(s);
  s.Send("ping 2");
  s.WaitFor("pong 2");
  // No reply can show that no search starts later: a second of silence.
  s.Pause(milliseconds(1000));
  EXPECT_TRUE(EndsWithLines(s.Output(), "pong 2\n")) << s.Output();
  EXPECT_EQ(s.Close(), 0);
}

TEST(Gui, HintsComeFromThePredictionTheBookOrAShortSearch) {
  {
    // The book's most played move.
    Session s(VANTREL_BIN, {}, DirWithBook());
    Greet(s);
    s.Send("hint");
    EXPECT_EQ(LastLine(s.WaitFor(kHint)), "Hint: e4");
    EXPECT_EQ(s.Close(), 0);
  }
  {
    // Out of the book: the reply the engine expects after its move.
    Session s(VANTREL_BIN);
    Greet(s);
    s.Send("setboard r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4");
    s.Send("sd 4");
    s.Send("go");
    s.WaitFor(kMove);
    s.Send("hint");
    EXPECT_FALSE(Captured(s.WaitFor(kHint), kHint).empty());
    // A position it never searched: a short search.
    s.Send("setboard 6k1/5ppp/8/8/8/8/5PPP/R5K1 b - - 0 1");
    s.Send("hint");
    EXPECT_FALSE(Captured(s.WaitFor(kHint, seconds(10)), kHint).empty());
    // Nothing to suggest once the game is over.
    s.Send("result 1-0 {x}");
    s.Send("hint");
    s.Send("ping 1");
    EXPECT_FALSE(HasLine(s.WaitFor("pong 1"), kHint));
    EXPECT_EQ(s.Close(), 0);
  }
}

TEST(Gui, MemoryAndASavedHashSettingSetTheOneTableSize) {
  Session s(VANTREL_BIN);
  Greet(s);
  // The GUI is offered memory alone, no Hash setting beside it.
  EXPECT_EQ(s.Output().find("Hash"), std::string::npos) << s.Output();
  // A Hash setting a GUI saved from an earlier version is memory's value;
  // one without a number, like memory's, changes nothing.
  s.Send("memory 16");
  s.Send("option Hash=8");
  s.Send("option Hash=x");
  s.Send("option Hash=");
  s.Send("memory -5");
  s.Send("option Ponder=1");
  s.Send("new");
  s.Send("sd 3");
  s.Send("go");
  s.WaitFor(kMove);
  EXPECT_EQ(s.Close(), 0);
  const std::string log = Log(s);
  EXPECT_TRUE(LinesInOrder(log, {"hash size=134217728, max entries=2796202, actual entries=2097152",
                                 "hash size=16777216, max entries=349525, actual entries=262144",
                                 "hash size=8388608, max entries=174762, actual entries=131072"}))
      << log;
  EXPECT_EQ(CountLines(log, std::regex("^hash size=")), 3) << log;
  EXPECT_TRUE(HasLines(log, "unknown option: Ponder\n")) << log;
}

TEST(Gui, NewTablesWaitForThePonderSearchInsteadOfStoppingIt) {
  Session s(VANTREL_BIN);
  Greet(s);
  std::string predicted = PlayFirstMoveAndPonder(s, true);
  ASSERT_FALSE(predicted.empty());
  s.Send("memory 8");
  s.Send("usermove " + predicted);
  s.WaitFor(kMove);
  s.Send("new");
  s.Send("ping 1");
  s.WaitFor("pong 1");
  EXPECT_EQ(s.Close(), 0);
  const std::string log = Log(s);
  EXPECT_TRUE(LinesInOrder(log, {"tables of 8 MiB once the search is over", "parsed: " + predicted + " (predicted)",
                                 "pondering and predicted response, setting search times...",
                                 "hash size=8388608, max entries=174762, actual entries=131072"}))
      << log;
}

TEST(Gui, AGuiThatSetsNoClockGetsAFixedTimeAMove) {
  Session s(VANTREL_BIN);
  Greet(s);
  s.Send("new");
  s.Send("sd 3");
  s.Send("go");
  s.WaitFor(kMove);
  std::string log = Log(s);
  EXPECT_TRUE(HasLines(log, "soft time limit: 5000\nhard time limit: 5000\n")) << log;
  // Once a clock is set it counts.
  s.Send("time 1000");
  s.Send("usermove e7e5");
  s.WaitFor(kMove);
  log = Log(s);
  EXPECT_TRUE(HasLines(log, "soft time limit: 400\nhard time limit: 1000\n")) << log;
  EXPECT_EQ(s.Close(), 0);
}

// A whole GUI session: a game with pondering, a ponder hit and a hint, the
// tables' size, an illegal move, take-backs, analysis with its status, the
// book, a move at once. Standard output carries the protocol's replies alone;
// the commentary is the log's.
TEST(Gui, AfterXboardStandardOutputCarriesOnlyTheProtocolsReplies) {
  for (const char* program : kBothPrograms) {
    SCOPED_TRACE(program);
    Session s(program);
    Greet(s);
    for (const char* line :
         {"memory 16", "cores 1", "new", "hard", "post", "level 0 0:10 0.1", "time 1000", "otim 1000", "usermove e2e4"})
      s.Send(line);
    s.WaitFor(kMove);
    const std::string predicted = Captured(WaitForLogLine(s, kPonder), kPonder);
    ASSERT_FALSE(predicted.empty()) << Log(s);
    s.Send("hint");
    s.WaitFor(kHint);
    s.Send("time 950");
    s.Send("usermove " + predicted);
    s.WaitFor(kMove);
    // White to move: the rook on a1 stands behind its pawn.
    s.Send("force");
    s.Send("usermove a1a8");
    s.WaitFor("Illegal move: a1a8");
    for (const char* line : {"undo", "undo", "remove", "analyze"}) s.Send(line);
    s.WaitFor(kProtocolThinking);
    s.Send(".");
    s.WaitFor("stat01:");
    for (const char* line : {"usermove d2d4", "undo", "exit", "bk", "sd 0", "go"}) s.Send(line);
    s.WaitFor(kMove);
    EXPECT_EQ(s.Close(), 0);
    const std::string& out = s.Output();
    ASSERT_EQ(out.compare(0, kHead.size(), kHead), 0) << out;
    EXPECT_EQ(FirstNonReply(out.substr(kHead.size())), "") << out;
    const std::string log = Log(s);
    EXPECT_TRUE(
        LinesInOrder(log, {"hash size=16777216, max entries=349525, actual entries=262144",
                           "parsed: e2e4 (not predicted)", "time left=10000, inc=0.1",
                           "=== ANALYZING " + predicted + " ===", "parsed: " + predicted + " (predicted)",
                           "undoing last move...", "parsed: d2d4 (not predicted)", "undoing last move...", "bye..."}))
        << log;
  }
}

// No time, or no depth, left: the move comes at once, from a search that
// stops at its first look at the clock (at most a couple of clock checks'
// nodes), or from the ordering of the root moves alone (sd 0: no iteration).
TEST(Gui, ZeroAndNegativeLimitsMoveAtOnce) {
  struct Case {
    std::vector<const char*> limits;
    bool no_iteration;
  } cases[] = {
      {{"level 0 1 0", "time 0"}, false},
      {{"level 0 1 0", "time -5"}, false},
      {{"st 0"}, false},
      {{"level 0 1 0", "time 3000", "st 0"}, false},
      {{"level 0 1 0", "time 3000", "st -5"}, false},
      {{"sd 0"}, true},
      {{"sd -3"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limits.back());
    Session s(VANTREL_BIN);
    Greet(s);
    s.Send("new");
    s.Send("setboard r1bq1rk1/pp2ppbp/2np1np1/8/3NP3/2N1BP2/PPPQ2PP/R3KB1R w KQ - 3 9");
    for (const char* line : c.limits) s.Send(line);
    s.Send("go");
    const std::string text = s.WaitFor(kMove);
    const auto lines = ThinkingLines(text);
    if (c.no_iteration) {
      EXPECT_TRUE(lines.empty()) << text;
    } else if (!lines.empty()) {
      EXPECT_LE(std::stoull(lines.back()[4]), 2ULL * TIME_CHECK_NODES) << text;
    }
    EXPECT_EQ(s.Close(), 0);
  }
}

// The budget counts the increment XBoard sends, to the millisecond; whole
// seconds show as before.
TEST(Gui, AFractionalIncrementCountsInTheBudget) {
  struct Case {
    const char* level;
    const char* time;
    const char* budget;
  } cases[] = {
      {"level 0 0:10 0.1", "time 1000", "time left=10000, inc=0.1\nsoft time limit: 500\nhard time limit: 1100\n"},
      {"level 0 0:30 0.5", "time 3000", "time left=30000, inc=0.5\nsoft time limit: 1700\nhard time limit: 3500\n"},
      {"level 40 2:30 2", "time 15000", "time left=150000, inc=2\nsoft time limit: 8000\nhard time limit: 17000\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    Session s(VANTREL_BIN);
    Greet(s);
    for (const char* line : {"new", c.level, c.time, "sd 2", "go"}) s.Send(line);
    s.WaitFor(kMove);
    const std::string log = Log(s);
    EXPECT_TRUE(HasLines(log, c.budget)) << log;
    EXPECT_EQ(s.Close(), 0);
  }
}

TEST(Gui, TheEngineEndsWhenItsOutputIsClosed) {
  // The GUI closed only the engine's output while it analyses: the engine
  // must neither go on for ever nor die of the signal.
  for (const char* program : kBothPrograms) {
    SCOPED_TRACE(program);
    Session s(program);
    Greet(s);
    s.Send("analyze");
    s.WaitFor(kProtocolThinking);
    EXPECT_EQ(s.CloseOutput(seconds(20)), 0);
    const std::string log = Log(s);
    EXPECT_TRUE(EndsWithLines(log, "standard output is closed: ending\n")) << log;
  }
}

// In every mode, idle or while a search prints, the first reply that finds
// the output closed ends the run as quit does, its log closed with a note
// (the program starts with SIGPIPE at its default, as a GUI leaves it).
TEST(Gui, AClosedOutputEndsTheRunInEveryMode) {
  struct Case {
    const char* name;
    std::vector<std::string> open;
    std::string command, reply;  // a command answered at once, and its reply
    std::vector<std::string> search;
    std::regex printing;  // a line the search prints before its move
  } cases[] = {
      {"console", {}, "bogus", "Error (unknown command): bogus", {"st 5", "go"}, kAnyThinking},
      {"xboard", {"xboard", "protover 2"}, "ping 1", "pong 1", {"new", "st 5", "go"}, kProtocolThinking},
      {"uci",
       {"uci"},
       "isready",
       "readyok",
       {"position startpos", "go movetime 5000"},
       std::regex("^info depth [1-9]")},
  };
  for (const Case& c : cases) {
    for (bool searching : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (searching ? ", searching" : ", idle"));
      Session s(VANTREL_BIN);
      for (const std::string& line : c.open) s.Send(line);
      // Answered: the program has started and opened its log.
      s.Send(c.command);
      s.WaitFor(c.reply);
      if (searching) {
        for (const std::string& line : c.search) s.Send(line);
        s.WaitFor(c.printing);
      }
      // The search's next line or move, or the reply, meets the closed output.
      EXPECT_EQ(s.CloseOutput(seconds(20), searching ? "" : c.command), 0);
      const std::string log = Log(s);
      EXPECT_TRUE(EndsWithLines(log, "standard output is closed: ending\n")) << log;
    }
  }
}
