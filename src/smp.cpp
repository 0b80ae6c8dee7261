// Helper threads of a parallel search: each searches a copy of the root, the tables shared, until the main search stops.
#include "smp.h"

#include <algorithm>
#include <cstring>
#include <semaphore>

#include "next.h"
#include "output.h"
#include "pv.h"
#include "root.h"
#include "time.h"

namespace {

// What every helper copies when it is woken: written only while all of
// them are idle, and published by their wake-up semaphores.
struct RootShare {
  Position pos;
  UndoRecord undo[UNDO_SIZE];
  Move moves[MAX_GEN_MOVES];
  int count;
  int in_check;
  Line line;
  int depth_limit;  // the deepest iteration of the search
};
RootShare share;

struct Helper {
  std::binary_semaphore go{0};
  // Of its last search, handed back by helpers_done: the counters, and the
  // line and depth of the last iteration it completed (0: none).
  SearchStats stats;
  Line line;
  int depth;
};
Helper helpers[MAX_THREADS];
std::counting_semaphore<> helpers_done{0};
// Owned by the thread that runs the search, as the search state is.
int helpers_started = 0;
int helpers_running = 0;
// The helpers of the last search, stopped: their lines stay until the next.
int helpers_searched = 0;

void HelperSearch(int i) {
  Position pos = share.pos;
  CopyRecentRecords(undo, share.undo, pos.move_index);
  std::copy(share.moves, share.moves + share.count, move_stack);
  mptr[1] = mptr[0] + share.count;
  in_check[0] = share.in_check;
  *pv_line = share.line;
  shown_line.length = 0;
  ClearMoveOrdering();
  SearchStats stats{};
  stats.start_time = MilliTimer();
  helpers[i].depth = 0;
  const int depth_limit = share.depth_limit;
  for (int depth = 1; depth <= depth_limit && !SearchStopped(); depth++) {
    if (HelperSkipsDepth(i, depth, depth_limit)) continue;
    SearchDepth(&pos, &stats, depth);
    if (SearchStopped()) break;
    helpers[i].depth = depth;
    // Made whole here, where the entries it was cut short by are freshest.
    helpers[i].line = ShowsWholeLines() ? GuiLine(&pos, pv_line, depth, pv_line->moves[0].score) : *pv_line;
  }
  helper_nodes[i].store(stats.nodes + stats.qnodes, std::memory_order_relaxed);
  helpers[i].stats = stats;
}

void HelperThread(int i) {
  helper_index = i;
  mptr[0] = move_stack;
  Line line{};
  pv_line = &line;
  for (;;) {
    helpers[i].go.acquire();
    HelperSearch(i);
    helpers_done.release();
  }
}

// Helpers that could not be started (a process or memory limit) are asked
// for again at every search; the shortfall is said once for each count
// asked for and had.
int reported_asked = 0, reported_had = 0;
void ReportMissingHelpers(int asked) {
  if (asked == reported_asked && helpers_started == reported_had) return;
  reported_asked = asked;
  reported_had = helpers_started;
  NoticeF("the search uses %d of the %d threads asked for: the system starts no more threads\n", helpers_started + 1,
          asked + 1);
}

void AddCounts(SearchStats* to, const SearchStats& from) {
  to->nodes += from.nodes;
  to->qnodes += from.qnodes;
  to->hash_probes += from.hash_probes;
  to->hash_hits += from.hash_hits;
  to->hash_fail_highs += from.hash_fail_highs;
  to->hash_fail_lows += from.hash_fail_lows;
  to->hash_exact += from.hash_exact;
  to->fail_highs += from.fail_highs;
  to->fail_highs_first += from.fail_highs_first;
  to->qsearch_prunes += from.qsearch_prunes;
  to->pp_extensions += from.pp_extensions;
  to->recapture_extensions += from.recapture_extensions;
  to->one_reply_extensions += from.one_reply_extensions;
  to->check_extensions += from.check_extensions;
}

}  // namespace

// Helpers search their depths in blocks: helper i takes `size` depths and
// skips as many, starting at its phase, with sizes 1, 2, 3, 4 for groups of
// 2, 4, 6, 8 helpers. So they spread over the depths around the main
// search's instead of all searching the same one in step with it. The last
// depth is nobody's to skip: a helper that skipped it would stop there and
// leave the main search alone for its longest iteration.
constexpr int SKIP_PATTERN_HELPERS = 20;
bool HelperSkipsDepth(int i, int depth, int depth_limit) {
  if (depth >= depth_limit) return false;
  int k = (i - 1) % SKIP_PATTERN_HELPERS, size = 1;
  while (k >= 2 * size) {
    k -= 2 * size;
    size++;
  }
  return (depth + k) / size % 2 != 0;
}

void StartHelpers(const Position* pos, int depth_limit) {
  // The lines of the last search's helpers belong to another root.
  helpers_searched = 0;
  int n = std::min(Relaxed(search_threads), MAX_THREADS) - 1;
  if (n <= 0) return;
  share.pos = *pos;
  CopyRecentRecords(share.undo, undo, pos->move_index);
  share.count = static_cast<int>(std::min<ptrdiff_t>(mptr[1] - mptr[0], MAX_GEN_MOVES));
  std::copy(mptr[0], mptr[0] + share.count, share.moves);
  share.in_check = in_check[0];
  share.line = *pv_line;
  share.depth_limit = depth_limit;
  SetFlag(helpers_stop, 0);
  while (helpers_started < n && StartThread(HelperThread, helpers_started + 1)) helpers_started++;
  if (helpers_started < n) {
    ReportMissingHelpers(n);
    n = helpers_started;
  }
  for (int i = 1; i <= n; i++) {
    helper_nodes[i].store(0, std::memory_order_relaxed);
    helpers[i].go.release();
  }
  helpers_running = n;
}

void StopHelpers(SearchStats* stats) {
  if (!helpers_running) return;
  SetFlag(helpers_stop, 1);
  for (int i = 1; i <= helpers_running; i++) helpers_done.acquire();
  for (int i = 1; i <= helpers_running; i++) {
    AddCounts(stats, helpers[i].stats);
    // Counted in stats now: the thinking lines after the search add them no more.
    helper_nodes[i].store(0, std::memory_order_relaxed);
  }
  helpers_searched = helpers_running;
  helpers_running = 0;
  SetFlag(helpers_stop, 0);
}

const Line* BetterHelperLine(int depth, int score, int* helper_depth) {
  const Line* best = nullptr;
  for (int i = 1; i <= helpers_searched; i++) {
    const Helper& h = helpers[i];
    if (h.depth <= depth || h.line.length < 1) continue;
    const int s = h.line.moves[0].score;
    if (s <= score) continue;
    if (best && (h.depth < *helper_depth || (h.depth == *helper_depth && s <= best->moves[0].score))) continue;
    best = &h.line;
    *helper_depth = h.depth;
  }
  return best;
}
