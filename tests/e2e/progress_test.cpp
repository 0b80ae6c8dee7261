// End-to-end: the batch jobs' progress line on a terminal's standard error, and its absence elsewhere.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "e2e/run.h"

namespace {

// A run whose standard error is a terminal: what reached the terminal, and
// standard output when it went to a pipe of its own.
struct TerminalRun {
  std::string out;
  std::string terminal;
  int status = -1;
};

// Reads what fd has now into text; false once it has nothing more to give
// (a terminal whose other side every process closed reports EIO).
bool Drain(int fd, std::string* text) {
  char buf[4096];
  const ssize_t n = read(fd, buf, sizeof buf);
  if (n > 0) text->append(buf, n);
  return n > 0 || (n < 0 && errno == EINTR);
}

// The pseudo terminal's size: its rows are wider than any line of the jobs' output.
constexpr unsigned short kRows = 24, kColumns = 200;

// Runs the engine with args in dir, standard error on a pseudo terminal that
// passes bytes as they are (no line-end translation); standard output on the
// same terminal when shared, else on a pipe.
TerminalRun RunWithTerminal(const std::vector<std::string>& args, const std::string& dir, bool shared) {
  TerminalRun run;
  int master = -1, slave = -1, out[2] = {-1, -1};
  winsize size = {};
  size.ws_row = kRows;
  size.ws_col = kColumns;
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0 || (!shared && pipe(out) != 0)) return run;
  termios raw;
  tcgetattr(slave, &raw);
  cfmakeraw(&raw);
  tcsetattr(slave, TCSANOW, &raw);
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_RDONLY);
    if (chdir(dir.c_str()) != 0) _exit(127);
    dup2(null, 0);
    dup2(shared ? slave : out[1], 1);
    dup2(slave, 2);
    std::vector<char*> argv = {const_cast<char*>(VANTREL_BIN)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(VANTREL_BIN, argv.data());
    _exit(127);
  }
  close(slave);
  if (!shared) close(out[1]);
  std::vector<pollfd> fds = {{master, POLLIN, 0}};
  if (!shared) fds.push_back({out[0], POLLIN, 0});
  std::string* texts[2] = {&run.terminal, &run.out};
  for (size_t open_fds = fds.size(); open_fds;) {
    if (poll(fds.data(), fds.size(), -1) < 0) continue;
    for (size_t i = 0; i < fds.size(); i++)
      if (fds[i].fd >= 0 && fds[i].revents && !Drain(fds[i].fd, texts[i])) {
        close(fds[i].fd);
        fds[i].fd = -1;
        open_fds--;
      }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// What a terminal shows after the bytes: a CR returns to the line's start,
// a backspace one column back, a LF starts a new line, every other byte
// overwrites the column it lands on.
std::vector<std::string> Screen(const std::string& bytes) {
  std::vector<std::string> lines(1);
  size_t column = 0;
  for (char c : bytes) {
    if (c == '\r') {
      column = 0;
    } else if (c == '\b') {
      if (column) column--;
    } else if (c == '\n') {
      lines.emplace_back();
      column = 0;
    } else {
      std::string& line = lines.back();
      if (column < line.size())
        line[column] = c;
      else
        line += c;
      column++;
    }
  }
  // Blanks left where a line was erased are nothing to see.
  for (std::string& line : lines) line.erase(line.find_last_not_of(' ') + 1);
  return lines;
}

std::vector<std::string> Lines(const std::string& text) { return Screen(text); }

// The figures of timed output (milliseconds, nodes a second) vary from run to run.
std::string WithoutFigures(const std::string& line) { return std::regex_replace(line, std::regex(R"( *\d+)"), " #"); }

std::vector<std::string> WithoutFigures(const std::vector<std::string>& lines) {
  std::vector<std::string> masked;
  for (const std::string& line : lines) masked.push_back(WithoutFigures(line));
  return masked;
}

// The stretches of a standard error that only the progress line wrote: each
// drawn text starts at a CR; the last stretch blanks the longest one and
// returns to the line's start, so the terminal's line is left clean.
void ExpectDrawnAndCleared(const std::string& terminal, const std::regex& text) {
  ASSERT_FALSE(terminal.empty());
  ASSERT_EQ(terminal.front(), '\r');
  ASSERT_EQ(terminal.back(), '\r');
  // Between the CRs: the texts drawn, then the blanks.
  std::vector<std::string> drawn;
  for (size_t at = 1, next; at < terminal.size(); at = next + 1) {
    next = terminal.find('\r', at);
    drawn.push_back(terminal.substr(at, next - at));
  }
  ASSERT_GE(drawn.size(), 2u) << "nothing drawn: " << terminal;
  const std::string blank = drawn.back();
  size_t longest = 0;
  for (size_t i = 0; i + 1 < drawn.size(); i++) {
    const std::string shown = drawn[i].substr(0, drawn[i].find_last_not_of(' ') + 1);
    EXPECT_TRUE(std::regex_match(shown, text)) << "drawn: '" << drawn[i] << "'";
    longest = std::max(longest, drawn[i].size());
  }
  EXPECT_EQ(blank, std::string(longest, ' '));
}

const std::regex bench_line(R"(\d+/11 positions(, [\d.]+k?/s, (\d+ s|\d+:\d\d) left)?)");

// Two quiet positions, each searched for a second.
const char* const kSuite =
    "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - bm Bb5 Bc4 d4 Nc3;\n"
    "\n"
    "rnbqkb1r/pppppppp/5n2/8/3P4/8/PPP1PPPP/RNBQKBNR w KQkq - bm c4 Nf3 Bf4;\n";

// 1.e4 e5 in thirty games, for a build of known output.
std::string Games() {
  std::string pgn;
  for (int i = 0; i < 30; i++) pgn += "[Event \"e2e\"]\n\n1. e4 e5 *\n\n";
  return pgn;
}

}  // namespace

