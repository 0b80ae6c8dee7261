// The UCI commands: identification and options, positions, searches and their stop, each reply a line of its own.
#include "uci.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "apply.h"
#include "engine.h"
#include "game.h"
#include "globals.h"
#include "budget.h"
#include "hash.h"
#include "init.h"
#include "iterate.h"
#include "level.h"
#include "notation.h"
#include "output.h"
#include "position.h"
#include "pv.h"
#include "report.h"
#include "root.h"
#include "think.h"
#include "time.h"
#include "utils.h"

namespace {

using Words = std::vector<std::string>;

std::string Join(const Words& words, size_t from, size_t to) {
  std::string text;
  for (size_t i = from; i < to && i < words.size(); i++) text += (text.empty() ? "" : " ") + words[i];
  return text;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// What the GUI should know and the protocol has no reply for.
void InfoString(const std::string& text) { Print(PRINT_UCI, ("info string " + text + "\n").c_str()); }

// A whole decimal number from low to high, else false.
bool ReadNumber(const std::string& word, long long low, long long high, long long* value) {
  size_t i = word[0] == '-' || word[0] == '+' ? 1 : 0;
  if (i == word.size() || word.size() > 18) return false;
  for (size_t k = i; k < word.size(); k++)
    if (!IsDigit(word[k])) return false;
  const long long v = std::stoll(word);
  if (v < low || v > high) return false;
  *value = v;
  return true;
}

// ---- The search's lines.

// "cp X" or "mate N", N in moves, negative when the side to move is mated.
std::string UciScore(int score) {
  if (score >= MATE_BOUND) return "mate " + std::to_string((MATE - score + 1) / 2);
  if (score <= -MATE_BOUND) return "mate -" + std::to_string((MATE + score) / 2);
  return "cp " + std::to_string(score);
}

// What the UCI lines of the running search reported: a line within an
// iteration is printed only when the best move changes (each iteration's end
// has a line of its own), and a search that counts nodes after its last line
// ends with that line again (PrintLastUciInfo), or with its last lines again.
struct UciReport {
  bool shown;    // a line of this search was printed
  bool several;  // the last lines were a search of several lines' (last_lines)
  int start_time, move;
  int kind, depth, score, reach;  // of the last line, printed or passed over
  unsigned long long nodes;
};
UciReport uci_report = {};

inline unsigned long long Nps(unsigned long long nodes, int ms) {
  return ms > 0 ? nodes * 1000 / static_cast<unsigned long long>(ms) : nodes * 1000;
}

// A UCI info line; a bound shows only the move that beat or fell below the
// window. seldepth is the deepest of reach (the deepest ply of the
// iteration, over all its root moves), the line shown and the depth.
void PrintUciLine(int kind, int depth, int score, int reach, const SearchStats* stats, const Position* pos) {
  const int ms = ElapsedSince(stats->start_time);
  const unsigned long long nodes = TotalNodes(stats);
  const Line line = ShownLine(kind, depth, score, pos);
  const char* bound = "";
  if (kind == THINK_FAIL_HIGH) bound = " lowerbound";
  if (kind == THINK_FAIL_LOW) bound = " upperbound";
  const int seldepth = std::max({depth, reach, static_cast<int>(line.length)});
  PrintF(PRINT_UCI, "info depth %d seldepth %d score %s%s nodes %llu nps %llu time %d hashfull %d pv%s\n", depth,
         seldepth, UciScore(score).c_str(), bound, nodes, Nps(nodes, ms), ms, HashFull(), UciLineText(&line).c_str());
  uci_report.shown = true;
  uci_report.several = false;
  uci_report.start_time = stats->start_time;
  uci_report.move = last_pv.moves[0].move;
  uci_report.nodes = nodes;
}

// The lines of an iteration of a search of several lines, "multipv K" after
// the seldepth, K = 1 the best; the figures are the search's so far.
void PrintUciLines(const RootLines* lines, const SearchStats* stats, const Position*) {
  const int ms = ElapsedSince(stats->start_time);
  const unsigned long long nodes = TotalNodes(stats);
  const int hashfull = HashFull();
  for (int k = 0; k < lines->count; k++) {
    const Line& line = lines->lines[k];
    const int seldepth = std::max({lines->depth, stats->iteration_max_ply, static_cast<int>(line.length)});
    PrintF(PRINT_UCI, "info depth %d seldepth %d multipv %d score %s nodes %llu nps %llu time %d hashfull %d pv%s\n",
           lines->depth, seldepth, k + 1, UciScore(line.moves[0].score).c_str(), nodes, Nps(nodes, ms), ms, hashfull,
           UciLineText(&line).c_str());
  }
  uci_report.shown = true;
  uci_report.several = true;
  uci_report.start_time = stats->start_time;
  uci_report.nodes = nodes;
}

void PrintUciInfo(int kind, int depth, int score, const SearchStats* stats, const Position* pos) {
  const bool same_search = uci_report.shown && uci_report.start_time == stats->start_time;
  const bool same_move = kind == THINK_NEW_BEST && same_search && uci_report.move == last_pv.moves[0].move;
  uci_report.kind = kind;
  uci_report.depth = depth;
  uci_report.score = score;
  uci_report.reach = stats->iteration_max_ply;
  if (!same_move) PrintUciLine(kind, depth, score, uci_report.reach, stats, pos);
}

// The progress lines of a long UCI search, each kind after the search's
// first second and at most once a second: the milliseconds of the search
// (the one that started at start_time) at which each kind was last printed.
enum ProgressKind { PROGRESS_NODES, PROGRESS_MOVE, PROGRESS_KINDS };
constexpr int PROGRESS_INTERVAL_MS = 1000;
struct UciProgress {
  int start_time;
  int last_ms[PROGRESS_KINDS];
};
UciProgress uci_progress = {};

// Whether a line of the kind is due at ms of the search that started at
// start_time; it is then taken as printed.
bool ProgressDue(int kind, int start_time, int ms) {
  if (uci_progress.start_time != start_time) uci_progress = UciProgress{start_time, {}};
  if (ms < PROGRESS_INTERVAL_MS || ms - uci_progress.last_ms[kind] < PROGRESS_INTERVAL_MS) return false;
  uci_progress.last_ms[kind] = ms;
  return true;
}

// The root move a long iteration searches now, numbered from 1 in the iteration's order.
void ReportRootMove(int depth, int move, int number, const SearchStats* stats) {
  if (!ProgressDue(PROGRESS_MOVE, stats->start_time, ElapsedSince(stats->start_time))) return;
  char text[6];
  BufferMoveUci(text, move);
  PrintF(PRINT_UCI, "info depth %d currmove %s currmovenumber %d\n", depth, text, number);
}

// After a search: when it counted nodes after its last info line (a stop or
// a limit ended it within an iteration), that line again with the search's
// final nodes and time, which GUIs take for the move's.
void PrintLastUciInfo(const Position* pos, const SearchStats* stats) {
  const UciReport last = uci_report;
  uci_report.shown = false;
  if (!last.shown || last.start_time != stats->start_time || TotalNodes(stats) == last.nodes) return;
  if (last.several)
    PrintUciLines(&last_lines, stats, pos);
  else
    PrintUciLine(last.kind, last.depth, last.score, last.reach, stats, pos);
}

// From the main search's clock checks: after the first second, at most once
// a second, "info nodes N nps N time T hashfull H" with the nodes of all
// threads and the milliseconds so far.
void PrintUciProgress(const SearchStats* stats, uint64_t nodes, int ms) {
  if (!ProgressDue(PROGRESS_NODES, stats->start_time, ms)) return;
  const unsigned long long n = nodes;
  PrintF(PRINT_UCI, "info nodes %llu nps %llu time %d hashfull %d\n", n, Nps(n, ms), ms, HashFull());
}

// The search's events as UCI info lines: whole lines, the root move and the
// progress of long searches; the engine claims no draws (the GUI ends games).
const SearchReporter uci_reporter = {.thinking = PrintUciInfo,
                                     .lines = PrintUciLines,
                                     .root_move = ReportRootMove,
                                     .progress = PrintUciProgress,
                                     .whole_lines = 1};

// ---- What a go asks for, and the search it runs.

// What a UCI go asks for. The command thread fills it while no search runs,
// before it asks for the search; the search thread reads it.
struct UciGo {
  int wtime, btime, winc, binc;  // the clocks and increments in ms
  int movestogo;                 // moves to the next time control; 0 when not given
  int movetime;                  // a fixed time for the move in ms
  int depth;                     // the deepest iteration
  int mate;                      // search for a mate in this many moves
  int64_t nodes;                 // stop after this many nodes
  int ponder, infinite;          // only stop (or ponderhit) ends the search
  int player;                    // the side to move in the position searched
  RootMoves searchmoves;         // the root moves to choose from; none: all
};
UciGo uci_go = {};
// Milliseconds a budget leaves on the clock for the GUI and the link.
constexpr int DEFAULT_MOVE_OVERHEAD = TIME_RESERVE_MS;
constexpr int MAX_MOVE_OVERHEAD = 5000;
std::atomic<int> move_overhead{DEFAULT_MOVE_OVERHEAD};
// A search was asked for and has not come to its bestmove yet (the flag is
// cleared just before the bestmove is printed).
std::atomic<int> uci_searching{0};
// The GUI sent stop for the running search.
std::atomic<int> uci_stop{0};
// MultiPV: the lines a search gives, but for a game's move.
std::atomic<int> uci_lines{1};

// Sets the budgets of uci_go's clock for the side it searches for (or its
// fixed time), and returns them. uci_go changes only while no search runs.
ClockBudget SetUciSearchTimes() {
  const UciGo& g = uci_go;
  const bool white = g.player == WHITE;
  return SetUciBudget(
      {g.movetime, white ? g.wtime : g.btime, white ? g.winc : g.binc, g.movestogo, Relaxed(move_overhead)});
}

// "bestmove M [ponder P]" for the search just ended; 0000 when there is no move.
void PrintBestMove(const Position* root, int code) {
  const int best = last_pv.length > 0 ? last_pv.moves[0].move : 0;
  char text[6], reply[6];
  if (!best) {
    if (code == RESULT_CHECKMATE) Print(PRINT_UCI, "info depth 0 score mate 0\n");
    if (code == RESULT_STALEMATE) Print(PRINT_UCI, "info depth 0 score cp 0\n");
    Print(PRINT_UCI, "bestmove 0000\n");
    return;
  }
  BufferMoveUci(text, best);
  if (const int expected = ExpectedReply(root)) {
    BufferMoveUci(reply, expected);
    PrintF(PRINT_UCI, "bestmove %s ponder %s\n", text, reply);
  } else {
    PrintF(PRINT_UCI, "bestmove %s\n", text);
  }
}

// The depth a UCI go allows: its own, two plies a move of a mate asked for
// (the mated side's node must be searched to find it has no move), or the
// default. A depth or mate of 0 allows no iteration: the move is the best of
// the root's ordering, as sd 0 has it.
int UciDepth(const UciGo& g) {
  if (g.depth != NOT_GIVEN) return std::min(g.depth, DEFAULT_MAX_DEPTH);
  if (g.mate != NOT_GIVEN) return g.mate < DEFAULT_MAX_DEPTH / 2 ? 2 * g.mate : DEFAULT_MAX_DEPTH;
  return DEFAULT_MAX_DEPTH;
}

// The node limit of a go: none (0) when not given. A limit of 0 nodes stops
// the search at its first count, as a limit of 1 does.
uint64_t UciNodeLimit(const UciGo& g) {
  if (g.nodes == NOT_GIVEN) return 0;
  return static_cast<uint64_t>(std::max<int64_t>(g.nodes, 1));
}

// The lines a go searches: a move of a game, under a clock, is searched the
// one-line way, which plays strongest; any other go (analysis, a fixed
// depth, time or node count) gives the lines MultiPV asks for.
int UciLines(const UciGo& g) {
  const bool game_move = !g.infinite && (g.wtime != NOT_GIVEN || g.btime != NOT_GIVEN);
  return game_move ? 1 : Relaxed(uci_lines);
}

// One UCI go: search, wait for stop or ponderhit where the GUI must send
// one, and report exactly one bestmove. Nothing is played on the game.
void UciSearch(Position* root, bool) {
  // uci_go was written before the request this search took under
  // parse_move_sem; the next go writes it only once parse_cmd_sem is back.
  const UciGo g = uci_go;
  SearchLimits limits;
  limits.depth = UciDepth(g);
  limits.nodes = UciNodeLimit(g);
  limits.use_clock = 1;
  limits.root_moves = g.searchmoves;
  limits.lines = UciLines(g);
  if (g.ponder)
    limits.budget_at_ponder_hit = 1;
  else if (!g.infinite)
    limits.budget = SetUciSearchTimes();
  // The GUI's analysis is searched at full strength.
  const bool limited = Relaxed(limit_strength) && !g.infinite;
  const Level level = LevelFor(Relaxed(strength_elo));
  if (limited) {
    LimitToLevel(&limits, level);
    // A limited engine does not ponder: its search waits for the ponder hit
    // (or the stop), then searches under the clock the hit gives.
    if (g.ponder) WaitForChange([] { return !Relaxed(analysis_mode) || Relaxed(uci_stop); });
  }
  // A stop sent before the search took its position was cleared with it.
  if (Relaxed(uci_stop)) SetFlag(abort_search, 1);
  const int start = MilliTimer();
  int code = Iterate(root, limits);
  if (limited) {
    code = TakeLevelChoice(root, level, code);
    if (!Relaxed(uci_stop)) WaitAtLeast(start, std::min(level.least_ms, Relaxed(time_limit_soft)));
  }
  PrintLastUciInfo(root, &last_search_stats);
  // A ponder or infinite search reports only once stop or ponderhit let it.
  WaitForChange([] { return !(Relaxed(analysis_mode) || Relaxed(analyze_mode)) || Relaxed(uci_stop); });
  SetFlag(analysis_mode, 0);
  SetFlag(analyze_mode, 0);
  // Idle before the GUI can read the bestmove, so that the command it sends
  // on reading it (isready after a Hash asked for meanwhile) finds the search
  // over; the rest changes hands by parse_cmd_sem, held until this returns.
  SetFlag(uci_searching, 0);
  AnnounceChange();
  PrintBestMove(root, code);
}

// ---- The search thread's state changes hands only while no search runs.

// The flag says only that the search is over: what it left (uci_go, the
// tables) is handed over by parse_cmd_sem, which the search thread releases
// once its bestmove is out.
void WaitForIdle() {
  WaitForChange([] { return !Relaxed(uci_searching); });
  AcquireGamePosition();
  ReleaseGamePosition();
}

// Ends a running search; its bestmove is printed before this returns.
void StopSearch() {
  if (Relaxed(uci_searching)) {
    SetFlag(uci_stop, 1);
    MoveNow();
  }
  WaitForIdle();
}

std::string TablesRefusal(int asked_mb, int kept_mb) {
  return "info string not enough memory for a Hash of " + std::to_string(asked_mb) + " MiB; it stays " +
         std::to_string(kept_mb) + " MiB\n";
}

// The tables change only while no search uses them: the search thread holds
// the game position for as long as it searches.
void ChangeTablesWhenIdle() {
  if (!TablesAskedFor() || Relaxed(uci_searching)) return;
  AcquireGamePosition();
  MakeTablesAskedFor(PRINT_UCI, TablesRefusal);
  ReleaseGamePosition();
}

// A session that never asked for a size makes the tables of the one it has
// at its first isready or search: a size asked for first is the only one made.
void MakeTablesForSearch() {
  if (HashTablesMade()) return;
  AcquireGamePosition();
  if (!MakeHashTables()) ExitProgram(1);
  ReleaseGamePosition();
}

// ---- Commands.

// The options' defaults are what the command line left at the start of the
// session: a repeated uci shows the same ones whatever was set meanwhile.
struct UciDefaults {
  int hash_mb, ponder, own_book, threads;
};
UciDefaults uci_defaults;

void CmdUci(const Words&) {
  const UciDefaults& d = uci_defaults;
  Print(PRINT_UCI, "id name Vantrel " VANTREL_VERSION "\n");
  Print(PRINT_UCI, "id author the Vantrel developers\n");
  PrintF(PRINT_UCI, "option name Hash type spin default %d min 0 max %d\n", d.hash_mb, MAX_HASH_MB);
  Print(PRINT_UCI, "option name Clear Hash type button\n");
  PrintF(PRINT_UCI, "option name Threads type spin default %d min 1 max %d\n", d.threads, MachineCores());
  PrintF(PRINT_UCI, "option name Ponder type check default %s\n", d.ponder ? "true" : "false");
  PrintF(PRINT_UCI, "option name OwnBook type check default %s\n", d.own_book ? "true" : "false");
  PrintF(PRINT_UCI, "option name Move Overhead type spin default %d min 0 max %d\n", DEFAULT_MOVE_OVERHEAD,
         MAX_MOVE_OVERHEAD);
  PrintF(PRINT_UCI, "option name MultiPV type spin default 1 min 1 max %d\n", MAX_SEARCH_LINES);
  Print(PRINT_UCI, "option name UCI_LimitStrength type check default false\n");
  PrintF(PRINT_UCI, "option name UCI_Elo type spin default %d min %d max %d\n", LEVEL_ELO_MAX, LEVEL_ELO_MIN,
         LEVEL_ELO_MAX);
  Print(PRINT_UCI, "uciok\n");
}

void CmdIsReady(const Words&) {
  ChangeTablesWhenIdle();
  // Ready means ready to search: the first go of a game under a short clock
  // must not spend its time making the tables.
  MakeTablesForSearch();
  Print(PRINT_UCI, "readyok\n");
}

void CmdNewGame(const Words&) {
  StopSearch();
  AskForClearTables();
  ChangeTablesWhenIdle();
  parse_move_sem.acquire();
  StartNewGamePosition();
  parse_move_sem.release();
}

// The position the words give, with its moves played on pos and their
// records in *records; an empty text, or what was wrong. The moves are made
// on the command thread's ring.
std::string BuildPosition(const Words& w, Position* pos, std::vector<UndoRecord>* records) {
  size_t moves = std::find(w.begin(), w.end(), "moves") - w.begin();
  std::string fen;
  if (w.size() > 1 && w[1] == "startpos" && moves == 2) {
    fen = START_FEN;
  } else if (w.size() > 1 && w[1] == "fen") {
    fen = Join(w, 2, moves);
  } else {
    return "position needs startpos or fen FEN, then moves if any";
  }
  if (!SetPosition(pos, fen.c_str())) return "position: the FEN is not a legal position: " + fen;
  for (size_t i = moves + 1; i < w.size(); i++) {
    Move m = {ParseMove(w[i].c_str(), pos), 0};
    if (!m.move) return "position: " + w[i] + " is no legal move there (move " + std::to_string(i - moves) + ")";
    ApplyMove(pos, &m);
    records->push_back(UndoAt(pos->move_index - 1));
  }
  return "";
}

// Why the last position was refused; empty once one is taken. Until then no
// go is searched: the engine has no position the GUI agrees with, and the
// one it had is the GUI's no longer.
std::string refused_position;

// Changes only gp and its records, which no search uses once it has its copy.
void CmdPosition(const Words& w) {
  ChangeTablesWhenIdle();
  static UndoRecord saved[UNDO_SIZE];
  parse_move_sem.acquire();
  CopyRecentRecords(saved, game_undo, gp.move_index);
  Position pos = gp;
  std::vector<UndoRecord> records;
  refused_position = BuildPosition(w, &pos, &records);
  if (refused_position.empty()) {
    gp = pos;
    SetGameHistory(std::move(records));
  } else {
    CopyRecentRecords(game_undo, saved, gp.move_index);
  }
  parse_move_sem.release();
  if (!refused_position.empty()) InfoString(refused_position + "; go searches nothing until a position is taken");
}

// The root moves searchmoves names, from w[*i] on, up to the next word that is no legal move.
void ReadSearchMoves(const Words& w, size_t* i, RootMoves* moves) {
  moves->count = 0;
  for (; *i + 1 < w.size(); ++*i) {
    Position pos = gp;
    const int move = ParseMove(w[*i + 1].c_str(), &pos);
    if (!move) break;
    if (moves->count < MAX_GEN_MOVES) moves->moves[moves->count++] = move;
  }
}

// One value of go: a whole number within its range, or a message.
bool GoValue(const Words& w, size_t* i, long long low, long long high, long long* value) {
  if (*i + 1 < w.size() && ReadNumber(w[*i + 1], low, high, value)) {
    ++*i;
    return true;
  }
  InfoString("go: " + w[*i] + " needs a number from " + std::to_string(low) + " to " + std::to_string(high));
  return false;
}

constexpr long long NODES_MOST = INT64_MAX / 2;

// A limit below 0 (a GUI whose clock ran out sends wtime -5) counts as 0, a
// limit given apart from one absent: a limit of 0 has the search move at once.
UciGo ReadGo(const Words& w) {
  UciGo g = {};
  g.wtime = g.btime = g.winc = g.binc = g.movetime = g.depth = g.mate = NOT_GIVEN;
  g.nodes = NOT_GIVEN;
  struct Field {
    const char* name;
    int* field;
    long long low;
  } fields[] = {{"wtime", &g.wtime, INT32_MIN}, {"btime", &g.btime, INT32_MIN},       {"winc", &g.winc, INT32_MIN},
                {"binc", &g.binc, INT32_MIN},   {"movetime", &g.movetime, INT32_MIN}, {"movestogo", &g.movestogo, 0},
                {"depth", &g.depth, INT32_MIN}, {"mate", &g.mate, INT32_MIN}};
  for (size_t i = 1; i < w.size(); i++) {
    long long v = 0;
    const Field* f = std::find_if(std::begin(fields), std::end(fields), [&](const Field& x) { return w[i] == x.name; });
    if (f != std::end(fields)) {
      if (GoValue(w, &i, f->low, INT32_MAX, &v)) *f->field = static_cast<int>(std::max(v, 0LL));
    } else if (w[i] == "nodes") {
      if (GoValue(w, &i, -NODES_MOST, NODES_MOST, &v)) g.nodes = std::max(v, 0LL);
    } else if (w[i] == "infinite") {
      g.infinite = 1;
    } else if (w[i] == "ponder") {
      g.ponder = 1;
    } else if (w[i] == "searchmoves") {
      ReadSearchMoves(w, &i, &g.searchmoves);
    } else {
      InfoString("go: " + w[i] + " is not understood and is passed over");
    }
  }
  return g;
}

void CmdGo(const Words& w) {
  StopSearch();
  ChangeTablesWhenIdle();
  if (!refused_position.empty()) {
    InfoString("go: nothing searched, the last position was refused (" + refused_position + ")");
    Print(PRINT_UCI, "bestmove 0000\n");
    return;
  }
  MakeTablesForSearch();
  parse_move_sem.acquire();
  uci_go = ReadGo(w);
  // A ponderhit takes the clock of the side the search is for, whatever
  // position comes meanwhile.
  uci_go.player = gp.player;
  parse_move_sem.release();
  // Set before the search starts, so that a stop or ponderhit sent right
  // after go finds them.
  SetFlag(uci_stop, 0);
  SetFlag(analysis_mode, uci_go.ponder);
  SetFlag(analyze_mode, uci_go.infinite && !uci_go.ponder);
  SetFlag(uci_searching, 1);
  RequestSearch(UciSearch);
  // The search copies gp when it starts: a position sent after go must not
  // become the one it searches.
  WaitForChange([] { return !Relaxed(search_requests); });
}

void CmdStop(const Words&) {
  if (!Relaxed(uci_searching)) return;
  SetFlag(uci_stop, 1);
  MoveNow();
}

// The ponder search becomes the real one, under the clocks its go gave; the
// time spent pondering counts.
void CmdPonderHit(const Words&) {
  parse_move_sem.acquire();
  if (Relaxed(uci_searching) && Relaxed(analysis_mode)) {
    if (uci_go.infinite) {
      SetFlag(analyze_mode, 1);
    } else {
      SetUciSearchTimes();
    }
    SetFlag(analysis_mode, 0);
  }
  parse_move_sem.release();
  AnnounceChange();
}

bool ReadCheck(const std::string& value, int* out) {
  const std::string v = Lower(value);
  if (v != "true" && v != "false") return false;
  *out = v == "true";
  return true;
}

void SetOption(const std::string& name, const std::string& value) {
  const std::string key = Lower(name);
  long long v = 0;
  int check = 0;
  if (key == "hash") {
    if (!ReadNumber(value, 0, MAX_HASH_MB, &v))
      return InfoString("Hash takes a number from 0 to 2047 (MiB), not " + value);
    AskForTables(static_cast<int>(v));
    ChangeTablesWhenIdle();
  } else if (key == "clear hash") {
    AskForClearTables();
    ChangeTablesWhenIdle();
  } else if (key == "threads") {
    const int cores = MachineCores();
    if (!ReadNumber(value, 1, cores, &v))
      return InfoString("Threads takes a number from 1 to " + std::to_string(cores) + ", not " + value);
    SetFlag(search_threads, static_cast<int>(v));
  } else if (key == "ponder") {
    if (!ReadCheck(value, &check)) return InfoString("Ponder takes true or false, not " + value);
    SetFlag(pondering_ok, check);
  } else if (key == "ownbook") {
    if (!ReadCheck(value, &check)) return InfoString("OwnBook takes true or false, not " + value);
    SetFlag(book_ok, check);
  } else if (key == "move overhead") {
    if (!ReadNumber(value, 0, MAX_MOVE_OVERHEAD, &v))
      return InfoString("Move Overhead takes a number from 0 to " + std::to_string(MAX_MOVE_OVERHEAD) + " (ms), not " +
                        value);
    SetFlag(move_overhead, static_cast<int>(v));
  } else if (key == "multipv") {
    if (!ReadNumber(value, 1, MAX_SEARCH_LINES, &v))
      return InfoString("MultiPV takes a number from 1 to " + std::to_string(MAX_SEARCH_LINES) + ", not " + value);
    SetFlag(uci_lines, static_cast<int>(v));
  } else if (key == "uci_limitstrength") {
    if (!ReadCheck(value, &check)) return InfoString("UCI_LimitStrength takes true or false, not " + value);
    SetFlag(limit_strength, check);
  } else if (key == "uci_elo") {
    if (!ReadNumber(value, LEVEL_ELO_MIN, LEVEL_ELO_MAX, &v))
      return InfoString("UCI_Elo takes a number from " + std::to_string(LEVEL_ELO_MIN) + " to " +
                        std::to_string(LEVEL_ELO_MAX) + ", not " + value);
    SetFlag(strength_elo, static_cast<int>(v));
  } else {
    InfoString("no option named " + name);
  }
}

// setoption name NAME [value VALUE]: both may hold blanks.
void CmdSetOption(const Words& w) {
  if (w.size() < 3 || w[1] != "name") return InfoString("setoption needs name NAME [value VALUE]");
  const size_t value = std::find(w.begin(), w.end(), "value") - w.begin();
  SetOption(Join(w, 2, value), Join(w, value + 1, w.size()));
}

[[noreturn]] void CmdQuit(const Words&) { QuitEngine(); }

void CmdIgnored(const Words&) {}

struct UciCommand {
  const char* word;
  void (*handler)(const Words&);
};

constexpr UciCommand uci_commands[] = {
    {"uci", CmdUci},   {"isready", CmdIsReady}, {"ucinewgame", CmdNewGame},  {"position", CmdPosition},
    {"go", CmdGo},     {"stop", CmdStop},       {"ponderhit", CmdPonderHit}, {"setoption", CmdSetOption},
    {"quit", CmdQuit}, {"debug", CmdIgnored},   {"register", CmdIgnored},
};

void RunCommand(const std::string& line) {
  const Words w = SplitWords(line);
  if (w.empty()) return;
  if (const UciCommand* c = FindCommand(uci_commands, w[0].c_str())) return c->handler(w);
  InfoString("unknown command: " + w[0]);
}

}  // namespace

void UciLoop() {
  SetFlag(uci_mode, 1);
  SetOutputRoute(ROUTE_UCI);
  // No search has run yet: the search thread reads the reporter only in the searches it is asked for.
  SetReporter(&uci_reporter);
  Print(PRINT_NOT_TO_GUI, "speaking UCI\n");
  uci_defaults = {hash_size >> 20, Relaxed(pondering_ok), Relaxed(book_ok), Relaxed(search_threads)};
  ReadRestOfLine();
  CmdUci({});
  char word[WORD_SIZE];
  while (ReadWord(word)) {
    std::string line = word;
    const std::string rest = ReadRestOfLine();
    if (!rest.empty()) line += " " + rest;
    RunCommand(line);
  }
  CmdQuit({});
}
