// End-to-end: the parallel search at 4 threads (cores, Threads, threads=N) through XBoard games, pondering, analysis and UCI; run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "e2e/interactive.h"
#include "e2e/lines.h"
#include "e2e/run.h"
#include "globals.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr int kThreads = 4;
const std::regex kThinking("^\\d+ -?\\d+ \\d+ \\d+ ");
const std::regex kBestMove("^bestmove [a-h][1-8][a-h][1-8]");
// A search stopped while its helpers run still answers within this.
constexpr auto kStopDeadline = seconds(10);

#define SKIP_WITHOUT_THE_CORES() \
  if (MachineCores() < kThreads) GTEST_SKIP() << "the machine has fewer than " << kThreads << " cores"

// Plays White's first move with pondering on; returns the reply the engine
// ponders on, or another one when it shows none by the pong: the ponder
// line may come later, and a line that ends after its first move where the
// tables, which the helpers fill too, hold no reply ponders on nothing.
// Either way a reply comes, a hit or a miss.
std::string FirstMoveThenAReply(Session& s, const std::string& ping) {
  const int ponders = CountLines(Log(s), kPonder);
  s.Send("new");
  s.Send("hard");
  s.Send("st 1");
  s.Send("go");
  s.WaitFor(kMove);
  s.Send("ping " + ping);
  s.WaitFor("pong " + ping);
  // After xboard only the log names the reply pondered on.
  const std::string log = Log(s);
  if (CountLines(log, kPonder) > ponders) return Captured(LastMatchingLine(log, kPonder), kPonder);
  return "g8f6";
}

}  // namespace

// Every way an XBoard search ends, with helpers running: the clock, a
// ponder hit and a miss, force during pondering, ?, and the end of analysis.
TEST(Threads, XboardSearchesEndHoweverTheyStop) {
  SKIP_WITHOUT_THE_CORES();
  Session s(VANTREL_BIN);
  s.Send("xboard");
  s.Send("protover 2");
  s.Send("cores " + std::to_string(kThreads));
  s.Send("post");
  std::string reply = FirstMoveThenAReply(s, "1");
  // A ponder hit, when the log named the reply before the pong. The move
  // may come at once, with no line after the hit: the time spent pondering
  // counts, and it may have used the budget already. So only the move is due.
  s.Send("usermove " + reply);
  s.WaitFor(kMove);
  s.Send("force");  // stops a ponder search on the reply, if one runs
  s.Send("ping 2");
  s.WaitFor("pong 2", kStopDeadline);
  reply = FirstMoveThenAReply(s, "3");
  s.Send("usermove " + std::string(reply == "g8f6" ? "b8c6" : "g8f6"));  // a miss
  s.WaitFor(kMove);
  s.Send("force");
  s.Send("ping 4");
  s.WaitFor("pong 4", kStopDeadline);
  // ? plays the best move so far of a long search at once.
  s.Send("new");
  s.Send("st 60");
  s.Send("go");
  s.WaitFor(kThinking);
  s.Send("?");
  s.WaitFor(kMove, kStopDeadline);
  s.Send("new");
  s.Send("analyze");
  s.WaitFor(kThinking);
  s.Pause(milliseconds(500));
  s.Send("exit");
  s.Send("ping 5");
  s.WaitFor("pong 5", kStopDeadline);
  EXPECT_EQ(s.Close(), 0);
}

// The move a search plays is the one its last line shows, whichever
// thread found it.
TEST(Threads, UciSearchesStopAnswerAndShowTheLineOfTheirMove) {
  SKIP_WITHOUT_THE_CORES();
  Session s(VANTREL_BIN);
  s.Send("uci");
  s.Send("setoption name Threads value " + std::to_string(kThreads));
  s.Send("isready");
  s.WaitFor("readyok");
  s.Send("position startpos moves e2e4");
  s.Send("go infinite");
  s.WaitFor(std::regex("^info depth [1-9]"));
  s.Pause(milliseconds(300));
  s.Send("stop");
  s.WaitFor(kBestMove, kStopDeadline);
  const std::regex last_line("^info .* pv (\\S+).*\nbestmove (\\S+)");
  for (const char* position : {"startpos", "fen r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3",
                               "fen 8/5pk1/6p1/8/3R4/6P1/5PK1/1r6 w - - 0 1"}) {
    s.Send(std::string("position ") + position);
    s.Send("go movetime 400");
    const std::string text = s.WaitFor(kBestMove, kStopDeadline);
    std::smatch m;
    const size_t info = text.rfind("\ninfo ");
    ASSERT_NE(info, std::string::npos) << text;
    const std::string tail = text.substr(info + 1);
    ASSERT_TRUE(std::regex_search(tail, m, last_line)) << tail;
    EXPECT_EQ(m[1].str(), m[2].str()) << tail;
  }
  s.Send("go ponder movetime 300");
  s.Pause(milliseconds(200));
  s.Send("ponderhit");
  s.WaitFor(kBestMove, kStopDeadline);
  EXPECT_EQ(s.Close(), 0);
}

TEST(Threads, CountsOutsideTheProcessorsAreRefusedOrCut) {
  const std::string cores = std::to_string(MachineCores());
  RunResult r = RunProgram(VANTREL_BIN, "threads=0", "quit\n", ScratchDir());
  EXPECT_TRUE(HasLines(r.out, "threads=0 is outside 1 to " + cores + "; the search keeps 1\n")) << r.out;
  EXPECT_EQ(r.status, 0);
  const std::string too_many = std::to_string(MachineCores() + 1);
  const std::string set = "setoption name Threads value ";
  r = RunProgram(VANTREL_BIN, "", "uci\n" + set + "0\n" + set + too_many + "\nquit\n", ScratchDir());
  for (const std::string& v : {std::string("0"), too_many}) {
    const std::string refusal = "info string Threads takes a number from 1 to " + cores + ", not " + v + "\n";
    EXPECT_TRUE(HasLines(r.out, refusal)) << r.out;
  }
  // A GUI's cores beyond the machine gives the machine's count, said in the log.
  const std::string dir = ScratchDir();
  r = RunProgram(VANTREL_BIN, "", "xboard\ncores " + too_many + "\nquit\n", dir);
  EXPECT_EQ(r.status, 0);
  const std::string line =
      "cores " + too_many + ": the machine has " + cores + ", the search uses " + cores + " threads\n";
  EXPECT_TRUE(HasLines(ReadFile(dir + "/logfile.00"), line)) << ReadFile(dir + "/logfile.00");
}