// The bench on a terminal's standard error, its output piped: the line says
// how many of the eleven positions are done, is redrawn in place and is
// blanked at the end; standard output reads as without a terminal.
TEST(Progress, BenchDrawsItsLineOnATerminalAndClearsIt) {
  const TerminalRun run = RunWithTerminal({"bench=5"}, ScratchDir(), false);
  ASSERT_EQ(run.status, 0);
  EXPECT_EQ(run.terminal.rfind("\r0/11 positions", 0), 0u) << run.terminal;
  ExpectDrawnAndCleared(run.terminal, bench_line);
  const RunResult plain = RunProgram(VANTREL_BIN, "bench=5", "", ScratchDir());
  EXPECT_EQ(WithoutFigures(Lines(run.out)), WithoutFigures(Lines(plain.out)));
}

// A suite counts its positions (blank lines are none): the first draw is
// "0/2", and one more at least once the first second-long search is done.
TEST(Progress, SuiteCountsItsPositions) {
  const std::string dir = ScratchDir();
  std::ofstream(dir + "/suite.epd") << kSuite;
  const TerminalRun run = RunWithTerminal({"time=1", "ts=suite.epd"}, dir, false);
  ASSERT_EQ(run.status, 0);
  EXPECT_EQ(run.terminal.rfind("\r0/2 positions", 0), 0u) << run.terminal;
  EXPECT_NE(run.terminal.find("\r1/2 positions, "), std::string::npos) << run.terminal;
  ExpectDrawnAndCleared(run.terminal, std::regex(R"(\d/2 positions(, [\d.]+/s, \d+ s left)?)"));
  EXPECT_NE(run.out.find("right: "), std::string::npos);
}

// Standard output on the same terminal: the line is blanked before each of
// the job's lines and drawn again below it, so that the screen shows the
// job's output as it is without the line, and nothing of the line at the end.
TEST(Progress, ASharedTerminalShowsTheJobsOutputUngarbled) {
  const TerminalRun run = RunWithTerminal({"bench=3"}, ScratchDir(), true);
  ASSERT_EQ(run.status, 0);
  EXPECT_NE(run.terminal.find("\r0/11 positions"), std::string::npos);
  const RunResult plain = RunProgram(VANTREL_BIN, "bench=3", "", ScratchDir());
  EXPECT_EQ(WithoutFigures(Screen(run.terminal)), WithoutFigures(Lines(plain.out)));
}

