// The console commands (book, board, eval, perft, repetitions, SEE, help, bench, checksum), matched on the whole word.
#include "console.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "bitmaps.h"
#include "book.h"
#include "draw.h"
#include "eval.h"
#include "legal.h"
#include "notation.h"
#include "output.h"
#include "perft.h"
#include "position.h"
#include "report.h"
#include "see.h"
#include "suites.h"
#include "time.h"
#include "utils.h"
#include "xboard.h"

namespace {

// Each console word runs a handler that works on the shared game position gp: ParseCommand passes
// the table to Dispatch, which picks the handler. Handlers take no parameters, so perft, see and
// bench fetch their own argument with ReadInt or ReadArgument. Book and perft also write the
// shared move lists through mptr, which a running search must not be using. Search progress goes
// through console_reporter, which prints a line of figures and then last_pv.
void PrintConsoleThinking(int kind, int depth, int score, const SearchStats* stats, const Position* pos) {
  const int elapsed = ElapsedSince(stats->start_time);
  const unsigned long nodes = static_cast<unsigned long>(TotalNodes(stats));
  char head[64];
  if (kind == THINK_FAIL_LOW) return;  // the console shows the window's failure in the commentary
  // A fail-high score is just a bound, so +++ stands in its place, padded to the same width to
  // keep time and nodes aligned.
  if (kind == THINK_FAIL_HIGH)
    std::snprintf(head, sizeof head, "%2d&   +++ %6d %9lu ", depth, elapsed, nodes);
  else
    std::snprintf(head, sizeof head, "%2d%c %5d %6d %9lu ", depth, kind == THINK_ITERATION ? '.' : '&', score, elapsed,
                  nodes);
  PrintLineAfter(PRINT_ALL, head, &last_pv, pos);
}

}  // namespace

const SearchReporter console_reporter = {.thinking = PrintConsoleThinking, .claims_draws = 1};

namespace {

void CmdBook() {
  // BookMove is given no list, so the legal moves are laid out from mptr[0] first, with their end
  // in mptr[1].
  mptr[1] = GenLegalMoves(mptr[0], &gp, 1, 1);
  Move* move = BookMove(&gp);
  if (!move) {
    Print(PRINT_NOT_TO_GUI, "no book move selected\n");
    return;
  }
  char text[16];
  BufferMoveText(text, move->move, &gp);
  PrintF(PRINT_NOT_TO_GUI, "selected book move: %s\n", text);
}

void CmdDrawBoard() { DrawBoard(&gp); }

// The score is from the side to move: a position that favours White prints negative when Black is
// to move.
void CmdEval() { StdoutF("eval=%d\n", Eval(&gp, -INFINITE_SCORE, INFINITE_SCORE)); }

void CmdPerft() {
  int depth = 0;
  ReadInt(&depth);
  // Refused before the board is drawn or mptr[0] changed. A depth below 1 passes but runs no
  // count.
  if (depth > MAX_PERFT_DEPTH) {
    StdoutF("perft %d refused: deeper than the move storage holds (at most %d)\n", depth, MAX_PERFT_DEPTH);
    return;
  }
  DrawBoard(&gp);
  mptr[0] = move_stack;
  for (int d = 1; d <= depth; d++) {
    StdoutF("perft %d: ", d);
    // Cleared for each depth, because the test after Perft decides whether this count is printed
    // or dropped.
    perft_overflow = 0;
    int start = MilliTimer();
    uint64_t count = Perft(&gp, d, 0);
    int ms = ElapsedSince(start);
    // Avoids dividing by zero below. Nodes per millisecond are thousands per second: 197281 nodes
    // in 20 ms print as 9864k.
    if (ms == 0) ms = 1;
    if (perft_overflow) {
      PrintStdout("refused: the move lists outgrew the move storage\n");
      return;
    }
    StdoutF("%llu; ms=%d; nps=%lluk\n", static_cast<unsigned long long>(count), ms,
            static_cast<unsigned long long>(count / static_cast<uint64_t>(ms)));
  }
}

void CmdHelp() {
  PrintStdout(
      "Vantrel is designed to be used with the XBoard/WinBoard graphical interface.\n"
      "XBoard can be obtained from https://www.gnu.org/software/xboard/\n"
      "However, if you insist, you may find the following commands useful.\n"
      "The engine protocol is described at https://www.gnu.org/software/xboard/engine-intf.html\n"
      "db..............draw board\n"
      "new.............starts a new game\n"
      "perft N.........test move generator to depth N\n"
      "st N............search N seconds per move\n"
      "sd N............search to a maximum depth of N\n"
      "quit............exit the program\n"
      "usermove MOVE...make move (i.e. e2e4)\n");
}

// Counts earlier occurrences without the current one, so a position standing for the third time
// prints 2.
void CmdReps() { PrintF(PRINT_NOT_TO_GUI, "num reps=%d\n", IsRepeated(&gp)); }

void CmdSee() {
  std::string text = ReadArgument();
  int move = ParseMove(text.c_str(), &gp);
  if (!move) {
    std::string reply = "Illegal move: " + text + "\n";
    Print(PRINT_NOT_TO_GUI, reply.c_str());
    return;
  }
  char buf[16];
  BufferMoveText(buf, move, &gp);
  PrintF(PRINT_NOT_TO_GUI, "see for %s = %d\n", buf, SEE(&gp, move));
}

// The depth is optional: a word that is no number is left for the command loop.
void CmdBench() {
  int depth = BENCH_DEPTH;
  // A failed read and a depth below 1 both give the default, so "bench 0" runs at BENCH_DEPTH.
  if (!ReadInt(&depth) || depth < 1) depth = BENCH_DEPTH;
  Bench(depth);
}

void CmdChecksum() { StdoutF("tables checksum=%016llx\n", static_cast<unsigned long long>(TablesChecksum())); }

// A new row does not reach the help text, which CmdHelp keeps by hand.
const Command console_commands[] = {
    {"book", CmdBook},         {"db", CmdDrawBoard}, {"drawboard", CmdDrawBoard},
    {"eval", CmdEval},         {"perft", CmdPerft},  {"reps", CmdReps},
    {"see", CmdSee},           {"help", CmdHelp},    {"bench", CmdBench},
    {"checksum", CmdChecksum},
};

}  // namespace

// Console commands read the game position and use the move lists.
int ParseCommand(const char* word) { return Dispatch(console_commands, word, true); }
