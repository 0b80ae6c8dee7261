// End-to-end: random UCI sessions of positions, searches of every kind with their stops and ponder hits, options and junk; everything the engine prints is checked against the view a GUI keeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "apply.h"
#include "e2e/fuzz_common.h"
#include "e2e/interactive.h"
#include "e2e/run.h"
#include "e2e/uci_check.h"
#include "fixtures.h"
#include "globals.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Sessions run in shards, one test each; session k belongs to shard
// k % SHARD_COUNT, so that the costly sessions spread over the shards.
constexpr int SHARD_COUNT = 8;
constexpr int SESSION_COUNT = 160;
// Session k is generated from seed BASE_SEED + k; VANTREL_UCI_FUZZ_SEED=<seed>
// runs that session alone.
constexpr uint32_t BASE_SEED = 9001;
constexpr int MIN_STEPS = 15;
constexpr int MAX_STEPS = 60;
constexpr int MAX_PAUSE_MS = 25;
// A longer pause lets the searches run to their own ends.
constexpr int MAX_LONG_PAUSE_MS = 120;
// Waits that only a hang or a crash can exceed, in the slowest builds too.
const seconds kReplyDeadline(60);
const seconds kExitDeadline(30);
// Tables of at most this many MiB keep the sessions fast.
constexpr int MAX_FUZZ_HASH_MB = 32;
// The longest random game sent as a position's moves, but now and then one
// longer than the engine's ring of undo records.
constexpr int MAX_GAME_PLIES = 40;
constexpr int LONG_GAME_PERCENT = 4;
constexpr int LONG_GAME_PLIES = 1100;
constexpr int MAX_SEARCH_MOVES = 6;

// Beyond the shared positions: a side mated, and one with a single legal move.
const char* const kUciFens[] = {
    "k7/1Q6/1K6/8/8/8/8/8 b - - 0 1",
    "k7/8/8/8/8/8/1r6/K7 w - - 0 1",
};
// Position commands of the wrong form.
const char* const kMalformedPositions[] = {
    "position",
    "position startpos e2e4",
    "position fen",
    "position fen moves e2e4",
    "position moves e2e4",
    "position startposmoves",
    "position Startpos",
    "position startpos moves e2e4 e2e4",
    "position startpos moves 0000",
    "position startpos moves e2e4 moves e7e5",
    "position startpos moves e7e5",
    "position startpos fen 8/8/8/8/8/8/8/K6k w - - 0 1",
};
// Words that are no move in any notation the engine reads.
const char* const kNoMoves[] = {"0000", "e2e9", "i2i4", "a0a1", "xx", "@", "e2-e4", "E2E4", "moves"};
const char* const kWrongPromotions[] = {"", "k", "p", "x"};
const char* const kBadGoValues[] = {"depth x",          "movetime 1.5", "nodes",      "wtime 99999999999",
                                    "binc abc",         "movestogo -1", "frobnicate", "mate x",
                                    "depth 2147483648", "searchmoves",  "infinitely"};
const char* const kBadHashValues[] = {"-1", "2048", "x", "", "1.5", "33 44", "99999999999999999999"};
const char* const kOddOptions[] = {"setoption name Foo value 3",
                                   "setoption name",
                                   "setoption",
                                   "setoption value 3",
                                   "setoption name Hash",
                                   "setoption name hash value 4",
                                   "setoption name HASH value 2",
                                   "setoption name OwnBook value TRUE",
                                   "setoption name Clear Hash value now",
                                   "setoption name Ponder value maybe",
                                   "setoption name Move Overhead value 5001",
                                   "setoption name Move Overhead value -3",
                                   "setoption name MultiPV value 0",
                                   "setoption name MultiPV value 257",
                                   "setoption name MultiPV value x",
                                   "setoption name multipv value 256",
                                   "setoption name UCI_LimitStrength value true",
                                   "setoption name UCI_LimitStrength value false",
                                   "setoption name UCI_LimitStrength value 1",
                                   "setoption name UCI_Elo value 1000",
                                   "setoption name UCI_Elo value 1800",
                                   "setoption name uci_elo value 999",
                                   "setoption name UCI_Elo value x"};