// A book build on a terminal's standard error counts the bytes of the file
// read; its standard output, its log and its book are the same bytes as
// without a terminal, where standard error stays empty.
TEST(Progress, BookBuildDrawsOnlyOnATerminalAndChangesNoOutput) {
  const std::string plain_dir = ScratchDir(), terminal_dir = ScratchDir();
  for (const std::string& dir : {plain_dir, terminal_dir}) std::ofstream(dir + "/games.pgn") << Games();
  const RunResult plain = RunProgram(VANTREL_BIN, "pgntobook=games.pgn", "", plain_dir);
  ASSERT_EQ(plain.status, 0);
  EXPECT_EQ(plain.err, "");
  EXPECT_EQ(plain.out.find('\r'), std::string::npos);
  const TerminalRun run = RunWithTerminal({"pgntobook=games.pgn"}, terminal_dir, false);
  ASSERT_EQ(run.status, 0);
  const std::string size = std::to_string(Games().size());
  EXPECT_EQ(run.terminal.rfind("\r0/" + size + " bytes", 0), 0u) << run.terminal;
  ExpectDrawnAndCleared(run.terminal, std::regex(R"(\d+/)" + size + R"( bytes(, .*)?)"));
  EXPECT_EQ(run.out, plain.out);
  EXPECT_EQ(ReadFile(terminal_dir + "/logfile.00"), ReadFile(plain_dir + "/logfile.00"));
  EXPECT_EQ(ReadFile(terminal_dir + "/book.dat"), ReadFile(plain_dir + "/book.dat"));
}

// A book build's dots stop its output in mid-line: on the same terminal the
// line is drawn after them, a blank between, and blanked before the next
// dot; the screen then shows the build's output as it is without the line.
TEST(Progress, ABookBuildsDotsHaveTheLineBesideThem) {
  const std::string plain_dir = ScratchDir(), terminal_dir = ScratchDir();
  std::string pgn;
  for (int i = 0; i < 3 * 100; i++) pgn += "[Event \"e2e\"]\n\n1. e4 e5 *\n\n";
  for (const std::string& dir : {plain_dir, terminal_dir}) std::ofstream(dir + "/games.pgn") << pgn;
  const RunResult plain = RunProgram(VANTREL_BIN, "pgntobook=games.pgn", "", plain_dir);
  ASSERT_EQ(plain.status, 0);
  ASSERT_NE(plain.out.find("\n...\n"), std::string::npos) << plain.out;
  const TerminalRun run = RunWithTerminal({"pgntobook=games.pgn"}, terminal_dir, true);
  ASSERT_EQ(run.status, 0);
  const std::string bytes = " bytes";
  EXPECT_TRUE(std::regex_search(run.terminal, std::regex(R"(\. \d+/)" + std::to_string(pgn.size()) + bytes)))
      << run.terminal;
  EXPECT_EQ(Screen(run.terminal), Lines(plain.out));
}

// An annotation counts the positions it searches, the one after each game's
// last move too; the job's output is the same as without a terminal, where
// standard error stays empty.
TEST(Progress, AnnotationCountsItsPositions) {
  const std::string terminal_dir = ScratchDir(), plain_dir = ScratchDir();
  for (const std::string& dir : {plain_dir, terminal_dir})
    std::ofstream(dir + "/games.pgn") << "1. e4 e5 2. Nf3 *\n\n1. d4 *\n";
  const TerminalRun run = RunWithTerminal({"depth=3", "annotate=games.pgn"}, terminal_dir, false);
  ASSERT_EQ(run.status, 0);
  EXPECT_EQ(run.terminal.rfind("\r0/6 positions", 0), 0u) << run.terminal;
  ExpectDrawnAndCleared(run.terminal, std::regex(R"(\d/6 positions(, .*)?)"));
  const RunResult plain = RunProgram(VANTREL_BIN, "depth=3 annotate=games.pgn", "", plain_dir);
  ASSERT_EQ(plain.status, 0);
  EXPECT_EQ(plain.err, "");
  EXPECT_EQ(plain.out.find('\r'), std::string::npos);
  EXPECT_EQ(WithoutFigures(Lines(run.out)), WithoutFigures(Lines(plain.out)));
  EXPECT_EQ(ReadFile(terminal_dir + "/annotated.pgn"), ReadFile(plain_dir + "/annotated.pgn"));
}

// Without a terminal the bench and a suite write nothing to standard error
// and no CR to standard output.
TEST(Progress, NothingIsDrawnWithoutATerminal) {
  const std::string dir = ScratchDir();
  std::ofstream(dir + "/suite.epd") << kSuite;
  for (const char* args : {"bench=3", "time=1 ts=suite.epd"}) {
    const RunResult r = RunProgram(VANTREL_BIN, args, "", dir);
    EXPECT_EQ(r.status, 0) << args;
    EXPECT_EQ(r.err, "") << args;
    EXPECT_EQ(r.out.find('\r'), std::string::npos) << args;
  }
}
