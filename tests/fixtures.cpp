// Shared test helpers: one-time table set-up, FEN positions and the reference perft positions.
#include "apply.h"
#include "fixtures.h"
#include "hash.h"
#include "init.h"
#include "notation.h"
#include "position.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

// Supplies the tests with positions, move playing and known node counts. FromFen and FreshTables
// both go through EnsureTables, whose static flag lets the table set-up run on the first call
// only. That call also points mptr[0] at move_stack; later calls leave it alone, so FreshTables
// resets it itself.
void EnsureTables() {
  static bool done = false;
  if (done) return;
  InitBoardTables();
  mptr[0] = move_stack;
  done = true;
}

Position FromFen(const char* fen) {
  EnsureTables();
  Position pos{};
  EXPECT_NE(SetPosition(&pos, fen), nullptr) << fen;
  return pos;
}

void Play(Position* p, std::initializer_list<const char*> moves) {
  for (const char* text : moves) {
    // Each text is parsed against the position left by the moves before it, so the order of the
    // list matters. A failed assertion returns from Play only; the caller runs on.
    Move m = {ParseMove(text, p), 0};
    ASSERT_NE(m.move, 0) << text;
    ApplyMove(p, &m);
  }
}

// Padding bytes, if there are any, take part in the comparison too.
bool SamePosition(const Position& a, const Position& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

const std::vector<PerftCase>& PerftCases() {
  static const std::vector<PerftCase> cases = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", {20, 400, 8902, 197281, 4865609, 119060324}},
      {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", {48, 2039, 97862, 4085603, 193690690}},
      {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", {14, 191, 2812, 43238, 674624, 11030083}},
      {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", {6, 264, 9467, 422333, 15833292}},
      {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", {44, 1486, 62379, 2103487, 89941194}},
      // The counts often quoted for this position (46, 2079, ...) belong to a
      // different position; these are the counts of this exact FEN.
      {"r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P3/2NP1N2/PPP1QPPP/R4RK1 w - - 0 10", {45, 1765, 75352, 2834258, 118882854}},
  };
  return cases;
}

std::vector<SuiteCase> PerftSuite() {
  std::vector<SuiteCase> suite;
  std::ifstream file(std::string(VANTREL_DATA_DIR) + "/perft/perftsuite.epd");
  std::string line;
  while (std::getline(file, line)) {
    size_t semi = line.find(';');
    // Lines without a semicolon carry no counts and are skipped.
    if (semi == std::string::npos) continue;
    SuiteCase c{line.substr(0, semi), {}};
    // The stream starts at the semicolon: ";D1 20 ;D2 400" yields (1, 20) and (2, 400), as
    // substr(2) drops ";D".
    std::istringstream fields(line.substr(semi));
    std::string tag;
    unsigned long long count;
    while (fields >> tag >> count) c.counts.emplace_back(std::stoi(tag.substr(2)), count);  // ";D3"
    suite.push_back(c);
  }
  return suite;
}

void FreshTables() {
  EnsureTables();
  // Tables already of the test size are kept and only cleared below.
  if (!hash_table || hash_size != kTestHashBytes) {
    FreeHashTables();
    hash_size = kTestHashBytes;
    ASSERT_EQ(InitHashTable(), 1);
  }
  ClearHash();
  mptr[0] = move_stack;
}