// Lines whose first word is no UCI command, and commands with words after them.
const char* const kJunkLines[] = {"xboard",
                                  "new",
                                  "usermove e2e4",
                                  "protover 2",
                                  "ping 1",
                                  "hello",
                                  "Go",
                                  "STOP",
                                  "isready2",
                                  "positionstartpos",
                                  "bestmove e2e4",
                                  "readyok",
                                  "info string x",
                                  "%s%n%s",
                                  "debug on",
                                  "register later",
                                  "goinfinite",
                                  "e2e4",
                                  "uciok",
                                  "isready now",
                                  "stop all",
                                  "ponderhit x",
                                  "  isready",
                                  "\tisready\t",
                                  "",
                                  " ",
                                  "\t \t",
                                  "ucinewgame please"};
const char* const kJunkWords[] = {"hello",    "%d%s%n", "{",  "}",    "*",     "\\",    "\"",  "'",    ";",   "~",
                                  "\xc3\xa9", "option", "id", "name", "value", "moves", "fen", "e2e4", "0000"};
// First bytes of a binary line: no letter, so that no command starts it.
const char kBinaryStarts[] = "!#$%&*<>?@^~\x01\x7f\x80\xfe";
// Limits that leave no time or depth at all, a clock run out among them:
// each search moves at once, with no stop.
const char* const kZeroLimits[] = {"movetime 0",  "depth 0",           "nodes 0",
                                   "mate 0",      "wtime -5 btime -5", "wtime 0 btime 0 winc 100 binc 100",
                                   "movetime -5", "depth -1",          "nodes -9"};
// Option names and values, and lines of no command, echoed in the replies.
const char* const kEchoed[] = {"Foo", "Hash", "Ponder", "1", "true", "hello"};

// What may still run, as the sender knows it.
enum class Running {
  NOTHING,
  BOUNDED,              // a search its own limit ends
  PONDER_THEN_BOUNDED,  // go ponder with a limit: ponderhit makes it BOUNDED
  UNTIL_STOP,           // go infinite, go ponder without a limit, go without one
};

struct UciFuzz {
  std::mt19937 rng;
  Session* session = nullptr;
  std::vector<std::string> sent;
  Position gui{};  // the position the next go searches, as the check reads the lines sent
  std::string last_position = "position startpos";  // the command that gave it
  Running running = Running::NOTHING;
  int gos = 0, isreadies = 0;
};

int Below(UciFuzz& u, int n) { return ::Below(u.rng, n); }
bool Chance(UciFuzz& u, int percent) { return ::Chance(u.rng, percent); }

template <size_t N>
std::string OneOf(UciFuzz& u, const char* const (&items)[N]) {
  return ::OneOf(u.rng, items);
}

std::string Number(UciFuzz& u, int low, int high) { return std::to_string(low + Below(u, high - low + 1)); }

// Sends a line and follows what it does to the GUI's view.
void Send(UciFuzz& u, const std::string& line) {
  u.sent.push_back(line);
  u.session->Send(line);
  const UciWords w = SplitWords(line);
  if (w.empty()) return;
  if (w[0] == "position" && ReadUciPosition(w, &u.gui)) u.last_position = line;
  if (w[0] == "ucinewgame") {
    u.gui = FromFen(START_FEN);
    u.last_position = "position startpos";
  }
  if (w[0] == "ucinewgame" || w[0] == "stop") u.running = Running::NOTHING;
  if (w[0] == "ponderhit" && u.running == Running::PONDER_THEN_BOUNDED) u.running = Running::BOUNDED;
  if (w[0] == "go") u.gos++;
  if (w[0] == "isready") u.isreadies++;
}

