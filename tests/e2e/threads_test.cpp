// End-to-end: the parallel search (threads=4) through XBoard games, pondering, analysis and UCI stops; run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "e2e/interactive.h"
#include "e2e/lines.h"
#include "e2e/run.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

const std::string kThreads = "threads=4";
const std::regex kThinking("^\\d+ -?\\d+ \\d+ \\d+ ");
const std::regex kBestMove("^bestmove [a-h][1-8][a-h][1-8]");
// A search stopped while its helpers run still answers within this.
constexpr auto kStopDeadline = seconds(10);

}  // namespace

// Every way an XBoard search ends, with helpers running: the clock, a
// ponder hit and a miss, force during pondering, and the end of analysis.
TEST(Threads, XboardSearchesEndHoweverTheyStop) {
  Session s(VANTREL_BIN, {kThreads});
  s.Send("xboard");
  s.Send("post");
  std::string predicted = PlayFirstMoveAndPonder(s);
  ASSERT_FALSE(predicted.empty());
  s.Send("usermove " + predicted);  // a ponder hit goes on with the same search
  std::string text = s.WaitFor(kMove);
  EXPECT_TRUE(HasLine(text, kThinking)) << text;
  const std::string next = Captured(s.WaitFor(kPonder), kPonder);
  ASSERT_FALSE(next.empty());
  s.Send("usermove " + std::string(next == "a7a6" ? "h7h6" : "a7a6"));  // most likely a miss
  s.WaitFor(kMove);
  s.WaitFor(kPonder);
  s.Send("force");
  s.Send("ping 1");
  s.WaitFor("pong 1", kStopDeadline);
  s.Send("new");
  s.Send("analyze");
  s.WaitFor(kThinking);
  s.Pause(milliseconds(500));
  s.Send("exit");
  s.Send("ping 2");
  s.WaitFor("pong 2", kStopDeadline);
  EXPECT_EQ(s.Close(), 0);
}

TEST(Threads, UciInfiniteSearchStopsAndTimedSearchesAnswer) {
  Session s(VANTREL_BIN, {kThreads});
  s.Send("uci");
  s.WaitFor("uciok");
  s.Send("isready");
  s.WaitFor("readyok");
  s.Send("position startpos moves e2e4");
  s.Send("go infinite");
  s.WaitFor(std::regex("^info depth [1-9]"));
  s.Pause(milliseconds(300));
  s.Send("stop");
  s.WaitFor(kBestMove, kStopDeadline);
  s.Send("go movetime 300");
  s.WaitFor(kBestMove, kStopDeadline);
  s.Send("go ponder movetime 300");
  s.Pause(milliseconds(200));
  s.Send("ponderhit");
  s.WaitFor(kBestMove, kStopDeadline);
  EXPECT_EQ(s.Close(), 0);
}

TEST(Threads, CountOutsideTheProcessorsIsRefused) {
  RunResult r = RunProgram(VANTREL_BIN, "threads=0", "quit\n", ScratchDir());
  EXPECT_NE(r.out.find("threads=0 is outside 1 to "), std::string::npos) << r.out;
  EXPECT_EQ(r.status, 0);
}
