// The search thread: woken by a start signal, it copies the game position and runs the front end's job on it; and the hand-offs.
#include "think.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "apply.h"
#include "globals.h"
#include "iterate.h"
#include "next.h"
#include "pv.h"
#include "time.h"

std::atomic<int> expected_reply{0};
std::atomic<int> search_busy{0};

namespace {

// Set by MoveNow for the search asked for; taken when it starts.
std::atomic<int> move_now{0};
// Set by MoveNow and by a call-off, cleared as a search starts: a limited
// engine waiting out its least time moves at once. Apart from abort_search,
// which the search's own limits also raise.
std::atomic<int> stop_waiting{0};
// The job of the searches asked for; written with the request under parse_move_sem.
std::atomic<SearchJob> search_job{nullptr};

// Takes one of the searches asked for, if any stands.
bool TakeRequest() {
  int n = Relaxed(search_requests);
  while (n > 0 && !search_requests.compare_exchange_weak(n, n - 1, std::memory_order_relaxed)) {
  }
  return n > 0;
}

Position search_position;
int search_epoch = 0;

// Copies the game for a search asked for and not called off; false when
// none stands. *job and *moves_now get the request's job and whether ? came
// before it.
bool StartSearch(SearchJob* job, bool* moves_now) {
  parse_move_sem.acquire();
  const bool wanted = TakeRequest();
  if (wanted) {
    search_epoch = Relaxed(game_epoch);
    search_position = gp;
    CopyRecentRecords(undo, game_undo, gp.move_index);
    SetFlag(abort_search, 0);
    SetFlag(stop_waiting, 0);
    *moves_now = Relaxed(move_now) != 0;
    SetFlag(move_now, 0);
    *job = search_job.load(std::memory_order_relaxed);
  }
  parse_move_sem.release();
  // A UCI go waits until its search has the position.
  if (wanted) AnnounceChange();
  return wanted;
}

std::mutex change_mutex;
std::condition_variable change_seen;

void SetBusy(int busy) {
  SetFlag(search_busy, busy);
  AnnounceChange();
}

}  // namespace

int ExpectedReply(const Position* root) {
  const int depth = last_search_stats.iteration_depth, score = last_pv.moves[0].score;
  const Line line = ShowsWholeLines() ? GuiLine(root, &last_pv, depth, score) : last_pv;
  if (line.length < 2) return 0;
  Position after = *root;
  ApplyMove(&after, &line.moves[0]);
  return GoodMove(&after, &line.moves[1]) ? line.moves[1].move : 0;
}

bool SearchCalledOff() { return Relaxed(game_epoch) != search_epoch; }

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

void WaitAtLeast(int start_ms, int least_ms) {
  // One millisecond more: start_ms and the clock now are whole milliseconds,
  // which may make the time passed look up to one longer than it is.
  const int left = least_ms - ElapsedSince(start_ms) + 1;
  if (left <= 1) return;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(left);
  std::unique_lock<std::mutex> lock(change_mutex);
  change_seen.wait_until(lock, until, [] { return Relaxed(stop_waiting) != 0; });
}

void RequestSearch(SearchJob job) {
  search_job.store(job, std::memory_order_relaxed);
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
  // A limited engine waiting out its least time stops waiting.
  SetFlag(stop_waiting, 1);
  AnnounceChange();
}

void MoveNow() {
  parse_move_sem.acquire();
  if (Relaxed(search_requests)) SetFlag(move_now, 1);
  SetFlag(abort_search, 1);
  SetFlag(stop_waiting, 1);
  parse_move_sem.release();
  AnnounceChange();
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
    SetBusy(1);
    SearchJob job = nullptr;
    bool moves_now = false;
    if (StartSearch(&job, &moves_now) && job) job(&search_position, moves_now);
    parse_cmd_sem.release();
    SetBusy(0);
  }
}
