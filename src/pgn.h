// Reading the games of a PGN file: the main line of each game played on gp from the initial position.
#pragma once

#include <cstdint>
#include <cstdio>

#include "globals.h"

// What a reading of a PGN file found, and how it ended.
struct PgnRead {
  int64_t games;          // games whose move text was read, from the initial position
  int64_t skipped;        // games passed over: they start from a set-up position (FEN tag)
  int64_t positions;      // moves played, all half-moves of all games
  int error;              // errno of a failed read, which stopped the reading; 0 for none
  bool binary;            // a NUL byte was met: the file is no text, reading stopped there
  int64_t stopped_at;     // the byte, from 1, at which a NUL or a failed read stopped the reading; 0 for none
  int64_t unclosed_line;  // the line a brace comment opened on that the file never closes; 0 for none
};

// Called after each move of a game's main line is played on pos (gp), with
// the game's half-move count from 1.
using PgnMoveHook = void (*)(const Position* pos, int ply);

// A dot is printed after every this many games read: a large import shows it is alive.
constexpr int PROGRESS_GAMES = 100;

// What a reader of the games wants to hear of besides their moves; a null
// handler is an event it does not need.
struct PgnHooks {
  PgnMoveHook on_move = nullptr;
  // A move of the main line, just before it is played on gp.
  void (*on_played)(int move) = nullptr;
  // A tag line of the game that starts next, without its line end.
  void (*on_tag)(const char* line, int length) = nullptr;
  // A game's move text starts; setup when it starts from a set-up position.
  void (*on_game)(bool setup) = nullptr;
  // A token of the main line that is no legal move there, before the move of
  // half-move ply: none of the game's moves after it is played.
  void (*on_unplayable)(const char* token, int ply) = nullptr;
  // The result that ends a game's move text (1-0, 0-1, 1/2-1/2, *).
  void (*on_result)(const char* result) = nullptr;
  bool dots = false;  // a dot after every PROGRESS_GAMES games
};

// Reads every game of pgn to its end. Only the main line is played:
// comments, variations, glyphs, suffixes and move numbers are passed over,
// nothing after the result is played, and a game ends at a blank line
// outside comments, at the next tag line or at the end of the file. A line
// ends at a LF or at a CR that no LF follows. A NUL byte or a failed read
// ends the file there: what came before it is read as a whole file.
// Tokens of the main line that are no legal move are passed over.
PgnRead ReadPgnGames(FILE* pgn, PgnMoveHook on_move);
// The same reading, with the events hooks asks for; the moves after a token
// that is no legal move are then not played.
PgnRead ReadPgnGames(FILE* pgn, const PgnHooks& hooks);
