// End-to-end: console and protocol sessions of the built program, compared byte for byte.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "ci.h"
#include "e2e/lines.h"
#include "e2e/run.h"
#include "fixtures.h"

namespace {

// Each call runs one whole program on the given input in the folder ScratchDir() returns. That
// folder isn't handed back, so the tests that read a log afterwards call RunProgram themselves
// with a folder they keep.
RunResult RunSession(const std::string& input, const std::string& args = "") {
  return RunProgram(VANTREL_BIN, args, input, ScratchDir());
}

// Perft lines carry times; keep only the counts.
std::string WithoutTimes(const std::string& out) {
  // "perft 1: 20; ms=0; nps=20k" becomes "perft 1: 20". Only this exact shape is cut: a line in
  // another format keeps its times, and the byte comparisons then fail on it.
  return std::regex_replace(out, std::regex("; ms=[0-9]+; nps=[0-9]+k"), "");
}

}  // namespace

// Every case is a process of its own, so no position or mode carries over from one to the next.
// The position after a refused command is shown by a following db or perft: the start diagram or
// 20 moves mean the old one was kept.
TEST(Console, SessionsByteForByte) {
  struct Case {
    const char* name;
    std::string input, output;
  } cases[] = {
      {"quit", "quit\n", kHead + kBye},
      {"end of input acts as quit", "", kHead + kBye},
      {"db and drawboard", "db drawboard\nquit\n", kHead + kStartDiagram + kStartDiagram + kBye},
      {"unknown words, one with a percent sign", "hello %d%s%n\nquit\n",
       kHead + "Error (unknown command): hello\nError (unknown command): %d%s%n\n" + kBye},
      // After xboard the run ends with no word to the GUI.
      {"protover 2", "xboard\nprotover 2\naccepted ping\nrejected ics\nquit\n", kHead + kFeatures},
      {"protover 2 at a terminal", "protover 2\nquit\n", kHead + kConsoleFeatures + kBye},
      {"console words are unknown in XBoard mode", "xboard\ndb\nperft 1\nhelp\nquit\n",
       kHead + "Error (unknown command): db\nError (unknown command): perft\nError (unknown command): 1\n"
               "Error (unknown command): help\n"},
      {"setboard then db", "setboard 8/8/8/8/8/8/8/K6k b - - 0 1\ndb\nquit\n",
       kHead +
           "\n- - - - - - - - \n- - - - - - - - \n- - - - - - - -      black to move\n"
           "- - - - - - - -      no ep\n- - - - - - - -      no castling rights\n- - - - - - - - \n"
           "- - - - - - - - \nK - - - - - - k \n\n" +
           kBye},
      {"a rejected setboard keeps the position", "setboard 8/8/8/8/8/8/8/K6k x - - 0 1\ndb\nquit\n",
       kHead + "early exit in settspos (player)" + kStartDiagram + kBye},
      {"a setboard with two kings a side is rejected", "setboard k6k/8/8/8/8/8/8/K6K w - - 0 1\nperft 1\nquit\n",
       kHead + "early exit in settspos (not one king a side)" + kStartDiagram + "perft 1: 20\n" + kBye},
      {"perft 0", "perft 0\nquit\n", kHead + kStartDiagram + kBye},
      {"perft 3", "perft 3\nquit\n", kHead + kStartDiagram + "perft 1: 20\nperft 2: 400\nperft 3: 8902\n" + kBye},
      {"new restores the start", "setboard 8/8/8/8/8/8/8/K6k b - - 0 1\nnew\ndb\nquit\n", kHead + kStartDiagram + kBye},
      {"perft deeper than the move storage", "perft 40\nquit\n",
       kHead + "perft 40 refused: deeper than the move storage holds (at most 22)\n" + kBye},
  };
  for (const Case& c : cases) {
    RunResult r = RunSession(c.input);
    EXPECT_EQ(r.status, 0) << c.name;
    EXPECT_EQ(WithoutTimes(r.out), c.output) << c.name;
  }
}

