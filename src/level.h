// Playing levels: the search's caps for an Elo setting, and the choice among the best lines that a weaker player makes.
#pragma once

#include <atomic>
#include <cstdint>

#include "globals.h"

// The settings a GUI gives: UCI_LimitStrength and UCI_Elo.
constexpr int LEVEL_ELO_MIN = 1000;
// The most UCI_Elo takes, and its default: the full search under a node cap
// that a game's clock seldom lets it reach, which measures close to full
// strength.
constexpr int LEVEL_ELO_MAX = 2250;
// The settings as the front ends set them (the command thread) and their
// jobs read them as a search starts.
extern std::atomic<int> limit_strength;
extern std::atomic<int> strength_elo;

// What a search at one level may do: its node and depth limits, the lines it
// searches, the most a chosen line may score below the best, and the least
// time it takes over a move; and the setting it is for.
struct Level {
  int elo;
  uint64_t nodes;
  int depth;
  int lines;
  int max_error;  // centipawns
  int least_ms;
};

// The caps for elo, held to [LEVEL_ELO_MIN, LEVEL_ELO_MAX]: nodes and depth
// fall as the level falls, the error grows.
Level LevelFor(int elo);

// The seed of a level's choice in one position of a game: the same game
// gives the same choices.
uint64_t LevelSeed(uint64_t position_key, int move_index, int elo);

// The line of lines to play: one scoring at most max_error below the best
// (line 0), drawn at random from *seed (which it advances), the better ones
// the likelier; 0 when there are no lines.
int ChooseLine(const RootLines& lines, int max_error, uint64_t* seed);

// A level's caps on a search's limits: the least of each node and depth
// limit, and the level's lines.
struct SearchLimits;
void LimitToLevel(SearchLimits* limits, const Level& level);

// Once a limited search of root has ended: its move becomes the line the
// level chooses among the last iteration's (last_pv, and the line shown),
// and the result code of that move is returned (code itself while the search
// left no lines: a book move, a move unsearched, a game that was over).
int TakeLevelChoice(const Position* root, const Level& level, int code);
