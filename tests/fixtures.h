// Shared test helpers: one-time table set-up and positions from FEN.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "globals.h"

// Fills the start-up tables once per test process.
void EnsureTables();
// The start-up tables, empty transposition tables of the test searches' size
// and this thread's move lists from their start: what a search starts from.
constexpr int kTestHashBytes = 1 << 20;
void FreshTables();
// The position a FEN gives; fails the test when the FEN is rejected.
Position FromFen(const char* fen);
// The initial position.
inline const char* const kStart = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
// Plays moves given as text on p; fails the test at the first one that is not legal.
void Play(Position* p, std::initializer_list<const char*> moves);
// Every field of two positions, compared as bytes.
bool SamePosition(const Position& a, const Position& b);

struct PerftCase {
  const char* fen;
  std::vector<unsigned long long> counts;  // depth 1, 2, ...
};
// The six reference positions with their known counts.
const std::vector<PerftCase>& PerftCases();

// One position of the public perft suite and its counts, as (depth, count).
struct SuiteCase {
  std::string fen;
  std::vector<std::pair<int, unsigned long long>> counts;
};
// The public perft suite under VANTREL_DATA_DIR; empty when it is missing.
std::vector<SuiteCase> PerftSuite();