// The other tests strip the times before comparing, so this one alone holds their format to
// account. The leading newline in the pattern makes the first count start a line, and the second
// must follow it directly.
TEST(Console, PerftLineFormat) {
  RunResult r = RunSession("perft 2\nquit\n");
  EXPECT_TRUE(
      std::regex_search(r.out,
                        std::regex("\nperft 1: 20; ms=[0-9]+; nps=[0-9]+k\nperft 2: 400; ms=[0-9]+; nps=[0-9]+k\n")))
      << r.out;
}

// Every position of the public suite in one session of each program, each
// to the deepest depth whose count is below a million: the counts the
// console's perft prints, the last ply counted without a list.
TEST(Console, PerftOverTheSuite) {
  constexpr unsigned long long kMostNodes = 1000000;
  std::vector<SuiteCase> suite = PerftSuite();
  if (suite.empty()) SKIP_OR_FAIL_IN_CI("perft suite not found under " << VANTREL_DATA_DIR << "/perft");
  std::string input, want;
  for (const SuiteCase& c : suite) {
    // The last depth in the list with a count under the limit wins. For the start position, 20,
    // 400, 8902, 197281 and 4865609 give depth 4. If even the first count is too large, depth
    // stays 0: perft 0 prints no count and none is expected.
    int depth = 0;
    for (auto [d, count] : c.counts)
      if (count < kMostNodes) depth = d;
    input += "setboard " + c.fen + "\nperft " + std::to_string(depth) + "\n";
    // perft N prints a line for each depth from 1 to N, so every count up to the chosen depth is
    // expected, not just the last.
    for (auto [d, count] : c.counts)
      if (d <= depth) want += "perft " + std::to_string(d) + ": " + std::to_string(count) + "\n";
  }
  for (const char* program : kBothPrograms) {
    RunResult r = RunProgram(program, "", input + "quit\n", ScratchDir());
    EXPECT_EQ(r.status, 0) << program;
    std::string got;
    // Picks out the count lines alone, leaving the banner and any diagrams. The order is kept, so
    // a missing line, or a setboard refused so that the previous position is counted again, shows
    // up as a difference from the expected text.
    const std::regex line("perft [0-9]+: [0-9]+");
    std::string out = WithoutTimes(r.out);
    for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator(); ++it)
      got += it->str() + "\n";
    EXPECT_EQ(got, want) << program;
  }
}

TEST(Console, HelpText) {
  RunResult r = RunSession("help\nquit\n");
  // What quit prints is still at the end of out, so the newline count below covers it along with
  // the help. Output shorter than the head makes substr throw, which fails the test.
  std::string out = r.out.substr(kHead.size());
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 11 + 2);
  EXPECT_NE(out.find("However, if you insist, you may find the following commands useful.\n"
                     "The engine protocol"),
            std::string::npos);
  EXPECT_TRUE(HasLines(out,
                       "db..............draw board\nnew.............starts a new game\n"
                       "perft N.........test move generator to depth N\nst N............search N seconds per move\n"
                       "sd N............search to a maximum depth of N\nquit............exit the program\n"
                       "usermove MOVE...make move (i.e. e2e4)\n"));
}

