// Move-text reading, the XBoard protocol commands and the console commands, each matched on the whole word.
#include "parse.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "apply.h"
#include "bitmaps.h"
#include "book.h"
#include "debug.h"
#include "draw.h"
#include "eval.h"
#include "hash.h"
#include "init.h"
#include "movegen.h"
#include "output.h"
#include "perft.h"
#include "position.h"
#include "see.h"
#include "think.h"
#include "suites.h"
#include "time.h"
#include "utils.h"

namespace {

// Longest move text read; longer texts are no move.
constexpr int MOVE_TEXT_SIZE = 100;

int PromotionType(char c) {
  switch (c) {
    case 'B': case 'b': return BISHOP;
    case 'N': case 'n': return KNIGHT;
    case 'Q': case 'q': return QUEEN;
    case 'R': case 'r': return ROOK;
    default: return 0;
  }
}

int PieceLetterType(char c) {
  switch (c) {
    case 'B': return BISHOP;
    case 'K': return KING;
    case 'N': return KNIGHT;
    case 'P': return PAWN;
    case 'Q': return QUEEN;
    case 'R': return ROOK;
    default: return 0;
  }
}

// What a move text asks for; -1 means "not given".
struct MoveQuery {
  int to = -1, type = 0, promote = 0, from_file = -1, from_row = -1;
};

// Only the moves that fit the text are tested for legality: the text is
// read often (a game import reads every move), the test is the costly part.
int MatchLegal(Position* pos, const MoveQuery& q) {
  Move moves[LEGAL_LIST_SIZE];
  Move* end = GenMovesOfType(moves, pos, q.type);
  int found = 0, count = 0;
  for (Move* m = moves; m < end; m++) {
    int w = m->move;
    if (q.from_row >= 0 && Row(MoveFrom(w)) != q.from_row) continue;
    if (q.from_file >= 0 && File(MoveFrom(w)) != q.from_file) continue;
    if (MoveTo(w) != q.to || MovePiece(w) != q.type || MovePromote(w) != q.promote) continue;
    if (!IsLegalMove(pos, m)) continue;
    found = w;
    count++;
  }
  return count == 1 ? found : 0;
}

bool OwnPawnOn(const Position* pos, int sq) {
  if (sq < 0 || sq > 63) return false;
  return pos->board[sq] == (pos->player == WHITE ? PAWN : -PAWN);
}

}  // namespace

int ParseMove(const char* text, Position* pos) {
  if (std::strlen(text) >= static_cast<size_t>(MOVE_TEXT_SIZE)) return 0;
  char buf[MOVE_TEXT_SIZE];
  std::strcpy(buf, text);
  if (char* c = std::strchr(buf, '#')) *c = '\0';
  if (char* c = std::strchr(buf, '+')) *c = '\0';
  MoveQuery q;
  bool white = pos->player == WHITE;
  static const char* const short_castles[] = {"o-o", "O-O", "0-0"};
  static const char* const long_castles[] = {"o-o-o", "O-O-O", "0-0-0"};
  for (int i = 0; i < 3; i++) {
    if (!std::strcmp(buf, short_castles[i]) || !std::strcmp(buf, long_castles[i])) {
      bool is_short = !std::strcmp(buf, short_castles[i]);
      q.type = KING;
      q.to = CastlingOf(white ? WHITE : BLACK, is_short).king_to;
      return MatchLegal(pos, q);
    }
  }
  size_t len = std::strlen(buf);
  if (len && PromotionType(buf[len - 1])) {
    q.promote = PromotionType(buf[len - 1]);
    buf[--len] = '\0';
  }
  if (char* c = std::strchr(buf, '=')) *c = '\0';
  len = std::strlen(buf);
  if (len < 2) return 0;
  char file = buf[len - 2], rank = buf[len - 1];
  if (file < 'a' || file > 'h' || rank < '1' || rank > '8') return 0;
  q.to = (file - 'a') + ('8' - rank) * 8;
  buf[len - 2] = '\0';
  len -= 2;
  if (len == 0) {
    int last_row = white ? 0 : 7;
    if (Row(q.to) == last_row && !q.promote) return 0;
    int back = white ? 8 : -8;
    if (!OwnPawnOn(pos, q.to + back) && !OwnPawnOn(pos, q.to + 2 * back)) return 0;
    q.type = PAWN;
    return MatchLegal(pos, q);
  }
  char* c = buf;
  q.type = PieceLetterType(*c);
  if (q.type) c++;
  len = std::strlen(c);
  if (len && c[len - 1] == 'x') c[--len] = '\0';
  if (*c >= 'a' && *c <= 'h') q.from_file = *c++ - 'a';
  if (*c >= '1' && *c <= '8') q.from_row = '8' - *c++;
  if (*c) return 0;
  if (!q.type) {
    if (q.from_file >= 0 && q.from_row >= 0)
      q.type = std::abs(pos->board[q.from_row * 8 + q.from_file]);
    else
      q.type = PAWN;
  }
  return MatchLegal(pos, q);
}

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