int CountLines(const std::string& text, const std::string& head) {
  int n = text.compare(0, head.size(), head) == 0;
  for (size_t nl = text.find('\n'); nl != std::string::npos; nl = text.find('\n', nl + 1))
    n += text.compare(nl + 1, head.size(), head) == 0;
  return n;
}

// Waits until the output holds n lines that start with head.
void WaitForLines(UciFuzz& u, const std::string& head, int n) {
  const std::regex line("^" + head);
  while (CountLines(u.session->Output(), head) < n)
    if (u.session->WaitFor(line, kReplyDeadline).empty()) return;
}

// Up to plies random legal moves from *pos, each after a blank; *pos is
// left after them.
std::string RandomMoves(UciFuzz& u, Position* pos, int plies) {
  std::string text;
  for (int i = 0; i < plies; i++) {
    const std::vector<int> legal = LegalMoves(*pos);
    if (legal.empty()) break;
    Move m = {legal[Below(u, static_cast<int>(legal.size()))], 0};
    text += ' ';
    text += UciMoveText(m.move);
    ApplyMove(pos, &m);
  }
  return text;
}

// A move text no notation the engine reads allows in pos: a legal
// promotion without its letter or with a wrong one, a legal move given a
// promotion's letter, squares no legal move joins, or no move at all.
std::string IllegalMove(UciFuzz& u, const Position& pos) {
  const std::vector<int> legal = LegalMoves(pos);
  if (!legal.empty() && Chance(u, 30)) {
    const int m = legal[Below(u, static_cast<int>(legal.size()))];
    if (MovePromote(m)) return UciSquare(MoveFrom(m)) + UciSquare(MoveTo(m)) + OneOf(u, kWrongPromotions);
    return UciMoveText(m) + (Chance(u, 50) ? "q" : "n");
  }
  if (Chance(u, 20)) return OneOf(u, kNoMoves);
  for (;;) {
    const int from = Below(u, 64), to = Below(u, 64);
    bool joined = false;
    for (int m : legal) joined |= MoveFrom(m) == from && MoveTo(m) == to;
    if (!joined) return UciSquare(from) + UciSquare(to);
  }
}

// The start of a position command and the position it sets up.
std::string PositionHead(UciFuzz& u, Position* pos) {
  if (Chance(u, 50)) {
    *pos = FromFen(START_FEN);
    return "position startpos";
  }
  const std::string fen = Chance(u, 75) ? OneOf(u, kKnownFens) : OneOf(u, kUciFens);
  *pos = FromFen(fen.c_str());
  return "position fen " + fen;
}

std::string WithMoves(const std::string& command) {
  return command.find(" moves") == std::string::npos ? command + " moves" : command;
}

// A position the engine must take: most often the game goes on from the
// last one by a move or two, as GUIs send it.
std::string LegalPosition(UciFuzz& u) {
  Position pos = u.gui;
  if (Chance(u, 40)) return WithMoves(u.last_position) + RandomMoves(u, &pos, 1 + Below(u, 2));
  const std::string head = PositionHead(u, &pos);
  const int plies = Chance(u, 20)                  ? 0
                    : Chance(u, LONG_GAME_PERCENT) ? LONG_GAME_PLIES + Below(u, LONG_GAME_PLIES)
                                                   : Below(u, MAX_GAME_PLIES);
  if (plies == 0 && Chance(u, 50)) return head;
  return head + " moves" + RandomMoves(u, &pos, plies);
}

// A position command the engine refuses or, for a FEN of odd fields, takes
// as its reader reads it.
std::string OddPosition(UciFuzz& u) {
  Position pos = u.gui;
  switch (Below(u, 4)) {
    case 0: return WithMoves(u.last_position) + RandomMoves(u, &pos, Below(u, 2)) + " " + IllegalMove(u, pos);
    case 1: {
      const std::string head = PositionHead(u, &pos);
      const std::string moves = RandomMoves(u, &pos, Below(u, 10));
      return head + " moves" + moves + " " + IllegalMove(u, pos) + (Chance(u, 30) ? " e2e4" : "");
    }
    case 2: return "position fen " + RandomFen(u.rng) + (Chance(u, 30) ? " moves e2e4" : "");
    default: return OneOf(u, kMalformedPositions);
  }
}

