// The UCI commands: identification and options, positions, searches and their stop, each reply a line of its own.
#include "uci.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "apply.h"
#include "game.h"
#include "globals.h"
#include "hash.h"
#include "init.h"
#include "iterate.h"
#include "notation.h"
#include "output.h"
#include "position.h"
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

// ---- The search thread's state changes hands only while no search runs.

// The flag says only that the search is over: what it left (uci_go, the
// tables) is handed over by parse_cmd_sem, which the search thread releases
// once its bestmove is out.
void WaitForIdle() {
  WaitForChange([] { return !Relaxed(uci_searching); });
  parse_cmd_sem.acquire();
  parse_cmd_sem.release();
}

// Ends a running search; its bestmove is printed before this returns.
void StopSearch() {
  if (Relaxed(uci_searching)) {
    SetFlag(uci_stop, 1);
    SetFlag(abort_search, 1);
    AnnounceChange();
  }
  WaitForIdle();
}

// Table changes asked for while a search ran: made once it is over.
int pending_hash_mb = -1;
bool pending_clear = false;

// The tables change only while no search uses them: the search thread holds
// parse_cmd_sem for as long as it searches.
void ChangeTablesWhenIdle() {
  if ((pending_hash_mb < 0 && !pending_clear) || Relaxed(uci_searching)) return;
  parse_cmd_sem.acquire();
  if (pending_hash_mb >= 0) {
    const std::string failure = "info string not enough memory for a Hash of " + std::to_string(pending_hash_mb) +
                                " MiB; it stays " + std::to_string(hash_size >> 20) + " MiB\n";
    ResizeHashTables(pending_hash_mb, PRINT_UCI, failure.c_str());
  }
  if (pending_clear) ClearHash();
  pending_hash_mb = -1;
  pending_clear = false;
  parse_cmd_sem.release();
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
  Print(PRINT_UCI, "uciok\n");
}

void CmdIsReady(const Words&) {
  ChangeTablesWhenIdle();
  Print(PRINT_UCI, "readyok\n");
}

void CmdNewGame(const Words&) {
  StopSearch();
  pending_clear = true;
  ChangeTablesWhenIdle();
  parse_move_sem.acquire();
  SetPosition(&gp, START_FEN);
  StartGameHistory();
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
  } fields[] = {{"wtime", &g.wtime, INT32_MIN},       {"btime", &g.btime, INT32_MIN},
                {"winc", &g.winc, INT32_MIN},         {"binc", &g.binc, INT32_MIN},
                {"movetime", &g.movetime, INT32_MIN}, {"movestogo", &g.movestogo, 0},
                {"depth", &g.depth, INT32_MIN},       {"mate", &g.mate, INT32_MIN}};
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
  RequestSearch();
  // The search copies gp when it starts: a position sent after go must not
  // become the one it searches.
  WaitForChange([] { return !Relaxed(search_requests); });
}

void CmdStop(const Words&) {
  if (!Relaxed(uci_searching)) return;
  SetFlag(uci_stop, 1);
  SetFlag(abort_search, 1);
  AnnounceChange();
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
    if (!ReadNumber(value, 0, MAX_HASH_MB, &v)) return InfoString("Hash takes a number from 0 to 2047 (MiB), not " + value);
    pending_hash_mb = static_cast<int>(v);
    ChangeTablesWhenIdle();
  } else if (key == "clear hash") {
    pending_clear = true;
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
      return InfoString("Move Overhead takes a number from 0 to " + std::to_string(MAX_MOVE_OVERHEAD) + " (ms), not " + value);
    SetFlag(move_overhead, static_cast<int>(v));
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

[[noreturn]] void CmdQuit(const Words&) {
  SetFlag(abort_search, 1);
  Print(PRINT_ALL, "bye...\n");
  Cleanup();
  ExitProgram(0);
}

void CmdIgnored(const Words&) {}

struct UciCommand {
  const char* word;
  void (*handler)(const Words&);
};

constexpr UciCommand uci_commands[] = {
    {"uci", CmdUci},           {"isready", CmdIsReady},       {"ucinewgame", CmdNewGame}, {"position", CmdPosition},
    {"go", CmdGo},             {"stop", CmdStop},             {"ponderhit", CmdPonderHit}, {"setoption", CmdSetOption},
    {"quit", CmdQuit},         {"debug", CmdIgnored},         {"register", CmdIgnored},
};

void RunCommand(const std::string& line) {
  const Words w = SplitWords(line);
  if (w.empty()) return;
  for (const UciCommand& c : uci_commands)
    if (w[0] == c.word) return c.handler(w);
  InfoString("unknown command: " + w[0]);
}

}  // namespace

void UciLoop() {
  SetFlag(uci_mode, 1);
  // No search has run yet: the search thread reads the hook only in the searches it is asked for.
  search_progress = PrintUciProgress;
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
