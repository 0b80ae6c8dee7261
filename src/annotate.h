// Annotating the games of a PGN file: every move searched, scored and marked, written as PGN and a graph per game.
#pragma once

#include <string>

// The annotated games' file, unless told otherwise; game N's graph is
// annotated-N.svg beside it.
inline constexpr const char* ANNOTATED_NAME = "annotated.pgn";
// The time per position when neither a time nor a depth is given.
constexpr int ANNOTATE_DEFAULT_MS = 1000;

// A move loses this much (hundredths of a pawn, from the mover's side)
// against the engine's best move to be marked dubious (?!), a mistake (?)
// or a blunder (??).
constexpr int DUBIOUS_LOSS = 50;
constexpr int MISTAKE_LOSS = 100;
constexpr int BLUNDER_LOSS = 300;
// A move that still leaves its side this much ahead, or mating, is not marked.
constexpr int STILL_WINNING = 500;

// The marks as the glyphs PGN numbers them: $6 ?!, $2 ?, $4 ??.
enum MoveMarkGlyph : int { MARK_NONE = 0, MARK_MISTAKE = 2, MARK_BLUNDER = 4, MARK_DUBIOUS = 6 };

// What the job annotates and how.
struct AnnotateSettings {
  int move_ms = 0;  // search time per position; 0 for none
  int depth = 0;    // fixed depth per position; 0 for none
  int first_game = 1;
  int last_game = 0;  // 0 for the file's last game
  int workers = 1;    // processes the games are shared among
  std::string out = ANNOTATED_NAME;
};

// The mark of a move whose best alternative scores best and which scores
// played itself, both from the mover's side; none for the best move itself.
int MoveMark(int best, int played, bool is_best);
// A score from White's side as the comments give it: +0.35, -1.20, 0.00,
// +M3 (White mates in three moves), -M2; +M0 after a mate.
std::string ScoreText(int white_score);
// Reads a range of game numbers, A-B, A- (to the end) or A, into first and
// last (0 for the end); false for anything else.
bool ParseGameRange(const char* text, int* first, int* last);
// Seconds with an optional fraction (0.25, 3) in milliseconds, rounded down;
// -1 for anything else.
int ParseSeconds(const char* text);

// Annotates the games of the PGN file at path. Returns 0 when at least one
// game was annotated and written, else 1 (the reason has been printed).
int AnnotateGames(const char* path, const AnnotateSettings& settings);
