// The XBoard protocol commands, the commands only a GUI sends, and the user's moves, each matched on the whole word.
#include "xboard.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "apply.h"
#include "book.h"
#include "draw.h"
#include "eval.h"
#include "game.h"
#include "hash.h"
#include "init.h"
#include "level.h"
#include "iterate.h"
#include "legal.h"
#include "manners.h"
#include "next.h"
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

// ---- The search's lines.

constexpr int PROTOCOL_MATE = 100000;
constexpr int MS_PER_CENTISECOND = 10;

// The reply a ponder search assumes, as the game writes it, put in front of
// its lines for the GUI (which shows them on the game's board); else empty.
char ponder_move_text[16] = "";
// Keeps thinking lines in the log only (the short search behind a hint).
std::atomic<int> quiet_thinking{0};

// A score in the protocol's form: centipawns, or 100000 + N for mate in N
// moves and -100000 - N for mated in N.
int ProtocolScore(int score) {
  if (score >= MATE_BOUND) return PROTOCOL_MATE + (MATE - score + 1) / 2;
  if (score <= -MATE_BOUND) return -PROTOCOL_MATE - (MATE + score) / 2;
  return score;
}

// The line's moves from pos, separated by blanks.
std::string LineMoves(const Line& line, const Position* pos) {
  char text[LINE_TEXT_SIZE];
  BufferLineText(text, &line, pos);
  std::string moves = text + 1;  // " e4 e5 \n" without its first blank
  while (!moves.empty() && (moves.back() == '\n' || moves.back() == ' ')) moves.pop_back();
  return moves;
}

// The line's moves separated by blanks; a bound shows only the move that
// beat (!) or fell below (?) the window, as the protocol marks them.
std::string ProtocolLine(int kind, int depth, int score, const Position* pos) {
  std::string moves = LineMoves(ShownLine(kind, depth, score, pos), pos);
  if (kind == THINK_FAIL_HIGH) moves += '!';
  if (kind == THINK_FAIL_LOW) moves += '?';
  if (Relaxed(analysis_mode) && ponder_move_text[0]) moves = std::string(ponder_move_text) + " " + moves;
  return moves;
}

// A thinking line in the protocol's form: ply score centiseconds nodes line.
void PrintThinkingLine(int depth, int score, const SearchStats* stats, const std::string& moves) {
  const int flag = Relaxed(post_thinking) && !Relaxed(quiet_thinking) ? PRINT_ALL : PRINT_NOT_TO_GUI;
  PrintF(flag, "%d %d %d %llu %s\n", depth, ProtocolScore(score), ElapsedSince(stats->start_time) / MS_PER_CENTISECOND,
         static_cast<unsigned long long>(TotalNodes(stats)), moves.c_str());
}

void XBoardThinking(int kind, int depth, int score, const SearchStats* stats, const Position* pos) {
  PrintThinkingLine(depth, score, stats, ProtocolLine(kind, depth, score, pos));
}

// The lines of an iteration of a search of several lines, one thinking line
// each, best first: the GUI's Engine Output lists them one under the other.
void XBoardLines(const RootLines* lines, const SearchStats* stats, const Position* pos) {
  for (int k = 0; k < lines->count; k++)
    PrintThinkingLine(lines->depth, lines->lines[k].moves[0].score, stats, LineMoves(lines->lines[k], pos));
}

inline unsigned long Ul(uint64_t v) { return static_cast<unsigned long>(v); }

// On a chess server, a finished game search's figures for the audience.
void IcsStatistics(Position* pos, const SearchStats* stats, int score) {
  if (!Relaxed(ics) || OpenEndedSearch()) return;
  const uint64_t t = static_cast<uint32_t>(ElapsedSince(stats->start_time)) + 1ULL;
  const uint64_t total = stats->nodes + stats->qnodes;
  int k = 0, ks = 0;
  if (pos->game_stage < ENDGAME) {
    k = EvalKingSafety(pos);
    if (pos->player == BLACK) k = -k;
    ks = KingSafetyShare(k, pos->white_material + pos->black_material);
  }
  char line_text[LINE_TEXT_SIZE];
  BufferLineText(line_text, &last_pv, pos);
  char text[LINE_TEXT_SIZE + 256];
  std::snprintf(text, sizeof text,
                "tellics %s d=%d/%d, %0.2f (ksr=%0.2f,%0.2f), %0.2f secs, %luk nodes (q=%d%%), %lu kn/s, %s",
                Relaxed(opponent_is_computer) ? "kibitz" : "whisper", stats->iteration_depth, stats->max_ply,
                score * 0.01, k * 0.01, ks * 0.01, t * 0.001, Ul(total / 1000),
                static_cast<int>(stats->qnodes / (total / 100 + 1)), Ul(total / t), line_text);
  Print(PRINT_ALL, text);
}

}  // namespace

