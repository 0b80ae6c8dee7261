// Book-building speed on one thread: games and positions per second over the PGN files of the data directory.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "book.h"
#include "init.h"

namespace {

// Builds per file, of which only the fastest is reported, so the bench's running time grows in
// step with this.
constexpr int ROUNDS = 5;

// Paths are made absolute because main changes to a scratch directory before any build opens them.
// A directory that cannot be opened gives an empty list through ec instead of an exception, and
// the sort removes the unspecified directory order.
std::vector<std::string> PgnFiles(const std::string& dir) {
  std::vector<std::string> files;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
    if (entry.path().extension() == ".pgn") files.push_back(std::filesystem::absolute(entry.path()).string());
  std::sort(files.begin(), files.end());
  return files;
}

struct Run {
  double seconds;
  long long games, positions;
};

// One build of file, the job's own messages sent to /dev/null; games is
// negative when the build failed.
Run BuildOnce(const std::string& file) {
  // Text still buffered here belongs to the real output and must leave before the stream is
  // redirected.
  std::fflush(stdout);
  int saved = dup(1);
  FILE* sink = std::freopen("/dev/null", "w", stdout);
  auto start = std::chrono::steady_clock::now();
  int failed = ProcessPGN(file.c_str());
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::fflush(stdout);
  // The flush above sends the job's leftover text to the sink; only then does descriptor 1 go back
  // to the saved output.
  if (sink) dup2(saved, 1);
  close(saved);
  return {seconds, failed ? -1 : pgn_totals.games, pgn_totals.positions};
}

// The fastest of ROUNDS builds of file.
Run BestBuild(const std::string& file) {
  // The first build counts as a round, hence the loop from 1; if it fails, no further round runs.
  Run best = BuildOnce(file);
  for (int round = 1; round < ROUNDS && best.games >= 0; round++) {
    Run run = BuildOnce(file);
    if (run.seconds < best.seconds) best = run;
  }
  return best;
}

}  // namespace

int main() {
  std::string dir = std::string(VANTREL_DATA_DIR) + "/pgn";
  std::vector<std::string> files = PgnFiles(dir);
  if (files.empty()) {
    std::printf("book bench skipped: no PGN files in %s\n", dir.c_str());
    return 0;
  }
  char scratch[] = "/tmp/vantrel-book-bench-XXXXXX";
  if (!mkdtemp(scratch) || chdir(scratch)) {
    std::printf("book bench: no scratch directory\n");
    return 1;
  }
  InitBoardTables();
  mptr[0] = move_stack;
  Run total = {0, 0, 0};
  for (const std::string& f : files) {
    Run best = BestBuild(f);
    if (best.games < 0) {
      std::printf("book bench: the build of %s failed\n", f.c_str());
      return 1;
    }
    std::printf("book build: %s: %lld games, %lld positions in %.4f s\n", std::filesystem::path(f).filename().c_str(),
                best.games, best.positions, best.seconds);
    // Sums the best times, not the time the whole bench took.
    total = {total.seconds + best.seconds, total.games + best.games, total.positions + best.positions};
  }
  // rmdir removes only an empty directory, so the book goes first, and the process steps out of
  // the directory before deleting it.
  std::remove("book.dat");
  if (chdir("/") == 0) rmdir(scratch);
  std::printf("book build: %zu files, %lld games, %lld positions in %.3f s (best of %d per file)\n", files.size(),
              total.games, total.positions, total.seconds, ROUNDS);
  // Rates come from the sums, so slow files weigh more: 100 games in 1 s and 100 in 3 s give 50
  // games/s.
  std::printf("book build: %.0f games/s, %.0f positions/s\n", total.games / total.seconds,
              total.positions / total.seconds);
  return 0;
}
