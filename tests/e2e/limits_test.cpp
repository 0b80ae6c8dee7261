// End-to-end: the engine under process and address-space limits, where fewer threads start than it asks for.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "e2e/interactive.h"
#include "e2e/lines.h"
#include "e2e/run.h"
#include "globals.h"

namespace {

constexpr int kThreads = 4;
const std::string kThreadCount = std::to_string(kThreads);
const std::string kNoMore = ": the system starts no more threads";
const std::regex kBestMove("^bestmove [a-h][1-8][a-h][1-8]");

// How each front end is opened, asked for kThreads threads (at the console
// only threads= can) and for tables of some MiB, brought to answer (so that
// what the commands before said has come), and asked for a short search; and
// how it says what the engine could not have.
struct FrontEnd {
  const char* name;
  std::vector<std::string> open;
  std::string threads, tables, sync, answer;
  std::vector<std::string> search;
  std::regex move;
  std::string notice;  // what a notice starts with
};
const FrontEnd kFrontEnds[] = {
    {"console", {}, "", "", "ping 1", "pong 1", {"new", "sd 4", "go"}, kMove, ""},
    {"xboard",
     {"xboard", "protover 2"},
     "cores " + kThreadCount,
     "memory ",
     "ping 1",
     "pong 1",
     {"new", "sd 4", "go"},
     kMove,
     "# "},
    {"uci",
     {"uci"},
     "setoption name Threads value " + kThreadCount,
     "setoption name Hash value ",
     "isready",
     "readyok",
     {"position startpos", "go depth 4"},
     kBestMove,
     "info string "},
};
const std::vector<std::string> kArgs = {"hash=0", "threads=" + kThreadCount};

void SendAll(Session& s, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) s.Send(line);
}

// The lines of text that hold part.
std::vector<std::string> LinesWith(const std::string& text, const std::string& part) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    if (text.find(part, start) < nl) lines.push_back(text.substr(start, nl - start));
  return lines;
}

// A folder the user the program runs as may write.
std::string OpenDir() {
  const std::string dir = ScratchDir();
  std::filesystem::permissions(dir, std::filesystem::perms::all);
  return dir;
}

// The program as a user of its own (no other process counts against its
// limit) that may have at most tasks threads in all, the main one included.
Launch WithTasks(rlim_t tasks) { return Launch{UnusedUid(), {{RLIMIT_NPROC, tasks}}}; }

// Root's processes ignore a process limit, and any other user has
// processes of its own that would count.
#define SKIP_UNLESS_ROOT() \
  if (geteuid() != 0) GTEST_SKIP() << "not root: no user of the program's own to run it as"
#define SKIP_UNLESS_A_PROCESS_LIMIT_CAN_BITE() \
  SKIP_UNLESS_ROOT();                          \
  if (MachineCores() < kThreads) GTEST_SKIP() << "the machine has fewer than " << kThreads << " cores"

}  // namespace

// Under a process limit the search uses the helpers the system starts, says
// so once for as long as the count stays the same, and moves.
TEST(Limits, HelpersThatCannotStartLeaveASmallerSearch) {
  SKIP_UNLESS_A_PROCESS_LIMIT_CAN_BITE();
  // With hash=0 the tables are one slot, which the start-up clear leaves to
  // the calling thread: the tasks left are the search thread and helpers.
  for (const FrontEnd& f : kFrontEnds) {
    for (int tasks : {2, 4}) {
      SCOPED_TRACE(std::string(f.name) + ", " + std::to_string(tasks) + " tasks");
      Session s(VANTREL_BIN, kArgs, OpenDir(), WithTasks(tasks));
      SendAll(s, f.open);
      if (!f.threads.empty()) s.Send(f.threads);
      SendAll(s, f.search);
      const std::string notice = f.notice + "the search uses " + std::to_string(tasks - 1) + " of the " + kThreadCount +
                                 " threads asked for" + kNoMore;
      EXPECT_EQ(LinesWith(s.WaitFor(f.move), "threads"), std::vector<std::string>{notice}) << s.Output();
      SendAll(s, f.search);
      EXPECT_EQ(LinesWith(s.WaitFor(f.move), "threads"), std::vector<std::string>{}) << s.Output();
      EXPECT_EQ(s.Close(), 0);
    }
  }
}

