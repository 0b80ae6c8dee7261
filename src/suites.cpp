// The test-suite runner and the bench: fixed searches whose outcome is counted or summed.
#include "suites.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "hash.h"
#include "iterate.h"
#include "notation.h"
#include "output.h"
#include "position.h"
#include "progress.h"
#include "time.h"

namespace {

constexpr int SUITE_DEFAULT_MS = 1000;

const char* const separator = "\n======================================================================\n";

// An empty string counts as blank, and so does a line holding only its line end, which getline
// leaves in place.
bool IsBlank(const char* s) {
  for (; *s; s++)
    if (*s != ' ' && *s != '\t' && *s != '\r' && *s != '\n') return false;
  return true;
}

// The next line of f with its newline, if it has one; false at the end.
bool ReadLine(FILE* f, std::string* line) {
  line->clear();
  int c;
  while ((c = std::getc(f)) != EOF) {
    line->push_back(static_cast<char>(c));
    if (c == '\n') break;
  }
  return !line->empty();
}

// One suite line: returns 1 when it was scored, with *found set when the engine's move was expected.
int RunSuiteLine(const char* line, int number, bool* found) {
  std::string text = line;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  // A tab parts fields and moves as a blank does.
  for (char& c : text)
    if (c == '\t') c = ' ';
  const char* rest = SetPosition(&gp, text.c_str());
  if (!rest) {
    PrintF(PRINT_NOT_TO_GUI, "\nline %d skipped: not a position the engine can play\n", number);
    return 0;
  }
  std::string tail = rest;
  Move moves[SUITE_MAX_MOVES];
  int n = GetMoves(tail.data(), moves);
  if (!n) {
    PrintF(PRINT_NOT_TO_GUI, "line %d skipped: no expected move\n", number);
    return 0;
  }
  PrintF(PRINT_NOT_TO_GUI, "%d move(s) parsed.\n\n", n);
  DrawBoard(&gp);
  if (Relaxed(time_control[TC_FIXED_MS]) == 0) SetFlag(time_control[TC_FIXED_MS], SUITE_DEFAULT_MS);
  ClearHash();
  SetFlag(abort_search, 0);
  // The whole budget is the position's: no early end of the iterations.
  SearchLimits limits;
  limits.budget = SetSearchTimes();
  Iterate(&gp, limits);
  *found = false;
  for (int i = 0; i < n; i++)
    if (moves[i].move == last_pv.moves[0].move) *found = true;
  return 1;
}

// The operations of an EPD line other than bm. None of them is a move, so
// one met in the move list ends a list that lacks its ";".
const char* const epd_opcodes[] = {"acd",         "acn",        "acs",        "am",          "ce",   "dm",
                                   "draw_accept", "draw_claim", "draw_offer", "draw_reject", "eco",  "fmvn",
                                   "hmvc",        "id",         "nic",        "noop",        "pm",   "pv",
                                   "rc",          "resign",     "sm",         "tcgs",        "tcri", "tcsi"};

bool IsOpcode(const char* token) {
  // c0 to c9 are comments, v0 to v9 variation names.
  if ((token[0] == 'c' || token[0] == 'v') && token[1] >= '0' && token[1] <= '9' && !token[2]) return true;
  for (const char* opcode : epd_opcodes)
    if (!std::strcmp(token, opcode)) return true;
  return false;
}

// The text after the operands of an operation and its closing ";" (a quoted
// operand may hold blanks and semicolons).
char* PassOperands(char* p) {
  bool quoted = false;
  for (; *p; p++) {
    if (*p == '"')
      quoted = !quoted;
    else if (*p == ';' && !quoted)
      return p + 1;
  }
  return p;
}

// The positions of a suite, its lines that are not blank, for the progress
// line; 0 (not known) unless the file is a regular one, which is read again
// from its start.
long CountSuiteLines(FILE* f, const struct stat& st) {
  if (!S_ISREG(st.st_mode)) return 0;
  long count = 0;
  std::string line;
  while (ReadLine(f, &line))
    if (!IsBlank(line.c_str())) count++;
  std::rewind(f);
  return count;
}

}  // namespace

int GetMoves(char* text, Move* moves) {
  int count = 0;
  char* p = text;
  while (count < SUITE_MAX_MOVES) {
    while (*p == ' ') p++;
    // The line end closes a list that lacks its ";".
    if (!*p) break;
    char* token = p;
    p += std::strcspn(p, " ");
    if (*p) *p++ = '\0';
    // The first ";" ends the list; what follows it is not read.
    char* semicolon = std::strchr(token, ';');
    if (semicolon) *semicolon = '\0';
    const bool last = semicolon != nullptr;
    if (!std::strncmp(token, "bm", 2) || !*token) {
      if (last) break;
      continue;
    }
    int move = ParseMove(token, &gp);
    if (!move && IsOpcode(token)) {
      // Another operation: it ends the list, or comes before it and is passed over.
      if (count) break;
      if (!last) p = PassOperands(p);
      continue;
    }
    PrintF(PRINT_NOT_TO_GUI, "parsing:%s\n", token);
    if (!move) {
      Print(PRINT_NOT_TO_GUI, "couldn't parse move!\n");
      DrawBoard(&gp);
      ExitProgram(1);
    }
    moves[count++].move = move;
    if (last) break;
  }
  return count;
}

