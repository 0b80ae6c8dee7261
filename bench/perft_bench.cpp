// Perft speed on one thread: perft 6 of the start position and perft 5 of a middlegame position.
#include <chrono>
#include <cstdio>

#include "init.h"
#include "perft.h"
#include "position.h"

namespace {

void Run(const char* name, const char* fen, int depth) {
  Position pos{};
  SetPosition(&pos, fen);
  auto start = std::chrono::steady_clock::now();
  uint64_t nodes = Perft(&pos, depth, 0);
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%-10s perft %d: %llu nodes in %.3f s, %.1f M nodes/s\n", name, depth,
              static_cast<unsigned long long>(nodes), s, nodes / s / 1e6);
}

}  // namespace

int main() {
  InitBoardTables();
  mptr[0] = move_stack;
  Run("start", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 6);
  Run("kiwipete", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 5);
  return 0;
}
