// End-to-end: the protocol commands of a game, their replies and their readings of odd arguments.
#include <gtest/gtest.h>

#include <string>

#include "e2e/run.h"

namespace {

// Each test pipes a whole session into the engine as standard input and compares what comes back
// once the program has exited, so a command's effect shows only in the replies that follow it. The
// comparisons are mostly of the entire standard output, which makes a stray line fail as surely as
// a missing one. Sessions run against each entry of kBothPrograms and are held to the same text.
// Expected output starts with kHead; this longer head is for sessions that also send protover 2,
// which brings the feature lines. Sessions outside xboard mode end in kBye, those inside it do
// not.
const std::string kXboardHead = kHead + kFeatures;

// The directory is not handed back, so a test that reads files the run left behind has to call
// RunProgram with a directory it keeps.
RunResult RunSession(const char* program, const std::string& input) {
  return RunProgram(program, "", input, ScratchDir());
}

}  // namespace

TEST(Protocol, CommandsOfAGameAndTheirReplies) {
  // Words a command fails to consume come back as "Error (unknown command)" lines. A bare "pong 1"
  // after the level commands therefore proves that 5:30 and 0.1 were taken as arguments, and "pong
  // 4" that the result before it did not swallow the ping.
  struct Case {
    const char* name;
    std::string input, output;
  } cases[] = {
      {"ping, the book's moves, variants and ignored commands",
       "xboard\nprotover 2\nping 7\nbk\nvariant normal\nvariant suicide\n"
       "random\nplayother\nwhite\nblack\ndraw\npost\nnopost\nhard\neasy\ncomputer\n"
       "name Club Player\nrating 2100 1800\notim 100\nquit\n",
       kXboardHead + "pong 7\n no book moves\n\nError: unsupported variant.\n"},
      {"at a terminal bk switches the book, hint and analyze are passed over, GUI words are unknown",
       "bk\nbk\nhint\nanalyze\nexit\n.\nmemory 16\ne2e4\nquit\n",
       kHead +
           " book is off.\n\n book is on.\n\nError (unknown command): exit\nError (unknown command): .\n"
           "Error (unknown command): memory\nError (unknown command): 16\nError (unknown command): e2e4\n" +
           kBye},
      {"level with minutes:seconds and a fractional increment reads every word",
       "xboard\nprotover 2\nlevel 40 5:30 0\nlevel 0 0:10 0.1\nlevel 0 2 1\nst 5\nsd 4\ntime 1000\nping 1\nquit\n",
       kXboardHead + "pong 1\n"},
      {"a result without a comment leaves the next command alone",
       "xboard\nprotover 2\nresult 1-0\nping 4\nresult 0-1 {Black mates}\nping 5\nquit\n",
       kXboardHead + "pong 4\npong 5\n"},
      {"a word that is no number is read as the next command, sign included", "ping -abc\nperft -xyz\nquit\n",
       // perft keeps its depth of 0 (the board alone), then -xyz is a command of its own.
       kHead + "Error (unknown command): -abc\n" + kStartDiagram + "Error (unknown command): -xyz\n" + kBye},
      {"the name is the rest of its line", "name Club Player\nquit\n", kHead + "opponent is: Club Player\n" + kBye},
      {"computer is acknowledged", "computer\nquit\n", kHead + "opponent is a computer.\n" + kBye},
  };
  for (const char* program : kBothPrograms) {
    for (const Case& c : cases) {
      RunResult r = RunSession(program, c.input);
      EXPECT_EQ(r.out, c.output) << program << ": " << c.name;
      EXPECT_EQ(r.status, 0) << program << ": " << c.name;
    }
  }
}

