// Definitions of the global game state shared across the engine.
#include "globals.h"

#include <new>
#include <system_error>
#include <thread>

// Provides the storage and starting values of the state the engine's threads share, next to the
// thread_local arrays of which each thread gets its own zeroed copy. MachineCores is the one
// function, bounding the thread count a search may use.
Position gp;
thread_local constinit Move move_stack[MOVE_STACK_SIZE + MOVE_STACK_SLACK] = {};
// Null in each new thread until that thread points mptr[0] at its own move_stack.
thread_local constinit Move* mptr[MAX_PLY] = {};
thread_local constinit UndoRecord undo[UNDO_SIZE] = {};
UndoRecord* game_undo = nullptr;
thread_local constinit int32_t history[64][64] = {};

std::atomic<int> xboard{0};
std::atomic<int> pondering_ok{0};
std::atomic<int> abort_search{0};
std::atomic<int> analysis_mode{0};
std::atomic<int> game_over{0};
std::atomic<int> force_mode{0};
std::atomic<int> predicted_move{0};
std::atomic<int> last_input_time{0};
std::atomic<int> ics{0};
std::atomic<int> book_ok{1};
std::atomic<int> max_depth{DEFAULT_MAX_DEPTH};
std::atomic<int> opponent_is_computer{0};
std::atomic<int> analyze_mode{0};
std::atomic<int> post_thinking{1};
std::atomic<int> uci_mode{0};
std::atomic<int> search_requests{0};
std::atomic<int> game_epoch{0};

// Constant-initialised: one post of start_search_sem starts one search.
std::counting_semaphore<> parse_cmd_sem{1};
std::counting_semaphore<> parse_move_sem{1};
std::counting_semaphore<> start_search_sem{0};

FILE* log_file = nullptr;
FILE* book_file = nullptr;

Line last_pv;
thread_local constinit Line* pv_line = &last_pv;
std::atomic<int> search_threads{1};
std::atomic<int> quiet_search{0};

int MachineCores() {
  const unsigned n = std::thread::hardware_concurrency();
  if (n < 1) return 1;
  return n < static_cast<unsigned>(MAX_THREADS) ? static_cast<int>(n) : MAX_THREADS;
}
// The standard library says that a thread cannot start only by throwing
// (std::system_error, or std::bad_alloc for the record it hands the
// thread): this is the one place that catches, and it turns the throw into
// a result.
bool StartThread(void (*body)(int), int arg) {
  try {
    std::thread(body, arg).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

thread_local constinit int helper_index = 0;
std::atomic<int> helpers_stop{0};
thread_local constinit int32_t in_check[MAX_PLY] = {};
