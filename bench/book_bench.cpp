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

constexpr int ROUNDS = 3;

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

// One build per file, the job's own messages sent to /dev/null.
Run BuildAll(const std::vector<std::string>& files) {
  Run run = {0, 0, 0};
  std::fflush(stdout);
  int saved = dup(1);
  FILE* sink = std::freopen("/dev/null", "w", stdout);
  for (const std::string& f : files) {
    auto start = std::chrono::steady_clock::now();
    int failed = ProcessPGN(f.c_str());
    run.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (failed) run.games = -1000000000;
    run.games += pgn_totals.games;
    run.positions += pgn_totals.positions;
  }
  std::fflush(stdout);
  if (sink) dup2(saved, 1);
  close(saved);
  return run;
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
  Run best = {0, 0, 0};
  for (int round = 0; round < ROUNDS; round++) {
    Run run = BuildAll(files);
    if (run.games < 0) {
      std::printf("book bench: a build failed\n");
      return 1;
    }
    if (round == 0 || run.seconds < best.seconds) best = run;
  }
  std::remove("book.dat");
  if (chdir("/") == 0) rmdir(scratch);
  std::printf("book build: %zu files, %lld games, %lld positions in %.3f s (best of %d)\n", files.size(), best.games,
              best.positions, best.seconds, ROUNDS);
  std::printf("book build: %.0f games/s, %.0f positions/s\n", best.games / best.seconds,
              best.positions / best.seconds);
  return 0;
}