void IcsBookMove(Position* pos, int move, uint32_t count, uint64_t total) {
  if (!Relaxed(ics)) return;
  char text[16];
  BufferMoveText(text, move, pos);
  PrintF(PRINT_ALL, "tellics %s book move: %s, freq=%u (%llu%%)\n",
         Relaxed(opponent_is_computer) ? "kibitz" : "whisper", text, count,
         static_cast<unsigned long long>(count * 100ULL / total));
}

namespace {

const SearchReporter xboard_reporter = {.thinking = XBoardThinking,
                                        .lines = XBoardLines,
                                        .statistics = IcsStatistics,
                                        .book_move = IcsBookMove,
                                        .claims_draws = 1,
                                        .whole_lines = 1};

// ---- The engine's games.

// The result line of a game-result code, with the side to move in gp the one mated.
const char* ResultText(int code) {
  switch (code) {
    case RESULT_CHECKMATE: return gp.player == WHITE ? "0-1 {checkmate}\n" : "1-0 {checkmate}\n";
    case RESULT_STALEMATE: return "1/2-1/2 {stalemate}\n";
    case RESULT_REPETITION: return "1/2-1/2 {draw by rep}\n";
    case RESULT_FIFTY_MOVES: return "1/2-1/2 {draw by fifty move rule}\n";
    case RESULT_MATERIAL: return "1/2-1/2 {draw by lack of mating material}\n";
    default: return nullptr;
  }
}

// The settings of the engine's manners: Resign and its threshold in
// centipawns, and Offer Draw.
std::atomic<int> resign_on{0};
std::atomic<int> resign_threshold{RESIGN_THRESHOLD_DEFAULT};
std::atomic<int> offer_draws{0};

// The engine's searched moves in the game. Owned as gp is: the search thread
// adds to it holding both semaphores, the command thread reads it holding
// parse_move_sem and replaces it holding the game position.
GameRecord game_record;

// Before the engine's move, searched with score: true when it resigns
// instead (Resign on and the game hopeless); else the move goes into the
// game's record, after a draw offer when one is due and Offer Draw is on.
bool ResignsBeforeMove(int score) {
  game_record.moves.push_back({gp.move_index, score, 0});
  if (Relaxed(resign_on) && Hopeless(game_record.moves, Relaxed(resign_threshold))) {
    game_record.moves.pop_back();
    return true;
  }
  if (Relaxed(offer_draws) && DrawOfferDue(game_record.moves, PliesPlayed(game_record, gp.move_index))) {
    Print(PRINT_ALL, "offer draw\n");
    game_record.moves.back().offered = 1;
  }
  return false;
}

// Plays the move of the search of root on gp and announces it and the
// result, or resigns instead; returns the reply to ponder on, or 0. The
// caller holds parse_move_sem.
int PlayBestMove(const Position* root, int code) {
  SetFlag(predicted_move, 0);
  int ponder = 0;
  if (last_pv.length > 0 && last_pv.moves[0].move) {
    Move best = last_pv.moves[0];
    // A book move or a single legal reply was not searched: its score says nothing.
    if (last_search_stats.iteration_depth > 0 && ResignsBeforeMove(best.score)) {
      Print(PRINT_ALL, "resign\n");
      SetFlag(game_over, 1);
      return 0;
    }
    char text[16];
    BufferMoveText(text, best.move, &gp);
    PlayOnGame(&best);
    const int reply = code == RESULT_NONE ? ExpectedReply(root) : 0;
    SetFlag(expected_reply, reply);
    // A limited engine does not ponder: it would play stronger than its level.
    if (reply && Relaxed(pondering_ok) && !Relaxed(limit_strength)) ponder = reply;
    SetFlag(predicted_move, ponder);
    PrintF(PRINT_ALL, "move %s\n", text);
  } else {
    Print(PRINT_NOT_TO_GUI, "no move in pv...\n");
  }
  if (const char* result = ResultText(code)) {
    Print(PRINT_ALL, result);
    SetFlag(game_over, 1);
  }
  return Relaxed(game_over) ? 0 : ponder;
}

// ---- The GUI's analysis.

// MultiPV: the lines the analysis gives. Games search one line.
constexpr const char* MULTIPV_OPTION = "MultiPV";
std::atomic<int> analysis_lines{1};

// The root moves the GUI took out of the analysis of one position (exclude,
// include), with the position's key and move number: those of another
// position count for nothing, and a change of the game forgets them. The
// command thread changes them holding the game position; the analysis reads
// them as it starts.
struct Exclusions {
  uint64_t key;
  int move_index;
  int count;
  int moves[MAX_GEN_MOVES];
};
Exclusions exclusions = {0, -1, 0, {}};

bool ExclusionsOf(const Position* pos, const Exclusions& e) {
  return e.key == pos->hash_key && e.move_index == pos->move_index;
}

bool Excluded(const Exclusions& e, int move) {
  return std::find(e.moves, e.moves + e.count, move) != e.moves + e.count;
}

// The root moves the analysis of root searches (none: all); false when the
// GUI took out every legal move, which leaves nothing to search.
bool AnalysedMoves(const Position* root, RootMoves* moves) {
  moves->count = 0;
  if (!ExclusionsOf(root, exclusions) || exclusions.count == 0) return true;
  Position pos = *root;
  Move legal[LEGAL_LIST_SIZE];
  const Move* end = GenLegalMoves(legal, &pos, 1, 1);
  for (const Move* m = legal; m < end; m++)
    if (!Excluded(exclusions, m->move)) moves->moves[moves->count++] = m->move;
  return moves->count > 0 || end == legal;
}

// The GUI's analysis: the search runs until it is stopped (or finds a mate,
// or reaches the depth limit); nothing is played.
void Analyse(Position* root) {
  ponder_move_text[0] = '\0';
  SearchLimits limits;
  limits.depth = Relaxed(max_depth);
  limits.lines = Relaxed(analysis_lines);
  if (!AnalysedMoves(root, &limits.root_moves)) return;
  Iterate(root, limits);
}

// Whether the search just ended is to be played; the caller holds parse_move_sem.
bool ShallPlay() {
  // A ponder search that was not turned into the real one, or a game that
  // ended meanwhile: nothing is played.
  if (Relaxed(analysis_mode)) {
    SetFlag(analysis_mode, 0);
    return false;
  }
  if (Relaxed(game_over)) return false;
  // Every change of the game but a ponder hit calls the search off.
  if (SearchCalledOff()) {
    Print(PRINT_NOT_TO_GUI, "the search was called off, its move is not played\n");
    return false;
  }
  return true;
}

// Begins pondering on the reply; the caller holds parse_move_sem.
void StartPondering(Position* root, int reply) {
  *root = gp;
  Move m = {reply, 0};
  BufferMoveText(ponder_move_text, reply, root);
  ApplyMove(root, &m);
  SetFlag(abort_search, 0);
  SetFlag(analysis_mode, 1);
  // A command waiting for the game position stops this search too.
  AnnounceChange();
}

// The engine's move: search, play, and ponder on the reply for as long as
// the game goes on and the reply comes.
void PlayGame(Position* root, bool move_now) {
  ponder_move_text[0] = '\0';
  SearchLimits limits;
  limits.depth = Relaxed(max_depth);
  limits.use_clock = 1;
  limits.budget = SetSearchTimes();
  // As with no time left: the search stops at its first look at the clock.
  if (move_now) limits.budget = {0, 0};
  const bool limited = Relaxed(limit_strength);
  const Level level = LevelFor(Relaxed(strength_elo));
  if (limited) LimitToLevel(&limits, level);
  for (;;) {
    if (Relaxed(analysis_mode)) {
      char coord[8];
      BufferMoveCoord(coord, Relaxed(predicted_move));
      PrintF(PRINT_NOT_TO_GUI, "=== ANALYZING %s ===\n", coord);
    }
    const int start = MilliTimer();
    int code = Iterate(root, limits);
    if (limited) {
      code = TakeLevelChoice(root, level, code);
      WaitAtLeast(start, std::min(level.least_ms, Relaxed(time_limit_soft)));
    }
    parse_move_sem.acquire();
    if (!ShallPlay()) {
      parse_move_sem.release();
      return;
    }
    int ponder = PlayBestMove(root, code);
    if (ponder) StartPondering(root, ponder);
    parse_move_sem.release();
    if (!ponder) return;
    // The ponder search's budgets come with the ponder hit.
    limits.budget_at_ponder_hit = 1;
  }
}

// The search of a game, or the GUI's analysis.
void GameSearch(Position* root, bool move_now) {
  if (Relaxed(analyze_mode))
    Analyse(root);
  else
    PlayGame(root, move_now);
}

// From here on the GUI reads the engine's output.
void SpeakXBoard() {
  SetFlag(xboard, 1);
  SetFlag(gui_plays, 1);
  SetOutputRoute(ROUTE_XBOARD);
  SetReporter(&xboard_reporter);
}

void CmdXboard() { SpeakXBoard(); }

// The setting a GUI shows, and the one it no longer shows: the tables' size
// is XBoard's own memory command, but a GUI may still send the Hash settings
// it saved from earlier versions.
constexpr const char* BOOK_OPTION = "Book";
constexpr const char* HASH_OPTION = "Hash";
// The settings of the engine's manners in a game.
constexpr const char* RESIGN_OPTION = "Resign";
constexpr const char* RESIGN_THRESHOLD_OPTION = "Resign Threshold";
constexpr const char* OFFER_DRAW_OPTION = "Offer Draw";
// The playing level, under UCI's names, which GUIs of both protocols know.
constexpr const char* LIMIT_STRENGTH_OPTION = "UCI_LimitStrength";
constexpr const char* ELO_OPTION = "UCI_Elo";

// The version, from the build.
constexpr const char* ENGINE_NAME = "Vantrel " VANTREL_VERSION;

// A GUI (after xboard) learns the engine's name, that it analyses and hears
// draw offers, that it takes the memory it may use (the tables' size), and
// its settings; a terminal gets the plain announcement.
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
  Print(PRINT_ALL, "feature ping=1 setboard=1 draw=1 analyze=1 colors=0 name=1\n");
  PrintF(PRINT_ALL, "feature usermove=1 sigint=0 sigterm=0 variants=\"normal\" myname=\"%s\" memory=1 smp=1\n",
         ENGINE_NAME);
  PrintF(PRINT_ALL, "feature option=\"%s -check %d\"\n", BOOK_OPTION, Relaxed(book_ok));
  PrintF(PRINT_ALL, "feature option=\"%s -check %d\"\n", RESIGN_OPTION, Relaxed(resign_on));
  PrintF(PRINT_ALL, "feature option=\"%s -spin %d %d %d\"\n", RESIGN_THRESHOLD_OPTION, Relaxed(resign_threshold),
         RESIGN_THRESHOLD_MIN, RESIGN_THRESHOLD_MAX);
  PrintF(PRINT_ALL, "feature option=\"%s -check %d\"\n", OFFER_DRAW_OPTION, Relaxed(offer_draws));
  PrintF(PRINT_ALL, "feature option=\"%s -spin %d 1 %d\" exclude=1\n", MULTIPV_OPTION, Relaxed(analysis_lines),
         MAX_SEARCH_LINES);
  PrintF(PRINT_ALL, "feature option=\"%s -check %d\"\n", LIMIT_STRENGTH_OPTION, Relaxed(limit_strength));
  PrintF(PRINT_ALL, "feature option=\"%s -spin %d %d %d\"\n", ELO_OPTION, Relaxed(strength_elo), LEVEL_ELO_MIN,
         LEVEL_ELO_MAX);
  Print(PRINT_ALL, "feature ics=1 done=1\n");
}

