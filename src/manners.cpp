// The draw and resign decisions on the scores the engine searched for its own moves in a game.
#include "manners.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <string>

#include "globals.h"
#include "utils.h"

namespace {

bool Level(const OwnMove& m) { return std::abs(m.score) <= DRAW_LEVEL_SCORE; }

}  // namespace

int PliesBeforeSetUp(const char* counters, int side) {
  const std::vector<std::string> words = SplitWords(counters);
  const int number = words.size() >= 2 ? ParseLeadingInt(words[1].c_str()) : 1;
  // Clamping before the subtraction keeps a zero, negative or huge number in range: "0 40" gives
  // 39 moves, so 78 plies with White to move and 79 with Black.
  const int moves_before = std::clamp(number, 1, MAX_MOVE_NUMBER) - 1;
  return 2 * moves_before + (side == BLACK ? 1 : 0);
}

bool DeadLevel(const std::vector<OwnMove>& moves, int plies_played) {
  if (plies_played / 2 < DRAW_MIN_MOVES) return false;
  // Taking the larger minimum also keeps end() - DRAW_LEVEL_SEARCHES below inside the vector.
  if (static_cast<int>(moves.size()) < std::max(DRAW_MIN_SEARCHES, DRAW_LEVEL_SEARCHES)) return false;
  return std::all_of(moves.end() - DRAW_LEVEL_SEARCHES, moves.end(), Level);
}

bool DrawOfferDue(const std::vector<OwnMove>& moves, int plies_played) {
  if (!DeadLevel(moves, plies_played)) return false;
  const auto last = moves.end() - 1;
  // The window holds up to nine entries before the last, stopping at begin() in a shorter record.
  // The last is left out, since its own offer is what is being decided.
  const auto since = last - std::min<std::ptrdiff_t>(DRAW_OFFER_EVERY - 1, last - moves.begin());
  return std::none_of(since, last, [](const OwnMove& m) { return m.offered; });
}

bool Hopeless(const std::vector<OwnMove>& moves, int threshold) {
  if (static_cast<int>(moves.size()) < RESIGN_SEARCHES) return false;
  // The comparison is strict: at a threshold of 800, a score of -800 does not count and -801 does.
  return std::all_of(moves.end() - RESIGN_SEARCHES, moves.end(),
                     [threshold](const OwnMove& m) { return m.score < -threshold; });
}

void DropTakenBack(GameRecord* record, int move_index) {
  std::erase_if(record->moves, [move_index](const OwnMove& m) { return m.ply >= move_index; });
}

int ResignThreshold(int value) { return std::clamp(value, RESIGN_THRESHOLD_MIN, RESIGN_THRESHOLD_MAX); }
