// A game's manners: the scores the engine searched for its own moves, and the draw and resign decisions made on them.
#pragma once

#include <vector>

// One of the engine's moves in a game, played after a search: the ply it was
// played at (the game's move_index before it), the score of its search from
// the engine's side in centipawns, and whether a draw offer went with it.
struct OwnMove {
  int ply;
  int score;
  int offered;
};

// The game's record: the plies a set-up position stands for (its FEN's move
// number) and the engine's searched moves since the set-up, in order. Book
// moves and single legal replies are played without a search: they are not
// in it.
struct GameRecord {
  int plies_before = 0;
  std::vector<OwnMove> moves;
};

// The dead level rule: the engine has searched at least DRAW_MIN_SEARCHES
// of its moves, the last DRAW_LEVEL_SEARCHES of them all scored within
// DRAW_LEVEL_SCORE of 0, and the game has reached DRAW_MIN_MOVES moves.
constexpr int DRAW_MIN_SEARCHES = 8;
constexpr int DRAW_LEVEL_SEARCHES = 5;
constexpr int DRAW_LEVEL_SCORE = 10;
constexpr int DRAW_MIN_MOVES = 30;
// An offer of the engine's own stands for two of its moves under XBoard: it
// makes the next one only this many of its searched moves later.
constexpr int DRAW_OFFER_EVERY = 10;
// Resigning: the last RESIGN_SEARCHES searched scores all below -threshold.
constexpr int RESIGN_SEARCHES = 3;
constexpr int RESIGN_THRESHOLD_DEFAULT = 800;
constexpr int RESIGN_THRESHOLD_MIN = 100;
constexpr int RESIGN_THRESHOLD_MAX = 10000;

// The plies played in the game so far: those before its set-up and
// move_index since.
inline int PliesPlayed(const GameRecord& record, int move_index) { return record.plies_before + move_index; }
// A move number past any game's: a set-up's stays below it, so that the
// plies it gives stay far inside an int.
constexpr int MAX_MOVE_NUMBER = 1000000;
// The plies a set-up stands for, from the FEN's fields after the en-passant
// square ("0 40"; its halfmove clock, then its move number) and the side to
// move; a move number that is missing or below 1 counts as 1.
int PliesBeforeSetUp(const char* counters, int side);

// Whether moves, the engine's searched moves in a game of plies_played
// plies, make the position dead level.
bool DeadLevel(const std::vector<OwnMove>& moves, int plies_played);
// Whether the last of moves (the one about to be played) makes a draw offer
// due: the position is dead level and no offer went with the moves before
// it within DRAW_OFFER_EVERY.
bool DrawOfferDue(const std::vector<OwnMove>& moves, int plies_played);
// Whether the last RESIGN_SEARCHES of moves all scored below -threshold (a
// mate against the engine is below any).
bool Hopeless(const std::vector<OwnMove>& moves, int threshold);
// The record as it stands once the game is taken back to move_index: the
// moves played at it or later are gone.
void DropTakenBack(GameRecord* record, int move_index);
// A threshold as a GUI's setting gives it, held to its bounds.
int ResignThreshold(int value);
