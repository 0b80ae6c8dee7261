// End-to-end: lines written as the system's programs end them, and a GUI's lines read alike whether they end in LF or CRLF.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "e2e/interactive.h"
#include "e2e/run.h"

namespace {

using std::chrono::seconds;

std::string WithCrlf(const std::string& text) {
  std::string crlf;
  for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return crlf;
}

}  // namespace

// A Windows program's lines end in CRLF, as the GUIs there read them; every
// other program's in LF, with no CR anywhere.
TEST(LineEnds, TheProgramWritesTheLineEndsOfItsSystem) {
  for (const char* program : kBothPrograms) {
    RunResult r =
        RunProgram(program, "", "xboard\nprotover 2\nping 1\nnew\nforce\nusermove e2e4\nquit\n", ScratchDir());
    EXPECT_EQ(r.status, 0) << program;
    EXPECT_EQ(r.out.find('\r'), std::string::npos) << program;
    EXPECT_EQ(r.raw, WritesCrlf(program) ? WithCrlf(r.out) : r.out) << program;
  }
}

// The same sessions sent with CRLF give the replies of LF, word for word:
// a CR is no part of a word, a move list ends with its line, and the rest of
// a line (a position, a name) is taken without it.
TEST(LineEnds, LinesEndingInCrlfAreReadAsThoseEndingInLf) {
  const std::string sessions[] = {
      "xboard\nprotover 2\nping 1\nsetboard 4k3/8/8/8/8/8/4P3/4K3 w - - 0 1\nforce\nusermove e2e4\nusermove e8d7\n"
      "undo\nname Club Player\nlevel 40 5:30 0\nst 5\nsd 4\ntime 1000\nresult 1-0\nping 2\nquit\n",
      "setboard rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 2\nd\nbk\nname Club Player\nping 3\n"
      "quit\n",
  };
  for (const std::string& lf : sessions) {
    const RunResult expected = RunProgram(VANTREL_BIN, "", lf, ScratchDir());
    const RunResult crlf = RunProgram(VANTREL_BIN, "", WithCrlf(lf), ScratchDir());
    EXPECT_EQ(crlf.out, expected.out) << lf;
    EXPECT_EQ(crlf.status, 0) << lf;
  }
  // A UCI search of a position with moves, to a fixed depth: the same line.
  std::string best[2];
  for (int i = 0; i < 2; i++) {
    const std::string end = i ? "\r" : "";
    Session s(VANTREL_BIN);
    for (const char* line :
         {"uci", "setoption name Hash value 16", "isready", "position startpos moves e2e4 e7e5 g1f3", "go depth 4"})
      s.Send(line + end);
    best[i] = LastLine(s.WaitFor("bestmove"));
    EXPECT_EQ(s.Close(seconds(10)), 0);
  }
  EXPECT_EQ(best[1], best[0]);
  EXPECT_NE(best[0].find("bestmove "), std::string::npos);
}

// Windows reads a Ctrl-Z as the end of a file opened as text: standard
// input is read as bytes, where it is one more control byte of a word.
TEST(LineEnds, AControlZEndsNoInput) {
  for (const char* program : kBothPrograms) {
    RunResult r = RunProgram(program, "",
                             "xboard\nab\x1a"
                             "cd\nping 5\nquit\n",
                             ScratchDir());
    EXPECT_EQ(r.out, kHead + "Error (unknown command): ab\\x1acd\npong 5\n") << program;
    EXPECT_EQ(r.status, 0) << program;
  }
}