// The tables are cleared by the threads the system starts, the rest of the
// work done by the thread that asked, at start-up and for new tables.
TEST(Limits, ClearingThreadsThatCannotStartLeaveTheWorkToOne) {
  SKIP_UNLESS_A_PROCESS_LIMIT_CAN_BITE();
  const std::regex cleared("^the tables were cleared by 1 of [2-9] threads" + kNoMore + "$");
  Session console(VANTREL_BIN, {}, OpenDir(), WithTasks(2));
  console.Send(kFrontEnds[0].sync);
  EXPECT_TRUE(HasLine(console.WaitFor(kFrontEnds[0].answer), cleared)) << console.Output();
  EXPECT_EQ(console.Close(), 0);
  for (const FrontEnd& f : {kFrontEnds[1], kFrontEnds[2]}) {
    SCOPED_TRACE(f.name);
    Session s(VANTREL_BIN, {"hash=0"}, OpenDir(), WithTasks(2));
    SendAll(s, f.open);
    s.Send(f.tables + "128");
    s.Send(f.sync);
    const std::string text = s.WaitFor(f.answer);
    const std::regex notice("^" + f.notice + "the tables were cleared by 1 of [2-9] threads" + kNoMore + "$");
    EXPECT_TRUE(HasLine(text, notice)) << text;
    SendAll(s, f.search);
    s.WaitFor(f.move);
    EXPECT_EQ(s.Close(), 0);
  }
}

// Without the thread that sends them the server gets no idle notices; the
// game goes on.
TEST(Limits, AnIcsThreadThatCannotStartIsSaid) {
  SKIP_UNLESS_ROOT();
  Session s(VANTREL_BIN, {"hash=0"}, OpenDir(), WithTasks(2));
  SendAll(s, {"xboard", "protover 2", "ics freechess.org", "ping 1"});
  EXPECT_TRUE(HasLines(s.WaitFor("pong 1"), "# no thread could be started for the idle notices to the server\n"))
      << s.Output();
  SendAll(s, kFrontEnds[1].search);
  s.WaitFor(kMove);
  EXPECT_EQ(s.Close(), 0);
}

TEST(Limits, NoSearchThreadEndsTheProgramAtStartUp) {
  SKIP_UNLESS_ROOT();
  Session s(VANTREL_BIN, {}, OpenDir(), WithTasks(1));
  EXPECT_EQ(s.EndInput(), 1);
  EXPECT_EQ(s.Output(), kBanner + kNoBook + "*** couldn't start the search thread" + kNoMore + "\n");
}

// An address-space limit with room for the stack of one thread besides the
// main one (every thread gets a stack as large as the stack limit), and for
// tables of 350 MiB but not 2047: the search thread starts, no helper or
// clearing thread does, and tables that cannot be had leave the old ones.
// (Under the limit alone, with stacks of the usual size, how many threads
// fit depends on the processors and on the stacks the C library keeps for
// reuse; this one leaves no doubt.)
TEST(Limits, AnAddressLimitLeavesOneThreadAndTheTablesThatFit) {
  if (MachineCores() < 2) GTEST_SKIP() << "one core: no helper to ask for";
  constexpr rlim_t kMiB = 1 << 20;
  const Launch launch{0, {{RLIMIT_AS, 1000 * kMiB}, {RLIMIT_STACK, 480 * kMiB}}};
  const std::string cores = std::to_string(MachineCores());
  for (const FrontEnd& f : {kFrontEnds[1], kFrontEnds[2]}) {
    SCOPED_TRACE(f.name);
    Session s(VANTREL_BIN, {"threads=" + cores}, ScratchDir(), launch);
    SendAll(s, f.open);
    s.Send(f.tables + "350");
    s.Send(f.sync);
    EXPECT_EQ(LinesWith(s.WaitFor(f.answer), "enough memory"), std::vector<std::string>{}) << s.Output();
    SendAll(s, f.search);
    s.WaitFor(f.move);
    s.Send(f.tables + "2047");
    s.Send(f.sync);
    const std::string refused = f.notice == "# "
                                    ? "tellusererror Not enough memory for 2047 MiB of tables"
                                    : "info string not enough memory for a Hash of 2047 MiB; it stays 350 MiB";
    EXPECT_EQ(LinesWith(s.WaitFor(f.answer), "enough memory"), std::vector<std::string>{refused}) << s.Output();
    SendAll(s, f.search);
    s.WaitFor(f.move);
    EXPECT_EQ(s.Close(), 0);
    // Said once, at the first search.
    const std::string search = f.notice + "the search uses 1 of the " + cores + " threads asked for" + kNoMore;
    EXPECT_EQ(LinesWith(s.Output(), "the search uses"), std::vector<std::string>{search}) << s.Output();
    // Said at start-up, at the terminal, and for the new tables unless the
    // counts are those of start-up.
    const std::regex cleared("^(" + f.notice + ")?the tables were cleared by 1 of ([2-9]|1[01]) threads" + kNoMore +
                             "$");
    const std::vector<std::string> clears = LinesWith(s.Output(), "the tables were cleared");
    EXPECT_TRUE(!clears.empty() && clears.size() <= 2) << s.Output();
    for (const std::string& line : clears) EXPECT_TRUE(std::regex_match(line, cleared)) << line;
    const std::vector<std::string> sizes = LinesWith(ReadFile(s.Dir() + "/logfile.00"), "hash size=");
    EXPECT_EQ(sizes.empty() ? "" : sizes.back(), "hash size=367001600, max entries=7645866, actual entries=4194304");
  }
}