// A word is cut to 259 characters and the rest is dropped, not read as further words: 10,000
// letters give one error line. For an overlong argument only a normal exit is asked for; the hash
// size it leads to is not checked.
TEST(Console, OverlongWordsAreCut) {
  std::string word(10000, 'w');
  RunResult r = RunSession(word + "\nquit\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kHead + "Error (unknown command): " + std::string(259, 'w') + "\n" + kBye);
  std::string arg(5000, 'h');
  RunResult a = RunSession("quit\n", "hash=1" + arg);
  EXPECT_EQ(a.status, 0);
}

// The db after the refused version must print nothing: the program ends at that line with status
// 1, without the farewell.
TEST(Console, ProtocolVersionOneEndsTheProgram) {
  RunResult r = RunSession("xboard\nprotover 1\ndb\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, kHead + "Error: invalid protocol version.\n");
}

// The numbers come from 48 bytes an entry: 64 MiB is 67108864 bytes, which holds 1398101. The
// actual count is the power of two strictly below that, here 1048576, so an exact 65536 for 3 MiB
// gives 32768. A size of 0 still leaves one entry. Values out of range are reported and the
// default is used; unknown words, and hash without a value, change nothing.
TEST(Options, HashSizes) {
  struct Case {
    const char* args;
    std::string head;
  } cases[] = {
      {"hash=64", "hash size=67108864, max entries=1398101, actual entries=1048576\n"},
      {"hash=3", "hash size=3145728, max entries=65536, actual entries=32768\n"},
      {"hash=0", "hash size=0, max entries=0, actual entries=1\n"},
      {"hash=2048", "hash=2048 is outside 0 to 2047 (MiB); the size stays 128 MiB\n" + kHashLine},
      {"hash=-5", "hash=-5 is outside 0 to 2047 (MiB); the size stays 128 MiB\n" + kHashLine},
      {"foo=1 noponder=1 hash", kHashLine},
  };
  for (const Case& c : cases) {
    RunResult r = RunSession("quit\n", c.args);
    EXPECT_EQ(r.status, 0) << c.args;
    // The head is put together from its parts because the hash line differs from case to case.
    EXPECT_EQ(r.out, kBanner + kNoBook + c.head + kBye) << c.args;
  }
}

TEST(LogFile, FirstFreeNumberAndContents) {
  std::string dir = ScratchDir();
  // Names 00 to 04 are taken, so the first run must write 05 and leave the old files as they were.
  for (int n = 0; n < 5; n++) std::ofstream(dir + "/logfile.0" + std::to_string(n)) << "old";
  RunProgram(VANTREL_BIN, "", "bogus\nquit\n", dir);
  EXPECT_EQ(ReadFile(dir + "/logfile.05"), kNoBook + kHashLine + "Error (unknown command): bogus\nbye...\n");
  EXPECT_EQ(ReadFile(dir + "/logfile.00"), "old");
  // Fills the remaining names, overwriting the first run's 05 too. With all hundred taken the next
  // run falls back to 00 and replaces its contents: the comparison below leaves no room for the
  // word "old".
  for (int n = 5; n < 100; n++) {
    char name[32];
    std::snprintf(name, sizeof name, "/logfile.%02d", n);
    std::ofstream(dir + name) << "old";
  }
  RunProgram(VANTREL_BIN, "", "quit\n", dir);
  EXPECT_EQ(ReadFile(dir + "/logfile.00"), kNoBook + kHashLine + "bye...\n");
}

// A name that exists in any form, a dangling link included, is passed over;
// the link is not followed, so its target is never created.
TEST(LogFile, ExistingNamesAreNeverOpened) {
  std::string dir = ScratchDir();
  std::ofstream(dir + "/logfile.00") << "old";
  // The target is relative to the link's own folder, so opening the link for writing with creation
  // would make elsewhere.txt beside it. That is the file looked for below.
  std::filesystem::create_symlink("elsewhere.txt", dir + "/logfile.01");
  RunProgram(VANTREL_BIN, "", "quit\n", dir);
  EXPECT_EQ(ReadFile(dir + "/logfile.00"), "old");
  EXPECT_FALSE(std::filesystem::exists(dir + "/elsewhere.txt"));
  // is_symlink looks at the link itself, where exists would follow it and report a dangling link
  // as absent.
  EXPECT_TRUE(std::filesystem::is_symlink(dir + "/logfile.01"));
  EXPECT_EQ(ReadFile(dir + "/logfile.02"), kNoBook + kHashLine + "bye...\n");
}

// All hundred names taken, and the first not a file that can be reused: the
// program runs without a log and says why on standard error, once.
TEST(LogFile, AFolderWithNoNameLeftIsRunInWithoutALog) {
  std::string dir = ScratchDir();
  for (int n = 0; n < 100; n++) {
    char name[32];
    std::snprintf(name, sizeof name, "/logfile.%02d", n);
    // A directory takes the name as a file does, but can't be opened for writing, so falling back
    // to 00 fails as well. That failure is the reason quoted in the message below.
    std::filesystem::create_directory(dir + name);
  }
  RunResult r = RunProgram(VANTREL_BIN, "", "bogus\nquit\n", dir);
  EXPECT_EQ(r.out, kHead + "Error (unknown command): bogus\n" + kBye);
  // Comparing the whole of standard error also proves that the message comes once and that nothing
  // else is written there.
  EXPECT_EQ(r.err, "couldn't create a log file (logfile.00: Is a directory): running without a log\n");
  EXPECT_EQ(r.status, 0);
}

// A GUI may start the engine in a folder it may not write (a system folder):
// it plays there without a log, and only its standard error says why.
TEST(LogFile, AReadOnlyFolderIsPlayedInWithoutALog) {
  namespace fs = std::filesystem;
  struct Case {
    const char* protocol;
    std::vector<std::string> commands;
    std::regex move;
  } cases[] = {
      {"xboard", {"xboard", "protover 2", "new", "sd 3", "go"}, kMove},
      {"uci", {"uci", "position startpos moves e2e4", "go depth 3"}, std::regex("^bestmove [a-h][1-8][a-h][1-8]")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.protocol);
    // A folder for each protocol, as the listing at the end must find nothing left by the other
    // run.
    const std::string dir = ScratchDir();
    // Made before the folder is closed: a test run that is not root's could
    // not make it afterwards.
    std::ofstream(dir + "/stderr.txt");
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
    {
      // The engine runs under another user id, since permission bits don't hold root back and a
      // run as root would create the log after all. The block ends the session before the folder
      // is listed and its permissions are changed.
      Session s(VANTREL_BIN, {}, dir, Launch{UnusedUid(), {}});
      for (const std::string& command : c.commands) s.Send(command);
      s.WaitFor(c.move);
      EXPECT_EQ(s.Close(), 0);
      // Nothing a GUI reads may mention the log, under either protocol.
      EXPECT_EQ(s.Output().find("log"), std::string::npos) << s.Output();
      EXPECT_EQ(s.Stderr(), "couldn't create a log file (logfile.00: Permission denied): running without a log\n");
    }
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(dir)) files.push_back(entry.path().filename().string());
    // stderr.txt was made by the test, so finding it alone shows that the engine created no file
    // of any name.
    EXPECT_EQ(files, std::vector<std::string>{"stderr.txt"});
    // Entries can't be removed from a folder without write permission, so it is given back for a
    // later cleanup.
    fs::permissions(dir, fs::perms::owner_all);
  }
}

// Programs started together in one folder (as a tournament manager does)
// each get a log of their own: every log holds exactly one session.
TEST(LogFile, TwentyProgramsStartedTogetherKeepTwentyLogs) {
  constexpr int programs = 20, rounds = 3;
  // Whether two programs reach for the same name at once is a matter of timing; each round gives a
  // clash another chance to happen.
  for (int round = 0; round < rounds; round++) {
    std::string dir = ScratchDir();
    std::string cmd = "cd '" + dir + "' && for i in";
    for (int i = 0; i < programs; i++) {
      // Each program pings with its own number, so the pong in a log tells whose session it holds.
      std::ofstream(dir + "/in" + std::to_string(i)) << "ping " << i << "\nquit\n";
      cmd += ' ';
      cmd += std::to_string(i);
    }
    // Each program's status and standard error are kept: wait alone tells nothing of them.
    cmd += "; do ('" VANTREL_BIN "' hash=1 < in$i > /dev/null 2> err$i; echo $? > status$i) & done; wait";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::set<std::string> sessions;
    // Here n counts programs for the status and error files but log numbers for the logs. The two
    // needn't match: program 3 may well have written logfile.07.
    for (int n = 0; n < programs; n++) {
      const std::string number = std::to_string(n);
      EXPECT_EQ(ReadFile(dir + "/status" + number), "0\n") << "program " << n << " of round " << round;
      ExpectNoSanitizerReport(ReadFile(dir + "/err" + number), VANTREL_BIN);
      char name[32];
      std::snprintf(name, sizeof name, "/logfile.%02d", n);
      std::string log = ReadFile(dir + name);
      std::smatch pong;
      // [^] matches newlines too, which a dot would not. The leading part could hide a second
      // session, so the pattern alone doesn't prove there is one a log; the count of distinct
      // pongs does, since twenty logs must yield twenty different numbers.
      EXPECT_TRUE(std::regex_match(log, pong, std::regex("[^]*\npong ([0-9]+)\nbye...\n"))) << name << ":\n" << log;
      if (!pong.empty()) sessions.insert(pong[1]);
    }
    EXPECT_EQ(sessions.size(), static_cast<size_t>(programs)) << "round " << round;
    // With 00 to 19 all in use, a log numbered 20 would mean that some program passed over a free
    // name or took two.
    EXPECT_FALSE(std::filesystem::exists(dir + "/logfile.20"));
  }
}

TEST(LogFile, XBoardModeKeepsCommentaryInTheLogOnly) {
  std::string dir = ScratchDir();
  RunResult r = RunProgram(VANTREL_BIN, "", "xboard\nsetboard 8/8 x - - 0 1\nquit\n", dir);
  // The GUI hears of the refusal; its reason stays in the log, and so do the
  // words of the end.
  EXPECT_EQ(r.out, kHead + "tellusererror Illegal position: 8/8 x - - 0 1\n");
  // The reason is logged without a newline, so the message to the GUI follows on the same line.
  // The log has the farewell that standard output lacks in this mode.
  EXPECT_EQ(ReadFile(dir + "/logfile.00"),
            kNoBook + kHashLine +
                "early exit in settspos (piece placement)tellusererror Illegal position: "
                "8/8 x - - 0 1\n" +
                kBye);
}

TEST(Builds, SerialAndParallelProgramsAgree) {
  std::string input =
      "checksum\nperft 4\nsetboard r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1\nperft 3\nquit\n";
  RunResult serial = RunProgram(VANTREL_BIN, "", input, ScratchDir());
  RunResult parallel = RunProgram(VANTREL_PAR_BIN, "", input, ScratchDir());
  EXPECT_EQ(serial.status, 0);
  EXPECT_EQ(parallel.status, 0);
  // Without this, two programs that both rejected checksum as an unknown word would still agree
  // with each other and pass.
  EXPECT_NE(serial.out.find("tables checksum="), std::string::npos);
  EXPECT_EQ(WithoutTimes(serial.out), WithoutTimes(parallel.out));
}

TEST(Options, TablesThatCannotBeAllocatedEndTheProgram) {
  // 2047 MiB of tables under a 600 MB address-space limit cannot be had.
  RunResult r = RunProgram("/bin/sh", std::string("-c \"ulimit -v 600000; exec '") + VANTREL_BIN + "' hash=2047\"",
                           "quit\n", ScratchDir());
  EXPECT_EQ(r.status, 1);
  // 2047 MiB is 2146435072 bytes. The sizes are printed before the allocation is tried, so they
  // appear ahead of the error, and the run ends there without reading quit or saying goodbye.
  EXPECT_EQ(r.out, kBanner + kNoBook +
                       "hash size=2146435072, max entries=44717397, actual entries=33554432\n"
                       "*** couldn't allocate the hash tables (2146435072 bytes)\n");
}
