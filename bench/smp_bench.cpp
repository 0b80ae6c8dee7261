// Parallel-search scaling: the bench positions at 1, 2, 4 and 8 threads, nodes per second and time to depth.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

constexpr int THREAD_COUNTS[] = {1, 2, 4, 8};
constexpr int DEFAULT_DEPTH = 10;

struct Result {
  unsigned long long nodes, ms, nps;
};

// Runs "vantrel threads=N bench=DEPTH" in a directory of its own and reads its bench line.
bool Run(int threads, int depth, Result* r) {
  const std::string cmd = "cd \"${TMPDIR:-/tmp}\" && " + std::string(VANTREL_BIN) + " threads=" + std::to_string(threads) +
                          " bench=" + std::to_string(depth) + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return false;
  char line[512];
  bool found = false;
  while (std::fgets(line, sizeof line, p))
    if (std::sscanf(line, "bench: %llu nodes %llu ms %llu nps", &r->nodes, &r->ms, &r->nps) == 3) found = true;
  return pclose(p) == 0 && found;
}

}  // namespace

int main(int argc, char** argv) {
  const int depth = argc > 1 ? std::atoi(argv[1]) : DEFAULT_DEPTH;
  const unsigned cores = std::thread::hardware_concurrency();
  std::printf("bench positions to depth %d, %u processors\n", depth, cores);
  Result one{};
  for (int n : THREAD_COUNTS) {
    if (static_cast<unsigned>(n) > cores) {
      std::printf("threads %d: skipped, more than the processors\n", n);
      continue;
    }
    Result r{};
    if (!Run(n, depth, &r)) {
      std::printf("threads %d: the engine gave no bench line\n", n);
      return 1;
    }
    if (n == 1) one = r;
    std::printf("threads %d: %llu nodes %llu ms %llu nps, nps x%.2f, time to depth x%.2f\n", n, r.nodes, r.ms, r.nps,
                one.nps ? static_cast<double>(r.nps) / one.nps : 0.0,
                r.ms ? static_cast<double>(one.ms) / r.ms : 0.0);
  }
  return 0;
}