TEST(Protocol, MovesInForceModeAndTakeBacks) {
  // Expected three times below: the refused e1e3 prints the board by itself, the first db prints
  // it again, and the second db shows it restored once g1f3 is undone.
  const std::string afterE4E5 =
      "\n"
      "r n b q k b n r \n"
      "p p p p - p p p \n"
      "- - - - - - - -      white to move\n"
      "- - - - p - - -      ep=e6\n"
      "- - - - P - - -      castling=KQkq\n"
      "- - - - - - - - \n"
      "P P P P - P P P \n"
      "R N B Q K B N R \n"
      "\n";
  for (const char* program : kBothPrograms) {
    SCOPED_TRACE(program);
    // undo takes back one ply and remove two. Four plies stand before the removes (e4, e5, Nf3,
    // Nc6), so the first two empty the game without printing anything and the third gets the
    // error.
    RunResult r = RunSession(program,
                             "undo\nforce\nusermove e2e4\nusermove e7e5\nusermove e1e3\ndb\nusermove g1f3\nundo\ndb\n"
                             "usermove Nf3\nusermove Nc6\nremove\nremove\nremove\ndb\nquit\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kHead + "Error (no move to undo): undo\n" +
                         "parsed: e2e4 (not predicted)\nskipping search (in force mode)\n"
                         "parsed: e7e5 (not predicted)\nskipping search (in force mode)\n"
                         "parsed: a8a8 (not predicted)\nIllegal move: e1e3\n" +
                         afterE4E5 + afterE4E5 +
                         "parsed: g1f3 (not predicted)\nskipping search (in force mode)\nundoing last move...\n" +
                         afterE4E5 +
                         "parsed: g1f3 (not predicted)\nskipping search (in force mode)\n"
                         "parsed: b8c6 (not predicted)\nskipping search (in force mode)\n"
                         "Error (no move to undo): remove\n" +
                         kStartDiagram + kBye);
  }
}

TEST(Protocol, SetboardTakesTheRestOfItsLine) {
  for (const char* program : kBothPrograms) {
    // The position's fields are separated by blanks. Were only the first word taken, "b" and the
    // dashes would be answered as unknown commands ahead of the diagram.
    RunResult r = RunSession(program, "setboard 8/8/8/8/8/8/8/K6k b - -\ndb\nquit\n");
    EXPECT_EQ(r.status, 0) << program;
    EXPECT_EQ(r.out, kHead +
                         "\n- - - - - - - - \n- - - - - - - - \n- - - - - - - -      black to move\n"
                         "- - - - - - - -      no ep\n- - - - - - - -      no castling rights\n- - - - - - - - \n"
                         "- - - - - - - - \nK - - - - - - k \n\n" +
                         kBye)
        << program;
  }
}

TEST(Protocol, QuitWhileSearchingEndsCleanly) {
  // The input ends while a long search runs: the run ends as quit does.
  for (const char* program : kBothPrograms) {
    const std::string dir = ScratchDir();
    // With st 30 the search is still going when quit arrives directly behind go.
    RunResult r = RunProgram(program, "", "xboard\nnew\nst 30\ngo\nquit\n", dir);
    EXPECT_EQ(r.status, 0) << program;
    // The words of the end are the log's after xboard. The search thread,
    // just started, may write between the two lines of quit.
    const std::string log = ReadFile(dir + "/logfile.00");
    // The second search starts from this offset, which checks the order of the two messages while
    // allowing other text between them.
    const size_t bye = log.find("bye...\n");
    ASSERT_NE(bye, std::string::npos) << program << ":\n" << log;
    EXPECT_NE(log.find("cleaning up...\n", bye), std::string::npos) << program << ":\n" << log;
    EXPECT_EQ(r.out.find("bye..."), std::string::npos) << program << ":\n" << r.out;
  }
}

TEST(Protocol, ControlBytesInEchoedWordsAreShownAndEveryReplyEndsItsLine) {
  // A zero byte, an escape, a bell and a delete in words the engine echoes:
  // each is shown as \xNN, and the reply after it keeps its own line.
  const std::string input = std::string("foo\0bar\nusermove e2\001e4\nusermove e2e4\x07\n", 38) +
                            "setboard 8/8/8/8/8/8/8/K6k\x1b w - - 0 1\nping 1\x7f\nping 2\nquit\n";
  // "ping 1\x7f" yields two replies: the number ends at the delete byte, which is then read as a
  // command of its own.
  const std::string replies =
      "Error (unknown command): foo\\x00bar\nIllegal move: e2\\x01e4\nIllegal move: e2e4\\x07\n"
      "tellusererror Illegal position: 8/8/8/8/8/8/8/K6k\\x1b w - - 0 1\npong 1\nError (unknown command): \\x7f\n"
      "pong 2\n";
  for (const char* program : kBothPrograms) {
    RunResult r = RunSession(program, "xboard\n" + input);
    EXPECT_EQ(r.status, 0) << program;
    EXPECT_EQ(r.out, kHead + replies) << program;
    // At a terminal the same words are echoed so too.
    r = RunSession(program, "hello\x01\x1f world\x7f\nping 3\nquit\n");
    // Only the blank splits the words here; \x01 and \x1f stay inside the first one, hence two
    // errors.
    EXPECT_EQ(r.out, kHead +
                         "Error (unknown command): hello\\x01\\x1f\nError (unknown command): world\\x7f\n"
                         "pong 3\n" +
                         kBye)
        << program;
  }
}