// A limit that ends a search by itself, small enough for the slow builds.
std::string Limit(UciFuzz& u) {
  if (Chance(u, 8)) return OneOf(u, kZeroLimits);
  switch (Below(u, 6)) {
    case 0: return "depth " + Number(u, 1, Chance(u, 80) ? 3 : 4);
    case 1: return "movetime " + Number(u, 10, 200);
    case 2: return "nodes " + Number(u, 100, 30000);
    case 3: return "mate " + Number(u, 1, 2);
    default: {
      std::string clocks = "wtime " + Number(u, 0, 1000) + " btime " + Number(u, 0, 1000);
      if (Chance(u, 60)) clocks += " winc " + Number(u, 0, 50) + " binc " + Number(u, 0, 50);
      if (Chance(u, 40)) clocks += " movestogo " + Number(u, 1, 30);
      return clocks;
    }
  }
}

// searchmoves with some of the legal moves, in any order.
std::string SearchMoves(UciFuzz& u) {
  std::vector<int> legal = LegalMoves(u.gui);
  std::string text = "searchmoves";
  for (int n = 1 + Below(u, MAX_SEARCH_MOVES); n > 0 && !legal.empty(); n--) {
    const int k = Below(u, static_cast<int>(legal.size()));
    text += " " + UciMoveText(legal[k]);
    legal.erase(legal.begin() + k);
  }
  return text;
}

void Go(UciFuzz& u) {
  std::vector<std::string> parts;
  Running running = Running::BOUNDED;
  switch (Below(u, 10)) {
    case 5:
      parts = {"infinite"};
      running = Running::UNTIL_STOP;
      break;
    case 6:
      parts = {"ponder", Limit(u)};
      running = Running::PONDER_THEN_BOUNDED;
      break;
    case 7:
      parts = {"ponder", Chance(u, 50) ? "infinite" : ""};
      running = Running::UNTIL_STOP;
      break;
    case 8: running = Running::UNTIL_STOP; break;
    case 9: parts = {Limit(u), OneOf(u, kBadGoValues)}; break;
    default:
      parts = {Limit(u)};
      if (Chance(u, 20)) parts.push_back(Limit(u));
      break;
  }
  if (Chance(u, 25)) parts.push_back(SearchMoves(u));
  for (size_t i = parts.size(); i > 1; i--) std::swap(parts[i - 1], parts[Below(u, static_cast<int>(i))]);
  std::string line = "go";
  for (const std::string& part : parts)
    if (!part.empty()) line += " " + part;
  Send(u, line);
  u.running = running;
}

void IsReady(UciFuzz& u, bool wait) {
  Send(u, "isready");
  if (wait) WaitForLines(u, "readyok", u.isreadies);
}

// Before what lets a go infinite or go ponder end, an isready now and then:
// its readyok shows that no bestmove came before.
void MaybeIsReadyBeforeRelease(UciFuzz& u) {
  if (u.running == Running::NOTHING || u.running == Running::BOUNDED || !Chance(u, 75)) return;
  if (Chance(u, 50)) u.session->Pause(milliseconds(Below(u, MAX_PAUSE_MS)));
  IsReady(u, false);
}