void CmdProtover() {
  int version = 0;
  ReadInt(&version);
  if (version <= 1) {
    Print(0, "Error: invalid protocol version.\n");
    ExitProgram(1);
  }
  Print(0, "feature ping=1 setboard=1 draw=0 analyze=0 colors=0 name=1\n");
  Print(0, "feature usermove=1 sigint=0 sigterm=0 variants=\"normal\"\n");
  Print(0, "feature ics=1 done=1\n");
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

void CmdNew() {
  AcquireGamePosition();
  SetPosition(&gp, START_FEN);
  ClearHash();
  SetFlag(game_over, 0);
  SetFlag(force_mode, 0);
  SetFlag(analysis_mode, 0);
  SetFlag(opponent_is_computer, 0);
  SetFlag(max_depth, 50);
  parse_cmd_sem.release();
}

void CmdQuit() {
  SetFlag(abort_search, 1);
  Print(0, "bye...\n");
  Cleanup();
  ExitProgram(0);
}

// The FEN is the rest of the line: four to six fields.
void CmdSetboard() {
  std::string fen = ReadRestOfLine();
  AcquireGamePosition();
  SetPosition(&gp, fen.c_str());
  parse_cmd_sem.release();
}

void CmdIgnored() {}

void CmdVariant() {
  if (ReadArgument() != "normal") Print(0, "Error: unsupported variant.\n");
}

void CmdForce() {
  // A ponder search on a game that is now only recorded has no use.
  StopPonderSearch();
  SetFlag(force_mode, 1);
}

void CmdGo() {
  SetFlag(force_mode, 0);
  start_search_sem.release();
}

inline int ClampedProduct(int value, int factor) { return ClampToInt(static_cast<long long>(value) * factor); }

// BASE comes as minutes or minutes:seconds, INC as seconds, whole or with a
// fraction: both are read as whole words and keep their leading integer.
void CmdLevel() {
  int mps = 0;
  if (!ReadInt(&mps)) return;
  std::string base = ReadArgument();
  std::string inc = ReadArgument();
  SetFlag(time_control[0], mps);
  SetFlag(time_control[1], ParseLeadingInt(base.c_str()));
  SetFlag(time_control[2], ParseLeadingInt(inc.c_str()));
  SetFlag(time_control[3], 0);
}

void CmdSt() {
  int seconds = 0;
  if (!ReadInt(&seconds)) return;
  for (int i = 0; i < 3; i++) SetFlag(time_control[i], 0);
  SetFlag(time_control[3], ClampedProduct(seconds, 1000));
}

void CmdSd() {
  int depth = 0;
  if (ReadInt(&depth)) SetFlag(max_depth, depth);
}

void CmdTime() {
  int centiseconds = 0;
  if (ReadInt(&centiseconds)) SetFlag(time_left, ClampedProduct(centiseconds, 10));
}

void CmdOtim() {
  int centiseconds = 0;
  ReadInt(&centiseconds);
}

bool SameMove(int a, int b) {
  return MoveFrom(a) == MoveFrom(b) && MoveTo(a) == MoveTo(b) && MovePromote(a) == MovePromote(b);
}

void CmdUsermove() {
  parse_move_sem.acquire();
  std::string text = ReadArgument();
  Move move = {ParseMove(text.c_str(), &gp), 0};
  const int predicted_word = Relaxed(predicted_move);
  const bool predicted = move.move && predicted_word && SameMove(move.move, predicted_word);
  char coord[8];
  BufferMoveCoord(coord, move.move);
  PrintF(0, "parsed: %s%s", coord, predicted ? " (predicted)\n" : " (not predicted)\n");
  if (!move.move) {
    std::string reply = "Illegal move: " + text + "\n";
    Print(0, reply.c_str());
    DrawBoard(&gp);
  } else {
    ApplyMove(&gp, &move);
    if (Relaxed(force_mode)) {
      Print(1, "skipping search (in force mode)\n");
    } else if (predicted && Relaxed(analysis_mode)) {
      Print(1, "pondering and predicted response, setting search times...\n");
      SetSearchTimes();
      SetFlag(analysis_mode, 0);
    } else {
      Print(1, "starting new search...\n");
      SetFlag(abort_search, 1);
      start_search_sem.release();
    }
  }
  parse_move_sem.release();
}

void CmdAbort() {
  Print(1, "aborting search...\n");
  SetFlag(abort_search, 1);
}

void CmdPing() {
  int n = 0;
  if (ReadInt(&n)) PrintF(0, "pong %d\n", n);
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
  SetFlag(abort_search, 1);
}

void CmdBk() {
  SetFlag(book_ok, 1 - Relaxed(book_ok));
  Print(0, Relaxed(book_ok) ? " book is on.\n\n" : " book is off.\n\n");
}

// Takes back up to count moves; none to take back is an error that changes nothing.
void TakeBack(int count, const char* command, bool announce) {
  AcquireGamePosition();
  if (gp.move_index <= 0) {
    PrintF(0, "Error (no move to undo): %s\n", command);
  } else {
    if (announce) Print(0, "undoing last move...\n");
    for (int i = 0; i < count && gp.move_index > 0; i++) UndoLastMove(&gp);
  }
  parse_cmd_sem.release();
}

void CmdUndo() { TakeBack(1, "undo", true); }
// The interface's "retract move": the engine's last move and the user's.
void CmdRemove() { TakeBack(2, "remove", false); }

void CmdHard() { SetFlag(pondering_ok, 1); }
void CmdEasy() { SetFlag(pondering_ok, 0); }

// Names have blanks: the whole rest of the line is the name.
void CmdName() {
  std::string name = ReadRestOfLine();
  PrintF(1, "opponent is: %s\n", name.c_str());
}

void CmdRating() {
  int rating = 0;
  if (ReadInt(&rating)) ReadInt(&rating);
}

void CmdIcs() {
  ReadArgument();
  if (!Relaxed(ics)) std::thread(ICSThread).detach();
  SetFlag(ics, 1);
  SetFlag(xboard, 1);
}

void CmdComputer() {
  SetFlag(opponent_is_computer, 1);
  Print(1, "opponent is a computer.\n");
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
    {"hint", CmdIgnored},      {"bk", CmdBk},             {"undo", CmdUndo},
    {"remove", CmdRemove},     {"hard", CmdHard},         {"easy", CmdEasy},
    {"post", CmdIgnored},      {"nopost", CmdIgnored},    {"analyze", CmdIgnored},
    {"name", CmdName},         {"rating", CmdRating},     {"ics", CmdIcs},
    {"computer", CmdComputer},
};

void CmdBook() {
  mptr[1] = GenLegalMoves(mptr[0], &gp, 1, 1);
  Move* move = BookMove(&gp);
  if (!move) {
    Print(1, "no book move selected\n");
    return;
  }
  char text[16];
  BufferMoveText(text, move->move, &gp);
  PrintF(1, "selected book move: %s\n", text);
}

void CmdDrawBoard() { DrawBoard(&gp); }

void CmdEval() { StdoutF("eval=%d\n", Eval(&gp, -INFINITE_SCORE, INFINITE_SCORE)); }

void CmdPerft() {
  int depth = 0;
  ReadInt(&depth);
  if (depth > MAX_PERFT_DEPTH || gp.move_index + depth > UNDO_SIZE) {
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

void CmdReps() { PrintF(1, "num reps=%d\n", IsRepeated(&gp)); }

void CmdSee() {
  std::string text = ReadArgument();
  int move = ParseMove(text.c_str(), &gp);
  if (!move) {
    std::string reply = "Illegal move: " + text + "\n";
    Print(1, reply.c_str());
    return;
  }
  char buf[16];
  BufferMoveText(buf, move, &gp);
  PrintF(1, "see for %s = %d\n", buf, SEE(&gp, move));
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
  return Dispatch(xboard_commands, word, false);
}

// Console commands read the game position and use the move lists.
int ParseCommand(const char* word) { return Dispatch(console_commands, word, true); }