int ProcessTestSuite(const char* file_name) {
  if (!InitHashTable()) ExitProgram(1);
  SetFlag(book_ok, 0);
  // A directory opens on POSIX systems, but reading it fails at once (and
  // Windows does not open it): it is refused by name.
  struct stat st;
  if (stat(file_name, &st) == 0 && S_ISDIR(st.st_mode)) {
    PrintF(PRINT_NOT_TO_GUI, "couldn't read test suite file %s: %s\n", file_name, std::strerror(EISDIR));
    return 1;
  }
  FILE* f = std::fopen(file_name, "r");
  if (!f) {
    PrintF(PRINT_NOT_TO_GUI, "couldn't open test suite file %s: %s\n", file_name, std::strerror(errno));
    return 1;
  }
  struct stat opened;
  const bool known = fstat(fileno(f), &opened) == 0;
  ProgressLine progress = StartProgress("positions", known ? CountSuiteLines(f, opened) : 0);
  int right = 0, wrong = 0, number = 0;
  long done = 0;
  std::string text;
  while (ReadLine(f, &text)) {
    number++;
    const char* line = text.c_str();
    const size_t length = text.size();
    if (IsBlank(line)) continue;
    ShowProgress(progress, done++);
    Print(PRINT_NOT_TO_GUI, separator);
    if (length > static_cast<size_t>(SUITE_LINE_MAX)) {
      PrintF(PRINT_NOT_TO_GUI, "line %d skipped: longer than %d characters\n", number, SUITE_LINE_MAX);
      continue;
    }
    Print(PRINT_NOT_TO_GUI, line);
    if (line[length - 1] != '\n') Print(PRINT_NOT_TO_GUI, "\n");
    bool found = false;
    if (!RunSuiteLine(line, number, &found)) continue;
    if (found) {
      right++;
      Print(PRINT_NOT_TO_GUI, "right! ");
    } else {
      wrong++;
      Print(PRINT_NOT_TO_GUI, "wrong. ");
    }
    PrintF(PRINT_NOT_TO_GUI, "(%d/%d)\n", right, right + wrong);
  }
  const int error = std::ferror(f) ? (errno ? errno : EIO) : 0;
  EndProgress(progress);
  std::fclose(f);
  // The totals of a suite read in part would pass for the suite's.
  if (error) {
    PrintF(PRINT_NOT_TO_GUI, "couldn't read test suite file %s after line %d: %s\n", file_name, number,
           std::strerror(error));
    return 1;
  }
  PrintF(PRINT_NOT_TO_GUI, "\n\nright: %d\nwrong: %d\n\n", right, wrong);
  return 0;
}

namespace {

// Openings, tactical middlegames and endgames of every kind the search meets.
const char* const bench_positions[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P3/2NP1N2/PPP1QPPP/R4RK1 w - - 0 10",
    "2rr3k/pp3pp1/1nnqbN1p/3pN3/2pP4/2P3Q1/PPB4P/R4RK1 w - - 0 1",
    "r1b1k2r/ppppnppp/2n2q2/2b5/3NP3/2P1B3/PP3PPP/RN1QKB1R w KQkq - 0 1",
    "3r1k2/4npp1/1ppr3p/p6P/P2PPPP1/1NR5/5K2/2R5 w - - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "8/k7/3p4/p2P1p2/P2P1P2/8/8/K7 w - - 0 1",
    "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1",
    "8/8/8/4k3/8/8/4P3/4K3 w - - 0 1",
};
// Derived from the array, so an added position is searched too and changes the total Bench
// returns.
constexpr int BENCH_COUNT = sizeof bench_positions / sizeof bench_positions[0];

}  // namespace

const char* BenchPosition(int i) { return i >= 0 && i < BENCH_COUNT ? bench_positions[i] : nullptr; }

uint64_t Bench(int depth) {
  // The bench searches positions of its own: the game and its history stay as they were.
  static Position saved_gp;
  static UndoRecord saved_undo[UNDO_SIZE];
  saved_gp = gp;
  std::memcpy(saved_undo, undo, sizeof undo);
  const int saved_book = Relaxed(book_ok);
  SetFlag(book_ok, 0);
  // To the depth alone: no clock ends a bench search.
  SearchLimits limits;
  limits.depth = depth;

  uint64_t total = 0;
  long long total_ms = 0;
  ProgressLine progress = StartProgress("positions", BENCH_COUNT);
  for (int i = 0; i < BENCH_COUNT; i++) {
    PrintF(PRINT_NOT_TO_GUI, "\nbench position %d/%d: %s\n", i + 1, BENCH_COUNT, bench_positions[i]);
    Position pos;
    SetPosition(&pos, bench_positions[i]);
    ClearHash();
    SetFlag(abort_search, 0);
    int start = MilliTimer();
    Iterate(&pos, limits);
    int ms = ElapsedSince(start);
    uint64_t nodes = last_search_stats.nodes + last_search_stats.qnodes;
    total += nodes;
    total_ms += ms;
    char best[16] = "none";
    if (last_pv.length) BufferMoveText(best, last_pv.moves[0].move, &pos);
    PrintF(PRINT_NOT_TO_GUI, "bench position %d/%d: depth %d, %llu nodes, %d ms, best %s\n", i + 1, BENCH_COUNT, depth,
           static_cast<unsigned long long>(nodes), ms, best);
    ShowProgress(progress, i + 1);
  }
  EndProgress(progress);
  if (total_ms == 0) total_ms = 1;
  PrintF(PRINT_ALL, "bench: %llu nodes %lld ms %llu nps\n", static_cast<unsigned long long>(total), total_ms,
         static_cast<unsigned long long>(total * 1000 / static_cast<uint64_t>(total_ms)));

  gp = saved_gp;
  std::memcpy(undo, saved_undo, sizeof undo);
  SetFlag(book_ok, saved_book);
  return total;
}