std::string SetOption(UciFuzz& u) {
  switch (Below(u, 10)) {
    case 0:
    case 1: return "setoption name Hash value " + Number(u, 0, MAX_FUZZ_HASH_MB);
    case 2: return "setoption name Hash value " + OneOf(u, kBadHashValues);
    case 3: return "setoption name Clear Hash";
    case 4: return std::string("setoption name Ponder value ") + (Chance(u, 50) ? "true" : "false");
    case 5: return std::string("setoption name OwnBook value ") + (Chance(u, 50) ? "true" : "false");
    case 6: return "setoption name Move Overhead value " + Number(u, 0, 300);
    case 7: return "setoption name Threads value " + Number(u, 1, std::min(4, MachineCores()));
    case 8: return "setoption name MultiPV value " + Number(u, 1, 4);
    default: return OneOf(u, kOddOptions);
  }
}

// Bytes of any value but the line end.
std::string BinaryLine(UciFuzz& u) {
  std::string s(1, kBinaryStarts[Below(u, sizeof kBinaryStarts - 1)]);
  for (int n = Below(u, 60); n > 0; n--) {
    const char c = static_cast<char>(Below(u, 256));
    s += c == '\n' ? '\x01' : c;
  }
  return s;
}

// Words the engine echoes with control bytes in them: an option and its
// value, an unknown command.
std::string ControlLine(UciFuzz& u) {
  if (Chance(u, 30)) return WithControlBytes(u.rng, OneOf(u, kJunkLines));
  return "setoption name " + WithControlBytes(u.rng, OneOf(u, kEchoed)) + " value " +
         WithControlBytes(u.rng, OneOf(u, kEchoed));
}

std::string Junk(UciFuzz& u) {
  switch (Below(u, 4)) {
    case 0: return Chance(u, 50) ? BinaryLine(u) : ControlLine(u);
    case 1: {
      if (Chance(u, 50)) return std::string(250 + Below(u, 5000), static_cast<char>('!' + Below(u, 90)));
      std::string s;
      for (int n = 50 + Below(u, 400); n > 0; n--) s += OneOf(u, kJunkWords) + " ";
      return s;
    }
    default: return OneOf(u, kJunkLines);
  }
}

// One step: a command or two, in one of their valid, odd or broken forms.
void Step(UciFuzz& u) {
  switch (Below(u, 20)) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
      // The GUI's pair: a position and its search.
      MaybeIsReadyBeforeRelease(u);
      Send(u, LegalPosition(u));
      Go(u);
      break;
    case 6: Send(u, Chance(u, 60) ? OddPosition(u) : LegalPosition(u)); break;
    case 7:
      MaybeIsReadyBeforeRelease(u);
      Go(u);
      break;
    case 8:
    case 9:
      if (Chance(u, 10))
        Send(u, "uci");
      else
        IsReady(u, Chance(u, 30));
      break;
    case 10:
    case 11:
      MaybeIsReadyBeforeRelease(u);
      Send(u, "stop");
      break;
    case 12:
      if (u.running == Running::PONDER_THEN_BOUNDED) MaybeIsReadyBeforeRelease(u);
      Send(u, "ponderhit");
      break;
    case 13:
      MaybeIsReadyBeforeRelease(u);
      Send(u, "ucinewgame");
      if (Chance(u, 50)) IsReady(u, Chance(u, 50));
      break;
    case 14:
    case 15: Send(u, SetOption(u)); break;
    case 16: Send(u, Junk(u)); break;
    case 17:
      // A search that ends by itself: its bestmove, unhurried.
      if (u.running == Running::BOUNDED) {
        WaitForLines(u, "bestmove ", u.gos);
        u.running = Running::NOTHING;
      }
      break;
    case 18: u.session->Pause(milliseconds(Below(u, MAX_LONG_PAUSE_MS))); break;
    default:
      // A line as some GUIs end theirs.
      Send(u, LegalPosition(u) + "\r");
      break;
  }
}

