// The search thread: woken by a start signal, it searches a copy of the game position, plays its move and ponders.
#include "think.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "apply.h"
#include "game.h"
#include "globals.h"
#include "iterate.h"
#include "next.h"
#include "notation.h"
#include "output.h"
#include "pv.h"
#include "root.h"
#include "time.h"

std::atomic<int> expected_reply{0};
UciGo uci_go = {};
std::atomic<int> move_overhead{DEFAULT_MOVE_OVERHEAD};
std::atomic<int> uci_searching{0};
std::atomic<int> uci_stop{0};
std::atomic<int> move_now{0};

namespace {

constexpr int ICS_CHECK_MS = 600;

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

// The reply the line of the search of root expects to its first move: the
// line's second move, of the line as the GUI was shown it (whole, so also
// when the search's own line ends after its first move) or, at the console,
// as the search left it; 0 when there is none.
int ExpectedReply(const Position* root) {
  const int depth = last_search_stats.iteration_depth, score = last_pv.moves[0].score;
  const Line line = ShowsWholeLines() ? GuiLine(root, &last_pv, depth, score) : last_pv;
  if (line.length < 2) return 0;
  Position after = *root;
  ApplyMove(&after, &line.moves[0]);
  return GoodMove(&after, &line.moves[1]) ? line.moves[1].move : 0;
}

// Plays the move of the search of root on gp and announces it and the
// result; returns the reply to ponder on, or 0. The caller holds parse_move_sem.
int PlayBestMove(const Position* root, int code) {
  SetFlag(predicted_move, 0);
  int ponder = 0;
  if (last_pv.length > 0 && last_pv.moves[0].move) {
    Move best = last_pv.moves[0];
    char text[16];
    BufferMoveText(text, best.move, &gp);
    PlayOnGame(&best);
    const int reply = code == RESULT_NONE ? ExpectedReply(root) : 0;
    SetFlag(expected_reply, reply);
    if (reply && Relaxed(pondering_ok)) ponder = reply;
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

// Takes one of the searches asked for, if any stands.
bool TakeRequest() {
  int n = Relaxed(search_requests);
  while (n > 0 && !search_requests.compare_exchange_weak(n, n - 1, std::memory_order_relaxed)) {
  }
  return n > 0;
}

Position search_position;
int search_epoch = 0;
// The search just started is to move at once: ? came before it started.
bool search_moves_now = false;

// Copies the game for a search asked for and not called off; false when none stands.
bool StartSearch() {
  parse_move_sem.acquire();
  const bool wanted = TakeRequest();
  if (wanted) {
    search_epoch = Relaxed(game_epoch);
    search_position = gp;
    CopyRecentRecords(undo, game_undo, gp.move_index);
    SetFlag(abort_search, 0);
    search_moves_now = Relaxed(move_now) != 0;
    SetFlag(move_now, 0);
    ponder_move_text[0] = '\0';
  }
  parse_move_sem.release();
  // CmdGo waits until its search has the position.
  if (wanted) AnnounceChange();
  return wanted;
}

// The GUI's analysis: the search runs until it is stopped (or finds a mate,
// or reaches the depth limit); nothing is played.
void Analyse() {
  SearchLimits limits;
  limits.depth = Relaxed(max_depth);
  Iterate(&search_position, limits);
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
  if (Relaxed(game_epoch) != search_epoch) {
    Print(PRINT_NOT_TO_GUI, "the search was called off, its move is not played\n");
    return false;
  }
  return true;
}

// Begins pondering on the reply; the caller holds parse_move_sem.
void StartPondering(int reply) {
  search_position = gp;
  Move m = {reply, 0};
  BufferMoveText(ponder_move_text, reply, &search_position);
  ApplyMove(&search_position, &m);
  SetFlag(abort_search, 0);
  SetFlag(analysis_mode, 1);
}

// The engine's move: search, play, and ponder on the reply for as long as
// the game goes on and the reply comes.
void PlayGame() {
  SearchLimits limits;
  limits.depth = Relaxed(max_depth);
  limits.use_clock = 1;
  limits.budget = SetSearchTimes();
  // As with no time left: the search stops at its first look at the clock.
  if (search_moves_now) limits.budget = {0, 0};
  for (;;) {
    if (Relaxed(analysis_mode)) {
      char coord[8];
      BufferMoveCoord(coord, Relaxed(predicted_move));
      PrintF(PRINT_NOT_TO_GUI, "=== ANALYZING %s ===\n", coord);
    }
    int code = Iterate(&search_position, limits);
    parse_move_sem.acquire();
    if (!ShallPlay()) {
      parse_move_sem.release();
      return;
    }
    int ponder = PlayBestMove(&search_position, code);
    if (ponder) StartPondering(ponder);
    parse_move_sem.release();
    if (!ponder) return;
    // The ponder search's budgets come with the ponder hit.
    limits.budget_at_ponder_hit = 1;
  }
}

// "bestmove M [ponder P]" for the search just ended; 0000 when there is no move.
void PrintBestMove(int code) {
  const int best = last_pv.length > 0 ? last_pv.moves[0].move : 0;
  char text[6], reply[6];
  if (!best) {
    if (code == RESULT_CHECKMATE) Print(PRINT_UCI, "info depth 0 score mate 0\n");
    if (code == RESULT_STALEMATE) Print(PRINT_UCI, "info depth 0 score cp 0\n");
    Print(PRINT_UCI, "bestmove 0000\n");
    return;
  }
  BufferMoveUci(text, best);
  if (const int expected = ExpectedReply(&search_position)) {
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

// One UCI go: search, wait for stop or ponderhit where the GUI must send
// one, and report exactly one bestmove. Nothing is played on the game.
void UciSearch() {
  // uci_go was written before the request this search took under
  // parse_move_sem; the next go writes it only once parse_cmd_sem is back.
  const UciGo g = uci_go;
  SearchLimits limits;
  limits.depth = UciDepth(g);
  limits.nodes = UciNodeLimit(g);
  limits.use_clock = 1;
  limits.root_moves = g.searchmoves;
  if (g.ponder)
    limits.budget_at_ponder_hit = 1;
  else if (!g.infinite)
    limits.budget = SetUciSearchTimes();
  // A stop sent before the search took its position was cleared with it.
  if (Relaxed(uci_stop)) SetFlag(abort_search, 1);
  const int code = Iterate(&search_position, limits);
  PrintLastUciInfo(&search_position, &last_search_stats);
  // A ponder or infinite search reports only once stop or ponderhit let it.
  WaitForChange([] { return !(Relaxed(analysis_mode) || Relaxed(analyze_mode)) || Relaxed(uci_stop); });
  SetFlag(analysis_mode, 0);
  SetFlag(analyze_mode, 0);
  // Idle before the GUI can read the bestmove, so that the command it sends
  // on reading it (isready after a Hash asked for meanwhile) finds the search
  // over; the rest changes hands by parse_cmd_sem, held until this returns.
  SetFlag(uci_searching, 0);
  AnnounceChange();
  PrintBestMove(code);
}

}  // namespace

ClockBudget SetUciSearchTimes() {
  const UciGo& g = uci_go;
  const bool white = g.player == WHITE;
  return SetUciBudget({g.movetime, white ? g.wtime : g.btime, white ? g.winc : g.binc, g.movestogo, Relaxed(move_overhead)});
}

namespace {

std::mutex change_mutex;
std::condition_variable change_seen;

}  // namespace

void AnnounceChange() {
  // Taking the lock orders the change before a waiter's next look at it:
  // a waiter that looked before is waiting by now, and is woken.
  { std::lock_guard<std::mutex> lock(change_mutex); }
  change_seen.notify_all();
}

void WaitForChange(bool (*done)()) {
  std::unique_lock<std::mutex> lock(change_mutex);
  change_seen.wait(lock, done);
}

void RequestSearch() {
  search_requests.fetch_add(1, std::memory_order_relaxed);
  start_search_sem.release();
}

void CancelSearches() {
  game_epoch.fetch_add(1, std::memory_order_relaxed);
  SetFlag(search_requests, 0);
  SetFlag(move_now, 0);
  SetFlag(predicted_move, 0);
  SetFlag(expected_reply, 0);
  SetFlag(abort_search, 1);
}

void MoveNow() {
  parse_move_sem.acquire();
  if (Relaxed(search_requests)) SetFlag(move_now, 1);
  SetFlag(abort_search, 1);
  parse_move_sem.release();
}

void CallOffSearches() {
  parse_move_sem.acquire();
  CancelSearches();
  parse_move_sem.release();
}

void Think() {
  mptr[0] = move_stack;
  for (;;) {
    start_search_sem.acquire();
    parse_cmd_sem.acquire();
    if (StartSearch()) {
      if (Relaxed(uci_mode))
        UciSearch();
      else if (Relaxed(analyze_mode))
        Analyse();
      else
        PlayGame();
    }
    parse_cmd_sem.release();
  }
}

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
