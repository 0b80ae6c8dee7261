// Playing levels: the caps of each level, interpolated between a few set levels, and the choice of a line.
#include "level.h"

#include <algorithm>
#include <cmath>

#include "iterate.h"
#include "pv.h"
#include "root.h"

std::atomic<int> limit_strength{0};
std::atomic<int> strength_elo{LEVEL_ELO_MAX};

namespace {

// The set levels, weakest first, each measured in matches (see the manual's
// table). Between two of them the node limit goes geometrically, the rest
// linearly. The top is the full search under a node cap its clock seldom
// lets it reach; below it a level searches several lines and may play one
// within its error.
struct LevelPoint {
  int elo;
  double nodes;
  int depth, max_error, least_ms;
};
constexpr LevelPoint level_points[] = {
    {LEVEL_ELO_MIN, 3000, 4, 100, 500}, {1300, 10000, 6, 60, 700},
    {1600, 40000, 8, 35, 900},          {1900, 170000, 11, 18, 1100},
    {2100, 500000, 14, 8, 1300},        {LEVEL_ELO_MAX, 2000000, DEFAULT_MAX_DEPTH, 0, 1500},
};
// Lines searched by a level that may play other than the best: enough to
// choose among, few enough that a depth costs little more than one line's.
constexpr int LEVEL_LINES = 4;

int Between(int low, int high, double t) { return low + static_cast<int>(std::lround((high - low) * t)); }

// splitmix64: one step of the generator.
uint64_t NextRandom(uint64_t* state) {
  uint64_t z = (*state += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

}  // namespace

Level LevelFor(int elo) {
  elo = std::clamp(elo, LEVEL_ELO_MIN, LEVEL_ELO_MAX);
  const LevelPoint* high = level_points + 1;
  while (high->elo < elo) high++;
  const LevelPoint& low = high[-1];
  const double t = static_cast<double>(elo - low.elo) / (high->elo - low.elo);
  const double nodes = low.nodes * std::pow(high->nodes / low.nodes, t);
  const int max_error = Between(low.max_error, high->max_error, t);
  return {elo,
          static_cast<uint64_t>(std::llround(nodes)),
          Between(low.depth, high->depth, t),
          max_error > 0 ? LEVEL_LINES : 1,
          max_error,
          Between(low.least_ms, high->least_ms, t)};
}

uint64_t LevelSeed(uint64_t position_key, int move_index, int elo) {
  uint64_t state = position_key ^ (static_cast<uint64_t>(move_index) << 32) ^ static_cast<uint64_t>(elo);
  return NextRandom(&state);
}

int ChooseLine(const RootLines& lines, int max_error, uint64_t* seed) {
  if (lines.count <= 0) return 0;
  // A line's weight is the square of what is left of the error once its own
  // loss is taken: the best weighs most, one at the edge of the error least.
  const int best = lines.lines[0].moves[0].score;
  uint64_t weights[MAX_SEARCH_LINES] = {};
  uint64_t total = 0;
  for (int k = 0; k < lines.count; k++) {
    const int64_t loss = std::max<int64_t>(0, static_cast<int64_t>(best) - lines.lines[k].moves[0].score);
    if (loss > max_error || lines.lines[k].length == 0) continue;
    const uint64_t room = static_cast<uint64_t>(max_error - loss + 1);
    weights[k] = room * room;
    total += weights[k];
  }
  if (total == 0) return 0;
  uint64_t draw = NextRandom(seed) % total;
  for (int k = 0; k < lines.count; k++) {
    if (draw < weights[k]) return k;
    draw -= weights[k];
  }
  return 0;
}

void LimitToLevel(SearchLimits* limits, const Level& level) {
  limits->nodes = limits->nodes ? std::min(limits->nodes, level.nodes) : level.nodes;
  limits->depth = std::min(limits->depth, level.depth);
  limits->lines = level.lines;
}

int TakeLevelChoice(const Position* root, const Level& level, int code) {
  if (last_lines.count == 0) return code;
  uint64_t seed = LevelSeed(root->hash_key, root->move_index, level.elo);
  const int k = ChooseLine(last_lines, level.max_error, &seed);
  if (k == 0) return code;
  last_pv = last_lines.lines[k];
  shown_line = last_pv;
  SetFlag(root_best_move, last_pv.moves[0].move);
  return GetSearchResult(root, last_pv.moves[0].move);
}
