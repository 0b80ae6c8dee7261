// The XBoard protocol commands and the console commands, each matched on the whole word.
#include "parse.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "apply.h"
#include "bitmaps.h"
#include "book.h"
#include "draw.h"
#include "eval.h"
#include "game.h"
#include "hash.h"
#include "init.h"
#include "iterate.h"
#include "legal.h"
#include "movegen.h"
#include "next.h"
#include "notation.h"
#include "output.h"
#include "perft.h"
#include "position.h"
#include "root.h"
#include "see.h"
#include "suites.h"
#include "think.h"
#include "time.h"
#include "utils.h"

namespace {

struct Command {
  const char* word;
  void (*handler)();
};

// Reads one argument word; an empty word at end of input.
std::string ReadArgument() {
  char word[WORD_SIZE];
  if (!ReadWord(word)) return std::string();
  return word;
}

void CmdXboard() { SetFlag(xboard, 1); }

// The setting a GUI shows, and the one it no longer shows: the tables' size
// is XBoard's own memory command, but a GUI may still send the Hash settings
// it saved from earlier versions.
constexpr const char* BOOK_OPTION = "Book";
constexpr const char* HASH_OPTION = "Hash";

// The version, from the build.
constexpr const char* ENGINE_NAME = "Vantrel " VANTREL_VERSION;

// A GUI (after xboard) learns the engine's name, that it analyses, that it
// takes the memory it may use (the tables' size), and its setting; a
// terminal gets the plain announcement.
void CmdProtover() {
  int version = 0;
  ReadInt(&version);
  if (version <= 1) {
    Print(PRINT_ALL, "Error: invalid protocol version.\n");
    ExitProgram(1);
  }
  if (!Relaxed(xboard)) {
    Print(PRINT_ALL, "feature ping=1 setboard=1 draw=0 analyze=0 colors=0 name=1\n");
    Print(PRINT_ALL, "feature usermove=1 sigint=0 sigterm=0 variants=\"normal\"\n");
    Print(PRINT_ALL, "feature ics=1 done=1\n");
    return;
  }
  Print(PRINT_ALL, "feature ping=1 setboard=1 draw=0 analyze=1 colors=0 name=1\n");
  PrintF(PRINT_ALL, "feature usermove=1 sigint=0 sigterm=0 variants=\"normal\" myname=\"%s\" memory=1 smp=1\n",
         ENGINE_NAME);
  PrintF(PRINT_ALL, "feature option=\"%s -check %d\"\n", BOOK_OPTION, Relaxed(book_ok));
  Print(PRINT_ALL, "feature ics=1 done=1\n");
}

void CmdFeatureReply() { ReadArgument(); }

// How often a command waiting for the game position looks for a ponder search to stop.
constexpr std::chrono::milliseconds PONDER_STOP_INTERVAL{5};

// A ponder search holds the game position until it ends: stop it, and every
// one that starts while this waits (a search queued by go or a move may take
// the position first, play and ponder again, with no time limit).
void StopPonderSearch() {
  if (Relaxed(analysis_mode)) SetFlag(abort_search, 1);
}

void AcquireGamePosition() {
  do {
    StopPonderSearch();
  } while (!parse_cmd_sem.try_acquire_for(PONDER_STOP_INTERVAL));
}

// Set after xboard when the GUI's position was refused: the engine has no
// position the GUI agrees with, so it takes no move and starts no search
// until the next new or setboard.
bool position_refused = false;

// How long the search behind a hint may think.
constexpr int HINT_SEARCH_MS = 300;

bool ics_thread_started = false;

// Whether word, a move the engine generated in some position, is legal in pos.
bool IsLegalMoveWord(Position* pos, int word) {
  Move m = {word, 0};
  return word && GoodMove(pos, &m) && IsLegalMove(pos, &m);
}

std::string MoveText(Position* pos, int word) {
  char text[16];
  BufferMoveText(text, word, pos);
  return text;
}

// A move to suggest in gp without searching: the analysis's best so far, the
// reply the engine's last move expects, or the book's most played; "" when
// there is none. The caller holds parse_move_sem.
std::string HintText() {
  Position pos = gp;
  const int known[] = {Relaxed(analyze_mode) ? Relaxed(root_best_move) : 0, Relaxed(predicted_move),
                       Relaxed(expected_reply)};
  for (int word : known)
    if (IsLegalMoveWord(&pos, word)) return MoveText(&pos, word);
  if (int book = MostPlayedBookMove(&pos)) return MoveText(&pos, book);
  return "";
}

// A short search of gp on this thread, when the search thread is idle.
std::string SearchedHint() {
  if (Relaxed(analyze_mode) || !parse_cmd_sem.try_acquire()) return "";
  Position pos = gp;
  SearchLimits limits;
  limits.depth = Relaxed(max_depth);
  limits.budget = {HINT_SEARCH_MS, HINT_SEARCH_MS};
  limits.use_clock = 1;
  SetFlag(abort_search, 0);
  SetFlag(quiet_thinking, 1);
  Iterate(&pos, limits);
  SetFlag(quiet_thinking, 0);
  std::string hint = last_pv.length && last_pv.moves[0].move ? MoveText(&pos, last_pv.moves[0].move) : "";
  parse_cmd_sem.release();
  return hint;
}

// The GUI's analysis goes on from the game position as it now stands.
void ResumeAnalysis() {
  if (Relaxed(analyze_mode) && !position_refused) RequestSearch();
}

// Table size asked for and not made yet, in MiB; -1 when none waits.
int pending_hash_mb = -1;

// Makes the tables asked for; the caller holds the game position, so no
// search uses them. Tables that cannot be had leave the old size.
void ResizeHashHeld() {
  const int mb = pending_hash_mb;
  pending_hash_mb = -1;
  if (mb < 0) return;
  char failure[64];
  std::snprintf(failure, sizeof failure, "tellusererror Not enough memory for %d MiB of tables\n", mb);
  ResizeHashTables(mb, PRINT_ALL, failure);
}

// The tables are made at once when no search uses them; the GUI's analysis
// restarts for it. A game or ponder search is neither stopped nor waited
// for: the tables are made once it is over, when the next command that
// changes the game or starts a search finds the engine idle.
void ResizeHashWhenIdle() {
  if (pending_hash_mb < 0) return;
  if (Relaxed(analyze_mode)) {
    CallOffSearches();
    AcquireGamePosition();
  } else if (!parse_cmd_sem.try_acquire()) {
    return;
  }
  ResizeHashHeld();
  parse_cmd_sem.release();
  ResumeAnalysis();
}

// New tables of mb MiB (more than the most the engine takes gives the most).
void SetHashMegabytes(int mb) {
  if (mb < 0) return;
  pending_hash_mb = mb > MAX_HASH_MB ? MAX_HASH_MB : mb;
  ResizeHashWhenIdle();
  if (pending_hash_mb >= 0) PrintF(PRINT_NOT_TO_GUI, "tables of %d MiB once the search is over\n", pending_hash_mb);
}

// Replaces the game: searches of the old one are called off first, so that
// the command never waits for one and none plays into the new game.
void ChangeGame(void (*change)()) {
  CallOffSearches();
  AcquireGamePosition();
  ResizeHashHeld();
  change();
  parse_cmd_sem.release();
  ResumeAnalysis();
}

void NewGame() {
  SetPosition(&gp, START_FEN);
  StartGameHistory();
  ClearHash();
  SetFlag(game_over, 0);
  SetFlag(force_mode, 0);
  SetFlag(analysis_mode, 0);
  SetFlag(opponent_is_computer, 0);
  SetFlag(max_depth, DEFAULT_MAX_DEPTH);
  SetFlag(clock_set, 0);
  position_refused = false;
}

void CmdNew() { ChangeGame(NewGame); }

void CmdQuit() {
  SetFlag(abort_search, 1);
  Print(PRINT_NOT_TO_GUI, "bye...\n");
  Cleanup();
  ExitProgram(0);
}

std::string setboard_fen;
// The most of a refused position a message shows: it must fit one line.
constexpr int MAX_SHOWN_FEN = 100;

void SetGivenBoard() {
  const bool refused = !SetPosition(&gp, setboard_fen.c_str());
  if (!refused) StartGameHistory();
  // The set-up's reason stays in the log; a GUI must hear of the refusal.
  // The position is named: PyChess stops its analysers with an empty board
  // and keeps quiet about the refusal only when it sees that board.
  if (refused && Relaxed(xboard)) PrintF(PRINT_ALL, "tellusererror Illegal position: %.*s\n", MAX_SHOWN_FEN, setboard_fen.c_str());
  position_refused = refused && Relaxed(xboard);
}

// The FEN is the rest of the line: four to six fields.
void CmdSetboard() {
  setboard_fen = ReadRestOfLine();
  ChangeGame(SetGivenBoard);
}

void CmdIgnored() {}

void CmdVariant() {
  if (ReadArgument() != "normal") Print(PRINT_ALL, "Error: unsupported variant.\n");
}

// Force mode records moves: the engine stops thinking and plays nothing. In
// the GUI's analysis the analysis goes on.
void CmdForce() {
  if (!Relaxed(analyze_mode)) CallOffSearches();
  SetFlag(force_mode, 1);
}

void LeaveAnalysis() {
  if (!Relaxed(analyze_mode)) return;
  SetFlag(analyze_mode, 0);
  CallOffSearches();
}

void CmdGo() {
  LeaveAnalysis();
  ResizeHashWhenIdle();
  SetFlag(force_mode, 0);
  if (!position_refused) RequestSearch();
}

inline int ClampedProduct(int value, int factor) { return ClampToInt(static_cast<long long>(value) * factor); }

// BASE comes as minutes or minutes:seconds, INC as seconds, whole or with a
// fraction (XBoard's 10 seconds plus 0.1 is "level 0 0:10 0.1"): both are
// kept to the millisecond. A word that is no number is the next command, and
// the clock stays as it was. The moves per period are read and passed over:
// the budget does not use them.
void CmdLevel() {
  int mps = 0;
  std::string base, inc;
  if (!ReadInt(&mps) || !ReadNumberWord(&base) || !ReadNumberWord(&inc)) return;
  SetFlag(time_control[TC_BASE_MS], LevelBaseMs(base.c_str()));
  SetFlag(time_control[TC_INCREMENT_MS], LevelIncrementMs(inc.c_str()));
  SetFlag(time_control[TC_FIXED_MS], 0);
  SetFlag(clock_set, 1);
}

void CmdSt() {
  int seconds = 0;
  if (!ReadInt(&seconds)) return;
  SetFlag(time_control[TC_BASE_MS], 0);
  SetFlag(time_control[TC_INCREMENT_MS], 0);
  SetFlag(time_control[TC_FIXED_MS], seconds > 0 ? ClampedProduct(seconds, 1000) : NO_MOVE_TIME);
  SetFlag(clock_set, 1);
}

void CmdSd() {
  int depth = 0;
  if (ReadInt(&depth)) SetFlag(max_depth, depth);
}

void CmdTime() {
  int centiseconds = 0;
  if (!ReadInt(&centiseconds)) return;
  SetFlag(time_left, ClampedProduct(centiseconds, 10));
  SetFlag(clock_set, 1);
}

void CmdOtim() {
  int centiseconds = 0;
  ReadInt(&centiseconds);
}

bool SameMove(int a, int b) {
  return MoveFrom(a) == MoveFrom(b) && MoveTo(a) == MoveTo(b) && MovePromote(a) == MovePromote(b);
}

void RefuseMove(const std::string& text) {
  std::string reply = "Illegal move: " + text + "\n";
  Print(PRINT_ALL, reply.c_str());
  DrawBoard(&gp);
}

// What a move played on the game sets going; the caller holds parse_move_sem.
// Any search but a ponder search hit by the move is called off.
void AfterUserMove(bool predicted) {
  if (!Relaxed(analyze_mode) && !Relaxed(force_mode) && predicted && Relaxed(analysis_mode)) {
    Print(PRINT_NOT_TO_GUI, "pondering and predicted response, setting search times...\n");
    SetFlag(expected_reply, 0);
    SetSearchTimes();
    SetFlag(analysis_mode, 0);
    return;
  }
  CancelSearches();
  if (Relaxed(analyze_mode)) {
    Print(PRINT_NOT_TO_GUI, "analysing the new position...\n");
    RequestSearch();
  } else if (Relaxed(force_mode)) {
    Print(PRINT_NOT_TO_GUI, "skipping search (in force mode)\n");
  } else {
    Print(PRINT_NOT_TO_GUI, "starting new search...\n");
    RequestSearch();
  }
}

void UserMove(const std::string& text) {
  ResizeHashWhenIdle();
  parse_move_sem.acquire();
  if (position_refused) {
    RefuseMove(text);
    parse_move_sem.release();
    return;
  }
  Move move = {ParseMove(text.c_str(), &gp), 0};
  const int predicted_word = Relaxed(predicted_move);
  const bool predicted = move.move && predicted_word && SameMove(move.move, predicted_word);
  char coord[8];
  BufferMoveCoord(coord, move.move);
  PrintF(PRINT_NOT_TO_GUI, "parsed: %s%s", coord, predicted ? " (predicted)\n" : " (not predicted)\n");
  if (!move.move) {
    RefuseMove(text);
  } else {
    PlayOnGame(&move);
    AfterUserMove(predicted);
  }
  parse_move_sem.release();
}

void CmdUsermove() { UserMove(ReadArgument()); }

void CmdAbort() {
  Print(PRINT_NOT_TO_GUI, "aborting search...\n");
  MoveNow();
}

void CmdPing() {
  int n = 0;
  if (ReadInt(&n)) PrintF(PRINT_ALL, "pong %d\n", n);
}

// The result, then its comment: words up to the first holding "}", or to the
// end of the line when there is no comment.
void CmdResult() {
  if (!LineEnded()) {
    ReadArgument();
    while (!LineEnded())
      if (ReadArgument().find('}') != std::string::npos) break;
  }
  SetFlag(game_over, 1);
  CallOffSearches();
}

// A GUI's Book button shows the book's moves; at a terminal bk switches the book.
void CmdBk() {
  if (Relaxed(xboard)) {
    parse_move_sem.acquire();
    std::string text = BookMovesText(&gp);
    parse_move_sem.release();
    Print(PRINT_ALL, text.c_str());
    return;
  }
  SetFlag(book_ok, 1 - Relaxed(book_ok));
  Print(PRINT_ALL, Relaxed(book_ok) ? " book is on.\n\n" : " book is off.\n\n");
}

// Takes back up to count moves; none to take back is an error that changes nothing.
int takeback_count = 0;
const char* takeback_command = "";

void TakeBackMoves() {
  if (gp.move_index <= 0) {
    PrintF(PRINT_ALL, "Error (no move to undo): %s\n", takeback_command);
    return;
  }
  if (takeback_count == 1) Print(PRINT_NOT_TO_GUI, "undoing last move...\n");
  for (int i = 0; i < takeback_count && gp.move_index > 0; i++) TakeBackOnGame();
  // The game goes on from the position taken back to, also after a result.
  SetFlag(game_over, 0);
}

void TakeBack(int count, const char* command) {
  takeback_count = count;
  takeback_command = command;
  ChangeGame(TakeBackMoves);
}

void CmdUndo() { TakeBack(1, "undo"); }
// The interface's "retract move": the engine's last move and the user's.
void CmdRemove() { TakeBack(2, "remove"); }

void CmdHard() { SetFlag(pondering_ok, 1); }
void CmdEasy() { SetFlag(pondering_ok, 0); }
void CmdPost() { SetFlag(post_thinking, 1); }
void CmdNopost() { SetFlag(post_thinking, 0); }

// Names have blanks: the whole rest of the line is the name.
void CmdName() {
  std::string name = ReadRestOfLine();
  PrintF(PRINT_NOT_TO_GUI, "opponent is: %s\n", name.c_str());
}

void CmdRating() {
  int rating = 0;
  if (ReadInt(&rating)) ReadInt(&rating);
}

// "-" is the GUI's word for no server: a game on this machine.
void CmdIcs() {
  const bool server = ReadArgument() != "-";
  SetFlag(xboard, 1);
  if (!server) {
    SetFlag(ics, 0);
    return;
  }
  // Without its thread the server gets no idle notice; the next ics tries again.
  if (!ics_thread_started) ics_thread_started = StartThread([](int) { ICSThread(); }, 0);
  if (!ics_thread_started) NoticeF("no thread could be started for the idle notices to the server\n");
  SetFlag(ics, 1);
}

void CmdComputer() {
  SetFlag(opponent_is_computer, 1);
  Print(PRINT_NOT_TO_GUI, "opponent is a computer.\n");
}

// The GUI's analysis: search the game position without end, play nothing.
void CmdAnalyze() {
  if (!Relaxed(xboard)) return;
  SetFlag(analyze_mode, 1);
  CallOffSearches();
  ResumeAnalysis();
}

void CmdExit() { LeaveAnalysis(); }

// The analysis's progress: centiseconds, nodes, depth, root moves left and
// in all, and the move searched now; once the search has ended (at its
// depth limit or a position without moves), its final figures.
void CmdStatus() {
  if (!Relaxed(analyze_mode)) return;
  char coord[8] = "";
  if (Relaxed(root_move)) BufferMoveCoord(coord, Relaxed(root_move));
  const int ended_ms = Relaxed(root_search_ms);
  const int ms = ended_ms >= 0 ? ended_ms : ElapsedSince(Relaxed(root_start_time));
  PrintF(PRINT_ALL, "stat01: %d %llu %d %d %d %s\n", ms / 10,
         static_cast<unsigned long long>(root_nodes.load(std::memory_order_relaxed)), Relaxed(root_depth),
         Relaxed(root_moves_left), Relaxed(root_moves_total), coord);
}

void CmdHint() {
  if (!Relaxed(xboard) || Relaxed(game_over) || position_refused) return;
  parse_move_sem.acquire();
  std::string hint = HintText();
  parse_move_sem.release();
  if (hint.empty()) hint = SearchedHint();
  if (!hint.empty()) PrintF(PRINT_ALL, "Hint: %s\n", hint.c_str());
}

// The threads the next searches use; more than the machine has gives its count.
void CmdCores() {
  int n = 0;
  if (!ReadInt(&n) || n < 1) return;
  const int cores = MachineCores();
  if (n > cores)
    PrintF(PRINT_NOT_TO_GUI, "cores %d: the machine has %d, the search uses %d threads\n", n, cores, cores);
  SetFlag(search_threads, n > cores ? cores : n);
}

void CmdMemory() {
  int mb = 0;
  if (ReadInt(&mb)) SetHashMegabytes(mb);
}

// Whether text starts with a number, as memory reads its argument.
bool StartsWithNumber(const std::string& text) {
  const size_t digit = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
  return digit < text.size() && IsDigit(text[digit]);
}

// NAME=VALUE, for the setting announced in the feature lines; Hash=N, from
// a GUI's saved settings, is memory N.
void CmdOption() {
  std::string text = ReadRestOfLine();
  size_t eq = text.find('=');
  std::string name = text.substr(0, eq), value = eq == std::string::npos ? "" : text.substr(eq + 1);
  if (name == BOOK_OPTION)
    SetFlag(book_ok, ParseLeadingInt(value.c_str()) ? 1 : 0);
  else if (name == HASH_OPTION && StartsWithNumber(value))
    SetHashMegabytes(ParseLeadingInt(value.c_str()));
  else if (name == HASH_OPTION)
    PrintF(PRINT_NOT_TO_GUI, "option Hash takes a number of MiB, not: %s\n", value.c_str());
  else
    PrintF(PRINT_NOT_TO_GUI, "unknown option: %s\n", name.c_str());
}

const Command xboard_commands[] = {
    {"xboard", CmdXboard},     {"protover", CmdProtover}, {"accepted", CmdFeatureReply},
    {"rejected", CmdFeatureReply}, {"new", CmdNew},       {"variant", CmdVariant},
    {"quit", CmdQuit},         {"random", CmdIgnored},    {"force", CmdForce},
    {"go", CmdGo},             {"playother", CmdIgnored}, {"white", CmdIgnored},
    {"black", CmdIgnored},     {"level", CmdLevel},       {"st", CmdSt},
    {"sd", CmdSd},             {"time", CmdTime},         {"otim", CmdOtim},
    {"usermove", CmdUsermove}, {"?", CmdAbort},           {"ping", CmdPing},
    {"draw", CmdIgnored},      {"result", CmdResult},     {"setboard", CmdSetboard},
    {"hint", CmdHint},         {"bk", CmdBk},             {"undo", CmdUndo},
    {"remove", CmdRemove},     {"hard", CmdHard},         {"easy", CmdEasy},
    {"post", CmdPost},         {"nopost", CmdNopost},     {"analyze", CmdAnalyze},
    {"name", CmdName},         {"rating", CmdRating},     {"ics", CmdIcs},
    {"computer", CmdComputer},
};

// Commands only a GUI sends: at a terminal they stay unknown words.
const Command gui_commands[] = {
    {"exit", CmdExit}, {".", CmdStatus}, {"memory", CmdMemory}, {"cores", CmdCores}, {"option", CmdOption},
};

void CmdBook() {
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

void CmdEval() { StdoutF("eval=%d\n", Eval(&gp, -INFINITE_SCORE, INFINITE_SCORE)); }

void CmdPerft() {
  int depth = 0;
  ReadInt(&depth);
  if (depth > MAX_PERFT_DEPTH) {
    StdoutF("perft %d refused: deeper than the move storage holds (at most %d)\n", depth, MAX_PERFT_DEPTH);
    return;
  }
  DrawBoard(&gp);
  mptr[0] = move_stack;
  for (int d = 1; d <= depth; d++) {
    StdoutF("perft %d: ", d);
    perft_overflow = 0;
    int start = MilliTimer();
    uint64_t count = Perft(&gp, d, 0);
    int ms = ElapsedSince(start);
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
  if (!ReadInt(&depth) || depth < 1) depth = BENCH_DEPTH;
  Bench(depth);
}

void CmdChecksum() { StdoutF("tables checksum=%016llx\n", static_cast<unsigned long long>(TablesChecksum())); }

const Command console_commands[] = {
    {"book", CmdBook}, {"db", CmdDrawBoard}, {"drawboard", CmdDrawBoard}, {"eval", CmdEval},
    {"perft", CmdPerft}, {"reps", CmdReps},    {"see", CmdSee},
    {"help", CmdHelp},   {"bench", CmdBench}, {"checksum", CmdChecksum},
};

// hold_position: the handler runs only while no search holds the game
// position (a ponder search is stopped first).
template <size_t Count>
int Dispatch(const Command (&table)[Count], const char* word, bool hold_position) {
  for (const Command& c : table) {
    if (std::strcmp(c.word, word)) continue;
    if (hold_position) AcquireGamePosition();
    c.handler();
    if (hold_position) parse_cmd_sem.release();
    return 1;
  }
  return 0;
}

}  // namespace

int ParseXBoardCommand(const char* word) {
  SetFlag(last_input_time, MilliTimer());
  if (Dispatch(xboard_commands, word, false)) return 1;
  if (!Relaxed(xboard)) return 0;
  if (Dispatch(gui_commands, word, false)) return 1;
  if (!IsCoordinateMove(word)) return 0;
  UserMove(word);
  return 1;
}

// Console commands read the game position and use the move lists.
int ParseCommand(const char* word) { return Dispatch(console_commands, word, true); }
