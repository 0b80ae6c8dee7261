// End-to-end: games played against the running program, each command sent after the replies it depends on.
#include <gtest/gtest.h>

#include <initializer_list>
#include <regex>
#include <string>

#include "e2e/interactive.h"
#include "e2e/run.h"

namespace {

using std::chrono::seconds;

const std::regex kMove("^move (\\S+)$");
const std::regex kPonder("^=== ANALYZING (\\S+) ===$");
const std::regex kFirstIteration("^ 1\\. ");

// The first group of re in the last line of text.
std::string Captured(const std::string& text, const std::regex& re) {
  std::smatch m;
  std::string line = LastLine(text);
  return std::regex_search(line, m, re) ? m[1].str() : "";
}

bool HasLine(const std::string& text, const std::regex& re) {
  size_t start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    if (std::regex_search(text.substr(start, nl - start), re)) return true;
  return false;
}

bool EndsWith(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// Whether text holds these lines in this order, other lines between them or
// not: the search thread's lines may come between those of the command
// thread. A reply of the command thread may also come in the middle of a
// thinking line (the engine writes those in two pieces): a line that ends
// with the expected one counts.
bool LinesInOrder(const std::string& text, std::initializer_list<std::string> lines) {
  auto expected = lines.begin();
  size_t start = 0;
  for (size_t nl; expected != lines.end() && (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    if (EndsWith(text.substr(start, nl - start), *expected)) expected++;
  return expected == lines.end();
}

// Console mode, so the commentary shows. Returns the predicted reply after
// the engine's first move as White, pondering on.
std::string PlayFirstMoveAndPonder(Session& s) {
  s.Send("new");
  s.Send("hard");
  s.Send("st 1");
  s.Send("go");
  s.WaitFor(kMove);
  return Captured(s.WaitFor(kPonder), kPonder);
}

// Two replies legal after any first move of White.
std::string ReplyOtherThan(const std::string& predicted) { return predicted == "g8f6" ? "b8c6" : "g8f6"; }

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
    EXPECT_TRUE(EndsWith(LastLine(text), "pong 9")) << text;
    EXPECT_FALSE(HasLine(text, kMove)) << "the search of 30 s ended before the ping was answered:\n" << text;
    // "?" ends the search with the best move so far, long before its 30 s.
    s.Send("?");
    text = s.WaitFor(kMove, seconds(15));
    EXPECT_TRUE(LinesInOrder(text, {"aborting search..."})) << text;
    EXPECT_EQ(s.Close(), 0);
  }
}

TEST(Game, PonderHitGoesOnWithTheSameSearch) {
  for (const char* program : kBothPrograms) {
    SCOPED_TRACE(program);
    Session s(program);
    std::string predicted = PlayFirstMoveAndPonder(s);
    ASSERT_FALSE(predicted.empty());
    s.Send("usermove " + predicted);
    std::string text = s.WaitFor(kMove);
    EXPECT_TRUE(LinesInOrder(
        text, {"parsed: " + predicted + " (predicted)", "pondering and predicted response, setting search times..."}))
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
    EXPECT_NE(LastLine(text).find("black to move"), std::string::npos) << text;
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
    const char* reply;  // a line the command prints once it has the position
  } cases[] = {
      {"db", "black to move"},
      {"undo", "undoing last move..."},
      {"perft 1", "perft 1: 20;"},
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
      const size_t reply_at = text.find(c.reply);
      ASSERT_NE(reply_at, std::string::npos) << text;
      EXPECT_TRUE(HasLine(text.substr(0, reply_at), kMove)) << text;
      EXPECT_EQ(s.Close(), 0);
    }
  }
}

TEST(Game, EndsOfGameAreAnnouncedAndThenNothingIsPlayed) {
  struct Case {
    const char* name;
    const char* fen;
    std::string last_words;  // the lines the search thread ends the game with
  } cases[] = {
      {"mate in one", "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 0 1",
       "move Qxf7#\n1-0 {checkmate}\n"},
      // Black's king on h8 has g8, g7 and h7, all covered by the queen, and is not in check.
      {"stalemate", "7k/8/6Q1/8/8/8/8/K7 b - - 0 1", "no move in pv...\n1/2-1/2 {stalemate}\n"},
  };
  for (const char* program : kBothPrograms) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(program) + ": " + c.name);
      Session s(program);
      s.Send("hard");
      s.Send(std::string("setboard ") + c.fen);
      s.Send("sd 3");
      s.Send("go");
      std::string text = s.WaitFor("{");
      ASSERT_GE(text.size(), c.last_words.size()) << text;
      EXPECT_EQ(text.substr(text.size() - c.last_words.size()), c.last_words) << text;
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