void CmdFeatureReply() { ReadArgument(); }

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
  if (Relaxed(analyze_mode) || !TryAcquireGamePosition()) return "";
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
  ReleaseGamePosition();
  return hint;
}

// The GUI's analysis goes on from the game position as it now stands.
void ResumeAnalysis() {
  if (Relaxed(analyze_mode) && !position_refused) RequestSearch(GameSearch);
}

std::string TablesRefusal(int asked_mb, int) {
  return "tellusererror Not enough memory for " + std::to_string(asked_mb) + " MiB of tables\n";
}

// Makes the tables asked for; the caller holds the game position, so no
// search uses them. Tables that cannot be had leave the old size.
void ResizeHashHeld() { MakeTablesAskedFor(PRINT_ALL, TablesRefusal); }

// The tables are made at once when no search uses them; the GUI's analysis
// restarts for it. A game or ponder search is neither stopped nor waited
// for: the tables are made once it is over, when the next command that
// changes the game or starts a search finds the engine idle.
void ResizeHashWhenIdle() {
  if (!TablesAskedFor()) return;
  if (Relaxed(analyze_mode)) {
    CallOffSearches();
    AcquireGamePosition();
  } else if (!TryAcquireGamePosition()) {
    return;
  }
  ResizeHashHeld();
  ReleaseGamePosition();
  ResumeAnalysis();
}

