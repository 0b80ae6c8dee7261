// The UCI session check on made-up outputs: what it must let pass and what it must report.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/fuzz_common.h"
#include "e2e/uci_check.h"

namespace {

// What the engine prints before and in reply to uci.
const std::string kReply =
    "hash size=1048576, max entries=21845, actual entries=16384\n"
    "id name Vantrel\n"
    "id author the Vantrel developers\n"
    "option name Hash type spin default 1 min 0 max 2047\n"
    "uciok\n";

// One row of the table in the test below. Rows are filled by position, not by field name, so the
// order of the fields must match every row; two neighbouring strings swapped here would still
// compile.
struct SessionCase {
  // Printed when the row fails, and the only thing there that tells which row it was, so it should
  // stay distinct.
  const char* what;
  std::vector<std::string> sent;  // after uci
  std::string output;             // after the reply to uci
  // Looked for anywhere in the report, so a row needs only the words that set its fault apart from
  // others. An empty string asks for no report at all.
  std::string fault;              // a part of the report, "" for none
};

// Black is to move and checkmated: the queen on b7 gives check, is guarded by the king on b6, and
// covers a7 and b8. No move is legal, so bestmove 0000 with mate 0 is right here.
const char* const kMated = "position fen k7/1Q6/1K6/8/8/8/8/8 b - - 0 1";
// Black has no legal move here either, but the queen on g6 does not attack h8. Bestmove 0000 would
// be right, while a score of mate 0 must be reported.
const char* const kStalemate = "position fen 7k/8/6Q1/8/8/8/8/K7 b - - 0 1";
// Black's pawn on g2 can take the knight on h1 and must promote there, so g2h1q is a move and g2h1
// is none.
const char* const kPromotions = "position fen n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1";
// White has both castling rights and empty squares between king and rooks, so e1c1 is legal as the
// king's own two-square move.
const char* const kCastlings = "position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
// Ends in "pv " so that a case can append its moves. The figures agree with each other: 20 nodes
// in 10 ms make 2000 a second. Being a plain char pointer, it needs a std::string on its left
// before anything can be added.
const char* const kLine = "info depth 1 seldepth 1 score cp 5 nodes 20 nps 2000 time 10 hashfull 0 pv ";
// Leaves Black to move, so e7e5 is legal and a second e2e4 is not.
const char* const kAfterE4 = "position startpos moves e2e4";
// Fails at its first move, since White is to move and e7e5 is Black's. Sent after kAfterE4 it must
// not leave that older position to be searched: a bestmove e7e5, legal there, is still a fault.
const char* const kRefused = "position startpos moves e7e5 e2e5";
const std::string kRefusal = "info string position: e7e5 is no move\n";
// Right only while a refused position stands; the same line after a position that was taken is
// itself a fault.
const std::string kNothingSearched = "info string go: nothing searched, the last position was refused (x)\n";

// Rows that must pass stand among near twins that must fail, so a check grown too strict or too
// lax shows up. Rows that send no position search the start position, where White has 20 moves;
// hence currmovenumber 21 is one too many.
TEST(UciSessionCheck, FollowsTheGuiAndReportsTheFirstFault) {
  // Legal in turn only after e2e4: Black's reply, then White's. The row using it gives the same
  // two moves as bestmove and ponder move.
  const std::string pv_e5 = std::string(kLine) + "e7e5 g1f3\n";
  // Some rows stop at the faulty line and print no bestmove either, such as the pv outside the
  // searchmoves. They expect the earlier fault, because only the first one is kept.
  const std::vector<SessionCase> cases = {
      {"a go answered",
       {"position startpos moves e2e4", "go depth 2", "isready"},
       pv_e5 + "bestmove e7e5 ponder g1f3\nreadyok\n",
       ""},
      {"a second bestmove", {"go depth 1"}, "bestmove e2e4\nbestmove d2d4\n", "a bestmove with no go"},
      {"an illegal bestmove", {"position startpos moves e2e4", "go depth 1"}, "bestmove e2e4\n", "not legal"},
      {"a line no GUI reads", {"go depth 1"}, "move e4\nbestmove e2e4\n", "not a UCI line"},
      {"an empty line", {"isready"}, "\nreadyok\n", "not a UCI line"},
      // go infinite and go ponder answer only once let.
      {"infinite: the bestmove after stop", {"go infinite", "isready", "stop"}, "readyok\nbestmove e2e4\n", ""},
      {"infinite: the bestmove before stop",
       {"go infinite", "isready", "stop"},
       "bestmove e2e4\nreadyok\n",
       "came before the readyok for input line 3, which was sent before what lets it end"},
      {"ponder: ponderhit lets it end",
       {"go ponder movetime 50", "isready", "ponderhit", "isready"},
       "readyok\nbestmove e2e4\nreadyok\n",
       ""},
      {"ponder: the bestmove before ponderhit",
       {"go ponder movetime 50", "isready", "ponderhit"},
       "bestmove e2e4\nreadyok\n",
       "came before"},
      {"ponder infinite: ponderhit does not",
       {"go ponder infinite", "ponderhit", "isready", "stop"},
       "bestmove e2e4\nreadyok\n",
       "came before"},
      {"a bestmove before its go", {"isready", "go depth 1"}, "bestmove e2e4\nreadyok\n", "sent before the go"},
      {"a go waits for the last bestmove",
       {"go depth 9", "go depth 1", "isready"},
       "readyok\nbestmove e2e4\nbestmove e2e4\n",
       "no bestmove for the go of input line 2"},
      {"so does ucinewgame", {"go infinite", "ucinewgame", "isready"}, "readyok\nbestmove e2e4\n", "no bestmove"},
      {"quit may cut the last search", {"go infinite", "quit"}, "", ""},
      {"but not one ucinewgame ended", {"go depth 1", "ucinewgame", "quit"}, "", "no bestmove for"},
      // The moves: in the position the go searched, in UCI's form.
      {"searchmoves kept", {"go depth 1 searchmoves a2a3 b2b3"}, "bestmove b2b3\n", ""},
      {"searchmoves left", {"go depth 1 searchmoves a2a3 b2b3"}, "bestmove e2e4\n", "none of the searchmoves"},
      {"a pv outside the searchmoves",
       {"go depth 1 searchmoves a2a3"},
       std::string(kLine) + "e2e4\n",
       "none of the searchmoves"},
      {"an illegal ponder move", {"go depth 1"}, "bestmove e2e4 ponder e2e4\n", "the ponder move e2e4"},
      {"0000 with moves to play", {"go depth 1"}, "bestmove 0000\n", "not legal"},
      {"a move where none is legal", {kMated, "go depth 1"}, "bestmove a8a7\n", "no legal move"},
      {"checkmate", {kMated, "go depth 1"}, "info depth 0 score mate 0\nbestmove 0000\n", ""},
      {"stalemate called mate",
       {kStalemate, "go depth 1"},
       "info depth 0 score mate 0\nbestmove 0000\n",
       "no checkmate"},
      {"a promotion with its letter", {kPromotions, "go depth 1"}, "bestmove g2h1q\n", ""},
      {"a promotion without", {kPromotions, "go depth 1"}, "bestmove g2h1\n", "not legal"},
      {"castling as a king's move", {kCastlings, "go depth 1"}, "bestmove e1c1\n", ""},
      {"an info line of the wrong form", {"go depth 1"}, "info depth 2 score cp 5 pv e2e4\n", "wrong form"},
      {"a pv not legal in turn", {"go depth 1"}, std::string(kLine) + "e2e4 e2e4\n", "the pv move e2e4"},
      {"a pv with no search", {}, std::string(kLine) + "e2e4\n", "no search running"},
      // A long search's progress.
      {"progress",
       {"go depth 1"},
       "info depth 9 currmove d2d4 currmovenumber 3\ninfo nodes 9000 nps 9000 time 1000 hashfull 3\n"
       "bestmove e2e4\n",
       ""},
      {"a currmove outside the searchmoves",
       {"go depth 1 searchmoves a2a3"},
       "info depth 1 currmove e2e4 currmovenumber 1\nbestmove a2a3\n",
       "a currmove that is none"},
      {"a currmove numbered past the moves",
       {"go depth 1"},
       "info depth 1 currmove e2e4 currmovenumber 21\nbestmove e2e4\n",
       "a currmove that is none"},
      {"nodes in the first second",
       {"go depth 1"},
       "info nodes 90 nps 9000 time 10 hashfull 0\nbestmove e2e4\n",
       "first second"},
      // Positions: each refused one has its info string, and until the next
      // one taken every go is answered at once, with why, by bestmove 0000.
      {"a refused position: nothing searched",
       {kAfterE4, kRefused, "isready", "go infinite"},
       kRefusal + "readyok\n" + kNothingSearched + "bestmove 0000\n",
       ""},
      {"a refused position searched",
       {kAfterE4, kRefused, "isready", "go depth 1"},
       kRefusal + "readyok\nbestmove e7e5\n",
       "a refused position stands: bestmove 0000"},
      {"0000 without why", {kRefused, "go depth 1"}, kRefusal + "bestmove 0000\n", "no info string says why"},
      {"a search line after all",
       {kRefused, "go depth 1"},
       kRefusal + kNothingSearched + kLine + "e2e4\nbestmove 0000\n",
       "a search line for"},
      {"refused until a position is taken",
       {kRefused, "ucinewgame", "go depth 1", "position startpos", "go depth 1"},
       kRefusal + kNothingSearched + "bestmove 0000\nbestmove e2e4\n",
       ""},
      {"nothing searched with no refusal",
       {kAfterE4, "go depth 1"},
       kNothingSearched + "bestmove 0000\n",
       "no refused position standing"},
      {"an illegal move taken silently",
       {"position startpos moves e2e5", "isready"},
       "readyok\n",
       "0 positions refused before the readyok for input line 3; the GUI refuses 1"},
      {"a legal position refused",
       {"position startpos moves e2e4", "isready"},
       "info string position: x\nreadyok\n",
       "refuses a position the GUI holds legal"},
      {"a broken FEN refused", {"position fen 8/8 w", "isready"}, "info string position: x\nreadyok\n", ""},
      {"words after the FEN's fields",
       {"position fen k7/8/8/8/8/8/8/K7 w - - 0 1 trailing words", "go depth 1"},
       "bestmove a1a2\n",
       ""},
      {"ucinewgame sets up the start",
       {"position startpos moves e2e4", "ucinewgame", "go depth 1"},
       "bestmove e2e4\n",
       ""},
      {"every isready answered", {"isready", "isready"}, "readyok\n", "no readyok for the isready of input line 3"},
      {"a readyok too many", {"isready"}, "readyok\nreadyok\n", "a readyok with no isready"},
  };
  // The expectations below do not stop the test, so one run shows every row that fails.
  for (const SessionCase& c : cases) {
    std::vector<std::string> sent = {"uci"};
    sent.insert(sent.end(), c.sent.begin(), c.sent.end());
    // The reply to uci has to come first, or a row would be reported for lacking it and not for
    // its own fault.
    const UciCheck check = CheckUciSession(sent, kReply + c.output);
    // The empty case needs its own comparison: find("") succeeds in any string, so a row meant to
    // pass would accept every report.
    if (c.fault.empty())
      EXPECT_EQ(check.fault, "") << c.what;
    else
      EXPECT_NE(check.fault.find(c.fault), std::string::npos) << c.what << ": " << Printable(check.fault);
  }
  // Kept out of the table because the loop always puts the full reply in front. An id name and
  // uciok alone, without the other lines of kReply, must not count as a reply.
  EXPECT_NE(CheckUciSession({"uci"}, "id name Vantrel\nuciok\n").fault.find("no reply to uci"), std::string::npos);
}

}  // namespace
