// Batch runs of the search: EPD test suites and the fixed bench positions.
#pragma once

#include <cstdint>

#include "globals.h"

// Longest test-suite line, line end included.
constexpr int SUITE_LINE_MAX = 99;
// Expected moves read per line, and how many of them count.
constexpr int SUITE_MAX_MOVES = 6;
constexpr int SUITE_COMPARED_MOVES = 5;
// Depth the bench searches every position to, unless told otherwise.
constexpr int BENCH_DEPTH = 9;

// Searches every position of the file for the fixed time and counts the expected moves found.
void ProcessTestSuite(const char* file_name);
// Reads the expected moves from the text after the FEN fields; returns how many were stored.
int GetMoves(char* text, Move* moves);

// The FEN of built-in bench position i, or nullptr past the last.
const char* BenchPosition(int i);
// Searches the built-in positions to depth with cleared tables and prints
// "bench: N nodes T ms K nps"; returns N, the search's signature.
uint64_t Bench(int depth);