// New tables of mb MiB (more than the most the engine takes gives the most).
void SetHashMegabytes(int mb) {
  if (mb < 0) return;
  AskForTables(mb);
  ResizeHashWhenIdle();
  if (TablesAskedFor()) PrintF(PRINT_NOT_TO_GUI, "tables of %d MiB once the search is over\n", TablesMbAskedFor());
}

// Replaces the game by change(): searches of the old one are called off
// first, so that the command never waits for one and none plays into the
// new game.
template <typename Change>
void ChangeGame(Change change) {
  CallOffSearches();
  AcquireGamePosition();
  ResizeHashHeld();
  change();
  exclusions.count = 0;
  ReleaseGamePosition();
  ResumeAnalysis();
}

void NewGame() {
  StartNewGamePosition();
  ClearHash();
  SetFlag(game_over, 0);
  SetFlag(force_mode, 0);
  SetFlag(analysis_mode, 0);
  SetFlag(opponent_is_computer, 0);
  SetFlag(max_depth, DEFAULT_MAX_DEPTH);
  SetFlag(clock_set, 0);
  game_record = GameRecord{};
  position_refused = false;
}

void CmdNew() { ChangeGame(NewGame); }

void CmdQuit() { QuitEngine(); }

// The most of a refused position a message shows: it must fit one line.
constexpr int MAX_SHOWN_FEN = 100;

