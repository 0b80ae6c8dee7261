// Parallel-search scaling: the bench positions at 1, 2, 4 and 8 threads, to a fixed depth and for a fixed time each.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "suites.h"

namespace {

constexpr int THREAD_COUNTS[] = {1, 2, 4, 8};
constexpr int DEFAULT_DEPTH = 10;
constexpr int DEFAULT_MOVE_MS = 1000;
// What the shell waits after each timed search before the next position, so
// that the search has answered.
constexpr int ANSWER_SLACK_MS = 300;

struct Result {
  unsigned long long nodes, ms, nps;
};

// Runs a shell command in a directory of its own and hands each output line to read.
template <class Read>
bool RunEngine(const std::string& command, Read read) {
  const std::string cmd = "cd \"${TMPDIR:-/tmp}\" && " + command + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return false;
  char line[1024];
  while (std::fgets(line, sizeof line, p)) read(line);
  return pclose(p) == 0;
}

// "vantrel threads=N bench=DEPTH": its bench line.
bool ToDepth(int threads, int depth, Result* r) {
  bool found = false;
  const std::string cmd =
      std::string(VANTREL_BIN) + " threads=" + std::to_string(threads) + " bench=" + std::to_string(depth);
  bool ok = RunEngine(cmd, [&](const char* line) {
    if (std::sscanf(line, "bench: %llu nodes %llu ms %llu nps", &r->nodes, &r->ms, &r->nps) == 3) found = true;
  });
  return ok && found;
}

// Every bench position searched by a UCI go movetime; the nodes and time of
// the last info line before each bestmove, summed.
bool ForTime(int threads, int move_ms, Result* r) {
  std::string script = "{ echo uci; echo isready; sleep 0.2;";
  for (int i = 0; const char* fen = BenchPosition(i); i++)
    script += " echo ucinewgame; echo 'position fen " + std::string(fen) + "'; echo 'go movetime " +
              std::to_string(move_ms) + "'; sleep " + std::to_string((move_ms + ANSWER_SLACK_MS) / 1000.0) + ";";
  script += " echo quit; } | " + std::string(VANTREL_BIN) + " threads=" + std::to_string(threads);
  unsigned long long nodes = 0, ms = 0;
  int searches = 0;
  *r = Result{};
  bool ok = RunEngine(script, [&](const char* line) {
    const char* n = std::strstr(line, " nodes ");
    const char* t = std::strstr(line, " time ");
    if (!std::strncmp(line, "info depth", 10) && n && t) {
      nodes = std::strtoull(n + 7, nullptr, 10);
      ms = std::strtoull(t + 6, nullptr, 10);
    } else if (!std::strncmp(line, "bestmove", 8)) {
      r->nodes += nodes;
      r->ms += ms;
      nodes = ms = 0;
      searches++;
    }
  });
  r->nps = r->ms ? r->nodes * 1000 / r->ms : 0;
  return ok && searches > 0;
}

double Ratio(unsigned long long a, unsigned long long b) { return b ? static_cast<double>(a) / b : 0.0; }

}  // namespace

int main(int argc, char** argv) {
  const int depth = argc > 1 ? std::atoi(argv[1]) : DEFAULT_DEPTH;
  const int move_ms = argc > 2 ? std::atoi(argv[2]) : DEFAULT_MOVE_MS;
  const unsigned cores = std::thread::hardware_concurrency();
  std::printf("bench positions to depth %d, then %d ms each; %u processors\n", depth, move_ms, cores);
  Result one{}, one_timed{};
  for (int n : THREAD_COUNTS) {
    if (static_cast<unsigned>(n) > cores) {
      std::printf("threads %d: skipped, more than the processors\n", n);
      continue;
    }
    Result r{}, t{};
    if (!ToDepth(n, depth, &r) || !ForTime(n, move_ms, &t)) {
      std::printf("threads %d: the engine gave no result\n", n);
      return 1;
    }
    if (n == 1) one = r, one_timed = t;
    std::printf("threads %d: to depth %llu nodes %llu ms, time to depth x%.2f; timed %llu nps, nps x%.2f\n", n, r.nodes,
                r.ms, Ratio(one.ms, r.ms), t.nps, Ratio(t.nps, one_timed.nps));
  }
  return 0;
}