// Ends the session by quit or the end of input: after every bestmove and
// readyok, at once, or with a new search running. Returns the exit status.
int EndSession(UciFuzz& u) {
  if (u.running == Running::PONDER_THEN_BOUNDED || u.running == Running::UNTIL_STOP) {
    MaybeIsReadyBeforeRelease(u);
    Send(u, u.running == Running::PONDER_THEN_BOUNDED && Chance(u, 50) ? "ponderhit" : "stop");
  }
  switch (Below(u, 10)) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
      WaitForLines(u, "bestmove ", u.gos);
      IsReady(u, true);
      break;
    case 6:
    case 7: break;
    default: Go(u); break;
  }
  if (Chance(u, 40)) return u.session->EndInput(kExitDeadline);
  u.sent.push_back("quit");
  return u.session->Close(kExitDeadline);
}

std::string Input(const std::vector<std::string>& sent) {
  std::string text;
  for (const std::string& line : sent) text += line + "\n";
  return text;
}

// Runs one session; adds the bestmoves checked to *checked.
void RunSession(uint32_t seed, int* checked) {
  SCOPED_TRACE("UCI fuzz session seed " + std::to_string(seed) + " (VANTREL_UCI_FUZZ_SEED=" + std::to_string(seed) +
               " runs it alone)");
  UciFuzz u;
  u.rng.seed(seed);
  u.gui = FromFen(START_FEN);
  // Sessions of odd seeds drive the program with the parallel start-up.
  const char* program = kBothPrograms[seed % 2];
  SCOPED_TRACE(program);
  Session s(program, {"hash=" + std::to_string(1 << Below(u, 5))});
  u.session = &s;
  Send(u, "uci");
  if (Chance(u, 50)) WaitForLines(u, "uciok", 1);
  for (int steps = MIN_STEPS + Below(u, MAX_STEPS - MIN_STEPS); steps > 0; steps--) {
    Step(u);
    if (Chance(u, 50)) s.Pause(milliseconds(Below(u, MAX_PAUSE_MS)));
    // A program that ended early: the report above tells enough.
    if (testing::Test::HasFailure()) break;
  }
  const int status = EndSession(u);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(s.Stderr(), "") << "standard error";
  EXPECT_EQ(ControlByteLine(s.Output()), "") << "output:\n" << Printable(s.Output());
  if (!testing::Test::HasFailure()) {
    const UciCheck check = CheckUciSession(u.sent, s.Output());
    EXPECT_EQ(check.fault, "") << "output:\n" << Printable(s.Output());
    *checked += check.checked_bestmoves;
  }
  if (testing::Test::HasFailure()) ADD_FAILURE() << "input of the session:\n" << Printable(Input(u.sent));
}

// A shard's sessions check this many bestmoves at least (they check some
// hundreds): fewer means the sessions have stopped searching.
constexpr int MIN_CHECKED_BESTMOVES = 40;

void RunShard(int shard) {
  const char* only = std::getenv("VANTREL_UCI_FUZZ_SEED");
  int checked = 0;
  for (int k = shard; k < SESSION_COUNT; k += SHARD_COUNT) {
    const uint32_t seed = BASE_SEED + static_cast<uint32_t>(k);
    if (only && std::strtoul(only, nullptr, 10) != seed) continue;
    RunSession(seed, &checked);
    // One broken session is enough to read; the rest of the shard would bury it.
    if (testing::Test::HasFailure()) return;
  }
  if (!only) {
    EXPECT_GE(checked, MIN_CHECKED_BESTMOVES) << "bestmoves checked";
  }
}

}  // namespace

TEST(UciFuzz, Shard0) { RunShard(0); }
TEST(UciFuzz, Shard1) { RunShard(1); }
TEST(UciFuzz, Shard2) { RunShard(2); }
TEST(UciFuzz, Shard3) { RunShard(3); }
TEST(UciFuzz, Shard4) { RunShard(4); }
TEST(UciFuzz, Shard5) { RunShard(5); }
TEST(UciFuzz, Shard6) { RunShard(6); }
TEST(UciFuzz, Shard7) { RunShard(7); }
static_assert(SHARD_COUNT == 8, "one TEST per shard above");
