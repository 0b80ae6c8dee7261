// Evaluation speed on one thread: full evaluations per second over a fixed set of middlegame positions.
#include <chrono>
#include <cstdio>

#include "eval.h"
#include "init.h"
#include "position.h"

namespace {

const char* const kMiddlegames[] = {
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P3/2NP1N2/PPP1QPPP/R4RK1 w - - 0 10",
    "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 1",
    "r2q1rk1/pp1nbppp/2p1pn2/3p4/2PP1B2/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 1",
    "r1bqk2r/pp2bppp/2nppn2/8/3NP3/2N1B3/PPP1BPPP/R2QK2R b KQkq - 0 1",
    "2rq1rk1/pb2bppp/1pn1pn2/2pp4/3P4/1PNBPN2/PB3PPP/2RQ1RK1 w - - 0 1",
    "r3r1k1/pp1q1ppp/2nb1n2/3p4/3P4/2NB1N2/PP1Q1PPP/R3R1K1 b - - 0 1",
    "rnbqkb1r/pp3ppp/4pn2/2pp4/2PP4/4PN2/PP3PPP/RNBQKB1R w KQkq - 0 1",
};
constexpr int kCount = sizeof kMiddlegames / sizeof kMiddlegames[0];
// Passes of kRounds sweeps each; the fastest pass is the figure, as other work
// on the machine only ever slows a pass down.
constexpr int kRounds = 100000;
constexpr int kPasses = 30;

}  // namespace

int main() {
  InitBoardTables();
  Position positions[kCount];
  for (int i = 0; i < kCount; i++) SetPosition(&positions[i], kMiddlegames[i]);
  long long checksum = 0;
  double best = 1e30, total = 0;
  for (int pass = 0; pass < kPasses; pass++) {
    auto start = std::chrono::steady_clock::now();
    for (int round = 0; round < kRounds; round++)
      for (Position& pos : positions) checksum += Eval(&pos, -INFINITE_SCORE, INFINITE_SCORE);
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    best = s < best ? s : best;
    total += s;
  }
  double evals = static_cast<double>(kRounds) * kCount;
  std::printf(
      "eval: %d middlegame positions, %d passes of %.0f evaluations: best %.1f M evals/s, mean %.1f M evals/s "
      "(checksum %lld)\n",
      kCount, kPasses, evals, evals / best / 1e6, evals * kPasses / total / 1e6, checksum);
  return 0;
}