void SetGivenBoard(const std::string& fen) {
  const char* counters = SetPosition(&gp, fen.c_str());
  const bool refused = !counters;
  game_record = GameRecord{};
  if (!refused) {
    StartGameHistory();
    game_record.plies_before = PliesBeforeSetUp(counters, gp.player);
  }
  // The set-up's reason stays in the log; a GUI must hear of the refusal.
  // The position is named: PyChess stops its analysers with an empty board
  // and keeps quiet about the refusal only when it sees that board.
  if (refused && Relaxed(xboard))
    PrintF(PRINT_ALL, "tellusererror Illegal position: %.*s\n", MAX_SHOWN_FEN, fen.c_str());
  position_refused = refused && Relaxed(xboard);
}

// The FEN is the rest of the line: four to six fields.
void CmdSetboard() {
  const std::string fen = ReadRestOfLine();
  ChangeGame([&fen] { SetGivenBoard(fen); });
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
  if (!position_refused) RequestSearch(GameSearch);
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
    RequestSearch(GameSearch);
  } else if (Relaxed(force_mode)) {
    Print(PRINT_NOT_TO_GUI, "skipping search (in force mode)\n");
  } else {
    Print(PRINT_NOT_TO_GUI, "starting new search...\n");
    RequestSearch(GameSearch);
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

// A position drawn by a rule the engine claims itself: bare material, a
// third repetition, fifty moves.
bool DrawnByRule(const Position* pos) { return IsLackOfMaterial(pos) || IsRepeated(pos) > 1 || pos->fifty > 99; }

// The opponent offers a draw: accepted (offer draw) when the game is drawn
// by a rule the engine claims, or dead level by the engine's own scores;
// else declined by saying nothing. In the GUI's analysis, in force mode and
// once the game is over there is no game of the engine's to end; at a
// terminal the engine takes no offers.
void CmdDraw() {
  if (!Relaxed(xboard) || Relaxed(analyze_mode) || Relaxed(force_mode) || Relaxed(game_over) || position_refused)
    return;
  parse_move_sem.acquire();
  const bool accepted = DrawnByRule(&gp) || DeadLevel(game_record.moves, PliesPlayed(game_record, gp.move_index));
  parse_move_sem.release();
  if (accepted) Print(PRINT_ALL, "offer draw\n");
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

// Takes back up to count moves; none to take back is an error, named by
// command, that changes nothing.
void TakeBackMoves(int count, const char* command) {
  if (gp.move_index <= 0) {
    PrintF(PRINT_ALL, "Error (no move to undo): %s\n", command);
    return;
  }
  if (count == 1) Print(PRINT_NOT_TO_GUI, "undoing last move...\n");
  for (int i = 0; i < count && gp.move_index > 0; i++) TakeBackOnGame();
  DropTakenBack(&game_record, gp.move_index);
  // The game goes on from the position taken back to, also after a result.
  SetFlag(game_over, 0);
}

void TakeBack(int count, const char* command) {
  ChangeGame([count, command] { TakeBackMoves(count, command); });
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
  SpeakXBoard();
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

// The exclusions of pos after exclude or include (exclude says which) of
// word, a move or "all"; false when word is no legal move there.
bool ChangedExclusions(Position* pos, const std::string& word, bool exclude, Exclusions* e) {
  if (!ExclusionsOf(pos, *e)) *e = {pos->hash_key, pos->move_index, 0, {}};
  if (word == "all") {
    Move legal[LEGAL_LIST_SIZE];
    const Move* end = exclude ? GenLegalMoves(legal, pos, 1, 1) : legal;
    e->count = 0;
    for (const Move* m = legal; m < end; m++) e->moves[e->count++] = m->move;
    return true;
  }
  const int move = ParseMove(word.c_str(), pos);
  if (!move) return false;
  int* const end = e->moves + e->count;
  int* const at = std::find(e->moves, end, move);
  if (exclude && at == end) e->moves[e->count++] = move;
  if (!exclude && at != end) {
    *at = *(end - 1);
    e->count--;
  }
  return true;
}

// Whether e, exclusions of pos, are the ones its analysis searches with now.
bool InUse(const Position* pos, const Exclusions& e) {
  const int now = ExclusionsOf(pos, exclusions) ? exclusions.count : 0;
  return e.count == now && std::is_permutation(e.moves, e.moves + e.count, exclusions.moves);
}

// exclude MOVE|all, include MOVE|all: the GUI takes root moves out of the
// analysis or puts them back, and the analysis starts again on the moves
// left. Outside the analysis they change nothing.
void ExcludeOrInclude(bool exclude) {
  const std::string word = ReadArgument();
  const char* command = exclude ? "exclude" : "include";
  if (!Relaxed(analyze_mode) || position_refused) {
    PrintF(PRINT_NOT_TO_GUI, "%s %s: not analysing, nothing changes\n", command, word.c_str());
    return;
  }
  // Only this thread changes them: it reads them as they stand.
  Exclusions changed = exclusions;
  parse_move_sem.acquire();
  Position pos = gp;
  const bool legal = ChangedExclusions(&pos, word, exclude, &changed);
  parse_move_sem.release();
  const bool same = InUse(&pos, changed);
  if (!legal) {
    PrintF(PRINT_ALL, "Error (illegal move): %s %s\n", command, word.c_str());
    return;
  }
  if (same) return;
  CallOffSearches();
  AcquireGamePosition();
  exclusions = changed;
  ReleaseGamePosition();
  ResumeAnalysis();
}

void CmdExclude() { ExcludeOrInclude(true); }
void CmdInclude() { ExcludeOrInclude(false); }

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

// MultiPV=N, 1 to the most lines a search gives: a running analysis starts
// again with them.
void SetAnalysisLines(const std::string& value) {
  const int lines = ParseLeadingInt(value.c_str());
  if (!StartsWithNumber(value) || lines < 1 || lines > MAX_SEARCH_LINES) {
    PrintF(PRINT_NOT_TO_GUI, "option MultiPV takes a number from 1 to %d, not: %s\n", MAX_SEARCH_LINES, value.c_str());
    return;
  }
  if (lines == Relaxed(analysis_lines)) return;
  SetFlag(analysis_lines, lines);
  if (!Relaxed(analyze_mode)) return;
  CallOffSearches();
  ResumeAnalysis();
}

// UCI_Elo=N, from the weakest level to full strength; the next search
// plays at it.
void SetLevelElo(const std::string& value) {
  const int elo = ParseLeadingInt(value.c_str());
  if (!StartsWithNumber(value) || elo < LEVEL_ELO_MIN || elo > LEVEL_ELO_MAX) {
    PrintF(PRINT_NOT_TO_GUI, "option UCI_Elo takes a number from %d to %d, not: %s\n", LEVEL_ELO_MIN, LEVEL_ELO_MAX,
           value.c_str());
    return;
  }
  SetFlag(strength_elo, elo);
}

// NAME=VALUE, for the settings announced in the feature lines; Hash=N, from
// a GUI's saved settings, is memory N.
void CmdOption() {
  std::string text = ReadRestOfLine();
  size_t eq = text.find('=');
  std::string name = text.substr(0, eq), value = eq == std::string::npos ? "" : text.substr(eq + 1);
  if (name == BOOK_OPTION)
    SetFlag(book_ok, ParseLeadingInt(value.c_str()) ? 1 : 0);
  else if (name == RESIGN_OPTION)
    SetFlag(resign_on, ParseLeadingInt(value.c_str()) ? 1 : 0);
  else if (name == OFFER_DRAW_OPTION)
    SetFlag(offer_draws, ParseLeadingInt(value.c_str()) ? 1 : 0);
  else if (name == RESIGN_THRESHOLD_OPTION && StartsWithNumber(value))
    SetFlag(resign_threshold, ResignThreshold(ParseLeadingInt(value.c_str())));
  else if (name == RESIGN_THRESHOLD_OPTION)
    PrintF(PRINT_NOT_TO_GUI, "option Resign Threshold takes a number of centipawns, not: %s\n", value.c_str());
  else if (name == HASH_OPTION && StartsWithNumber(value))
    SetHashMegabytes(ParseLeadingInt(value.c_str()));
  else if (name == HASH_OPTION)
    PrintF(PRINT_NOT_TO_GUI, "option Hash takes a number of MiB, not: %s\n", value.c_str());
  else if (name == MULTIPV_OPTION)
    SetAnalysisLines(value);
  else if (name == LIMIT_STRENGTH_OPTION)
    SetFlag(limit_strength, ParseLeadingInt(value.c_str()) ? 1 : 0);
  else if (name == ELO_OPTION)
    SetLevelElo(value);
  else
    PrintF(PRINT_NOT_TO_GUI, "unknown option: %s\n", name.c_str());
}

// A table, three commands a row.
// clang-format off
const Command xboard_commands[] = {
    {"xboard", CmdXboard}, {"protover", CmdProtover}, {"accepted", CmdFeatureReply},
    {"rejected", CmdFeatureReply}, {"new", CmdNew}, {"variant", CmdVariant},
    {"quit", CmdQuit}, {"random", CmdIgnored}, {"force", CmdForce},
    {"go", CmdGo}, {"playother", CmdIgnored}, {"white", CmdIgnored},
    {"black", CmdIgnored}, {"level", CmdLevel}, {"st", CmdSt},
    {"sd", CmdSd}, {"time", CmdTime}, {"otim", CmdOtim},
    {"usermove", CmdUsermove}, {"?", CmdAbort}, {"ping", CmdPing},
    {"draw", CmdDraw}, {"result", CmdResult}, {"setboard", CmdSetboard},
    {"hint", CmdHint}, {"bk", CmdBk}, {"undo", CmdUndo},
    {"remove", CmdRemove}, {"hard", CmdHard}, {"easy", CmdEasy},
    {"post", CmdPost}, {"nopost", CmdNopost}, {"analyze", CmdAnalyze},
    {"name", CmdName}, {"rating", CmdRating}, {"ics", CmdIcs},
    {"computer", CmdComputer},
};
// clang-format on

// Commands only a GUI sends: at a terminal they stay unknown words.
const Command gui_commands[] = {
    {"exit", CmdExit},     {".", CmdStatus},        {"memory", CmdMemory},   {"cores", CmdCores},
    {"option", CmdOption}, {"exclude", CmdExclude}, {"include", CmdInclude},
};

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

namespace {

constexpr int ICS_CHECK_MS = 600;

}  // namespace

void IcsIdleCheck() {
  if (Relaxed(ics) && ElapsedSince(Relaxed(last_input_time)) > ICS_IDLE_MS) Print(PRINT_ALL, "tellics gameend\n");
}

void ICSThread() {
  Print(PRINT_NOT_TO_GUI, "creating ICS thread...\n");
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ICS_CHECK_MS));
    IcsIdleCheck();
  }
}
