// Batch runs of the search: EPD test suites and the fixed bench positions.
#pragma once

#include <cstdint>

#include "globals.h"

// Longest test-suite line, line end included.
constexpr int SUITE_LINE_MAX = 99;
// Room for every expected move of a line: each takes a character or more and a blank.
constexpr int SUITE_MAX_MOVES = SUITE_LINE_MAX / 2;
// Depth the bench searches every position to, unless told otherwise.
constexpr int BENCH_DEPTH = 9;

// Searches every position of the file for the fixed time and counts the
// expected moves found. Returns 0, or 1 when the file could not be read (the
// reason has been printed).
int ProcessTestSuite(const char* file_name);
// Reads the expected moves from the text after the FEN fields, up to the
// first ";", another operation or the end of the text, into moves (room for
// SUITE_MAX_MOVES); returns how many were stored. A move it cannot read ends
// the program with status 1.
int GetMoves(char* text, Move* moves);

// The FEN of built-in bench position i, or nullptr past the last.
const char* BenchPosition(int i);
// Searches the built-in positions to depth with cleared tables and prints
// "bench: N nodes T ms K nps"; returns N, the search's signature.
uint64_t Bench(int depth);
